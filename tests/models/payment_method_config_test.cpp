/*
 * Turns free-form payment method names and stored maps into canonical methods with a code, a type
 * and a reference label, and decides which of them count as customer credit. Normalizing the code
 * comes first, because names, types, duplicates and the credit check build on it. Further tests
 * cover list handling, copying and the JSON form. A smaller test checks how delivery partners read
 * their fee and markup numbers and write them out.
 */
#include <gtest/gtest.h>

#include "models/delivery_partner.h"
#include "models/payment_method_config.h"

using namespace qpos;

namespace {
// Reduces a list to its names, so one comparison checks both content and order.
QStringList names(const QList<PaymentMethodConfig>& list) {
    QStringList out;
    for (const auto& m : list) out << m.name;
    return out;
}
}  // namespace

TEST(PaymentMethodConfigTest, NormalizeCode) {
    struct Case {
        const char* in;
        const char* code;
    };
    // Known words win over the plain form, and their priority matters: "Bank Card" is a bank
    // transfer, but "Cash Card" and "Credit Card" are cards. Other names are put in lower case,
    // each run of other characters becomes one underscore and the outer ones are cut, so "Store
    // Voucher #2" gives store_voucher_2. A name with no usable character gives an empty code.
    const std::vector<Case> cases = {
        {"  GCash Business ", "gcash"},
        {"PayMaya", "maya"},
        {"Bank Card", "bank_transfer"},
        {"Cash Card", "card"},
        {"Credit Card", "card"},  // a card, never a sale on customer credit
        {"Debit Card", "card"},
        {"Utang", "utang_credit"},
        {"Store Credit", "utang_credit"},
        {"Utang / Credit", "utang_credit"},
        {"CASH", "cash"},
        {"Store Voucher #2", "store_voucher_2"},
        {"Charge to Account", "charge_to_account"},
        {"--Gift--Cert--", "gift_cert"},
        {"#!?", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaymentMethodConfig::normalizeCode(QString::fromUtf8(c.in)), QString::fromLatin1(c.code)) << c.in;
}

TEST(PaymentMethodConfigTest, FromNameAndCreditDetection) {
    struct Case {
        const char* in;
        const char* name;
        const char* type;
        bool ref;
        bool credit;
    };
    // A known method gets its canonical name whatever the spelling, so "Visa Credit Card" becomes
    // "Card". An unknown one keeps its name and gets the type Other without a reference number.
    const std::vector<Case> cases = {
        {"gcash", "GCash", "E-Wallet", true, false},
        {"GCASH", "GCash", "E-Wallet", true, false},
        {"bank transfer", "Bank Transfer", "Bank", true, false},
        {"Credit Card", "Card", "Card", false, false},
        {"Visa Credit Card", "Card", "Card", false, false},
        {"utang", "Utang / Credit", "Credit", false, true},
        {"Credit", "Utang / Credit", "Credit", false, true},
        {"On Account", "On Account", "Other", false, false},
        {"Voucher", "Voucher", "Other", false, false},
    };
    for (const auto& c : cases) {
        const auto m = PaymentMethodConfig::fromName(QString::fromLatin1(c.in));
        EXPECT_EQ(m.name, QString::fromLatin1(c.name)) << c.in;
        EXPECT_EQ(m.type, QString::fromLatin1(c.type)) << c.in;
        EXPECT_EQ(m.requiresReferenceNumber, c.ref) << c.in;
        EXPECT_EQ(m.isCreditMethod(), c.credit) << c.in;
        EXPECT_TRUE(m.enabled);
        // The label is built from the canonical name, not from the input: "gcash" gives "GCash
        // Reference Number". Methods that need no reference have an empty label.
        EXPECT_EQ(m.referenceLabel, c.ref ? m.name + QStringLiteral(" Reference Number") : QString()) << c.in;
    }
    // Credit is decided by type or code only, never by words in the name.
    PaymentMethodConfig card = PaymentMethodConfig::fromName(QStringLiteral("Card"));
    card.name = QStringLiteral("Credit Account Card");
    EXPECT_FALSE(card.isCreditMethod());
    PaymentMethodConfig other = PaymentMethodConfig::fromName(QStringLiteral("Tab"));
    // The type alone is enough here, although the name "Tab" gave the method no credit code.
    other.type = QStringLiteral("Credit");
    EXPECT_TRUE(other.isCreditMethod());
}

TEST(PaymentMethodConfigTest, DefaultMethods) {
    const auto defaults = PaymentMethodConfig::defaultMethods();
    ASSERT_EQ(defaults.size(), 6);
    // The order is part of the contract, since the code and type lists below are matched to it by
    // index.
    EXPECT_EQ(names(defaults), QStringList({"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Utang / Credit"}));
    const QStringList codes = {"cash", "gcash", "maya", "card", "bank_transfer", "utang_credit"};
    const QStringList types = {"Cash", "E-Wallet", "E-Wallet", "Card", "Bank", "Credit"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(defaults[i].code, codes[i]);
        EXPECT_EQ(defaults[i].type, types[i]);
        // Only the last default, Utang / Credit, is a credit method.
        EXPECT_EQ(defaults[i].isCreditMethod(), i == 5);
        EXPECT_TRUE(defaults[i].notes.isEmpty());
    }
    EXPECT_EQ(defaults[2].referenceLabel, QStringLiteral("Maya Reference Number"));
}

TEST(PaymentMethodConfigTest, FromMapRules) {
    // With nothing but a name stored, the remaining fields take the values that belong to the
    // known method.
    auto maya = PaymentMethodConfig::fromMap({{"name", "Maya"}});
    EXPECT_EQ(maya.code, "maya");
    EXPECT_EQ(maya.type, "E-Wallet");
    EXPECT_TRUE(maya.enabled);
    EXPECT_TRUE(maya.requiresReferenceNumber);
    EXPECT_EQ(maya.referenceLabel, "Maya Reference Number");

    // A stored flag beats the method's own default in both directions, and the key is accepted in
    // a long and a short spelling. Maya can lose its reference number and Cash can gain one.
    EXPECT_FALSE(
        PaymentMethodConfig::fromMap({{"name", "Maya"}, {"requires_reference_number", 0}}).requiresReferenceNumber);
    EXPECT_FALSE(
        PaymentMethodConfig::fromMap({{"name", "Maya"}, {"requires_reference", false}}).requiresReferenceNumber);
    EXPECT_TRUE(
        PaymentMethodConfig::fromMap({{"name", "Cash"}, {"requires_reference", "yes"}}).requiresReferenceNumber);
    // "on" is not a true text for stored methods.
    EXPECT_FALSE(PaymentMethodConfig::fromMap({{"name", "Cash"}, {"enabled", "on"}}).enabled);
    // A text that is not understood switches the method off, whereas a null value in the next
    // check leaves it on.
    EXPECT_FALSE(PaymentMethodConfig::fromMap({{"name", "Cash"}, {"enabled", "maybe"}}).enabled);
    EXPECT_TRUE(PaymentMethodConfig::fromMap({{"name", "Cash"}, {"enabled", QVariant()}}).enabled);
    // A stored empty label stays empty.
    EXPECT_EQ(PaymentMethodConfig::fromMap({{"name", "GCash"}, {"reference_label", ""}}).referenceLabel, QString());
    // "E Wallet" is not a known type text: the type comes from the name.
    EXPECT_EQ(PaymentMethodConfig::fromMap({{"name", "Voucher"}, {"type", "E Wallet"}}).type, "Other");
    // The unknown type text is the same as in the check before, but this name belongs to a known
    // method and so supplies E-Wallet.
    EXPECT_EQ(PaymentMethodConfig::fromMap({{"name", "gcash"}, {"type", "E Wallet"}}).type, "E-Wallet");
    EXPECT_EQ(PaymentMethodConfig::fromMap({{"name", "Voucher"}, {"type", " ewallet "}}).type, "E-Wallet");
    // The stored code is normalised; the name is canonical for known methods.
    const auto custom = PaymentMethodConfig::fromMap({{"name", " cash "}, {"code", "Petty Cash"}});
    // A plain conversion of the stored code would give petty_cash, yet the result is the known
    // code cash.
    EXPECT_EQ(custom.name, "Cash");
    EXPECT_EQ(custom.code, "cash");
}

TEST(PaymentMethodConfigTest, MapRoundTripKeepsKeyOrder) {
    const auto gcash = PaymentMethodConfig::fromName(QStringLiteral("GCash"));
    // Compares the whole text, because key order would not show in a comparison of parsed objects.
    EXPECT_EQ(gcash.toJson(),
              QStringLiteral("{\"name\":\"GCash\",\"code\":\"gcash\",\"type\":\"E-Wallet\",\"enabled\":true,"
                             "\"requires_reference_number\":true,\"reference_label\":\"GCash Reference Number\","
                             "\"notes\":\"\"}"));
    EXPECT_EQ(PaymentMethodConfig::fromMap(gcash.toMap()), gcash);
}

TEST(PaymentMethodConfigTest, CopyWithRecomputesCodeAndLabel) {
    PaymentMethodConfig m = PaymentMethodConfig::fromName(QStringLiteral("GCash"));
    // The code and the label are put out of step with the name on purpose. copyWith must not carry
    // them over: it works out gcash again and replaces the blank label, unlike fromMap, which
    // keeps a stored empty one.
    m.code = QStringLiteral("legacy_code");
    m.referenceLabel = QStringLiteral("  ");
    const auto copy = m.copyWith(std::nullopt, false);
    EXPECT_EQ(copy.code, "gcash");
    EXPECT_FALSE(copy.enabled);
    EXPECT_EQ(copy.referenceLabel, "GCash Reference Number");
    // A text given as the first argument decides the code, after the usual conversion to lower
    // case and underscores.
    EXPECT_EQ(m.copyWith(QStringLiteral("My Code!")).code, "my_code");
}

TEST(PaymentMethodConfigTest, DeduplicateAndEnsureCredit) {
    auto cash1 = PaymentMethodConfig::fromName(QStringLiteral("Cash"));
    // The notes tell the otherwise equal entries apart, so the test can see which one survives.
    cash1.notes = QStringLiteral("first");
    auto cash2 = PaymentMethodConfig::fromName(QStringLiteral("cash"));
    cash2.notes = QStringLiteral("second");
    auto cash3 = PaymentMethodConfig::fromName(QStringLiteral("CASH"));
    PaymentMethodConfig punct;
    // This name has no usable character, so its code would be empty and the entry is dropped, not
    // kept as a method of its own.
    punct.name = QStringLiteral("!!!");
    const auto deduped = PaymentMethodConfig::deduplicate({cash1, cash2, punct, cash3});
    // The three spellings of cash share one code and the first entry wins, with its notes intact.
    ASSERT_EQ(deduped.size(), 1);
    EXPECT_EQ(deduped[0].name, "Cash");
    EXPECT_EQ(deduped[0].notes, "first");

    // The credit method is added at the end, so the existing order stays as it was.
    const auto withCredit = PaymentMethodConfig::ensureCreditMethod(
        {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("GCash")});
    EXPECT_EQ(names(withCredit), QStringList({"Cash", "GCash", "Utang / Credit"}));
    // "Utang" already became the credit method in fromName, so no second one is added.
    const auto already = PaymentMethodConfig::ensureCreditMethod(
        {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("Utang")});
    EXPECT_EQ(names(already), QStringList({"Cash", "Utang / Credit"}));
    // A credit card is a card, so the credit method is still added.
    const auto card = PaymentMethodConfig::ensureCreditMethod({PaymentMethodConfig::fromName("Credit Card")});
    EXPECT_EQ(names(card), QStringList({"Card", "Utang / Credit"}));
}

TEST(DeliveryPartnerTest, ReadsNumbersLeniently) {
    struct Case {
        QVariant fee;
        QVariant markup;
        double wantFee;
        double wantMarkup;
    };
    // Numbers may arrive as text with outer spaces. Unreadable, missing and infinite values become
    // 0, so they cannot spread into later sums.
    const std::vector<Case> cases = {
        {QStringLiteral("50"), QVariant(), 50, 0},
        {QStringLiteral("abc"), 12.5, 0, 12.5},
        {75, QStringLiteral(" 2.5 "), 75, 2.5},
        {QVariant(), QStringLiteral("inf"), 0, 0},
    };
    for (const auto& c : cases) {
        QVariantMap m{{"name", "Rider"}, {"delivery_fee", c.fee}};
        // Leaves the key out altogether for the first case, while the fee is inserted even when it
        // is an invalid variant. Both ways of having no value are covered.
        if (c.markup.isValid()) m.insert("markup_percent", c.markup);
        const auto p = DeliveryPartner::fromMap(m);
        EXPECT_DOUBLE_EQ(p.deliveryFee, c.wantFee);
        EXPECT_DOUBLE_EQ(p.markupPercent, c.wantMarkup);
    }
    // Whole numbers are written with a decimal part, 50 as 50.0, so the fields stay recognizable
    // as decimals.
    EXPECT_EQ(DeliveryPartner::encodeList({{"Grab", 50, 10}}),
              QStringLiteral("[{\"name\":\"Grab\",\"delivery_fee\":50.0,\"markup_percent\":10.0}]"));
}

TEST(PaymentMethodConfigTest, CreditPaymentIsDecidedByTypeOrCodeNeverByWordsInAName) {
    struct Case {
        const char* code;
        const char* type;
        const char* shown;
        bool credit;
    };
    // Type and code are compared without regard to case, and the type also without outer spaces.
    // The shown name helps when both are blank, and then it must be the credit method's own name:
    // "Store Credit" is not enough, although normalizeCode maps that text to utang_credit. With
    // the code store_credit and the type Other, even the right shown name does not make it credit.
    const std::vector<Case> cases = {
        {"", "Credit", "Tab", true},
        {"", " credit ", "", true},
        {"UTANG_CREDIT", "", "", true},
        {"", "", "Utang / Credit", true},
        {"", "", "Store Credit", false},
        {"", "", "On Account", false},
        {"card", "Card", "Credit Card", false},
        {"store_credit", "Other", "Utang / Credit", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        // Starting with a std::string makes the plus signs join text, since two char pointers
        // cannot be added.
        SCOPED_TRACE(std::string(c.code) + "|" + c.type + "|" + c.shown);
        EXPECT_EQ(PaymentMethodConfig::isCreditPayment(c.code, c.type, c.shown), c.credit);
    }
}
