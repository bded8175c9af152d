/*
 * Pins the decisions behind the checkout dialog without showing one. A state is opened from the
 * total, the settings and the customer; the tests then select a method, type an amount or choose a
 * customer, and read the answers that follow, such as the change, the due date and whether the
 * sale can be completed. The day is passed in, which keeps due dates predictable. Free functions
 * for method names, error texts and the mobile bar are tested alongside.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "viewmodels/checkout_dialog_rules.h"

using namespace qpos;

namespace {

// The due dates expected below count from this day: 15 days later is 22 March, and 30 days later
// is 6 April, as March has 24 days left.
const QDate kToday(2025, 3, 7);

// The rest of the configuration comes from the name; the enabled flag is set afterwards so that a
// test can switch a method off.
PaymentMethodConfig method(const QString& name, bool enabled = true) {
    PaymentMethodConfig c = PaymentMethodConfig::fromName(name);
    c.enabled = enabled;
    return c;
}

// The cart always has lines here, so when a sale cannot be completed the cause lies in the amount,
// method, reference, customer or due date.
CheckoutDialogState openWith(double total, const StoreSettings* settings = nullptr, bool customer = false,
                             std::optional<int> dueDays = std::nullopt) {
    return CheckoutDialogState::open({.settings = settings,
                                      .total = total,
                                      .hasLines = true,
                                      .hasCustomer = customer,
                                      .customerDueDays = dueDays,
                                      .openBillsVisible = false});
}

TEST(CheckoutDialogRules, AmountFieldFilter) {
    // Extra decimals are cut off and a second dot is dropped while its digits stay, so 1.2.3
    // becomes 1.23. The minus sign goes too, which keeps negative amounts out of the field.
    const std::pair<const char*, const char*> cases[] = {
        {"12.345", "12.34"}, {"1a2b", "12"}, {"1.2.3", "1.23"}, {".5", ".5"}, {"-40", "40"}, {"100", "100"}, {"", ""},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(filterAmountText(typed), kept) << typed;
}

TEST(CheckoutDialogRules, AnAmountTooLargeForCentavosIsInvalid) {
    struct Case {
        const char* typed;
        bool valid;
        bool completes;
        const char* change;
    };
    // The total is 100, so 100000 gives 99,900.00 in change. The last case is a valid amount that
    // is one centavo short, which must read differently from a number too large to use.
    const Case cases[] = {
        {"12345678901234567890", false, false, "Invalid amount"},
        {"99999999999999999999.99", false, false, "Invalid amount"},
        {"100000", true, true, "PHP 99,900.00"},
        {"99.99", true, false, "Insufficient"},
    };
    for (const Case& c : cases) {
        CheckoutDialogState s = openWith(100);
        s.setAmountText(c.typed);
        EXPECT_EQ(s.amountValid(), c.valid) << c.typed;
        EXPECT_EQ(s.canComplete(), c.completes) << c.typed;
        // The change must not pass for zero when the amount is invalid either, or the dialog would
        // look as if the exact sum had been paid.
        EXPECT_FALSE(s.changeIsZero()) << c.typed;
        EXPECT_EQ(s.changeText(), c.change) << c.typed;
    }
}

TEST(CheckoutDialogRules, QuickMethodNames) {
    StoreSettings blanks;
    blanks.paymentMethodConfigs = {PaymentMethodConfig{.name = "  ", .code = "x1"},
                                   PaymentMethodConfig{.name = "", .code = "x2"}};
    // The credit method is appended, so only blank names remain besides it.
    EXPECT_EQ(quickPaymentMethodNames(quickPaymentMethodConfigs(&blanks)), QStringList({"Utang / Credit"}));
    // A list with nothing but blank names falls back to Cash, so there is a method to offer.
    EXPECT_EQ(quickPaymentMethodNames({PaymentMethodConfig{.name = " ", .code = "x"}}), QStringList({"Cash"}));

    // The two coop names are equal once trimmed and compared without case, so the first one stays.
    // Maya is left out because it is disabled, and credit is added although the store did not list
    // it.
    StoreSettings twice;
    twice.paymentMethodConfigs = {PaymentMethodConfig{.name = "Coop Points", .code = "coop_a"},
                                  PaymentMethodConfig{.name = " coop points ", .code = "coop_b"}, method("GCash"),
                                  method("Maya", false)};
    EXPECT_EQ(quickPaymentMethodNames(quickPaymentMethodConfigs(&twice)),
              QStringList({"Coop Points", "GCash", "Utang / Credit"}));
    EXPECT_EQ(quickPaymentMethodNames(quickPaymentMethodConfigs(nullptr)),
              QStringList({"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"}));
}

TEST(CheckoutDialogRules, CashAmountsChangeAndChips) {
    CheckoutDialogState s = openWith(120.5);
    EXPECT_EQ(s.method, "Cash");
    EXPECT_EQ(s.amountText, "120.50");
    EXPECT_TRUE(s.changeIsZero());
    EXPECT_TRUE(s.canComplete());
    // Asks for the chips anew on each call and holds the state by reference, so it sees the latest
    // change. A kind that is not offered comes back labelled missing.
    auto chip = [&](QuickPayChip::Kind kind) {
        for (const QuickPayChip& c : s.chips())
            if (c.kind == kind) return c;
        return QuickPayChip{.label = "missing"};
    };
    EXPECT_TRUE(chip(QuickPayChip::Kind::exactCash).selected);
    EXPECT_FALSE(chip(QuickPayChip::Kind::customAmount).selected);

    // 100 does not cover 120.50, so the sale is blocked. As the amount is no longer the total, the
    // custom chip becomes the selected one.
    s.setAmountText("100");
    EXPECT_FALSE(s.changeCoversTotal());
    EXPECT_FALSE(s.canComplete());
    EXPECT_TRUE(chip(QuickPayChip::Kind::customAmount).selected);
    s.setAmountText("200");
    // 200 - 120.50 = 79.50.
    EXPECT_DOUBLE_EQ(s.change(), 79.5);
    EXPECT_TRUE(s.canComplete());

    // Another method resets the amount to the total; custom amount keeps the text.
    s.selectMethod("GCash", true, kToday);
    EXPECT_EQ(s.amountText, "120.50");
    EXPECT_DOUBLE_EQ(s.amountReceived(), 120.5);
    // The text is set directly, and the false in the next call keeps it; true, as in the GCash
    // selection above, would put the total back.
    s.amountText = "150.00";
    s.selectMethod("Cash", false, kToday);
    EXPECT_EQ(s.amountText, "150.00");
    EXPECT_TRUE(s.isCash());

    // Fractions of a centavo: the exact amount still pays the total.
    CheckoutDialogState third = openWith(100.0 / 3.0);
    // The total is 33.333..., so the text 33.33 falls a third of a centavo short. The comparison
    // has to overlook that, or paying the exact amount would be refused.
    EXPECT_EQ(third.amountText, "33.33");
    EXPECT_TRUE(third.changeIsZero());
    EXPECT_TRUE(third.canComplete());

    // With 150.00 in cash this sale could be completed, so it is the running completion that
    // blocks it. This keeps a second press from starting another one.
    s.completing = true;
    EXPECT_FALSE(s.canComplete());
    for (const QuickPayChip& c : s.chips()) EXPECT_FALSE(c.enabled) << c.label.toStdString();
}

TEST(CheckoutDialogRules, MethodListWithoutCashAndReferenceNumbers) {
    StoreSettings settings;
    PaymentMethodConfig bank = method("Bank Transfer");
    bank.requiresReferenceNumber = true;
    bank.referenceLabel = "Transfer No.";
    settings.paymentMethodConfigs = {bank, method("GCash")};
    settings.autoPrintAfterPayment = true;
    // Cash is not configured, so the dialog opens on the first method in the list.
    CheckoutDialogState s = openWith(50, &settings);
    EXPECT_EQ(s.method, "Bank Transfer");
    EXPECT_TRUE(s.printReceipt);
    EXPECT_TRUE(s.settingsPresent);
    EXPECT_TRUE(s.referenceRequired());
    EXPECT_EQ(s.referenceLabel(), "Transfer No.");
    EXPECT_FALSE(s.canComplete());
    // Spaces do not count as a reference number; the sale stays blocked until real text is
    // entered.
    s.reference = "   ";
    EXPECT_FALSE(s.canComplete());
    s.reference = "TX-1";
    EXPECT_TRUE(s.canComplete());
    QStringList labels;
    for (const QuickPayChip& c : s.chips()) labels << c.label;
    // No cash chip is offered when the store has no Cash method, and the added credit method
    // appears under a shorter label.
    EXPECT_EQ(labels, QStringList({"GCash", "Utang", "Custom Amount"}));
}

TEST(CheckoutDialogRules, CreditNeedsACustomerAndADueDate) {
    struct Case {
        const char* name;
        bool customer;
        std::optional<int> days;
        const char* due;
        bool canComplete;
    };
    // Zero days is a real setting and means due today, while missing days mean 30. The first case
    // gets a due date but stays blocked, because credit needs a customer.
    const Case cases[] = {
        {"no customer: today + 30, blocked", false, std::nullopt, "2025-04-06", false},
        {"customer with 0 days: today", true, 0, "2025-03-07", true},
        {"customer with 15 days", true, 15, "2025-03-22", true},
    };
    for (const Case& c : cases) {
        CheckoutDialogState s = openWith(80, nullptr, c.customer, c.days);
        s.selectMethod("Utang / Credit", true, kToday);
        EXPECT_TRUE(s.isCredit()) << c.name;
        // Nothing is received at the counter when the sale goes on credit.
        EXPECT_DOUBLE_EQ(s.amountReceived(), 0) << c.name;
        EXPECT_EQ(s.dueDate, c.due) << c.name;
        EXPECT_EQ(s.canComplete(), c.canComplete) << c.name;
    }
    // A credit method under another name is credit too; a typed due date stays.
    StoreSettings settings;
    settings.paymentMethodConfigs = {
        PaymentMethodConfig{.name = "Store Account", .code = "store_account", .type = "Credit"}};
    CheckoutDialogState s = openWith(80, &settings, true, 10);
    EXPECT_EQ(s.method, "Store Account");
    EXPECT_TRUE(s.isCredit());
    // The dialog opened on a credit method without a call to selectMethod, so no due date was
    // filled in and the sale is blocked even with a customer.
    EXPECT_EQ(s.dueDate, "");
    EXPECT_FALSE(s.canComplete());
    s.dueDate = "2025-12-01";
    // Filling in the default must leave a date that is already there.
    s.ensureCreditDueDate(kToday);
    EXPECT_EQ(s.dueDate, "2025-12-01");
    EXPECT_TRUE(s.canComplete());
}

// The checkout asks for a customer and a due date exactly when the sale will
// be stored as credit: the method's code or type decides, never its name.
TEST(CheckoutDialogRules, CreditIsTheMethodsCodeOrTypeAsWhenTheSaleIsStored) {
    struct Case {
        const char* name;
        const char* code;
        const char* type;
        bool credit;
    };
    // Either sign is enough: the first case is credit by its code despite the type Other, the
    // second by its type once trimmed and compared without case. On Account only sounds like
    // credit, so it is not.
    const Case cases[] = {
        {"Utang / Credit", "utang_credit", "Other", true},  // its type changed in Settings
        {"Tab", "tab", " credit ", true},
        {"GCash", "gcash", "E-Wallet", false},
        {"On Account", "on_account", "Other", false},
    };
    for (const Case& c : cases) {
        StoreSettings settings;
        settings.paymentMethodConfigs = {PaymentMethodConfig{.name = c.name, .code = c.code, .type = c.type}};
        CheckoutDialogState s = openWith(80, &settings, true, 10);
        s.selectMethod(c.name, true, kToday);
        EXPECT_EQ(s.isCredit(), c.credit) << c.name;
        // Comparing with the shared rule keeps the dialog from drifting away from it if one of
        // them changes.
        EXPECT_EQ(s.isCredit(), PaymentMethodConfig::isCreditPayment(c.code, c.type)) << c.name;
        EXPECT_EQ(s.dueDate.isEmpty(), !c.credit) << c.name;
        EXPECT_DOUBLE_EQ(s.amountReceived(), c.credit ? 0 : 80) << c.name;
    }
}

// A customer picked in the checkout of a credit sale: the default due date
// becomes the customer's, a date the cashier chose stays.
TEST(CheckoutDialogRules, ACustomerChosenInTheCheckoutTakesTheirDueDays) {
    struct Case {
        const char* name;
        const char* dueBefore;  // nullptr: the default filled without a customer
        std::optional<int> days;
        const char* dueAfter;
    };
    // Missing customer days lead to the same 30-day default, so that date does not move. The
    // picked date stays although the customer's 15 days would give 22 March.
    const Case cases[] = {
        {"default, 15 days", nullptr, 15, "2025-03-22"},
        {"default, no days", nullptr, std::nullopt, "2025-04-06"},
        {"picked date stays", "2025-05-01", 15, "2025-05-01"},
    };
    for (const Case& c : cases) {
        CheckoutDialogState s = openWith(80);
        s.selectMethod("Utang / Credit", true, kToday);
        if (c.dueBefore) s.dueDate = c.dueBefore;
        // The due date is already set here, so the missing customer is what blocks the sale.
        // Choosing one both settles the date and lifts the block.
        EXPECT_FALSE(s.canComplete()) << c.name;
        s.customerChosen(c.days, kToday);
        EXPECT_EQ(s.dueDate, c.dueAfter) << c.name;
        EXPECT_TRUE(s.canComplete()) << c.name;
    }
}

TEST(CheckoutDialogRules, PaymentErrorTexts) {
    // A stock message is shown without its prefix, the shift message is replaced by an
    // instruction, and a blank error gets a general text. Other errors keep their words after
    // "Payment failed:".
    const std::pair<const char*, const char*> cases[] = {
        {"Bad state: Not enough stock for Coke", "Not enough stock for Coke"},
        {"Exception: Open cashier shift before completing a sale.",
         "Cannot complete sale because no active cashier shift is open. Open a shift first, then try again."},
        {"", "Payment failed. Please check the payment details and try again."},
        {"  ", "Payment failed. Please check the payment details and try again."},
        {"Exception: Card declined", "Payment failed: Card declined"},
    };
    for (const auto& [error, shown] : cases) EXPECT_EQ(friendlyPaymentError(error), shown) << error;
    // Only the prefix at the start is removed; the same words further on belong to the message.
    EXPECT_EQ(withoutExceptionPrefix("Exception: a Exception: b"), "a Exception: b");
    EXPECT_EQ(formatDateOnly(QDate(2025, 1, 5)), "2025-01-05");
}

TEST(CheckoutDialogRules, MobileCheckoutBarFollowsItsWidth) {
    // 339 is the last compact width and 340 the first full one. The item text is singular for 1
    // alone, so an empty cart reads "0 items", and its bar is disabled.
    const MobileCheckoutBar compact = mobileCheckoutBar(339, 1);
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.itemsText, "1 item");
    EXPECT_EQ(compact.cartLabel, "Cart");
    EXPECT_EQ(compact.payLabel, "Pay");
    const MobileCheckoutBar row = mobileCheckoutBar(340, 3);
    EXPECT_FALSE(row.compact);
    EXPECT_EQ(row.itemsText, "3 items");
    EXPECT_EQ(row.cartLabel, "View Cart");
    EXPECT_EQ(row.payLabel, "Checkout");
    EXPECT_TRUE(row.enabled);
    EXPECT_FALSE(mobileCheckoutBar(340, 0).enabled);
    EXPECT_EQ(mobileCheckoutBar(340, 0).itemsText, "0 items");
}

}  // namespace
