/*
 * Checks the rules for editing the lists of payment methods and delivery partners. The functions
 * take a list and hand back a changed one, with messages and a flag for clearing the entry fields,
 * so a refused change can be tested by comparing the result with the untouched base. Methods are
 * told apart by their code, which is derived from the name or typed in the edit dialog. An edit
 * runs from editOf through the changed fields and editedMethod to applyEdit, which either replaces
 * the method in place or refuses.
 */
#include "viewmodels/settings_payment_rules.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

// Inside the rules' namespace: their names are found before any other
// test's of the same build unit.
namespace qpos::settings_payment {

namespace {

// Codes in list order, so comparing them checks the sequence as well.
QStringList codes(const QList<PaymentMethodConfig>& list) {
    QStringList out;
    for (const auto& m : list) out << m.code;
    return out;
}

// Returns a reference into the list, so the list must outlive the result. A missing code is
// recorded as a failure and the test goes on with an empty method.
const PaymentMethodConfig& byCode(const QList<PaymentMethodConfig>& list, const QString& code) {
    for (const auto& m : list)
        if (m.code == code) return m;
    // Static because it is returned by reference; a local object would be gone when the caller
    // reads it.
    static const PaymentMethodConfig none;
    ADD_FAILURE() << "no method " << code.toStdString();
    return none;
}

// The order counts, since the tests compare whole lists of codes.
const QStringList kDefaults{"cash", "gcash", "maya", "card", "bank_transfer", "utang_credit"};

}  // namespace

// An empty stored list gives the six defaults, while a stored list keeps its own order and is not
// filled up with the other defaults.
TEST(SettingsPaymentRules, TheWorkingListIsTheStoredOneOrTheDefaultsWithCredit) {
    EXPECT_EQ(codes(workingMethods({})), kDefaults);
    // A stored list without the credit method gets it at the end.
    const auto stored = workingMethods({PaymentMethodConfig::fromName("GCash"), PaymentMethodConfig::fromName("Cash")});
    EXPECT_EQ(codes(stored), (QStringList{"gcash", "cash", "utang_credit"}));
    EXPECT_EQ(stored.last().name, "Utang / Credit");
}

// A duplicate is judged by the code made from the typed name, not by the name itself: "Credit
// Card" is refused because it yields the code of the existing card method.
TEST(SettingsPaymentRules, AddingAMethod) {
    struct Case {
        const char* typed;
        const char* message;  // "" when added
        // Whether the entry field is to be emptied. This happens after a duplicate too, but not
        // after a blank entry.
        bool cleared;
        const char* code;  // of the added method
        const char* type;
        bool reference;
    };
    const Case cases[] = {
        {"Credit Card", "Payment method already exists.", true, "", "", false},  // the card method
        {"GCash QR", "Payment method already exists.", true, "", "", false},
        {" Cash on Delivery ", "Payment method already exists.", true, "", "", false},
        {"Store Voucher", "", true, "store_voucher", "Other", false},
        {"Pag-IBIG Bank", "Payment method already exists.", true, "", "", false},  // bank_transfer
        {"ShopeePay", "", true, "shopeepay", "Other", false},
        {"   ", "", false, "", "", false},  // nothing happens, the field keeps its text
    };
    // Every row starts from this same list, because addMethod returns its result and leaves its
    // argument alone.
    const auto base = workingMethods({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const MethodChange change = addMethod(base, QString::fromUtf8(c.typed));
        EXPECT_EQ(change.message, QString::fromUtf8(c.message));
        EXPECT_EQ(change.clearEntry, c.cleared);
        // An empty expected code marks a row where nothing is added, so the list must come back
        // equal to the base.
        if (*c.code == '\0') {
            EXPECT_EQ(change.methods, base);
            continue;
        }
        ASSERT_EQ(change.methods.size(), base.size() + 1);
        // A new method goes to the end, behind the credit method.
        const PaymentMethodConfig& added = change.methods.last();
        EXPECT_EQ(added.code, c.code);
        EXPECT_EQ(added.type, c.type);
        EXPECT_TRUE(added.enabled);
        EXPECT_EQ(added.requiresReferenceNumber, c.reference);
        EXPECT_EQ(added.referenceLabel, "");
    }
    EXPECT_EQ(addMethod(base, "Store Voucher").methods.last().name, "Store Voucher");
}

// Archiving only switches a method off. It stays in the list and keeps its code, so adding "cash"
// again is still refused as a duplicate.
TEST(SettingsPaymentRules, AnArchivedMethodStaysListedAndStillBlocksItsCode) {
    const auto archived = archiveMethod(workingMethods({}), PaymentMethodConfig::fromName("Cash"));
    EXPECT_EQ(codes(archived), kDefaults);
    const auto& cash = byCode(archived, "cash");
    EXPECT_FALSE(cash.enabled);
    EXPECT_EQ(methodChips(cash), (QStringList{"Cash", "Reference Optional", "Disabled"}));
    EXPECT_EQ(addMethod(archived, "cash").message, kMethodExists);
    // The credit method can be archived but stays.
    const auto noCredit = archiveMethod(archived, byCode(archived, "utang_credit"));
    EXPECT_FALSE(byCode(noCredit, "utang_credit").enabled);
    EXPECT_EQ(noCredit.size(), kDefaults.size());
}

TEST(SettingsPaymentRules, EditingAMethod) {
    // Six defaults plus one custom method, so that both kinds can be edited.
    const auto base = addMethod(workingMethods({}), "Store Voucher").methods;
    struct Case {
        const char* original;  // code of the method edited
        const char* name;
        const char* code;
        const char* type;
        bool reference;
        // Empty when the edit is accepted; the stored values that follow are then compared.
        const char* message;
        const char* storedCode;
        const char* storedType;
        bool storedReference;
    };
    const Case cases[] = {
        // GCash made "Other" with the reference off keeps its code, reference optional.
        {"gcash", "GCash", "gcash", "Other", false, "", "gcash", "Other", false},
        // Maya stays E-Wallet: its reference cannot be switched off.
        {"maya", "Maya", "maya", "E-Wallet", false, "", "maya", "E-Wallet", true},
        // A custom code is stored normalised.
        {"store_voucher", "Store Voucher", "Pay Later!", "Other", false, "", "pay_later", "Other", false},
        // A blank code takes the name's.
        {"store_voucher", "Gift Voucher", "  ", "Other", false, "", "gift_voucher", "Other", false},
        // Another method's code is refused and nothing changes.
        {"store_voucher", "Store Voucher", "G-Cash", "Other", false, "Payment method already exists.", "", "", false},
        {"card", "Card", "cash", "Card", false, "Payment method already exists.", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.original) + " -> " + c.code);
        // Refers to an element of base, which stays unchanged for the whole loop, so the reference
        // remains valid.
        const PaymentMethodConfig& original = byCode(base, c.original);
        MethodEdit edit = editOf(original);
        edit.name = QString::fromUtf8(c.name);
        edit.code = QString::fromUtf8(c.code);
        edit.type = QString::fromUtf8(c.type);
        edit.requiresReference = c.reference;
        const MethodChange change = applyEdit(base, original, editedMethod(edit));
        EXPECT_EQ(change.message, QString::fromUtf8(c.message));
        // After a refusal the list must be exactly the old one, and there is no stored method to
        // look at.
        if (*c.message) {
            EXPECT_EQ(change.methods, base);
            continue;
        }
        ASSERT_EQ(change.methods.size(), base.size());
        // The edit may change the code, so the stored method is found by the position of the
        // original and not by its new code.
        const int at = int(base.indexOf(original));
        const PaymentMethodConfig& stored = change.methods[at];  // replaced in place
        EXPECT_EQ(stored.code, c.storedCode);
        EXPECT_EQ(stored.type, c.storedType);
        EXPECT_EQ(stored.requiresReferenceNumber, c.storedReference);
    }
}

// withType returns a changed copy, so each pick below starts from the same edit. Bank switches the
// reference on and Card leaves it off.
TEST(SettingsPaymentRules, PickingATypeInTheDialog) {
    MethodEdit edit = editOf(PaymentMethodConfig::fromName("Store Voucher"));
    EXPECT_EQ(dialogTypes(), (QStringList{"Cash", "E-Wallet", "Bank", "Card", "Other"}));
    edit.name = " Voucher Pay ";
    // The label is still empty here, so it is built from the trimmed name: " Voucher Pay " gives
    // "Voucher Pay Reference Number".
    const MethodEdit bank = withType(edit, "Bank");
    EXPECT_TRUE(bank.requiresReference);
    EXPECT_EQ(bank.referenceLabel, "Voucher Pay Reference Number");
    edit.referenceLabel = "Slip No.";
    EXPECT_EQ(withType(edit, "E-Wallet").referenceLabel, "Slip No.");  // a typed label stays
    // The typed label survives even though a card asks for no reference.
    const MethodEdit card = withType(edit, "Card");
    EXPECT_FALSE(card.requiresReference);
    EXPECT_EQ(card.referenceLabel, "Slip No.");
    // The credit method keeps its own type in the dialog until another is picked.
    EXPECT_EQ(editOf(PaymentMethodConfig::fromName("Utang / Credit")).type, "Credit");
}

// Fee and markup arrive as text. A blank name ends the matter before the numbers are read;
// otherwise both fields are checked, so two errors can show at once, and the typed text stays for
// correction.
TEST(SettingsPaymentRules, DeliveryPartners) {
    struct Case {
        const char* name;
        const char* fee;
        const char* markup;
        bool added;
        bool cleared;
        // Any text here only says that an error is expected; the actual message comes from the
        // constants below.
        const char* feeError;
        const char* markupError;
        double storedFee;
        double storedMarkup;
    };
    const QString feeError = kFeeUnreadable, markupError = kMarkupUnreadable;
    // Blank numbers read as 0, negative ones are kept, and a comma may group thousands: "1,250.50"
    // becomes 1250.5. A space inside a number and an exponent are refused. Names that differ only
    // in case count as the same partner.
    const Case cases[] = {
        {"Foodpanda", "59.5", "12", true, true, "", "", 59.5, 12},
        {"Maxim", "", " ", true, true, "", "", 0, 0},  // blank reads 0
        {"Lalamove", "-5", "-2.5", true, true, "", "", -5, -2.5},
        {"Angkas", "1,250.50", "0", true, true, "", "", 1250.5, 0},
        {"grab", "10", "0", false, true, "", "", 0, 0},  // beside Grab: fields cleared, nothing added
        {"Toktok", "abc", "5", false, false, "fee", "", 0, 0},
        {"Toktok", "49", "ten", false, false, "", "markup", 0, 0},
        {"Toktok", "4 9", "1e2", false, false, "fee", "markup", 0, 0},
        {"  ", "abc", "x", false, false, "", "", 0, 0},  // blank name: nothing at all
    };
    const QList<DeliveryPartner> base{{"Grab", 49, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.fee + "|" + c.markup);
        const PartnerChange change =
            addPartner(base, {QString::fromUtf8(c.name), QString::fromUtf8(c.fee), QString::fromUtf8(c.markup)});
        EXPECT_EQ(change.clearFields, c.cleared);
        EXPECT_EQ(change.feeError, *c.feeError ? feeError : QString());
        EXPECT_EQ(change.markupError, *c.markupError ? markupError : QString());
        if (!c.added) {
            EXPECT_EQ(change.partners, base);
            continue;
        }
        ASSERT_EQ(change.partners.size(), 2);
        EXPECT_EQ(change.partners.last(), (DeliveryPartner{QString::fromUtf8(c.name), c.storedFee, c.storedMarkup}));
    }

    EXPECT_EQ(partnerLabel({"Grab", 49, 10}), "Grab • 49.00 fee • 10.0%");
    // Halves go up, to two decimals for the fee and one for the markup. The double nearest to
    // 1.005 lies just below it, so rounding its exact value would give 1.00 instead of 1.01.
    EXPECT_EQ(partnerLabel({"Maxim", 1.005, 12.25}), "Maxim • 1.01 fee • 12.3%");
    // Removal goes by the exact name: both "Grab" entries disappear and "grab" stays, although
    // adding a partner ignores case.
    const QList<DeliveryPartner> two{{"Grab", 49, 10}, {"grab", 1, 1}, {"Grab", 2, 2}};
    EXPECT_EQ(removePartner(two, "Grab"), (QList<DeliveryPartner>{{"grab", 1, 1}}));
}

}  // namespace qpos::settings_payment
