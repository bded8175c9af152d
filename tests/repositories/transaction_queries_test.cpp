/*
 * Checks the read side of the sales repository, plus its kitchen status update, against a fresh
 * database. Tests write sales, lines, payments, tax breakdowns and refunds straight into the
 * tables, so they can store odd statuses, unreadable dates and ties, and then compare what the
 * repository returns with figures worked out beside the data. Some tests store more rows than one
 * statement takes ids, so that results merged from several statements are covered. Two also query
 * the database directly to tie the repository's lists to the indexes meant to serve them.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <functional>
#include <memory>

#include "local_db/app_database.h"
#include "models/category_sales_summary.h"
#include "models/drawer_closing_summary.h"
#include "repositories/transaction_repository.h"
#include "support/catalog_fixture.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

using namespace qpos;
using qpos::test::FreshDatabase;
using qpos::test::insertRow;

namespace {

// Gives the text form stored in the tables, while when() gives the date and time passed to the
// repository and the clock. Both build the same local time in March 2025, so a row can sit exactly
// on the edge of a window or one millisecond outside it.
QString at(int day, int hour, int minute = 0, int second = 0, int ms = 0) {
    return isoTimestamp(QDateTime(QDate(2025, 3, day), QTime(hour, minute, second, ms)));
}
QDateTime when(int day, int hour, int minute = 0) { return QDateTime(QDate(2025, 3, day), QTime(hour, minute)); }

// A fresh database with rows written straight into the sales tables.
struct SalesFixture {
    // The clock stands at noon on March 10, within the 8:00 to 18:00 window that the report tests
    // ask for. The drawer test depends on this for a sale whose date cannot be read.
    SalesFixture() : clock(when(10, 12)) {
        repo =
            std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{.db = db(), .clock = &clock});
    }

    AppDatabase& db() { return fresh.db(); }

    // A sale row; `values` override the defaults.
    void sale(const QString& id, const QVariantMap& values = {}) {
        // The defaults make a completed cash sale of 100 at 9:00, so a test names only the columns
        // it is about.
        QVariantMap row = {{"id", id},
                           {"invoice_number", "SI-" + id},
                           {"cashier_id", "c1"},
                           {"cashier_name", "Carla"},
                           {"subtotal", 100.0},
                           {"discount_total", 0.0},
                           {"tax_total", 0.0},
                           {"grand_total", 100.0},
                           {"payment_method", "Cash"},
                           {"cash_received", 100.0},
                           {"change_amount", 0.0},
                           {"status", "completed"},
                           {"created_at", at(10, 9)},
                           {"sync_status", "local"}};
        // An override replaces the default of the same key, and a key without a default, such as
        // kitchen_status, is added to the row.
        for (auto it = values.cbegin(); it != values.cend(); ++it) row.insert(it.key(), it.value());
        insertRow(db().instance(), "transactions", row);
    }
    // The number in the id runs across the whole fixture, not per sale. The total is price times
    // quantity less the discount and stops at 0: 1 × 60 − 10 stores 50. The sale's grand total is
    // not touched.
    void line(const QString& saleId, const QString& category, double quantity, double price, double discount = 0) {
        insertRow(db().instance(), "transaction_items",
                  {{"id", QStringLiteral("line-%1").arg(++lines)},
                   {"transaction_id", saleId},
                   {"product_id", "p"},
                   {"product_name", "Product"},
                   {"category_name", category},
                   {"quantity", quantity},
                   {"price", price},
                   {"discount", discount},
                   {"total", std::max(0.0, price * quantity - discount)}});
    }
    void payment(const QString& id, const QString& saleId, const QString& method, double amount) {
        insertRow(db().instance(), "payments",
                  {{"id", id},
                   {"transaction_id", saleId},
                   {"method", method},
                   {"amount", amount},
                   {"received_amount", amount},
                   {"change_amount", 0.0},
                   {"created_at", at(10, 9)}});
    }
    // A tax breakdown whose every amount is `base` times its column's position (1 to 13).
    void taxBreakdown(const QString& saleId, double base) {
        QVariantMap row = {{"id", "tax-" + saleId},
                           {"transaction_id", saleId},
                           {"sale_id", saleId},
                           {"created_at", at(10, 9)},
                           {"updated_at", at(10, 9)}};
        // A different multiple for each column makes mixed-up columns show: with a base of 10,
        // gross_sales is 10, vatable_sales 20 and net_due 130.
        for (int i = 0; i < taxColumns().size(); ++i) row.insert(taxColumns().at(i), base * (i + 1));
        insertRow(db().instance(), "tax_breakdowns", row);
    }
    // Adds the refund row and nothing else. The sale keeps its status and grand total, so a test
    // has to set a matching status itself. The counter is raised for the id and then read for the
    // reference, which works because braced lists are evaluated from left to right.
    void refund(const QString& saleId, double amount) {
        insertRow(db().instance(), "refund_transactions",
                  {{"id", QStringLiteral("refund-%1").arg(++refunds)},
                   {"refund_reference", QStringLiteral("REF-2025-%1").arg(refunds, 6, 10, QLatin1Char('0'))},
                   {"sale_id", saleId},
                   {"invoice_number", "SI-" + saleId},
                   {"refund_amount", amount},
                   {"reason", "Returned"},
                   {"approved_by", "Manager"},
                   {"refunded_at", at(10, 11)}});
    }
    QVariantMap row(const QString& id) { return db().query("transactions", {}, "id = ?", {id}).value(0); }

    // The position in this list sets the stored amount, so the tax report test must read the
    // columns back through the same list. The list is built once, on first use.
    static const QStringList& taxColumns() {
        static const QStringList columns = {"gross_sales",      "vatable_sales", "vat_amount",     "vat_exempt_sales",
                                            "zero_rated_sales", "non_vat_sales", "discount_total", "regular_discount",
                                            "senior_discount",  "pwd_discount",  "promo_discount", "manual_discount",
                                            "net_due"};
        return columns;
    }

    // The order matters: members are destroyed in reverse, so the repository goes before the clock
    // it points to and the database it reads.
    FreshDatabase fresh;
    FakeClock clock;
    std::unique_ptr<TransactionRepository> repo;
    int lines = 0;
    int refunds = 0;
};

}  // namespace

TEST(TransactionQueries, BundleHoldsTheSaleItsLinesInOrderAndItsFirstPayment) {
    SalesFixture f;
    f.sale("s1", {{"grand_total", 150.0}, {"customer_name", "Lito"}});
    f.line("s1", "Drinks", 2, 50);
    f.line("s1", "Snacks", 1, 60, 10);
    f.payment("pay-1", "s1", "GCash", 150);
    // Stored second at the same created_at as the first, so the bundle has to settle on one of two
    // payments of equal age.
    f.payment("pay-2", "s1", "Cash", 5);
    f.sale("bare");

    const auto bundle = f.repo->getTransactionBundle("s1");
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->transaction.id, "s1");
    EXPECT_EQ(bundle->transaction.invoiceNumber, "SI-s1");
    EXPECT_DOUBLE_EQ(bundle->transaction.grandTotal, 150);
    EXPECT_EQ(bundle->transaction.customerName, std::optional<QString>("Lito"));
    ASSERT_EQ(bundle->items.size(), 2);
    EXPECT_EQ(bundle->items[0].id, "line-1");
    EXPECT_EQ(bundle->items[1].categoryName, "Snacks");
    EXPECT_DOUBLE_EQ(bundle->items[1].total, 50);
    ASSERT_TRUE(bundle->payment.has_value());
    EXPECT_EQ(bundle->payment->id, "pay-1");
    EXPECT_EQ(bundle->payment->method, "GCash");

    // A sale without lines or payment still has a bundle, with an empty list and no payment. That
    // is different from an unknown or empty id, which gives no bundle at all.
    const auto bare = f.repo->getTransactionBundle("bare");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->items.isEmpty());
    EXPECT_FALSE(bare->payment.has_value());

    EXPECT_FALSE(f.repo->getTransactionBundle("missing").has_value());
    EXPECT_FALSE(f.repo->getTransactionBundle("").has_value());
}

TEST(TransactionQueries, KitchenListsPaidAndOpenOrdersNotYetDoneOldestFirst) {
    SalesFixture f;
    struct Case {
        const char* id;
        const char* status;
        const char* kitchenStatus;
        int hour;
        bool listed;
    };
    // Both columns are compared exactly. A sale status with a leading space is left out, and a
    // kitchen status of "Completed" is not taken for done, so that order stays listed.
    const std::vector<Case> cases = {
        {"late", "completed", "new", 11, true},
        {"early", "unpaid", "preparing", 8, true},
        {"done", "completed", "completed", 9, false},
        {"capital", "completed", "Completed", 10, true},  // exact comparison
        {"voided", "voided", "new", 7, false},
        {"refunded", "refunded", "new", 7, false},
        {"spaced", " completed", "new", 7, false},
    };
    for (const Case& c : cases) {
        f.sale(c.id, {{"status", c.status}, {"kitchen_status", c.kitchenStatus}, {"created_at", at(10, c.hour)}});
        f.line(c.id, "Food", 1, 10);
    }
    QStringList ids;
    for (const PosTransaction& sale : f.repo->getKitchenTransactions()) ids << sale.id;
    // By hour: 8, 10, 11. The rows were stored with the latest first, so storing order would not
    // pass.
    EXPECT_EQ(ids, QStringList({"early", "capital", "late"}));

    QStringList bundleIds;
    for (const TransactionBundle& bundle : f.repo->getKitchenTransactionBundles()) {
        bundleIds << bundle.transaction.id;
        EXPECT_EQ(bundle.items.size(), 1);
    }
    EXPECT_EQ(bundleIds, ids);

    // The displays poll this every few seconds: the kitchen index holds the
    // orders still in the kitchen, in order.
    QStringList inIndex;
    // SQLite refuses to prepare a statement whose INDEXED BY index does not exist or cannot serve
    // it. This query therefore fails outright if the index and these conditions drift apart.
    for (const QVariantMap& row :
         f.db().rawQuery("SELECT id FROM transactions INDEXED BY idx_transactions_kitchen_open "
                         "WHERE status IN ('completed', 'unpaid') AND kitchen_status <> 'completed' "
                         "ORDER BY created_at ASC"))
        inIndex << row.value("id").toString();
    EXPECT_EQ(inIndex, ids);
}

TEST(TransactionQueries, KitchenBundlesAreTheOrdersOwnBundlesAcrossIdSlices) {
    SalesFixture f;
    // More open orders than one statement's ids; lines in stored order, a
    // sale paid twice (its first payment counts), an open bill with nothing yet.
    constexpr int kOrders = 520;
    // One transaction around all the inserts spares a commit for every row.
    f.db().transaction([&] {
        for (int i = 0; i < kOrders; ++i) {
            const QString id = QStringLiteral("k-%1").arg(i, 3, 10, QLatin1Char('0'));
            // Orders 7, 57, 107 and so on are open bills. The loop skips their lines and payments,
            // so they test bundles that are empty in the middle of a slice.
            const bool bill = i % 50 == 7;
            // Order i is created i seconds after 8:00, so its place in the oldest-first list is i.
            // The checks by position further down rely on this.
            f.sale(id, {{"status", bill ? "unpaid" : "completed"},
                        {"kitchen_status", i % 2 ? "new" : "preparing"},
                        {"created_at", at(10, 8, i / 60, i % 60)}});
            if (bill) continue;
            for (int l = 0; l < 1 + i % 3; ++l) f.line(id, QStringLiteral("Cat %1").arg(l), 1 + l, 10 + i);
            // The id ending in -b is stored before the one ending in -a. Taking the first payment
            // by id instead of by storing order would pick the cash one.
            f.payment(id + "-b", id, "GCash", 40);
            if (i % 10 == 0) f.payment(id + "-a", id, "Cash", 60);
        }
    });
    // Already done in the kitchen, so it must not raise the count above 520.
    f.sale("done", {{"kitchen_status", "completed"}});
    f.line("done", "Food", 1, 10);

    const QList<TransactionBundle> bundles = f.repo->getKitchenTransactionBundles();
    ASSERT_EQ(bundles.size(), kOrders);
    int paidTwice = 0;
    for (const TransactionBundle& bundle : bundles) {
        const auto own = f.repo->getTransactionBundle(bundle.transaction.id);
        ASSERT_TRUE(own.has_value()) << bundle.transaction.id.toStdString();
        // The bundle read on its own serves as the reference. Lines or payments assigned to the
        // wrong sale while merging the slices would show up here.
        EXPECT_EQ(bundle.toMap(), own->toMap()) << bundle.transaction.id.toStdString();
        if (bundle.payment && bundle.transaction.id.endsWith(QLatin1String("0")) && bundle.payment->method == "GCash")
            ++paidTwice;
    }
    // Every tenth of the 520 orders is paid twice, which makes 52, and none of them is a bill
    // since those end in 7. Counting only GCash proves that the payment stored first was chosen.
    EXPECT_EQ(paidTwice, 52);
    EXPECT_TRUE(bundles.at(7).items.isEmpty());
    EXPECT_FALSE(bundles.at(7).payment.has_value());
    // 1 + 5 % 3 gives three lines.
    EXPECT_EQ(bundles.at(5).items.size(), 3);
}

TEST(TransactionQueries, KitchenStatusUpdateChangesOnlyTheKitchenColumns) {
    SalesFixture f;
    f.sale("s1", {{"kitchen_status", "new"}, {"updated_at", at(10, 9)}, {"sync_status", "synced"}});
    f.sale("other", {{"kitchen_status", "new"}});
    const QVariantMap before = f.row("s1");
    const QVariantMap otherBefore = f.row("other");

    // The status is trimmed and lower-cased before it is stored, which matters because the kitchen
    // list compares it exactly.
    f.repo->updateKitchenStatus("s1", "  COMPLETED ");
    QVariantMap after = f.row("s1");
    EXPECT_EQ(after.value("kitchen_status").toString(), "completed");
    EXPECT_EQ(after.value("kitchen_completed_at").toString(), f.clock.now().toIso());
    // Walks over every column of the old row but the two kitchen ones. This covers updated_at and
    // sync_status too: a sale already synced stays synced when the kitchen moves it on.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == "kitchen_status" || it.key() == "kitchen_completed_at") continue;
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(f.row("other"), otherBefore);

    // Going back to an unfinished status clears the completion time, so the next completion gets a
    // new one.
    f.repo->updateKitchenStatus("s1", "Preparing");
    after = f.row("s1");
    EXPECT_EQ(after.value("kitchen_status").toString(), "preparing");
    EXPECT_TRUE(after.value("kitchen_completed_at").isNull());

    // A second "completed" (another terminal's later countdown) keeps the first time.
    f.repo->updateKitchenStatus("s1", "completed");
    const QVariant firstDone = f.row("s1").value("kitchen_completed_at");
    // Without this step a rewritten time would equal the first one, and the check could not tell
    // keeping from overwriting.
    f.clock.advance(std::chrono::seconds(7));
    f.repo->updateKitchenStatus("s1", " Completed");
    EXPECT_EQ(f.row("s1").value("kitchen_completed_at"), firstDone);
    f.repo->updateKitchenStatus("s1", "ready");
    EXPECT_TRUE(f.row("s1").value("kitchen_completed_at").isNull());

    f.repo->updateKitchenStatus("missing", "completed");  // no error, nothing changes
    EXPECT_EQ(f.row("other"), otherBefore);
    EXPECT_EQ(f.db().query("transactions").size(), 2);
}

TEST(TransactionQueries, TransactionsComeNewestFirst) {
    SalesFixture f;
    EXPECT_TRUE(f.repo->getTransactions().isEmpty());
    // One millisecond later than the oldest sale, so the order must hold down to milliseconds.
    // Voided sales are part of this list as well.
    f.sale("middle", {{"created_at", at(10, 9, 0, 0, 1)}});
    f.sale("newest", {{"created_at", at(11, 8)}});
    f.sale("oldest", {{"created_at", at(10, 9)}, {"status", "voided"}});
    QStringList ids;
    for (const PosTransaction& sale : f.repo->getTransactions()) ids << sale.id;
    EXPECT_EQ(ids, QStringList({"newest", "middle", "oldest"}));
    EXPECT_EQ(f.repo->getTransactions().last().status, "voided");
}

TEST(TransactionQueries, CategorySummariesGroupSumAndOrder) {
    SalesFixture f;
    for (const char* id : {"s1", "s2", "s3", "outside"}) f.sale(id);
    f.line("s1", "Drinks", 2, 50, 10);  // gross 100, net 90
    f.line("s2", "Drinks", 1, 20);      // gross 20, net 20
    f.line("s1", "drinks", 1, 40);      // another key: letter case counts
    f.line("s2", "", 1, 15);            // empty, white space and the word itself: one group
    f.line("s3", "   ", 2, 5);
    f.line("s3", "Uncategorized", 1, 5);
    f.line("s3", "  Bakery  ", 1, 40);  // trimmed; ties with "drinks" at 40 and sorts before it
    f.line("outside", "Drinks", 100, 100);

    // The id s1 is given twice but counts once; counted twice, Drinks would reach a quantity of 5
    // instead of 3. The unknown id adds nothing, and the large sale left out of the list must not
    // appear.
    const auto groups = f.repo->getCategorySalesSummaries({"s1", "s2", "s3", "s1", "unknown"});
    // Each row holds quantity, gross and net. Drinks is 2 + 1, 100 + 20 and 90 + 20; Uncategorized
    // is 1 + 2 + 1 pieces and 15 + 10 + 5 in money.
    const QList<CategorySalesSummary> expected = {
        {"Drinks", 3, 120, 110},
        {"Bakery", 1, 40, 40},
        {"drinks", 1, 40, 40},
        {"Uncategorized", 4, 30, 30},
    };
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(f.repo->getCategorySalesSummaries({}).isEmpty());
    EXPECT_TRUE(f.repo->getCategorySalesSummaries({"unknown"}).isEmpty());
}

TEST(TransactionQueries, CategoryNamesPerSaleInFirstSeenOrder) {
    SalesFixture f;
    for (const char* id : {"s1", "s2", "s3"}) f.sale(id);
    f.line("s1", "Snacks", 1, 1);
    f.line("s1", " Drinks", 1, 1);
    // Equal to the first name once trimmed, so it adds no second entry. Letter case is kept, as
    // the name of s2 shows.
    f.line("s1", "Snacks ", 1, 1);
    f.line("s1", "", 1, 1);
    f.line("s2", "drinks", 1, 1);
    const auto names = f.repo->getTransactionCategoryNamesById({"s1", "s2", "s3"});
    EXPECT_EQ(names.size(), 2);  // s3 has no lines
    EXPECT_EQ(names.value("s1"), QStringList({"Snacks", "Drinks", "Uncategorized"}));
    EXPECT_EQ(names.value("s2"), QStringList({"drinks"}));
    EXPECT_TRUE(f.repo->getTransactionCategoryNamesById({}).isEmpty());
}

// More ids than one statement may bind: the sums of a category run across
// statements and the order is that of the merged sums.
TEST(TransactionQueries, CategoryFiguresOverMoreIdsThanOneStatementTakes) {
    SalesFixture f;
    constexpr int kSales = 1200;
    QStringList ids;
    f.db().transaction([&] {
        for (int i = 0; i < kSales; ++i) {
            const QString id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
            ids << id;
            f.sale(id);
            f.line(id, "Everyday", 1, 2);             // 2,400 in all, but at most 1,000 per 500 ids
            if (i < 500) f.line(id, "Launch", 1, 3);  // 1,500, all among the first 500 ids
        }
    });
    const auto groups = f.repo->getCategorySalesSummaries(ids);
    // Among the first 500 ids Launch leads with 1,500 to 1,000. Everyday comes first only when the
    // sums are merged before sorting.
    const QList<CategorySalesSummary> expected = {{"Everyday", 1200, 2400, 2400}, {"Launch", 500, 1500, 1500}};
    EXPECT_EQ(groups, expected);

    const auto names = f.repo->getTransactionCategoryNamesById(ids);
    EXPECT_EQ(names.size(), kSales);
    EXPECT_EQ(names.value("s0000"), QStringList({"Everyday", "Launch"}));
    // The first and last ids lie far apart, so names from different statements have to end up in
    // one result.
    EXPECT_EQ(names.value("s1199"), QStringList({"Everyday"}));
}

TEST(TransactionQueries, TaxBreakdownReportSumsTheCountedSalesOfThePeriod) {
    SalesFixture f;
    struct Case {
        const char* id;
        const char* status;
        QString createdAt;
        double base;  // the breakdown's amounts are base × 1..13
        double grandTotal;
        double refunded;
        double counted;  // the share of the sale that counts
    };
    // Both ends of the window count, and one millisecond beyond either does not. The status is
    // trimmed and compared without letter case here. A partly refunded sale counts for its
    // unrefunded share: 1 − 50 / 200 is 0.75.
    const std::vector<Case> cases = {
        {"inside", "completed", at(10, 9), 1, 100, 0, 1},
        {"at-start", "completed", at(10, 8), 10, 100, 0, 1},
        {"at-end", "completed", at(10, 18), 100, 100, 0, 1},
        {"trimmed", " Completed ", at(10, 12), 1000, 100, 0, 1},
        {"partial", "partially_refunded", at(10, 13), 10000, 200, 50, 0.75},
        {"refunded", "refunded", at(10, 13), 7, 100, 100, 0},
        {"voided", "voided", at(10, 13), 7, 100, 0, 0},
        {"unpaid", "unpaid", at(10, 13), 7, 100, 0, 0},
        {"before", "completed", at(10, 7, 59, 59, 999), 7, 100, 0, 0},
        {"after", "completed", at(10, 18, 0, 0, 1), 7, 100, 0, 0},
    };
    double expectedBase = 0;
    for (const Case& c : cases) {
        f.sale(c.id, {{"status", c.status}, {"created_at", c.createdAt}, {"grand_total", c.grandTotal}});
        f.taxBreakdown(c.id, c.base);
        // Two halves rather than one refund, so the report has to add up the refunds of a sale: 25
        // + 25 makes the 50.
        if (c.refunded > 0) {
            f.refund(c.id, c.refunded / 2);
            f.refund(c.id, c.refunded / 2);
        }
        // The counted bases add up to 1 + 10 + 100 + 1000 + 7500 = 8611. Powers of ten show at a
        // glance which sale is missing, and a wrongly counted one adds 7.
        expectedBase += c.base * c.counted;
    }
    const TaxBreakdown totals = f.repo->getTaxBreakdownReport(when(10, 8), when(10, 18));
    const QVariantMap sums = totals.toMap("r", "t", at(10, 9));
    for (int i = 0; i < SalesFixture::taxColumns().size(); ++i) {
        const QString column = SalesFixture::taxColumns().at(i);
        // The 0.75 share and the sums are floating point, hence a small tolerance. The last
        // column, net_due, is expected at 13 × 8611 = 111943.
        EXPECT_NEAR(sums.value(column).toDouble(), expectedBase * (i + 1), 1e-6) << column.toStdString();
    }

    const QVariantMap none = f.repo->getTaxBreakdownReport(when(1, 0), when(2, 0)).toMap("r", "t", at(10, 9));
    for (const QString& column : SalesFixture::taxColumns()) EXPECT_EQ(none.value(column).toDouble(), 0.0);
}

TEST(TransactionQueries, DrawerClosingSummarySplitsCashFromTheRest) {
    SalesFixture f;
    struct Case {
        const char* id;
        const char* cashier;
        const char* status;
        const char* method;
        QString createdAt;
        double grandTotal;
        double refunded;
    };
    // Cash is recognised whatever its letter case and every other method, credit included, goes to
    // the rest. The sale's status is compared exactly, unlike in the tax report. A partly refunded
    // sale counts with what is left of it: 200 − 80 is 120.
    const std::vector<Case> cases = {
        {"cash", "c1", "completed", "Cash", at(10, 9), 100, 0},
        {"cash-lower", "c1", "completed", "cash", at(10, 9), 1, 0},
        {"gcash", "c1", "completed", "GCash", at(10, 10), 50, 0},
        {"credit", "c1", "completed", "Utang / Credit", at(10, 11), 30, 0},
        {"partial-cash", "c1", "partially_refunded", "Cash", at(10, 12), 200, 80},  // counts 120
        {"partial-card", "c1", "partially_refunded", "Card", at(10, 12), 40, 10},   // counts 30
        {"at-start", "c1", "completed", "Cash", at(10, 8), 1000, 0},
        {"at-end", "c1", "completed", "Card", at(10, 18), 2000, 0},
        {"unparsable", "c1", "completed", "Cash", "someday", 4000, 0},  // read as now, inside the window
        {"refunded", "c1", "refunded", "Cash", at(10, 12), 999, 999},
        {"voided", "c1", "voided", "Cash", at(10, 12), 999, 0},
        {"capital", "c1", "Completed", "Cash", at(10, 12), 999, 0},  // letter case counts here
        {"other-cashier", "c2", "completed", "Cash", at(10, 12), 999, 0},
        {"before", "c1", "completed", "Cash", at(10, 7, 59, 59, 999), 999, 0},
        {"after", "c1", "completed", "Cash", at(10, 18, 0, 0, 1), 999, 0},
        {"day-before", "c1", "completed", "Cash", at(9, 12), 999, 0},
    };
    for (const Case& c : cases) {
        f.sale(c.id, {{"cashier_id", c.cashier},
                      {"status", c.status},
                      {"payment_method", c.method},
                      {"created_at", c.createdAt},
                      {"grand_total", c.grandTotal}});
        if (c.refunded > 0) f.refund(c.id, c.refunded);
    }
    const DrawerClosingSummary summary = f.repo->getDrawerClosingSummary("c1", "Carla", when(10, 8), when(10, 18));
    EXPECT_EQ(summary.cashierName, "Carla");
    // Counts sales, so one that is partly refunded is still a whole transaction.
    EXPECT_EQ(summary.transactionCount, 9);
    EXPECT_DOUBLE_EQ(summary.totalSales, 100 + 1 + 50 + 30 + 120 + 30 + 1000 + 2000 + 4000);
    EXPECT_DOUBLE_EQ(summary.cashSales, 100 + 1 + 120 + 1000 + 4000);
    // Cash comes to 5221 and the rest to 2110, which together make the total of 7331.
    EXPECT_DOUBLE_EQ(summary.nonCashSales, 50 + 30 + 30 + 2000);

    // A window in the past: the unreadable time (now) is outside it.
    const DrawerClosingSummary dayBefore = f.repo->getDrawerClosingSummary("c1", "Carla", when(9, 0), when(9, 23));
    EXPECT_EQ(dayBefore.transactionCount, 1);
    EXPECT_DOUBLE_EQ(dayBefore.cashSales, 999);

    const DrawerClosingSummary nobody = f.repo->getDrawerClosingSummary("c9", "Nobody", when(10, 8), when(10, 18));
    // A cashier without sales gets zeros, and the name comes from the argument, not from a sale.
    EXPECT_EQ(nobody, (DrawerClosingSummary{.cashierName = "Nobody"}));
}

TEST(TransactionQueries, EveryReadFailsPlainlyWithoutAnOpenDatabase) {
    qpos::test::TempAppData appData;
    AppDatabase closed(appData.path() + "/never-opened.db");
    // Building the repository on a database that was never opened succeeds; the error comes with
    // the first call.
    TransactionRepository repo({.db = closed});
    // The kitchen status update is in the list too, although it writes. All calls must give the
    // same message.
    const std::vector<std::function<void()>> reads = {
        [&] { repo.getTransactionBundle("s1"); },
        [&] { repo.getKitchenTransactions(); },
        [&] { repo.getKitchenTransactionBundles(); },
        [&] { repo.updateKitchenStatus("s1", "completed"); },
        [&] { repo.getTransactions(); },
        [&] { repo.getCategorySalesSummaries({"s1"}); },
        [&] { repo.getTransactionCategoryNamesById({"s1"}); },
        [&] { repo.getTaxBreakdownReport(when(10, 8), when(10, 18)); },
        [&] { repo.getDrawerClosingSummary("c1", "Carla", when(10, 8), when(10, 18)); },
    };
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(qpos::test::errorOf(reads[i]), "Database has not been initialized") << "read " << i;
}

TEST(TransactionQueries, PendingPushIdsAreTheOldListInTheOldOrderReadFromTheSyncIndex) {
    SalesFixture f;
    struct Case {
        const char* id;
        const char* status;
        const char* syncStatus;
        int hour;
    };
    // Sales of the same minute keep their storing order.
    const std::vector<Case> cases = {
        {"late", "completed", "pending", 11},
        {"tie-b", "voided", "failed", 9},
        {"tie-a", "refunded", "local", 9},
        {"synced", "completed", "synced", 8},
        {"bill", "unpaid", "pending", 7},
        {"spaced", " Completed ", "pending", 10},
        {"partial", "partially_refunded", "pending", 6},
        {"upper", "COMPLETED", "SYNCED", 12},
    };
    for (const Case& c : cases)
        f.sale(c.id, {{"status", c.status}, {"sync_status", c.syncStatus}, {"created_at", at(10, c.hour)}});
    const QStringList statuses{"completed", "voided", "refunded", "partially_refunded"};

    // The list as the push read it before the index.
    QStringList before;
    // In SQL a comparison with NULL is not true, so a sale without a sync status would drop out if
    // the IS NULL test were missing.
    for (const QVariantMap& row :
         f.db().rawQuery("SELECT id FROM transactions WHERE (sync_status IS NULL OR sync_status != 'synced') "
                         "AND LOWER(TRIM(status)) IN (?, ?, ?, ?) ORDER BY created_at ASC",
                         {"completed", "voided", "refunded", "partially_refunded"}))
        before << row.value("id").toString();
    // The two sales of 9:00 come in storing order, tie-b first, where sorting by id would swap
    // them.
    EXPECT_EQ(before, QStringList({"partial", "tie-b", "tie-a", "spaced", "late", "upper"}));
    EXPECT_EQ(f.repo->pendingPushIds(statuses), before);

    QStringList plan;
    for (const QVariantMap& row :
         f.db().rawQuery("EXPLAIN QUERY PLAN SELECT id FROM transactions INDEXED BY idx_transactions_sync_pending "
                         "WHERE (sync_status IS NULL OR sync_status <> 'synced') AND LOWER(TRIM(status)) IN (?, ?) "
                         "ORDER BY created_at ASC, rowid ASC",
                         {"completed", "voided"}))
        plan << row.value("detail").toString();
    // Exactly one step is allowed. If SQLite had to sort, the plan would have a further row for a
    // temporary B-tree, so this also proves that the index delivers the rows already in order.
    EXPECT_EQ(plan, QStringList({"SCAN transactions USING INDEX idx_transactions_sync_pending"}));
}
