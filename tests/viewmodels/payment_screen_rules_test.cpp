/*
 * Checks what the payment screen offers, accepts and refuses, using its state object alone.
 * screenWith() feeds a sale into a fresh state through follow(), which also settles the starting
 * method; the tests then switch methods, type amounts and read back the resulting texts and
 * permissions. Dates come from a fixed day passed to selectMethod(), so the due dates do not
 * depend on when the tests run.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/offered_payment_methods.h"
#include "viewmodels/payment_screen_rules.h"

using namespace qpos;

namespace {

const QDate kToday(2025, 3, 7);

PaymentMethodConfig method(const QString& name, bool enabled = true) {
    PaymentMethodConfig c = PaymentMethodConfig::fromName(name);
    c.enabled = enabled;
    return c;
}

QStringList namesOf(const QList<PaymentMethodConfig>& list) {
    QStringList out;
    for (const auto& c : list) out << c.name;
    return out;
}

// A sale with lines and no payment running, so whether it can be confirmed depends on the method
// and the amount until a test changes that.
PaymentScreenState screenWith(double total, const StoreSettings* settings = nullptr, bool customer = false,
                              std::optional<int> dueDays = std::nullopt) {
    PaymentScreenState s;
    s.follow({.settings = settings,
              .total = total,
              .hasLines = true,
              .hasCustomer = customer,
              .customerDueDays = dueDays,
              .processing = false});
    return s;
}

}  // namespace

TEST(OfferedPaymentMethods, OneListForEveryPaymentPlace) {
    const QStringList defaults = {"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"};
    EXPECT_EQ(namesOf(offeredPaymentMethods(nullptr)), defaults);

    StoreSettings some;
    some.paymentMethodConfigs = {method("GCash"), method("Cash", false), method("GCash")};
    // De-duplicated by code, disabled dropped, credit appended.
    EXPECT_EQ(namesOf(offeredPaymentMethods(&some)), QStringList({"GCash", "Utang / Credit"}));

    StoreSettings none;
    none.paymentMethodConfigs = {method("Cash", false), method("Utang / Credit", false)};
    // Six names, as with null settings. The disabled credit entry shows that switching everything
    // off brings the defaults back and does not leave the cashier without a way to take payment.
    EXPECT_EQ(namesOf(offeredPaymentMethods(&none)).size(), 6) << "nothing enabled: the defaults";

    // The checkout dialog offers the very same list.
    EXPECT_EQ(quickPaymentMethodConfigs(&some), offeredPaymentMethods(&some));
}

TEST(PaymentScreenRules, CreditIsDecidedByTypeOrCodeOnly) {
    StoreSettings s;
    PaymentMethodConfig storeCredit = method("Coop Points");
    // Its name does not mention credit in the usual form; the type alone makes it one. "Utang /
    // Credit" is not configured here either, yet it can be selected because it is always appended
    // to the offered list.
    PaymentMethodConfig onAccount{.name = "On Account", .code = "on_account", .type = "Credit"};
    s.paymentMethodConfigs = {method("Cash"), storeCredit, onAccount};
    PaymentScreenState st = screenWith(100, &s);
    const std::pair<const char*, bool> cases[] = {
        {"Cash", false}, {"Coop Points", false}, {"On Account", true}, {"Utang / Credit", true}};
    for (const auto& [name, credit] : cases) {
        st.selectMethod(name, kToday);
        EXPECT_EQ(st.isCredit(), credit) << name;
    }
}

TEST(PaymentScreenRules, AmountsAcrossMethods) {
    struct Case {
        const char* method;
        const char* cash;
        double paid;
        bool accepted;
        QString lastRow;
    };
    // Typed cash counts for cash only: GCash pays the full 100 and credit pays 0 now, whatever the
    // 5 says. The last row shows change for cash and the paid amount otherwise, hence 100 for
    // GCash. Text that is no number, such as "..", reads as 0, and an amount that is too large is
    // refused as invalid instead of giving huge change.
    const Case cases[] = {
        {"Cash", "", 0, false, "Insufficient"},
        {"Cash", "99.99", 99.99, false, "Insufficient"},
        {"Cash", "100", 100, true, AppFormatters::currency(0)},
        {"Cash", "150.5", 150.5, true, AppFormatters::currency(50.5)},
        {"Cash", "..", 0, false, "Insufficient"},
        {"Cash", "12345678901234567890", 12345678901234567890.0, false, "Invalid amount"},
        {"GCash", "5", 100, true, AppFormatters::currency(100)},
        {"Utang / Credit", "5", 0, true, AppFormatters::currency(0)},
    };
    for (const Case& c : cases) {
        PaymentScreenState s = screenWith(100);
        s.selectMethod(c.method, kToday);
        s.cashText = c.cash;
        EXPECT_DOUBLE_EQ(s.paidAmount(), c.paid) << c.method << " " << c.cash;
        EXPECT_EQ(s.amountAccepted(), c.accepted) << c.method << " " << c.cash;
        EXPECT_EQ(s.changeRowValue(), c.lastRow) << c.method << " " << c.cash;
    }
    PaymentScreenState zero = screenWith(0);
    EXPECT_TRUE(zero.canConfirm()) << "a total of 0 needs no cash";
    PaymentScreenState empty = screenWith(10);
    empty.cashText = "20";
    // 20 covers the total of 10, so the missing lines alone stop the payment.
    empty.in.hasLines = false;
    EXPECT_FALSE(empty.canConfirm());
    // A total with fractions of a centavo is paid by its rounded amount.
    PaymentScreenState fraction = screenWith(100.004);
    fraction.exactAmount();
    EXPECT_EQ(fraction.cashText, "100.00");
    EXPECT_TRUE(fraction.amountAccepted());
    // The amount is still accepted; the running confirmation is what blocks a second one.
    fraction.confirming = true;
    EXPECT_FALSE(fraction.canConfirm());
}

TEST(PaymentScreenRules, KeypadTypingAndMethodSwitches) {
    PaymentScreenState s = screenWith(50);
    for (const char* key : {"1", "2", ".", "3", "4", "5"}) s.pressKey(key);
    EXPECT_EQ(s.cashText, "12.345") << "keys are appended unfiltered";
    s.pressKey("<");
    EXPECT_EQ(s.cashText, "12.34");
    // Typing is filtered where the keypad is not: the letter is dropped and the third decimal cut,
    // so 78.999 does not become 79.00.
    s.typeCash("7a8.999");
    EXPECT_EQ(s.cashText, "78.99");
    s.clearAmount();
    // Deleting from an empty amount leaves it empty.
    s.pressKey("<");
    EXPECT_EQ(s.cashText, "");

    s.cashText = "60";
    s.reference = "REF";
    // The switch clears the reference but keeps the typed cash, so going back to cash does not
    // lose it.
    s.selectMethod("Utang / Credit", kToday);
    EXPECT_EQ(s.reference, "");
    EXPECT_EQ(s.cashText, "60");
    // 7 March plus 30 days: 24 to the end of March and 6 into April.
    EXPECT_EQ(s.dueDate, "2025-04-06") << "30 days without a customer";
    s.dueDate = "2025-05-01";
    s.selectMethod("Cash", kToday);
    s.selectMethod("Utang / Credit", kToday);
    EXPECT_EQ(s.dueDate, "2025-05-01") << "a filled due date stays";

    PaymentScreenState withCustomer = screenWith(50, nullptr, true, 7);
    withCustomer.selectMethod("Utang / Credit", kToday);
    // The customer's own term of 7 days replaces the 30.
    EXPECT_EQ(withCustomer.dueDate, "2025-03-14");
}

// Without cash the state must not start on a method that is not offered, so it takes the first one
// in the list.
TEST(PaymentScreenRules, FirstOfferedMethodWhenCashIsOff) {
    StoreSettings s;
    s.paymentMethodConfigs = {method("Cash", false), method("Maya")};
    PaymentScreenState st = screenWith(10, &s);
    EXPECT_EQ(st.method, "Maya");
    EXPECT_FALSE(st.isCash());
    EXPECT_EQ(st.changeRowName(), "Paid Amount");
}

TEST(PaymentScreenRules, RefusalsInOrder) {
    StoreSettings s;
    PaymentMethodConfig gcash = method("GCash");
    gcash.requiresReferenceNumber = true;
    gcash.referenceLabel = "GCash Ref";
    s.paymentMethodConfigs = {method("Cash"), gcash};

    PaymentScreenState st = screenWith(100, &s);
    // Permission is asked first, then the message handed in by the caller is passed on as it is,
    // and only then the method's own needs. No value means the payment may go ahead.
    EXPECT_EQ(st.refusal(false, std::nullopt), kPermissionDenied);
    EXPECT_EQ(st.refusal(true, QStringLiteral("Customer name is required.")), "Customer name is required.");
    EXPECT_EQ(st.refusal(true, std::nullopt), std::nullopt);

    st.selectMethod("GCash", kToday);
    EXPECT_EQ(st.refusal(true, std::nullopt), "GCash Ref is required.");
    // Blanks do not count as a reference.
    st.reference = "  ";
    EXPECT_EQ(st.refusal(true, std::nullopt), "GCash Ref is required.");
    st.reference = "123";
    EXPECT_EQ(st.refusal(true, std::nullopt), std::nullopt);

    st.selectMethod("Utang / Credit", kToday);
    EXPECT_EQ(st.refusal(true, std::nullopt), "Select a customer before using Utang / Credit.");
    // Both the customer and the due date are needed for credit. The missing customer is reported
    // first, so the date's message appears only once there is one.
    st.in.hasCustomer = true;
    st.dueDate = " ";
    EXPECT_EQ(st.refusal(true, std::nullopt), "Due date is required for Utang / Credit sale.");
}

TEST(PaymentScreenRules, SavedTextsAndWhatFollows) {
    EXPECT_EQ(paymentSavedText(false, false), "Payment saved.");
    EXPECT_EQ(paymentSavedText(true, true), "Payment saved and receipt printed.");
    // The payment stands even if printing fails, so the text says it was saved before it reports
    // the printer.
    EXPECT_EQ(paymentSavedText(true, false),
              "Payment saved. Unable to print receipt. Please check your printer and try again.");
    // Without settings the receipt is previewed and not printed; below, each setting is followed
    // on its own.
    EXPECT_TRUE(afterPaymentFor(nullptr).preview);
    EXPECT_FALSE(afterPaymentFor(nullptr).autoPrint);
    StoreSettings s;
    s.receiptPreviewAfterPayment = false;
    s.autoPrintAfterPayment = true;
    EXPECT_FALSE(afterPaymentFor(&s).preview);
    EXPECT_TRUE(afterPaymentFor(&s).autoPrint);
}
