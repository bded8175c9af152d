/*
 * Checks what saving a sale writes, and that a refused or failing save leaves nothing behind. The
 * fixture builds a recorder over a test database with two products, and its helpers make a sale, a
 * payment that matches it and a cart. A test saves these and then reads the tables, the queue for
 * the server, the audit entries, the stock and the recorded callbacks. Tests of refusals compare
 * row counts from before and after the save, and read stock or balances separately, because a
 * changed value does not alter a count. Many tests are tables of cases, most of which build a new
 * fixture per case so that the same ids can be used again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <cmath>
#include <limits>

#include "local_db/app_database.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "services/sale_sync_hook.h"
#include "support/catalog_fixture.h"
#include "support/sale_services.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

// Keeps what the recorder asked to have pushed instead of sending it, so a test can compare the
// sale ids and the number of stock pushes.
class RecordingSaleSync : public SaleSyncHook {
public:
    void syncTransactionInBackground(const QString& id) override { pushed << id; }
    void syncStockMovements() override { ++stockPushes; }
    QStringList pushed;
    int stockPushes = 0;
};

// The tables whose row counts the refusal tests compare. A table that a sale writes to but that is
// not listed here would escape those checks. Products are left out because a sale changes their
// stock, not their number.
const QStringList kSaleTables{"transactions",         "transaction_items",       "payments",
                              "tax_breakdowns",       "tax_audit_logs",          "audit_logs",
                              "offline_transactions", "customer_ledger_entries", "stock_movements",
                              "invoice_number_logs"};

// CatalogFixture has to be the first base: bases are built in the order listed, and SaleServices
// is given the database that CatalogFixture provides.
struct SaleFixture : CatalogFixture, qpos::test::SaleServices {
    SaleFixture() : SaleServices(db()) {
        db().ensureCustomerLedgerSchema();
        db().ensureOpenBillSchema();
        db().ensureInvoiceSeriesSchema();
        // The tests below count on these numbers: cost 12, price 20 and 50 in stock, so a cart of
        // two comes to 40 and leaves 48.
        coke = insertProduct(Product{.id = "p-coke",
                                     .name = "Coke",
                                     .barcode = "4800",
                                     .sku = "CK-1",
                                     .categoryId = "c-drinks",
                                     .categoryName = "Drinks",
                                     .costPrice = 12,
                                     .sellingPrice = 20,
                                     .stockQty = 50});
        // "Large" has a group and an extra price of 15, while "Oat" has a group alone; the text
        // stored for the variants differs between the two.
        Product latte{.id = "p-latte", .name = "Latte", .costPrice = 40, .sellingPrice = 120, .stockQty = 10};
        latte.hasVariants = true;
        latte.variantPrices.insert("Large", 15);
        latte.variantGroups.insert("Large", "Size");
        latte.variantGroups.insert("Oat", "Milk");
        // The local product hides the member of the same name, hence this->.
        this->latte = insertProduct(latte);
        sales = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{
            .db = db(),
            .sales = salesTables,
            .invoiceNumbers = invoiceNumbers,
            .offline = offline,
            .deduction = deduction,
            .ledger = ledger,
            .audit = trail,
            .sync = &saleSync,
            .stockAlertCheck =
                [this](const QStringList& ids, const QString& source) {
                    // Joins the source and the ids into one text, such as
                    // "checkout:p-coke,p-latte". A call without ids still leaves an entry,
                    // "open_bill_stock_change:".
                    alerts << source + QLatin1Char(':') + ids.join(QLatin1Char(','));
                },
            .uuid = {},
            .clock = &clock,
        });
    }

    // A fully paid cash sale without a customer. The default total of 40 fits the default cart,
    // but nothing ties the two together: a test that passes another cart sets the total itself.
    PosTransaction sale(const QString& id, const QString& invoice, double total = 40) {
        PosTransaction t;
        t.id = id;
        t.invoiceNumber = invoice;
        t.cashierId = "u-cash";
        t.cashierName = "Carla";
        t.subtotal = total;
        t.grandTotal = total;
        t.cashReceived = total;
        t.paymentMethodId = "cash";
        t.paymentMethodName = "Cash";
        t.paymentType = "Cash";
        t.balanceStatus = "paid";
        t.paymentStatus = "paid";
        t.kitchenStatus = "completed";
        t.createdAt = "2025-03-04T10:00:00.000";
        t.deviceId = "device-1";
        return t;
    }
    // Starts from the cash sale and changes the fields that make it credit: nothing received, the
    // whole total due, and a customer and due date set.
    PosTransaction creditSale(const QString& id, const QString& invoice, const QString& customer, double total) {
        PosTransaction t = sale(id, invoice, total);
        t.paymentMethod = "Utang / Credit";
        t.paymentMethodId = "utang_credit";
        t.paymentMethodName = "Utang / Credit";
        t.paymentType = "Credit";
        t.cashReceived = 0;
        t.customerId = customer;
        t.customerName = "Cust " + customer;
        t.dueDate = "2025-04-03";
        t.balanceStatus = "open";
        t.paymentStatus = "credit";
        t.amountDue = total;
        return t;
    }
    // Copies the amounts and ids from the sale as it stands, so a test must finish changing the
    // sale before calling this. The id is derived from the sale's: "s-1" gives "pay-s-1".
    Payment paymentOf(const PosTransaction& t) {
        Payment p;
        p.id = "pay-" + t.id;
        p.transactionId = t.id;
        p.method = t.paymentMethod;
        p.amount = t.grandTotal;
        p.receivedAmount = t.cashReceived;
        p.createdAt = t.createdAt;
        p.paymentMethodId = t.paymentMethodId;
        p.paymentType = t.paymentType;
        p.cashierId = t.cashierId;
        return p;
    }
    QList<CartItem> cokeCart(double qty = 2) { return {CartItem{.product = coke, .quantity = qty, .unitPrice = 20}}; }
    QString save(const PosTransaction& t, const QList<CartItem>& cart, const TaxBreakdown& tax = {}) {
        return sales->saveTransaction(cart, paymentOf(t), tax, t);
    }
    // Returns the counts as one map, so a single comparison covers all the tables and a failure
    // shows which one differs.
    QMap<QString, int> counts() {
        QMap<QString, int> out;
        for (const QString& table : kSaleTables) out.insert(table, count(table));
        return out;
    }
    // Lists the audit actions of one sale in the order they were written. The entry for using the
    // invoice number is left out, so the lists in the tests hold just the sale and customer
    // entries.
    QStringList saleAuditActions(const QString& invoice) {
        QStringList out;
        for (const auto& row : db().rawQuery("SELECT action FROM audit_logs WHERE reference_number = ? "
                                             "AND action <> 'INVOICE_NUMBER_USED' ORDER BY rowid",
                                             {invoice}))
            out << row.value("action").toString();
        return out;
    }
    // Gives an empty map when no row matches. A field then reads as 0 or "", so an expectation of
    // 0 or "" does not by itself prove that the row exists.
    QVariantMap row(const QString& table, const QString& where, const QVariantList& args) {
        const auto rows = db().query(table, {}, where, args);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }

    // This and the alerts list are declared before the recorder, which holds a pointer to one and
    // a callback writing to the other; the recorder is therefore destroyed first.
    RecordingSaleSync saleSync;
    QStringList alerts;
    Product coke, latte;
    std::unique_ptr<SaleRecorder> sales;
};

}  // namespace

// Refusals here cover an empty cart, unusable products, quantities, prices and discounts, and a
// product that has gone from the database.
TEST(SaleRecorderSave, CartRefusalsLeaveNothing) {
    SaleFixture f;
    // NaN compares false with everything, so a test for "zero or less" would let it through.
    // Infinity passes such a test too, which is why both appear among the cases.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Well formed, but not inserted, so it passes the checks on the cart's fields and fails when
    // the stored product is looked up.
    Product ghost{.id = "p-ghost", .name = "Ghost"};
    struct Case {
        const char* name;
        QList<CartItem> cart;
        QString message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "Cart is empty. Add products before holding a bill."},
        {"blank id",
         {CartItem{.product = Product{.id = "  ", .name = "X"}, .quantity = 1}},
         "Invalid product found in cart."},
        {"blank name",
         {CartItem{.product = Product{.id = "p-coke", .name = " "}, .quantity = 1}},
         "Invalid product found in cart."},
        {"zero quantity", f.cokeCart(0), "Invalid quantity for Coke."},
        {"negative quantity", f.cokeCart(-1), "Invalid quantity for Coke."},
        {"not a number", f.cokeCart(nan), "Invalid quantity for Coke."},
        {"negative unit price",
         {CartItem{.product = f.coke, .quantity = 1, .unitPrice = -20}},
         "Invalid unit price for Coke."},
        {"unit price not a number",
         {CartItem{.product = f.coke, .quantity = 1, .unitPrice = nan}},
         "Invalid unit price for Coke."},
        {"infinite unit price",
         {CartItem{.product = f.coke, .quantity = 1, .unitPrice = std::numeric_limits<double>::infinity()}},
         "Invalid unit price for Coke."},
        {"infinite quantity",
         {CartItem{.product = f.coke, .quantity = std::numeric_limits<double>::infinity(), .unitPrice = 20}},
         "Invalid quantity for Coke."},
        {"negative discount",
         {CartItem{.product = f.coke, .quantity = 1, .unitPrice = 20, .discount = -5}},
         "Invalid discount for Coke."},
        {"deleted product",
         {f.cokeCart().first(), CartItem{.product = ghost, .quantity = 1}},
         "A product in this bill no longer exists."},
    };
    const auto before = f.counts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same sale id and number serve every case. That works because no case stores
        // anything; a leftover row would also show in the counts.
        EXPECT_EQ(errorOf([&] { f.save(f.sale("s-1", "SI-1"), c.cart); }), c.message);
        EXPECT_EQ(f.counts(), before);
    }
    EXPECT_TRUE(f.alerts.isEmpty());
}

TEST(SaleRecorderSave, SaleAmountRefusalsLeaveNothing) {
    SaleFixture f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double grandTotal, subtotal, paid;
        QString message;
    };
    // The total of 1e20 is finite and positive, yet counted in centavos it is far beyond what a
    // 64-bit integer holds, about 9.2e18. It is refused with the same message as a negative total.
    const Case cases[] = {
        {"negative total", -20, 40, 40, "Invalid sale total."},
        {"total not a number", nan, 40, 40, "Invalid sale total."},
        {"total beyond centavos", 1e20, 40, 40, "Invalid sale total."},
        {"negative subtotal", 40, -40, 40, "Invalid sale subtotal."},
        {"negative payment", 40, 40, -20, "Invalid payment amount."},
        {"payment not a number", 40, 40, nan, "Invalid payment amount."},
    };
    const auto before = f.counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosTransaction t = f.sale("s-1", "SI-1");
        t.grandTotal = c.grandTotal;
        t.subtotal = c.subtotal;
        // paymentOf copies the sale's total, so the amount is set afterwards to test it apart from
        // the total.
        Payment p = f.paymentOf(t);
        p.amount = c.paid;
        EXPECT_EQ(errorOf([&] { f.sales->saveTransaction(f.cokeCart(), p, {}, t); }), c.message);
        EXPECT_EQ(f.counts(), before);
    }
}

// The cost snapshot is the stored product's, whatever the cashier's copy
// of the catalogue holds (a cashier's copy carries no cost).
TEST(SaleRecorderSave, CostSnapshotIsReadFromTheStoredProduct) {
    SaleFixture f;
    Product shirt{.id = "p-shirt", .name = "T-Shirt", .costPrice = 150, .sellingPrice = 300, .stockQty = 10};
    shirt.hasVariants = true;
    shirt.variantPrices.insert("Large", 20);
    shirt.variantGroups.insert("Large", "Size");
    f.insertProduct(shirt);
    // A cost of 0 in these copies makes the source visible: a snapshot taken from the cart would
    // store 0 instead of 150 and 12.
    Product cashierShirt = shirt;
    cashierShirt.costPrice = 0;
    Product cashierCoke = f.coke;
    cashierCoke.costPrice = 0;
    // 360 is one shirt at 320 plus two cokes at 20.
    PosTransaction t = f.sale("s-1", "SI-1", 360);
    f.save(t, {CartItem{.product = cashierShirt, .quantity = 1, .unitPrice = 320, .variantName = QString("Large")},
               CartItem{.product = cashierCoke, .quantity = 2, .unitPrice = 20}});
    // Sorted by product id, so the coke comes first although the shirt leads the cart.
    const auto lines = f.db().query("transaction_items", {}, "transaction_id = ?", {"s-1"}, "product_id");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("product_id").toString(), "p-coke");
    EXPECT_DOUBLE_EQ(lines[0].value("unit_cost_snapshot").toDouble(), 12);
    EXPECT_EQ(lines[1].value("variant_name").toString(), "Large");
    // The variant raises the selling price from 300 to 320 but not the cost, which stays the
    // product's own 150.
    EXPECT_DOUBLE_EQ(lines[1].value("unit_cost_snapshot").toDouble(), 150);
}

// Follows one paid sale through all it writes: the sale, its lines, payment, tax breakdown, audit
// entries, queue rows, number log and stock.
TEST(SaleRecorderSave, WalkInSaleWritesEveryRow) {
    SaleFixture f;
    PosTransaction t = f.sale("s-1", "SI-MAIN-001-0000001", 175);
    const QList<CartItem> cart{
        CartItem{.product = f.coke, .quantity = 2, .unitPrice = 20, .discount = 50},  // clamped to 0
        CartItem{.product = f.latte, .quantity = 1, .unitPrice = 135, .variantName = QString("Large, Oat")},
    };
    TaxBreakdown tax;
    tax.grossSales = 175;
    tax.nonVatSales = 125;
    tax.netDue = 125;
    EXPECT_EQ(f.save(t, cart, tax), "s-1");

    const QVariantMap stored = f.row("transactions", "id = ?", {"s-1"});
    EXPECT_EQ(stored.value("invoice_number").toString(), "SI-MAIN-001-0000001");
    // A paid sale is stored as "local" with no bill fields; an open bill, tested further down, is
    // stored as "pending" and "held".
    EXPECT_EQ(stored.value("sync_status").toString(), "local");
    EXPECT_EQ(stored.value("bill_status").toString(), "");
    EXPECT_EQ(stored.value("hold_bill_uuid").toString(), "");

    const auto lines = f.db().query("transaction_items", {}, "transaction_id = ?", {"s-1"}, "product_id");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("product_id").toString(), "p-coke");
    // 2 × 20 less a discount of 50 would be -10; the stored line total stops at 0.
    EXPECT_EQ(lines[0].value("total").toDouble(), 0);
    EXPECT_EQ(lines[0].value("unit_cost_snapshot").toDouble(), 12);
    EXPECT_EQ(lines[0].value("category_name").toString(), "Drinks");
    EXPECT_EQ(lines[0].value("sku").toString(), "CK-1");
    // A line without a variant stores null in both columns, not an empty text.
    EXPECT_TRUE(lines[0].value("variant_name").isNull());
    EXPECT_TRUE(lines[0].value("variant_details").isNull());
    EXPECT_EQ(lines[1].value("variant_name").toString(), "Large, Oat");
    // The variant name is split at the comma and each part is looked up for its group. "Large" has
    // an extra price and shows it, while "Oat" has none and shows just its group.
    EXPECT_EQ(lines[1].value("variant_details").toString(), "Size: Large +PHP 15.00 | Milk: Oat");
    EXPECT_EQ(lines[1].value("total").toDouble(), 135);

    EXPECT_EQ(f.count("payments", "transaction_id = ?", {"s-1"}), 1);
    const QVariantMap breakdown = f.row("tax_breakdowns", "transaction_id = ?", {"s-1"});
    EXPECT_EQ(breakdown.value("sale_id").toString(), "s-1");
    EXPECT_EQ(breakdown.value("net_amount_due").toDouble(), 125);
    // The coke line carries a discount, but the breakdown passed in has a discount total of 0, and
    // it is the breakdown that leads to this row.
    EXPECT_EQ(f.count("tax_audit_logs"), 0);
    EXPECT_EQ(f.saleAuditActions(t.invoiceNumber), (QStringList{"COMPLETE_SALE", "PAYMENT_RECEIVED"}));

    // Reads the queue in the order it was written. The filter drops the stock movement rows, which
    // the sale queues as well.
    QStringList queued;
    for (const auto& r : f.db().rawQuery("SELECT record_type, source_table, source_id FROM offline_transactions "
                                         "WHERE record_type IN ('sale', 'payment', 'invoice', 'open_bill') "
                                         "ORDER BY rowid"))
        queued << r.value("record_type").toString() + "@" + r.value("source_table").toString() + "/" +
                      r.value("source_id").toString();
    EXPECT_EQ(queued, (QStringList{"sale@transactions/s-1", "payment@payments/pay-s-1",
                                   "invoice@invoice_number_logs/SI-MAIN-001-0000001"}));

    const QVariantMap used = f.row("invoice_number_logs", "invoice_number = ?", {t.invoiceNumber});
    EXPECT_EQ(used.value("transaction_id").toString(), "s-1");
    EXPECT_EQ(used.value("user_name").toString(), "Carla");
    // Both lines took their stock; the low-stock check gets the products whose stock changed.
    EXPECT_EQ(f.row("products", "id = ?", {"p-coke"}).value("stock_qty").toDouble(), 48);
    // 10 less 1. The coke line also took its 2 pieces, although its discount brought its total to
    // 0.
    EXPECT_EQ(f.row("products", "id = ?", {"p-latte"}).value("stock_qty").toDouble(), 9);
    EXPECT_EQ(f.alerts, (QStringList{"checkout:p-coke,p-latte"}));
    EXPECT_TRUE(f.saleSync.pushed.isEmpty());  // the seeded settings row has backend sync off
}

TEST(SaleRecorderSave, PushedSaleLeavesNoneOfItsQueueRowsPending) {
    SaleFixture f;
    // Both numbers come from the series, so each sale has a reserved number to mark as used and
    // queue.
    PosTransaction first = f.sale("s-1", f.sales->nextInvoiceNumber(), 40);
    f.save(first, f.cokeCart());
    f.clock.advance(std::chrono::minutes(1));
    PosTransaction second = f.sale("s-2", f.sales->nextInvoiceNumber(), 40);
    second.createdAt = "2025-03-04T10:01:00.000";
    f.save(second, f.cokeCart());
    const auto pendingTypes = [&] {
        QStringList out;
        for (const auto& r : f.db().rawQuery("SELECT record_type, reference_number FROM offline_transactions "
                                             "WHERE status = 'pending' ORDER BY rowid"))
            out << r.value("record_type").toString() + "@" + r.value("reference_number").toString();
        return out;
    };
    const QString n2 = second.invoiceNumber;
    // Four rows for each of two sales make 8. The checks below depend on this start, since an
    // empty queue would satisfy the last one.
    ASSERT_EQ(pendingTypes().size(), 8);  // sale, payment, movement, invoice number: each sale

    // Only the sale's id is given, yet its payment, stock movement and invoice rows must go too,
    // although the payment and invoice rows are queued under other source ids ("pay-s-1" and the
    // invoice number).
    f.offline.markSyncedRecord("s-1");
    EXPECT_EQ(pendingTypes(),
              (QStringList{"sale@" + n2, "payment@" + n2, "inventory_movement@" + n2, "invoice@" + n2}));
    // The form that takes a list has to clear the same four rows as the single one.
    f.offline.markSyncedRecords({"s-2"});
    EXPECT_EQ(f.offline.dashboardSummary(true, false).pending, 0);
}

// The entries grow with what is known of the buyer: a TIN adds one, a selected customer adds two,
// and a credit sale adds the entry for the debt on top of those.
TEST(SaleRecorderSave, AuditEntriesFollowTheBuyer) {
    struct Case {
        const char* name;
        // A function rather than a finished sale, because the fixture that makes the sale is built
        // anew for each case.
        std::function<PosTransaction(SaleFixture&)> build;
        QStringList actions;
        int ledgerDebits;
    };
    const std::vector<Case> cases = {
        {"walk-in", [](SaleFixture& f) { return f.sale("s-1", "SI-1"); }, {"COMPLETE_SALE", "PAYMENT_RECEIVED"}, 0},
        {"buyer TIN only",
         [](SaleFixture& f) {
             PosTransaction t = f.sale("s-1", "SI-1");
             t.customerTin = "123-456";
             return t;
         },
         {"COMPLETE_SALE", "CUSTOMER_INFO_ADDED", "PAYMENT_RECEIVED"},
         0},
        {"selected customer",
         [](SaleFixture& f) {
             PosTransaction t = f.sale("s-1", "SI-1");
             t.customerId = "c-1";
             t.customerName = "Cust c-1";
             return t;
         },
         {"COMPLETE_SALE", "CUSTOMER_INFO_ADDED", "INVOICE_CUSTOMER_CHANGED", "PAYMENT_RECEIVED"},
         0},
        {"credit sale",
         [](SaleFixture& f) { return f.creditSale("s-1", "SI-1", "c-1", 40); },
         {"COMPLETE_SALE", "UTANG_SALE_CREATED", "CUSTOMER_INFO_ADDED", "INVOICE_CUSTOMER_CHANGED", "PAYMENT_RECEIVED"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaleFixture f;
        f.addCustomer("c-1", 1000, 100);
        f.save(c.build(f), f.cokeCart());
        QStringList actions = f.saleAuditActions("SI-1");
        // The credit posting comes before the sale's own entries; compare as sets plus the count.
        EXPECT_EQ(actions.size(), c.actions.size());
        // The sets ignore order but also drop duplicates, so the size check above is what would
        // catch an entry written twice.
        EXPECT_EQ(QSet<QString>(actions.begin(), actions.end()), QSet<QString>(c.actions.begin(), c.actions.end()));
        EXPECT_EQ(f.count("customer_ledger_entries", "sale_id = ? AND entry_type = 'debit'", {"s-1"}), c.ledgerDebits);
    }
}

// The customer starts at a balance of 100 with a limit of 1000; a credit sale of 40 must bring
// both the ledger entry and the customer row to 140.
TEST(SaleRecorderSave, CreditSalePostsTheDebitAndTheBalance) {
    SaleFixture f;
    f.addCustomer("c-1", 1000, 100);
    f.save(f.creditSale("s-1", "SI-1", "c-1", 40), f.cokeCart());
    const QVariantMap debit = f.row("customer_ledger_entries", "sale_id = ?", {"s-1"});
    EXPECT_EQ(debit.value("amount").toDouble(), 40);
    EXPECT_EQ(debit.value("balance_after").toDouble(), 140);
    EXPECT_EQ(debit.value("due_date").toString(), "2025-04-03");
    // The entry shows the method as the sale names it; the code and type decided.
    EXPECT_EQ(debit.value("payment_method").toString(), "Utang / Credit");
    EXPECT_EQ(f.row("customers", "id = ?", {"c-1"}).value("current_balance").toDouble(), 140);
}

// A balance of 100 plus a sale of 40 makes 140, over the limit of 120. The message quotes the
// balance before the sale.
TEST(SaleRecorderSave, CreditLimitExceededLeavesNoTrace) {
    SaleFixture f;
    f.addCustomer("c-1", 120, 100);
    const auto before = f.counts();
    const QString message = errorOf([&] { f.save(f.creditSale("s-1", "SI-1", "c-1", 40), f.cokeCart()); });
    EXPECT_EQ(message,
              "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP 100.00.");
    EXPECT_EQ(f.counts(), before);
    // The balance and the stock are read on their own, as a change to an existing row would not
    // show in the counts.
    EXPECT_EQ(f.row("customers", "id = ?", {"c-1"}).value("current_balance").toDouble(), 100);
    EXPECT_TRUE(f.alerts.isEmpty());
    EXPECT_EQ(f.row("products", "id = ?", {"p-coke"}).value("stock_qty").toDouble(), 50);
}

TEST(SaleRecorderSave, DiscountAuditRow) {
    struct Case {
        const char* name;
        TaxBreakdown tax;
        QString action;  // empty: no row
        QString value;
    };
    // Sets the total apart from the four kinds, which allows a total that none of the kinds
    // explains, as with line discounts.
    auto with = [](double total, double senior, double pwd, double promo, double manual) {
        TaxBreakdown b;
        b.discountTotal = total;
        b.seniorDiscount = senior;
        b.pwdDiscount = pwd;
        b.promoDiscount = promo;
        b.manualDiscount = manual;
        return b;
    };
    // The kind that has an amount names the action. When the total is 3.25 and no kind is set, the
    // action falls back to "discount_applied".
    const std::vector<Case> cases = {
        {"no discount", with(0, 0, 0, 0, 0), "", ""},
        {"senior", with(50, 50, 0, 0, 0), "senior_discount", "50.0"},
        {"pwd", with(8, 0, 8, 0, 0), "pwd_discount", "8.0"},
        {"promo", with(0.1, 0, 0, 0.1, 0), "promo_discount", "0.1"},
        {"manual", with(12.5, 0, 0, 0, 12.5), "manual_discount", "12.5"},
        {"line discounts only", with(3.25, 0, 0, 0, 0), "discount_applied", "3.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case, because the sale id repeats and the audit table is read without
        // a filter.
        SaleFixture f;
        PosTransaction t = f.sale("s-1", "SI-1");
        t.notes = "senior ID 1234";
        f.save(t, f.cokeCart(), c.tax);
        const auto rows = f.db().query("tax_audit_logs");
        if (c.action.isEmpty()) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("action").toString(), c.action);
        // The amount is stored as text and keeps a decimal even when whole: 50 becomes "50.0",
        // while 3.25 stays as it is.
        EXPECT_EQ(rows[0].value("new_value").toString(), c.value);
        EXPECT_EQ(rows[0].value("transaction_id").toString(), "s-1");
        EXPECT_EQ(rows[0].value("user_name").toString(), "Carla");
        // The reason in the row is the note on the sale.
        EXPECT_EQ(rows[0].value("reason").toString(), "senior ID 1234");
        EXPECT_EQ(rows[0].value("created_at").toString(), t.createdAt);
    }
}

// An unpaid sale is stored with its lines but takes no stock, and it is queued as an open bill
// instead of a sale.
TEST(SaleRecorderSave, OpenBillStoresLinesWithoutStock) {
    SaleFixture f;
    PosTransaction t = f.sale("s-bill", "SI-9");
    t.status = "UNPAID";
    t.paymentMethod = "Pay Later";
    t.paymentMethodId = "";
    t.paymentType = "";
    t.cashReceived = 0;
    f.save(t, f.cokeCart());
    const QVariantMap stored = f.row("transactions", "id = ?", {"s-bill"});
    EXPECT_EQ(stored.value("sync_status").toString(), "pending");
    EXPECT_EQ(stored.value("bill_status").toString(), "held");
    // The bill's own identifier is the sale's id.
    EXPECT_EQ(stored.value("hold_bill_uuid").toString(), "s-bill");
    // Empty, since the stock has not been taken; this agrees with the missing stock movements and
    // the unchanged 50 below.
    EXPECT_EQ(stored.value("inventory_deducted_at").toString(), "");
    EXPECT_EQ(f.count("transaction_items", "transaction_id = ?", {"s-bill"}), 1);
    EXPECT_EQ(f.count("stock_movements"), 0);
    EXPECT_EQ(f.row("products", "id = ?", {"p-coke"}).value("stock_qty").toDouble(), 50);
    EXPECT_EQ(f.count("offline_transactions", "record_type = 'open_bill' AND source_id = ?", {"s-bill"}), 1);
    EXPECT_EQ(f.count("offline_transactions", "record_type = 'sale'"), 0);
    // value(0) gives an empty text when the list is empty, so a missing entry fails the check
    // instead of stopping the test.
    EXPECT_EQ(f.saleAuditActions("SI-9").value(0), "OPEN_BILL");
    // The check is still called, but with no product ids, because no stock changed.
    EXPECT_EQ(f.alerts, (QStringList{"open_bill_stock_change:"}));
}

TEST(SaleRecorderSave, DuplicateInvoiceNumberFailsAndKeepsTheOlderSale) {
    SaleFixture f;
    f.save(f.sale("s-old", "SI-1", 40), f.cokeCart());
    const QVariantMap oldRow = f.row("transactions", "id = ?", {"s-old"});
    const auto before = f.counts();

    struct Case {
        const char* name;
        QString id;
    };
    for (const Case& c : {Case{"same number, new id", "s-new"}, Case{"same id again", "s-old"}}) {
        SCOPED_TRACE(c.name);
        // The total of 99 differs from the stored 40, so if the second save overwrote the old row,
        // the comparison below would show it.
        PosTransaction again = f.sale(c.id, "SI-1", 99);
        EXPECT_THROW(f.sales->saveTransaction(f.cokeCart(), f.paymentOf(again), {}, again), AppError);
        EXPECT_EQ(f.counts(), before);
        EXPECT_EQ(f.row("transactions", "id = ?", {"s-old"}), oldRow);
        // With the same sale id the payment id is the same as well, so this also covers a second
        // payment written for, or in place of, the first.
        EXPECT_EQ(f.count("payments", "transaction_id = ?", {"s-old"}), 1);
        EXPECT_EQ(f.count("transaction_items", "transaction_id = ?", {"s-old"}), 1);
    }
}

TEST(SaleRecorderSave, ReplacesOnlyTheSalesOwnEarlierBreakdown) {
    SaleFixture f;
    // A breakdown left behind for this sale id (an earlier, rolled-out copy) and one of another sale.
    f.db().insert("tax_breakdowns", TaxBreakdown{.grossSales = 1}.toMap("tb-stale", "s-1", "2025-01-01"),
                  AppDatabase::Conflict::Abort);
    f.db().insert("tax_breakdowns", TaxBreakdown{.grossSales = 7}.toMap("tb-other", "s-other", "2025-01-01"),
                  AppDatabase::Conflict::Abort);
    // Saving clears what is stored under its own sale id before writing the new breakdown; the row
    // of "s-other" has to survive that.
    f.save(f.sale("s-1", "SI-1"), f.cokeCart(), TaxBreakdown{.grossSales = 40, .netDue = 40});
    const auto rows = f.db().query("tax_breakdowns", {}, "transaction_id = ?", {"s-1"});
    ASSERT_EQ(rows.size(), 1);
    // A new id shows that the old row was replaced and not updated in place.
    EXPECT_NE(rows[0].value("id").toString(), "tb-stale");
    EXPECT_EQ(rows[0].value("gross_sales").toDouble(), 40);
    EXPECT_EQ(f.count("tax_breakdowns", "id = 'tb-other'"), 1);
}

TEST(SaleRecorderSave, StockRefusalRollsBackTheWholeSale) {
    SaleFixture f;
    // The expiry tables have to exist before a sale of a product that tracks expiry dates is
    // tried.
    f.db().ensureExpirySchema();
    Product milk{.id = "p-milk", .name = "Fresh Milk", .sellingPrice = 90, .stockQty = 30};
    milk.trackExpiryDate = true;  // and no sellable batch
    f.insertProduct(milk);
    const auto before = f.counts();
    // The coke can be sold and stands before the milk, which cannot, so the refusal has a sound
    // line to undo.
    const QList<CartItem> cart{f.cokeCart().first(), CartItem{.product = milk, .quantity = 1, .unitPrice = 90}};
    EXPECT_EQ(errorOf([&] { f.save(f.sale("s-1", "SI-1", 130), cart); }),
              "Cannot sell this item because inventory batch is expired.");
    EXPECT_EQ(f.counts(), before);
    EXPECT_EQ(f.row("products", "id = ?", {"p-coke"}).value("stock_qty").toDouble(), 50);
    // The invoice number must not be logged either, so the refusal leaves it unused.
    EXPECT_EQ(f.count("invoice_number_logs", "invoice_number = 'SI-1'"), 0);
    EXPECT_TRUE(f.alerts.isEmpty());
}

namespace {
// A Qt message handler is a plain function without a place for context, so the list it writes to
// has to be reachable from here. Null means that nothing is being captured.
QStringList* capturedWarnings = nullptr;
// Only the save's own thread: an earlier case's background work may still
// log from the pool while a later case is saving.
QThread* capturedThread = nullptr;
// While installed, this takes the place of the previous handler and passes nothing on, so other
// messages in that time are dropped.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (capturedWarnings && type == QtWarningMsg && QThread::currentThread() == capturedThread)
        *capturedWarnings << text;
}
}  // namespace

// A sale, its number's "used" mark and the queue row for that number stand or fall together. The
// one exception is a number that no series can log: the sale is kept and a warning is written.
TEST(SaleRecorderSave, InvoiceNumberIsMarkedInTheSalesOwnCommit) {
    struct Case {
        const char* name;
        bool reserved;     // the number came from the series
        bool noSeries;     // no active series to log an unknown number under
        bool failingSale;  // the sale is refused after its rows are written
        int usedLogs;
        int invoiceRecords;
        int warnings;
    };
    const std::vector<Case> cases = {
        {"reserved number", true, false, false, 1, 1, 0},
        {"number never logged", false, false, false, 1, 1, 0},
        {"never logged and no series: the sale stands", false, true, false, 0, 0, 1},
        {"refused sale leaves the number reserved", true, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaleFixture f;
        const QString number = c.reserved ? f.sales->nextInvoiceNumber() : QStringLiteral("SI-1");
        // Without a series there is nothing to log "SI-1" under. This has to come after the number
        // is chosen, since a reserved number needs the series.
        if (c.noSeries) f.db().execute("DELETE FROM invoice_series");
        // Expiry-tracked without a sellable batch: refused after its rows are written.
        if (c.failingSale) f.db().execute("UPDATE products SET track_expiry_date = 1 WHERE id = 'p-coke'");
        QStringList warnings;
        // Points at a list local to this pass. It must be cleared again before the pass ends, or
        // the handler would keep a pointer to a destroyed list.
        capturedWarnings = &warnings;
        capturedThread = QThread::currentThread();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
        const QString error = errorOf([&] { f.save(f.sale("s-1", number), f.cokeCart()); });
        // errorOf hands back the message of a refusal instead of letting the exception out, so
        // this line is reached in the failing case too.
        qInstallMessageHandler(previous);
        capturedWarnings = nullptr;
        EXPECT_EQ(error.isEmpty(), !c.failingSale) << error.toStdString();
        EXPECT_EQ(f.count("transactions", "id = 's-1'"), c.failingSale ? 0 : 1);
        EXPECT_EQ(f.count("invoice_number_logs", "invoice_number = ? AND status = 'used' AND transaction_id = 's-1'",
                          {number}),
                  c.usedLogs);
        EXPECT_EQ(f.count("offline_transactions", "record_type = 'invoice' AND source_id = ?", {number}),
                  c.invoiceRecords);
        // Marking the number as used is undone with the sale, which leaves the earlier reservation
        // in place.
        if (c.failingSale)
            EXPECT_EQ(f.count("invoice_number_logs", "invoice_number = ? AND status = 'reserved'", {number}), 1);
        EXPECT_EQ(warnings.size(), c.warnings) << warnings.join(" | ").toStdString();
    }
}

// Repair has to tell two reserved numbers apart: one belongs to a stored sale and must become
// used, the other belongs to no sale and must stay as it is.
TEST(SaleRecorderSave, StartUpRepairMarksNumbersLeftReservedByAnInterruptedRun) {
    SaleFixture f;
    const QString number = f.sales->nextInvoiceNumber();
    f.save(f.sale("s-1", number), f.cokeCart());
    const QString unsold = f.sales->nextInvoiceNumber();
    // What a run that ended between its commit and the marking left behind.
    f.db().execute("UPDATE invoice_number_logs SET status = 'reserved', transaction_id = NULL WHERE invoice_number = ?",
                   {number});
    // The queue row is removed as well, because repair has to restore both the mark and the row.
    f.db().execute("DELETE FROM offline_transactions WHERE record_type = 'invoice'");

    // The result lists the numbers repaired in this call, which is why the second call below
    // returns an empty list.
    EXPECT_EQ(f.sales->repairInterruptedSales(), QStringList{number});
    EXPECT_EQ(
        f.count("invoice_number_logs", "invoice_number = ? AND status = 'used' AND transaction_id = 's-1'", {number}),
        1);
    EXPECT_EQ(f.count("offline_transactions", "record_type = 'invoice' AND source_id = ?", {number}), 1);
    // A number reserved for a sale that was never stored stays reserved; a second pass repairs nothing.
    EXPECT_EQ(f.count("invoice_number_logs", "invoice_number = ? AND status = 'reserved'", {unsold}), 1);
    EXPECT_TRUE(f.sales->repairInterruptedSales().isEmpty());
}

// A missing series costs a warning, but a fault in the database itself refuses the whole sale.
TEST(SaleRecorderSave, BrokenNumberLogRefusesTheSale) {
    SaleFixture f;
    f.db().execute("DROP TABLE invoice_number_logs");  // a database fault, not a rule
    // Caught by hand because the test needs the exception's database fields, not just its message.
    try {
        f.save(f.sale("s-1", "SI-1"), f.cokeCart());
        ADD_FAILURE() << "the sale was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.databaseFailure(), AppError::Database::Other);
        EXPECT_TRUE(e.databaseDetail().startsWith("DatabaseException")) << e.databaseDetail().toStdString();
        // The message names the invoice number, so the cashier can tell which sale was not stored.
        EXPECT_TRUE(e.message().startsWith("Sale SI-1 was not stored: ")) << e.message().toStdString();
    }
    EXPECT_EQ(f.count("transactions", "id = 's-1'"), 0);
    EXPECT_EQ(f.count("offline_transactions"), 0);
    EXPECT_EQ(f.alerts.size(), 0);
}

TEST(SaleRecorderSave, AutoSyncDecision) {
    // The fields are variants so that a case can hold a number, a text or null, as a settings
    // column may.
    struct Row {
        QVariant endpoint;
        QVariant backend;
        QVariant autoSales;
        QVariant onSale;
    };
    struct Case {
        const char* name;
        QList<Row> rows;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no settings row", {}, true},
        {"backend off", {{"", 0, 1, 1}}, false},
        {"backend on, switches default", {{"https://b", 1, QVariant(), QVariant()}}, true},
        {"backend on as text", {{"https://b", " Yes ", "on", "1"}}, true},
        {"sale switch off", {{"https://b", 1, 1, 0}}, false},
        {"sales auto-sync off", {{"https://b", 1, "false", 1}}, false},
        {"last row with an endpoint wins", {{"https://a", 1, 1, 1}, {"  ", 0, 1, 1}}, true},
        {"no endpoint anywhere: the last row", {{"", 1, 1, 1}, {" ", 0, 1, 1}}, false},
        {"the text null is no endpoint", {{"https://a", 1, 1, 1}, {"NULL", 0, 1, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaleFixture f;
        // Removes the seeded row, so that the case's own rows are the whole table and the first
        // case has none.
        f.db().execute("DELETE FROM settings");
        int n = 0;
        for (const Row& r : c.rows) {
            f.db().execute(
                "INSERT INTO settings (id, store_name, address, contact_number, receipt_header, "
                "receipt_footer, tax_rate, currency, api_endpoint) VALUES (?, 'Shop', '', '', '', '', 0, "
                "'PHP', ?)",
                {QString("row-%1").arg(++n), r.endpoint});
            // A null switch keeps the column's default.
            if (!r.backend.isNull())
                f.db().execute("UPDATE settings SET enable_backend_sync = ? WHERE rowid = last_insert_rowid()",
                               {r.backend});
            // An UPDATE does not change last_insert_rowid(), so each of these statements still
            // reaches the row inserted in this pass.
            if (!r.autoSales.isNull())
                f.db().execute("UPDATE settings SET auto_sync_sales_to_backend = ? WHERE rowid = last_insert_rowid()",
                               {r.autoSales});
            if (!r.onSale.isNull())
                f.db().execute("UPDATE settings SET sync_on_sale_completed = ? WHERE rowid = last_insert_rowid()",
                               {r.onSale});
        }
        EXPECT_EQ(f.sales->shouldAutoSyncOnSaleCompleted(), c.expected);
        // The decision is checked once directly and once through a save, where one sale push and
        // one stock push must go together or both be absent.
        f.save(f.sale("s-1", "SI-1"), f.cokeCart());
        EXPECT_EQ(f.saleSync.pushed, c.expected ? QStringList{"s-1"} : QStringList{});
        EXPECT_EQ(f.saleSync.stockPushes, c.expected ? 1 : 0);
    }
}

// Null gives the fallback. Numbers count as on unless zero, while text is trimmed, read without
// regard to case and on only for certain words, so the number 2 is on but the text "2" is off. In
// the cases with a value, the fallback is the opposite of the expected result, so it cannot be
// what produced it.
TEST(SaleRecorderSave, SettingsFlagReader) {
    struct Case {
        QVariant value;
        bool fallback;
        bool expected;
    };
    const std::vector<Case> cases = {
        {QVariant(), true, true}, {QVariant(), false, false}, {true, false, true},  {2, false, true},
        {0.0, true, false},       {" ON ", false, true},      {"yes", false, true}, {"y", true, false},
        {"2", true, false},       {"null", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaleRecorder::settingsFlag(c.value, c.fallback), c.expected) << c.value.toString().toStdString();
}

// Asking for a number uses it up even though no sale is stored, so the second call moves on to the
// next one.
TEST(SaleRecorderSave, NextInvoiceNumberReservesFromTheSeries) {
    SaleFixture f;
    EXPECT_EQ(f.sales->nextInvoiceNumber(), "SI-MAIN-001-0000001");
    EXPECT_EQ(f.sales->nextInvoiceNumber(), "SI-MAIN-001-0000002");
}

TEST(SaleRecorderSave, WritesThroughTheHelpersItIsGiven) {
    SaleFixture f;
    // A recorder over the fixture's recording trail and a ledger that shares it:
    // every audit entry of the sale and of the credit posting reaches the given
    // trail, inside the sale's transaction.
    CustomerLedgerService ledger({.db = f.db(), .audit = f.audit, .clock = &f.clock});
    // Built without a sync hook or a stock check, which are optional. The ledger shares this
    // recorder's trail, so the entries of both arrive in one list in the order they were written.
    SaleRecorder recorder({.db = f.db(),
                           .sales = f.salesTables,
                           .invoiceNumbers = f.invoiceNumbers,
                           .offline = f.offline,
                           .deduction = f.deduction,
                           .ledger = ledger,
                           .audit = f.audit,
                           .clock = &f.clock});
    f.addCustomer("c-1", 1000, 0);
    const PosTransaction credit = f.creditSale("s-1", "SI-1", "c-1", 40);
    recorder.saveTransaction(f.cokeCart(), f.paymentOf(credit), {}, credit);
    QStringList actions;
    for (const auto& call : f.audit.calls) {
        actions << call.action;
        EXPECT_TRUE(call.inTransaction) << call.action.toStdString();
    }
    // The order matters here: the credit posting is written before the sale's own entries.
    EXPECT_EQ(actions, (QStringList{"UTANG_SALE_CREATED", "COMPLETE_SALE", "CUSTOMER_INFO_ADDED",
                                    "INVOICE_CUSTOMER_CHANGED", "PAYMENT_RECEIVED"}));

    // A failing audit write rolls the whole next sale back.
    const auto before = f.counts();
    // Set after the counts are taken and used up by the next audit write, so it hits the cash sale
    // and not the credit sale above.
    f.audit.failNext = true;
    const PosTransaction cash = f.sale("s-2", "SI-2");
    EXPECT_EQ(errorOf([&] { recorder.saveTransaction(f.cokeCart(), f.paymentOf(cash), {}, cash); }),
              "audit write failed");
    EXPECT_EQ(f.counts(), before);
    // The credit sale took 2 of the 50; the cash sale that was rolled back must not take 2 more.
    EXPECT_EQ(f.row("products", "id = ?", {"p-coke"}).value("stock_qty").toDouble(), 48);
}
