/*
 * Checks the records that make up a sale, each read from a loosely typed map and written back to a
 * map whose keys are table columns. The tests cover defaults, odd values, the fallbacks applied on
 * reading and on writing, and equality after a round trip. Sale and payment readers take their
 * current time from a shared fixed clock, so a missing creation time has a known value. The tax
 * breakdown is the strict exception and rejects text where a number belongs. Cart lines and
 * bundles are tested last: the first derives prices and detail lines from variants, the second
 * gathers sale, items and payment from several JSON shapes.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/tax_breakdown.h"
#include "models/transaction_bundle.h"
#include "models/transaction_item.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// The clock is static because its address is handed to the readers, so it has to outlive each
// call. Its 400 milliseconds show that the fraction is kept in the text.
const FakeClock& fixedClock() {
    static const FakeClock clock(QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30, 400)));
    return clock;
}
// The same instant as fixedClock, written as the records store it; change the two together.
const QString kNow = QStringLiteral("2025-03-04T10:20:30.400");

// Malformed JSON, or JSON whose top level is not an object, yields an empty map here without an
// error. A typing mistake in a case therefore looks like a record with no values.
QVariantMap fromJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

}  // namespace

TEST(PosTransactionRecord, EmptyMapTakesEveryDefault) {
    const PosTransaction t = PosTransaction::fromMap({}, &fixedClock());
    EXPECT_EQ(t.id, "");
    EXPECT_EQ(t.invoiceNumber, "");
    EXPECT_EQ(t.invoiceType, "normal");
    EXPECT_EQ(t.invoiceStatus, "normal");
    EXPECT_EQ(t.cashierName, "Cashier");
    EXPECT_EQ(t.orderType, "dine_in");
    EXPECT_EQ(t.paymentMethod, "Cash");
    EXPECT_EQ(t.paymentMethodName, "");
    EXPECT_EQ(t.status, "completed");
    EXPECT_EQ(t.syncStatus, "local");
    EXPECT_EQ(t.kitchenStatus, "new");
    EXPECT_EQ(t.createdAt, kNow);
    EXPECT_EQ(t.grandTotal, 0);
    EXPECT_EQ(t.amountDue, 0);
    EXPECT_FALSE(t.isLocked);
    // These optionals must all be unset; a single one holding even an empty text would make the
    // expression true.
    EXPECT_FALSE(t.branchId || t.customerId || t.customerName || t.notes || t.updatedAt || t.deviceId);
    EXPECT_EQ(t.customerTin, "");
    EXPECT_EQ(t.zReadingId, "");

    // The equal size together with the loop below shows that the map holds exactly the listed
    // columns, neither more nor fewer. The table check then compares those names with the
    // transactions table.
    const QVariantMap m = t.toMap();
    EXPECT_EQ(m.size(), PosTransaction::columns().size());
    EXPECT_EQ(test::columnsMissingFrom("transactions", m.keys()), QStringList());
    for (const QString& key : PosTransaction::columns()) EXPECT_TRUE(m.contains(key)) << key.toStdString();
    // Two gaps are filled on writing, not on reading: the record keeps an empty method name and no
    // update time, while the row gets Cash and the creation time.
    EXPECT_EQ(m.value("payment_method_name").toString(), "Cash");
    EXPECT_EQ(m.value("updated_at").toString(), kNow);
    EXPECT_EQ(m.value("is_locked").toInt(), 0);
    // Absent optional texts are NULL, required texts the empty text (never NULL).
    EXPECT_TRUE(m.value("customer_id").isNull());
    // A null QString and an empty one compare equal, so isNull is needed to tell SQL NULL from an
    // empty text.
    EXPECT_FALSE(m.value("cashier_id").toString().isNull());
}

TEST(PosTransactionRecord, OddValuesReadLeniently) {
    struct Case {
        const char* key;
        QVariant value;
        // Each case brings its own check because the fields under test differ in type.
        std::function<void(const PosTransaction&)> check;
    };
    // Text rules differ by field. An empty status is kept and only a null one takes the default;
    // invoice_type is trimmed and falls back when blank; a blank customer_name becomes absent, but
    // a name with content keeps its spaces. For is_locked a number counts when it is not zero, so
    // 2 locks, while the text "2" does not; yes and on are accepted in either case with spaces
    // around them.
    const std::vector<Case> cases = {
        {"status", QString(""), [](const PosTransaction& t) { EXPECT_EQ(t.status, ""); }},
        {"status", QVariant(), [](const PosTransaction& t) { EXPECT_EQ(t.status, "completed"); }},
        {"invoice_type", QString("   "), [](const PosTransaction& t) { EXPECT_EQ(t.invoiceType, "normal"); }},
        {"invoice_type", QString("  Special "), [](const PosTransaction& t) { EXPECT_EQ(t.invoiceType, "Special"); }},
        {"customer_name", QString("  "), [](const PosTransaction& t) { EXPECT_FALSE(t.customerName); }},
        {"customer_name", QString(" Ana "),
         [](const PosTransaction& t) { EXPECT_EQ(t.customerName.value_or(""), " Ana "); }},
        {"grand_total", QString("12.50"), [](const PosTransaction& t) { EXPECT_DOUBLE_EQ(t.grandTotal, 12.5); }},
        {"grand_total", QString("abc"), [](const PosTransaction& t) { EXPECT_EQ(t.grandTotal, 0); }},
        {"grand_total", 7, [](const PosTransaction& t) { EXPECT_EQ(t.grandTotal, 7); }},
        {"is_locked", 2, [](const PosTransaction& t) { EXPECT_TRUE(t.isLocked); }},
        {"is_locked", QString("2"), [](const PosTransaction& t) { EXPECT_FALSE(t.isLocked); }},
        {"is_locked", QString(" YES "), [](const PosTransaction& t) { EXPECT_TRUE(t.isLocked); }},
        {"is_locked", QString("On"), [](const PosTransaction& t) { EXPECT_TRUE(t.isLocked); }},
        {"is_locked", QString("y"), [](const PosTransaction& t) { EXPECT_FALSE(t.isLocked); }},
        {"is_locked", true, [](const PosTransaction& t) { EXPECT_TRUE(t.isLocked); }},
        {"cashier_name", QString(""), [](const PosTransaction& t) { EXPECT_EQ(t.cashierName, ""); }},
        {"created_at", QString("2024-01-01T00:00:00.000"),
         [](const PosTransaction& t) { EXPECT_EQ(t.createdAt, "2024-01-01T00:00:00.000"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        c.check(PosTransaction::fromMap({{c.key, c.value}}, &fixedClock()));
    }
}

TEST(PosTransactionRecord, PaymentMethodNameFallsBackToMethod) {
    // The name is copied from a method present in the map. With an empty map the method defaults
    // to Cash but the name stays empty, as the first test shows.
    const PosTransaction t = PosTransaction::fromMap({{"payment_method", "GCash"}}, &fixedClock());
    EXPECT_EQ(t.paymentMethod, "GCash");
    EXPECT_EQ(t.paymentMethodName, "GCash");
    EXPECT_EQ(t.toMap().value("payment_method_name").toString(), "GCash");
}

TEST(PosTransactionRecord, RoundTripsThroughItsMap) {
    PosTransaction t;
    t.id = "s1";
    t.invoiceNumber = "SI-MAIN-001-0000001";
    t.customerId = "c1";
    t.customerName = "Ana";
    t.grandTotal = 120.25;
    t.isLocked = true;
    t.createdAt = kNow;
    // The update time and the method name below must be set, since toMap fills in missing ones and
    // the record read back would then differ from t.
    t.updatedAt = "2025-03-05T00:00:00.000";
    t.notes = "no ice";
    t.paymentMethodName = "GCash";
    EXPECT_EQ(PosTransaction::fromMap(t.toMap(), &fixedClock()), t);
}

TEST(TransactionItemRecord, ReadsOddValuesAndKeepsAbsentCost) {
    const TransactionItem empty = TransactionItem::fromMap({});
    // An unknown cost stays absent and is stored as NULL, which keeps it apart from a cost of
    // zero.
    EXPECT_FALSE(empty.unitCostSnapshot);
    EXPECT_FALSE(empty.variantName);
    EXPECT_TRUE(empty.toMap().value("unit_cost_snapshot").isNull());
    EXPECT_EQ(empty.toMap().size(), TransactionItem::columns().size());
    EXPECT_EQ(test::columnsMissingFrom("transaction_items", empty.toMap().keys()), QStringList());

    // The fallback of -1 separates the outcomes: it would appear if the cost were absent. Null
    // leaves the cost absent, "15" gives 15, and the unreadable "x" gives a present cost of 0.
    EXPECT_FALSE(TransactionItem::fromMap({{"unit_cost_snapshot", QVariant()}}).unitCostSnapshot);
    EXPECT_EQ(TransactionItem::fromMap({{"unit_cost_snapshot", "15"}}).unitCostSnapshot.value_or(-1), 15);
    EXPECT_EQ(TransactionItem::fromMap({{"unit_cost_snapshot", "x"}}).unitCostSnapshot.value_or(-1), 0);
    EXPECT_DOUBLE_EQ(TransactionItem::fromMap({{"quantity", " 1.5 "}}).quantity, 1.5);

    TransactionItem i;
    i.id = "l1";
    i.transactionId = "s1";
    i.productId = "p1";
    i.productName = "Coke";
    i.variantName = "Large, Less Ice";
    i.variantDetails = "Size: Large +PHP 15.00";
    i.quantity = 2;
    i.price = 35;
    i.total = 70;
    i.unitCostSnapshot = 12.5;
    EXPECT_EQ(TransactionItem::fromMap(i.toMap()), i);
}

TEST(PaymentRecord, DefaultsAndFallbacks) {
    const Payment p = Payment::fromMap({}, &fixedClock());
    EXPECT_EQ(p.method, "Cash");
    EXPECT_EQ(p.createdAt, kNow);
    EXPECT_EQ(p.paymentMethodName, "");
    // With an empty map paidAt stays empty although createdAt takes the clock's time, so the
    // default creation time is not copied across on reading.
    EXPECT_EQ(p.paidAt, "");
    EXPECT_FALSE(p.notes);

    struct Case {
        QVariantMap map;
        std::function<void(const Payment&)> check;
    };
    // A created_at found in the map does serve as paidAt, but a paid_at of its own wins, as P does
    // over C. An unreadable amount gives 0, and blank notes become absent while other notes keep
    // their spaces.
    const std::vector<Case> cases = {
        {{{"amount", "12.75"}}, [](const Payment& x) { EXPECT_DOUBLE_EQ(x.amount, 12.75); }},
        {{{"amount", "twelve"}}, [](const Payment& x) { EXPECT_EQ(x.amount, 0); }},
        {{{"notes", "   "}}, [](const Payment& x) { EXPECT_FALSE(x.notes); }},
        {{{"notes", " hi "}}, [](const Payment& x) { EXPECT_EQ(x.notes.value_or(""), " hi "); }},
        {{{"method", "GCash"}}, [](const Payment& x) { EXPECT_EQ(x.paymentMethodName, "GCash"); }},
        {{{"created_at", "2025-01-01T08:00:00.000"}},
         [](const Payment& x) { EXPECT_EQ(x.paidAt, "2025-01-01T08:00:00.000"); }},
        {{{"paid_at", "P"}, {"created_at", "C"}}, [](const Payment& x) { EXPECT_EQ(x.paidAt, "P"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument::fromVariant(c.map).toJson(QJsonDocument::Compact).toStdString());
        c.check(Payment::fromMap(c.map, &fixedClock()));
    }
}

TEST(PaymentRecord, MapFillsMethodNameAndPaidAt) {
    Payment p;
    p.id = "pay1";
    p.method = "Maya";
    p.createdAt = kNow;
    const QVariantMap m = p.toMap();
    EXPECT_EQ(m.size(), Payment::columns().size());
    EXPECT_EQ(test::columnsMissingFrom("payments", m.keys()), QStringList());
    // Writing completes the record: the method Maya supplies the empty method name and createdAt
    // supplies the empty paidAt.
    EXPECT_EQ(m.value("payment_method_name").toString(), "Maya");
    EXPECT_EQ(m.value("paid_at").toString(), kNow);
    EXPECT_TRUE(m.value("notes").isNull());
    // The column order matters here: notes must come directly after created_at.
    EXPECT_EQ(Payment::columns().indexOf("created_at") + 1, Payment::columns().indexOf("notes"));
}

TEST(TaxBreakdownRecord, MapAndStrictReader) {
    TaxBreakdown b;
    b.grossSales = 100;
    b.netDue = 80;
    b.seniorDiscount = 20;
    b.discountTotal = 20;
    // The row id, the sale id and the time are passed in because the breakdown does not carry
    // them. That is why the record read back can equal b without them.
    const QVariantMap m = b.toMap("tb1", "s1", kNow);
    EXPECT_EQ(m.size(), TaxBreakdown::columns().size());
    EXPECT_EQ(test::columnsMissingFrom("tax_breakdowns", m.keys()), QStringList());
    // One amount fills both columns, and the sale id below is likewise written under two names. A
    // change to one of a pair has to reach the other.
    EXPECT_EQ(m.value("net_due"), m.value("net_amount_due"));
    EXPECT_EQ(m.value("transaction_id").toString(), "s1");
    EXPECT_EQ(m.value("sale_id").toString(), "s1");
    EXPECT_EQ(m.value("updated_at").toString(), kNow);
    EXPECT_EQ(TaxBreakdown::fromMap(m), b);

    EXPECT_EQ(TaxBreakdown::fromMap({}), TaxBreakdown{});
    // Null counts as missing and does not throw, and an integer is accepted where a double is
    // usual.
    EXPECT_EQ(TaxBreakdown::fromMap({{"vat_amount", QVariant()}, {"net_due", qlonglong(5)}}).netDue, 5);
    // net_amount_due alone is not read as net_due.
    EXPECT_EQ(TaxBreakdown::fromMap({{"net_amount_due", 9.0}}).netDue, 0);
    // Even a text that looks like a number is refused. The sale reader would turn "12.50" into
    // 12.5, so the two readers cannot be swapped.
    EXPECT_THROW(TaxBreakdown::fromMap({{"vat_amount", "12"}}), AppError);
}

TEST(TaxEnumerations, StoredTextsAndPrintedNames) {
    struct Case {
        const char* text;
        ProductTaxType type;
    };
    // Text is trimmed and its case ignored, but the underscore is required: "vat exempt" with a
    // space is unknown and falls back to vatable, as does an empty text.
    const std::vector<Case> cases = {
        {"vatable", ProductTaxType::vatable},      {"  VAT_EXEMPT ", ProductTaxType::vatExempt},
        {"zero_rated", ProductTaxType::zeroRated}, {"Non_Vat", ProductTaxType::nonVat},
        {"vat exempt", ProductTaxType::vatable},   {"", ProductTaxType::vatable},
    };
    for (const auto& c : cases) EXPECT_EQ(productTaxTypeFromValue(c.text), c.type) << c.text;
    // The stored form uses underscores and goes back through productTaxTypeFromValue; the toString
    // form carries the type name and is a different text, so it must not be stored in its place.
    EXPECT_EQ(storedText(ProductTaxType::zeroRated), "zero_rated");
    EXPECT_EQ(toString(ProductTaxType::vatExempt), "ProductTaxType.vatExempt");
    EXPECT_EQ(toString(VatPricingMode::exclusive), "VatPricingMode.exclusive");
    EXPECT_EQ(toString(DiscountType::pwd), "DiscountType.pwd");
}

TEST(CartItemRecord, VariantDerivedValues) {
    Product p{.id = "p1", .name = "Latte"};
    // Small and Extra have no price, which means no add-on and no amount in the detail line. The
    // padded Milk shows that group names are trimmed, and the blank group of Extra leads to the
    // heading Options.
    p.variantPrices.insert("Large", 15);
    p.variantPrices.insert("Oat", 20);
    p.variantGroups.insert("Large", "Size");
    p.variantGroups.insert("Small", "Size");
    p.variantGroups.insert("Oat", " Milk ");
    p.variantGroups.insert("Extra", "  ");

    struct Case {
        std::optional<QString> variant;
        double addOns;
        QStringList lines;
    };
    // In the last case Oat and Large add 20 + 15 = 35, leaving a base price of 150 - 35 = 115.
    // Groups appear in the order their first variant is named, and Small joins Large under Size
    // even though Extra stands between them. A text of commas and spaces names no variant, so it
    // acts like none at all.
    const std::vector<Case> cases = {
        {std::nullopt, 0, {}},
        {QString(" , ,, "), 0, {}},
        {QString("Large, Small"), 15, {"Size: Large +PHP 15.00, Small"}},
        {QString("Oat,Large,Extra,Small"),
         35,
         {"Milk: Oat +PHP 20.00", "Size: Large +PHP 15.00, Small", "Options: Extra"}},
    };
    for (const auto& c : cases) {
        const CartItem line{.product = p, .quantity = 2, .unitPrice = 150, .variantName = c.variant};
        SCOPED_TRACE(c.variant.value_or("<none>").toStdString());
        EXPECT_DOUBLE_EQ(line.addOnTotal(), c.addOns);
        // unitPrice already contains the add-ons, so they are taken off to get the base. The
        // quantity of 2 plays no part in either figure.
        EXPECT_DOUBLE_EQ(line.baseUnitPrice(), 150 - c.addOns);
        EXPECT_EQ(line.variantDetailLines(), c.lines);
    }
}

TEST(CartItemRecord, CopyWithIdentityAndTotals) {
    const CartItem line{.product = Product{.id = "p1", .name = "Coke"},
                        .quantity = 2,
                        .unitPrice = 10,
                        .variantName = QString(" Large ")};
    // Fields not named in the argument keep their values. The total would be 3 * 10 - 40 = -10,
    // which is raised to 0; with the discount of 5 below it is 2 * 10 - 5 = 15.
    const CartItem changed = line.copyWith({.quantity = 3, .discount = 40});
    EXPECT_EQ(changed.quantity, 3);
    EXPECT_EQ(changed.unitPrice, 10);
    EXPECT_EQ(changed.discount, 40);
    EXPECT_EQ(changed.variantName, line.variantName);
    EXPECT_EQ(changed.lineTotal(), 0);  // never below zero
    EXPECT_DOUBLE_EQ(line.copyWith({.discount = 5}).lineTotal(), 15);
    // Variant names are compared after trimming, and an empty name equals an absent one. Large
    // against no variant remains a different line, even for the same product.
    EXPECT_TRUE(line.sameLine(CartItem{.product = line.product, .variantName = QString("Large")}));
    EXPECT_TRUE(
        CartItem{.product = line.product}.sameLine(CartItem{.product = line.product, .variantName = QString("")}));
    EXPECT_FALSE(line.sameLine(CartItem{.product = line.product}));
}

TEST(TransactionBundleRecord, ReadsEveryShape) {
    struct Case {
        const char* name;
        const char* json;
        QString saleId;
        int lines;
        std::optional<QString> paymentId;
    };
    // Items come from items, or from transaction_items when items is missing or null. Entries that
    // are not maps are skipped, so the peer shape keeps one line of three, and a text in place of
    // the list gives none. A single payment is used if present; when it is null or missing, the
    // first entry of payments is taken, p2 and not p3. A sale given as a list leaves an empty id
    // without stopping the payment from being read.
    const std::vector<Case> cases = {
        {"nested", R"({"transaction":{"id":"s1"},"items":[{"id":"l1"},{"id":"l2"}],"payment":{"id":"p1"}})", "s1", 2,
         QString("p1")},
        {"peer shape",
         R"({"transaction":{"id":"s2"},"transaction_items":[{"id":"l1"},5,"x"],"payments":[{"id":"p2"},{"id":"p3"}]})",
         "s2", 1, QString("p2")},
        {"flat", R"({"id":"s3","invoice_number":"SI-1","items":null,"transaction_items":[{"id":"l1"}]})", "s3", 1,
         std::nullopt},
        {"empty payments", R"({"transaction":{"id":"s4"},"payments":[]})", "s4", 0, std::nullopt},
        {"items as text", R"({"transaction":{"id":"s5"},"items":"l1,l2","payment":"cash"})", "s5", 0, std::nullopt},
        {"sale not a map", R"({"transaction":[1,2],"payment":null,"payments":[{"id":"p6"}]})", "", 0, QString("p6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TransactionBundle b = TransactionBundle::fromMap(fromJson(c.json), &fixedClock());
        EXPECT_EQ(b.transaction.id, c.saleId);
        EXPECT_EQ(b.items.size(), c.lines);
        // Reduces the optional payment to its id so that an absent payment can be compared as
        // well.
        EXPECT_EQ(b.payment ? std::optional<QString>(b.payment->id) : std::nullopt, c.paymentId);
    }
    EXPECT_EQ(TransactionBundle::fromMap(fromJson(R"({"id":"s3","invoice_number":"SI-1"})")).transaction.invoiceNumber,
              "SI-1");
}

TEST(TransactionBundleRecord, MapRoundTrip) {
    TransactionBundle b;
    b.transaction = PosTransaction::fromMap({{"id", "s1"}}, &fixedClock());
    b.transaction.updatedAt = kNow;            // what toMap writes for an absent update time
    b.transaction.paymentMethodName = "Cash";  // and for an empty method name
    b.items << TransactionItem::fromMap({{"id", "l1"}, {"transaction_id", "s1"}});
    const QVariantMap withoutPayment = b.toMap();
    // The payment key is written even without a payment, holding null, so the shape of the map
    // does not change.
    EXPECT_TRUE(withoutPayment.contains("payment"));
    EXPECT_TRUE(withoutPayment.value("payment").isNull());
    b.payment = Payment::fromMap({{"id", "p1"}}, &fixedClock());
    b.payment->paymentMethodName = "Cash";  // what toMap writes back for an empty name
    b.payment->paidAt = kNow;
    EXPECT_EQ(TransactionBundle::fromMap(b.toMap(), &fixedClock()), b);
}
