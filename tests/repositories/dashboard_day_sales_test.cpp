/*
 * Checks that dashboard figures read through day sums kept in the database equal a full count of
 * the same sales. KeptShop fixes the time zone, opens a new database and seeds it; the tests then
 * change rows, read with getMetrics and compare with countMetrics through expectSameFigures. They
 * also look into the tables: dashboard_day_sales holds the stored days, while dashboard_stale_days
 * and dashboard_stale_sales hold the marks of what must be counted anew. A read stores past days
 * and clears their marks, so the order of writes, reads and refreshAll calls decides which row
 * counts are expected.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <ctime>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"
#include "models/transaction_bundle.h"
#include "repositories/dashboard_day_sales.h"
#include "repositories/dashboard_repository.h"
#include "repositories/transaction_repository.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// The shop's clock in Manila (eight hours ahead of UTC) for the whole test.
class ManilaZone {
public:
    // The old value is read before TZ is replaced. Whether it was set is kept apart from its text,
    // because qgetenv gives an empty array both for an unset variable and for an empty one.
    ManilaZone() : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", "Asia/Manila");
        // The C library keeps its own copy of the zone, so a changed TZ takes effect for local
        // time only once tzset has read it.
        tzset();
    }
    ~ManilaZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        // Without this second call the process could go on using Manila time in later tests,
        // although the variable is back to what it was.
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

const QStringList kKeptPeriods = {"Today", "7 Days", "30 Days", "Month", "Year"};

// Compares the sales figures in order, so a list with the same entries in another order fails too.
// Amounts get a small tolerance because the two sides may add the same doubles in a different
// order; counts and names must match exactly. The ASSERT on each size keeps the loop below it from
// indexing past the shorter list, and it leaves only this helper: the calling test goes on.
void expectSameFigures(const DashboardMetrics& kept, const DashboardMetrics& counted) {
    EXPECT_NEAR(kept.totalSales, counted.totalSales, 1e-6);
    EXPECT_EQ(kept.transactionCount, counted.transactionCount);
    EXPECT_NEAR(kept.grossProfit, counted.grossProfit, 1e-6);
    ASSERT_EQ(kept.salesTrend.size(), counted.salesTrend.size());
    for (qsizetype i = 0; i < kept.salesTrend.size(); ++i) {
        EXPECT_EQ(kept.salesTrend[i].label, counted.salesTrend[i].label);
        EXPECT_NEAR(kept.salesTrend[i].sales, counted.salesTrend[i].sales, 1e-6);
        EXPECT_NEAR(kept.salesTrend[i].profit, counted.salesTrend[i].profit, 1e-6);
        EXPECT_EQ(kept.salesTrend[i].transactions, counted.salesTrend[i].transactions);
    }
    ASSERT_EQ(kept.paymentBreakdown.size(), counted.paymentBreakdown.size());
    for (qsizetype i = 0; i < kept.paymentBreakdown.size(); ++i) {
        EXPECT_EQ(kept.paymentBreakdown[i].first, counted.paymentBreakdown[i].first);
        EXPECT_NEAR(kept.paymentBreakdown[i].second, counted.paymentBreakdown[i].second, 1e-6);
    }
    ASSERT_EQ(kept.topCashiers.size(), counted.topCashiers.size());
    for (qsizetype i = 0; i < kept.topCashiers.size(); ++i) {
        EXPECT_EQ(kept.topCashiers[i].cashierName, counted.topCashiers[i].cashierName);
        EXPECT_NEAR(kept.topCashiers[i].sales, counted.topCashiers[i].sales, 1e-6);
        EXPECT_EQ(kept.topCashiers[i].transactions, counted.topCashiers[i].transactions);
    }
    ASSERT_EQ(kept.topBranches.size(), counted.topBranches.size());
    for (qsizetype i = 0; i < kept.topBranches.size(); ++i) {
        EXPECT_EQ(kept.topBranches[i].branch, counted.topBranches[i].branch);
        EXPECT_NEAR(kept.topBranches[i].sales, counted.topBranches[i].sales, 1e-6);
        EXPECT_EQ(kept.topBranches[i].transactions, counted.topBranches[i].transactions);
    }
}

// Builds a sale as another terminal would send it, with one line and one payment. The line and
// payment ids are derived from the sale id, so a second call with the same id describes the same
// rows with new values. Two units at half the total add up to the total, and their cost is 2 x
// 12.5 = 25.
TransactionBundle otherTerminalSale(const QString& id, const QString& createdAt, double total) {
    return TransactionBundle::fromMap(
        {{"transaction", QVariantMap{{"id", id},
                                     {"invoice_number", "INV-" + id},
                                     {"status", "completed"},
                                     {"grand_total", total},
                                     {"payment_method", "GCash"},
                                     {"cashier_name", "Remote Rita"},
                                     {"branch_id", "North"},
                                     {"created_at", createdAt},
                                     {"updated_at", createdAt},
                                     {"terminal_id", "002"}}},
         {"items", QVariantList{QVariantMap{{"id", id + "-l1"},
                                            {"transaction_id", id},
                                            {"product_id", "p-cost"},
                                            {"product_name", "Latte"},
                                            {"quantity", 2},
                                            {"price", total / 2},
                                            {"total", total},
                                            {"unit_cost_snapshot", 12.5}}}},
         {"payment", QVariantMap{{"id", "pay-" + id},
                                 {"transaction_id", id},
                                 {"method", "gcash"},
                                 {"amount", total},
                                 {"created_at", createdAt},
                                 {"updated_at", createdAt}}}});
}

// A shop in Manila with sales over two months, each kind of row the sums
// must count exactly, and the day figures kept from the first read on.
struct KeptShop {
    // Declared first so that Manila time is in force before the database is opened, and is given
    // back only after the database and both repositories are destroyed.
    ManilaZone zone;
    test::FreshDatabase fresh;
    DashboardRepository repo{fresh.db()};
    TransactionRepository transactions{TransactionRepository::Dependencies{fresh.db()}};
    // One counter for sale lines and refunds together, so the generated ids never repeat within a
    // shop.
    int lines = 0;

    SqlRunner& sql() { return fresh.db().instance(); }
    // Inserts a completed cash sale straight into the table, past the repository. The total is a
    // QVariant so that a test can store text such as "1,250.00" in place of a number.
    void sale(const QString& id, const QVariant& total, const QString& createdAt, const QVariantMap& values = {}) {
        QVariantMap row = {{"id", id},
                           {"invoice_number", "SI-" + id},
                           {"cashier_id", "c1"},
                           {"cashier_name", "Carla"},
                           {"subtotal", total},
                           {"grand_total", total},
                           {"payment_method", "Cash"},
                           {"status", "completed"},
                           {"created_at", createdAt}};
        // Insert replaces the value of a key that is already there, so the caller's values win
        // over the defaults above.
        for (auto it = values.cbegin(); it != values.cend(); ++it) row.insert(it.key(), it.value());
        test::insertRow(sql(), "transactions", row);
    }
    // A null unitCost stores a line without a cost snapshot, which is then valued at the product's
    // current cost. Passing a number fixes the cost of that line whatever the product costs later.
    void item(const QString& saleId, double quantity, const QVariant& unitCost, const QString& product = "p-cost") {
        test::insertRow(sql(), "transaction_items",
                        {{"id", QStringLiteral("kept-line-%1").arg(++lines)},
                         {"transaction_id", saleId},
                         {"product_id", product},
                         {"product_name", "Product"},
                         {"quantity", quantity},
                         {"price", 10.0},
                         {"total", 10.0 * quantity},
                         {"unit_cost_snapshot", unitCost}});
    }
    // Adds only the refund row; the sale keeps its status, so the caller must set
    // "partially_refunded" or "refunded" itself. The reference reuses the number just taken for
    // the id, which works because a braced list is evaluated from left to right.
    void refund(const QString& saleId, double amount) {
        test::insertRow(sql(), "refund_transactions",
                        {{"id", QStringLiteral("kept-refund-%1").arg(++lines)},
                         {"refund_reference", QStringLiteral("REF-%1").arg(lines)},
                         {"sale_id", saleId},
                         {"invoice_number", "SI-" + saleId},
                         {"refund_amount", amount},
                         {"reason", "Returned"},
                         {"approved_by", "Owner"},
                         {"refunded_at", "2026-03-10T11:30:00.000"}});
    }
    qint64 count(const QString& sqlText) { return sql().scalar(sqlText).toLongLong(); }

    KeptShop() {
        // Gives the lines without a snapshot a cost to fall back on: the two units of "feb" cost 2
        // x 7 = 14 until a test changes the price.
        test::insertRow(sql(), "products", {{"id", "p-cost"}, {"name", "Priced"}, {"cost_price", 7.0}});
        sale("jan", 500, "2026-01-15T10:00:00.000");
        item("jan", 3, 40.0);
        sale("feb", 250, "2026-02-27T18:00:00.000", {{"payment_method", "GCash"}, {"branch_id", "North"}});
        item("feb", 2, QVariant());  // no snapshot: counts at the product's cost
        sale("eve", 120, "2026-03-09T23:59:59.999", {{"cashier_name", "Ben"}});
        // "eve" ends one millisecond before midnight and "dawn" starts exactly on it, so a day
        // boundary that is off by the smallest step puts one of them on the wrong day.
        item("eve", 1, 30.0);
        sale("dawn", 80, "2026-03-10T00:00:00.000", {{"cashier_name", "Ben"}});
        sale("utc", 60, "2026-03-09T16:30:00.000Z");  // the backend's UTC text: its own day
        sale("text", "1,250.00", "2026-03-08T09:00:00.000", {{"cashier_name", "7"}});  // an amount kept as text
        // This text gives no day, so the sale must stay out of the figures on both sides. The next
        // one has a space in place of the "T" and does have a day, 7 March.
        sale("odd", 999, "not a date");
        sale("spaced", 33, "2026-03-07 10:00:00");
        sale("void", 400, "2026-03-08T10:00:00.000");
        // With 50 of 200 refunded, three quarters remain: 150 in sales and 30 of the 40 in cost,
        // so a profit of 120.
        sale("part", 200, "2026-03-08T11:00:00.000", {{"status", "partially_refunded"}});
        item("part", 4, 10.0);
        refund("part", 50);
    }

    // Every period at `now`: the kept figures against the full count.
    void expectKeptEqualsCounted(const QDateTime& now) {
        // The kept read comes first, so it meets the marks left by the last write and has to deal
        // with them itself. The trace names the period and moment, since a failure is reported
        // inside the shared helper.
        for (const QString& period : kKeptPeriods) {
            SCOPED_TRACE(period.toStdString() + " at " + now.toString(Qt::ISODateWithMs).toStdString());
            expectSameFigures(repo.getMetrics(period, now), repo.countMetrics(period, now));
        }
    }
};

// Manila noon, and just after Manila's midnight (still the previous day in UTC).
const QList<QDateTime> kKeptNows = {
    QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Asia/Manila")),
    QDateTime(QDate(2026, 3, 9), QTime(16, 5), QTimeZone::utc()),
};

}  // namespace

// The kept figures show what the full count shows after every kind of write,
// each read storing the days that moved, whatever path wrote them.
TEST(DashboardDaySales, KeptFiguresEqualTheFullCountAfterEveryKindOfChange) {
    KeptShop shop;
    // The changes build on each other and run in this order on one shop, so each step starts from
    // days that the reads of the step before have already stored. The first one changes nothing
    // and checks the seed alone.
    const QList<std::pair<const char*, std::function<void()>>> changes = {
        {"first read", [] {}},
        {"void", [&] { shop.fresh.db().execute("UPDATE transactions SET status = 'voided' WHERE id = 'void'"); }},
        {"refund",
         [&] {
             // Two separate writes touch the same past day, 9 March: the refund row and the
             // status. Together they bring "eve" from 120 down to 100.
             shop.refund("eve", 20);
             shop.fresh.db().execute("UPDATE transactions SET status = 'partially_refunded' WHERE id = 'eve'");
         }},
        {"whole refund",
         [&] {
             // "jan" lies outside every window but the year's, so only the Year figures can show
             // whether its old day was counted again.
             shop.refund("jan", 500);
             shop.fresh.db().execute("UPDATE transactions SET status = 'refunded' WHERE id = 'jan'");
         }},
        {"another terminal",
         [&] {
             shop.transactions.saveTransactionBundleFromRemote(
                 otherTerminalSale("remote", "2026-03-02T13:00:00.000", 300));
         }},
        {"another terminal again, changed",
         [&] {
             // The same sale comes again with another day and total, so two days move: 2 March
             // must lose the 300 and 28 February must gain 360. For a "now" of 10 March the sale
             // also leaves the Month window but stays within 30 Days.
             shop.transactions.saveTransactionBundleFromRemote(
                 otherTerminalSale("remote", "2026-02-28T13:00:00.000", 360));
         }},
        {"product cost", [&] { shop.fresh.db().execute("UPDATE products SET cost_price = 9 WHERE id = 'p-cost'"); }},
        {"line added later", [&] { shop.item("dawn", 2, 5.0); }},
        {"moved in time",
         [&] {
             // Takes the sale from 8 March to 1 March, out of the 7 Days window and still inside
             // the Month one. The day it left has to be counted again as well as the day it
             // reached.
             shop.fresh.db().execute(
                 "UPDATE transactions SET created_at = '2026-03-01T08:00:00.000' WHERE id = 'text'");
         }},
        {"removed", [&] { shop.fresh.db().execute("DELETE FROM transactions WHERE id = 'feb'"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        // Both moments fall on 10 March in Manila, at 12:00 and at 00:05, so they must agree on
        // which day is today although the second is still 9 March in UTC.
        for (const QDateTime& now : kKeptNows) shop.expectKeptEqualsCounted(now);
    }
    // Every day but today was stored along the way; a full refresh leaves none marked.
    EXPECT_GT(shop.count("SELECT COUNT(*) FROM dashboard_day_sales"), 0);
    // Today may stay marked, because a read counts it without storing it; a mark on another day
    // would mean that a read left its work undone.
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days WHERE day <> '2026-03-10'"), 0);
    DashboardDaySales(shop.fresh.db()).refreshAll();
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 0);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_sales"), 0);
    for (const QDateTime& now : kKeptNows) shop.expectKeptEqualsCounted(now);
}

// A sale whose storing is refused leaves neither the sale nor its day's share:
// the day is not even marked, and the figures stay those of before.
TEST(DashboardDaySales, RefusedSaleLeavesNoShareBehind) {
    KeptShop shop;
    const QDateTime now = kKeptNows.first();
    // Settles the days of the seed first. Without it the marks made by the constructor's inserts
    // would still be there, and the zero counts below would say nothing about the refused sale.
    DashboardDaySales(shop.fresh.db()).refreshAll();
    const DashboardMetrics before = shop.repo.getMetrics("Month", now);
    // The throw comes after both inserts, so the sale, its line and the marks they caused are
    // undone together, and the same error then reaches the caller.
    EXPECT_THROW(shop.fresh.db().transaction([&] {
        shop.sale("refused", 5000, "2026-03-03T09:00:00.000");
        shop.item("refused", 1, 1.0);
        throw AppError::state("refused");
    }),
                 AppError);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM transactions WHERE id = 'refused'"), 0);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 0);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_sales"), 0);
    const DashboardMetrics after = shop.repo.getMetrics("Month", now);
    // Against the earlier read this shows that nothing changed; against the full count it shows
    // that the unchanged figures are also the right ones.
    expectSameFigures(after, before);
    expectSameFigures(after, shop.repo.countMetrics("Month", now));
}

// When the day figures cannot be stored (here a guard refuses them), the read
// still shows the full count, and the days stay marked for a later read.
TEST(DashboardDaySales, UnstorableDaysAreCountedAndStayMarked) {
    KeptShop shop;
    // Nothing has been read yet, so all days of the seed are still waiting to be stored when this
    // trigger starts to abort the inserts.
    shop.fresh.db().execute(
        "CREATE TRIGGER kept_test_refuse BEFORE INSERT ON dashboard_day_sales BEGIN SELECT RAISE(ABORT, 'no'); END");
    shop.fresh.db().execute(
        "CREATE TRIGGER kept_test_keep BEFORE DELETE ON dashboard_stale_sales BEGIN SELECT RAISE(ABORT, 'no'); END");
    // A day is marked by its own row or by a marked sale of that day.
    const QString marked = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM dashboard_stale_days WHERE day = '2026-03-08') + (SELECT COUNT(*) FROM "
        "dashboard_stale_sales s JOIN transactions t ON t.id = s.sale_id WHERE t.created_at LIKE '2026-03-08%')");
    shop.fresh.db().execute("UPDATE transactions SET status = 'voided' WHERE id = 'void'");  // a day marked by its row
    for (const QDateTime& now : kKeptNows) shop.expectKeptEqualsCounted(now);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_day_sales"), 0);
    EXPECT_GT(shop.count("SELECT COUNT(*) FROM dashboard_stale_days WHERE day = '2026-03-08'"), 0);
    // Adds both kinds of mark for 8 March: the day's own row from the voiding, and the marked
    // sales of that day, which the second trigger kept from being removed.
    EXPECT_GT(shop.count(marked), 1);
    EXPECT_GT(shop.count("SELECT COUNT(*) FROM dashboard_stale_sales WHERE sale_id = 'jan'"), 0);
    shop.fresh.db().execute("DROP TRIGGER kept_test_refuse");
    shop.fresh.db().execute("DROP TRIGGER kept_test_keep");
    // With both triggers gone the same read can store the days and clear their marks. 8 March is
    // not today, so none of its marks may remain.
    shop.expectKeptEqualsCounted(kKeptNows.first());
    EXPECT_EQ(shop.count(marked), 0);
}

// Today's day is counted in memory and never stored by a read, so reading
// the busy day never rewrites its rows; other days are stored once and then
// read.
TEST(DashboardDaySales, TodayIsCountedAndNotStored) {
    KeptShop shop;
    const QDateTime now = kKeptNows.first();
    // The year reaches back to the January sale, so this one read covers every dated sale of the
    // seed and leaves only today marked.
    shop.repo.getMetrics("Year", now);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 1);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days WHERE day = '2026-03-10'"), 1);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_day_sales WHERE day = '2026-03-10'"), 0);
    // Three sales give two rows: "void" and "part" share cashier, payment method and branch, while
    // "text" has the cashier "7".
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_day_sales WHERE day = '2026-03-08'"), 2);
    // After Manila's midnight the same day is yesterday and is stored.
    shop.repo.getMetrics("Year", QDateTime(QDate(2026, 3, 11), QTime(0, 1), QTimeZone("Asia/Manila")));
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 0);
    // One row, for "dawn" alone. The "utc" sale has another cashier and would add a second row if
    // it were on this day; it stays on 9 March, the date written in its text.
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_day_sales WHERE day = '2026-03-10'"), 1);
}

// A file without the kept tables is counted in full; once they are made,
// every day with a sale is out of date and the first read counts it.
TEST(DashboardDaySales, BareAndUpgradedFilesCountInFull) {
    KeptShop shop;
    const QDateTime now = kKeptNows.first();
    // Stores everything before the tables are dropped, so the read that follows has lost settled
    // figures and must get them from the sales themselves.
    DashboardDaySales(shop.fresh.db()).refreshAll();
    for (const char* table :
         {"dashboard_day_sales", "dashboard_stale_days", "dashboard_stale_sales", "dashboard_cost_epoch"})
        shop.sql().exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    shop.expectKeptEqualsCounted(now);

    schema::ensureDashboardDaySalesSchema(shop.sql());
    // The dated sales fall on six days: 15 January, 27 February and 7, 8, 9 and 10 March. "odd"
    // has no readable date and adds none.
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 6);
    shop.expectKeptEqualsCounted(now);
    EXPECT_EQ(shop.count("SELECT COUNT(*) FROM dashboard_stale_days"), 1);  // today's
}
