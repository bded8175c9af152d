/*
 * Checks the dashboard figures of DashboardRepository against sales, refunds, products and
 * customers written straight into a new database. Dashboard holds that database, a clock fixed at
 * kNow and the repository; its helpers insert rows with plain defaults, and metrics() reads them
 * back for one period. Most tests work with a few rows and sums done by hand, covering period
 * windows, grouping, refunds, costs, customers, stock and missing tables. The last one generates
 * 240 sales, adds them up itself sale by sale and compares the Month and Year figures with its own
 * sums.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "local_db/app_database.h"
#include "repositories/dashboard_repository.h"
#include "support/table_rows.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"

using namespace qpos;
using qpos::test::FreshDatabase;
using qpos::test::insertRow;

namespace {

// "Now" of every test: Tuesday 10 March 2026, noon.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));

// Gives each test its own database and a clock that stands still, so the period windows do not
// depend on the day the tests run. Rows go in through insertRow and not through a repository,
// which lets a test store values such as unreadable dates or blank names.
struct Dashboard {
    Dashboard() : clock(kNow), repo(fresh.db(), &clock) {}

    SqlRunner& sql() { return fresh.db().instance(); }
    // Without further values this is a completed cash sale by Carla at nine on the morning of
    // kNow, so it counts in every period. It has no branch and no customer.
    void sale(const QString& id, double total, const QVariantMap& values = {}) {
        QVariantMap row = {{"id", id},
                           {"invoice_number", "SI-" + id},
                           {"cashier_id", "c1"},
                           {"cashier_name", "Carla"},
                           {"subtotal", total},
                           {"grand_total", total},
                           {"payment_method", "Cash"},
                           {"status", "completed"},
                           {"created_at", "2026-03-10T09:00:00.000"}};
        // Runs after the defaults are filled in, so a value given by the test replaces the default
        // of the same name.
        for (auto it = values.cbegin(); it != values.cend(); ++it) row.insert(it.key(), it.value());
        insertRow(sql(), "transactions", row);
    }
    // Each line belongs to product "p", which exists only if the test adds it. Without that
    // product, a line with a null unitCost has nothing to fall back on and costs 0.
    void item(const QString& saleId, double quantity, const QVariant& unitCost) {
        insertRow(sql(), "transaction_items",
                  {{"id", QStringLiteral("line-%1").arg(++lines)},
                   {"transaction_id", saleId},
                   {"product_id", "p"},
                   {"product_name", "Product"},
                   {"quantity", quantity},
                   {"price", 10.0},
                   {"total", 10.0 * quantity},
                   {"unit_cost_snapshot", unitCost}});
    }
    // Leaves the sale itself alone: a test that wants the refund to count must also give the sale
    // a refund status. The id takes the next number and the reference repeats it, as braced lists
    // are evaluated from left to right.
    void refund(const QString& saleId, double amount) {
        insertRow(sql(), "refund_transactions",
                  {{"id", QStringLiteral("refund-%1").arg(++refunds)},
                   {"refund_reference", QStringLiteral("REF-%1").arg(refunds)},
                   {"sale_id", saleId},
                   {"invoice_number", "SI-" + saleId},
                   {"refund_amount", amount},
                   {"reason", "Returned"},
                   {"approved_by", "Owner"},
                   {"refunded_at", "2026-03-10T11:30:00.000"}});
    }
    // The tracked flag is a QVariant because the tests store it both as a number and as a text
    // such as "yes". The selling price is simply twice the cost.
    void product(const QString& id, double cost, double stock, double low, const QVariant& tracked) {
        insertRow(sql(), "products",
                  {{"id", id},
                   {"name", id},
                   {"cost_price", cost},
                   {"selling_price", cost * 2},
                   {"stock_qty", stock},
                   {"low_stock_level", low},
                   {"track_stock_quantity", tracked}});
    }
    void customer(const QString& id, const QString& createdAt) {
        insertRow(sql(), "customers", {{"id", id}, {"name", id}, {"created_at", createdAt}});
    }
    // No time is passed, so the repository takes "now" from the fake clock.
    DashboardMetrics metrics(const QString& period = QStringLiteral("Today")) { return repo.getMetrics(period); }

    // The order matters: members are built from top to bottom, and the repository is given the
    // database and the address of the clock, so both must come before it. They are also destroyed
    // after it.
    FreshDatabase fresh;
    FakeClock clock;
    DashboardRepository repo;
    int lines = 0;
    int refunds = 0;
};

// Stores one sale per case and asks whether it counts. The rows sit in pairs around each window's
// first moment, so a shift of one step at the boundary turns a case over.
TEST(DashboardRepository, PeriodWindowAndStatusDecideWhichSalesCount) {
    struct Case {
        const char* period;
        const char* createdAt;
        const char* status;
        bool counts;
    };
    // The windows include today: 7 Days starts on 10 - 6 = 4 March and 30 Days starts 29 days
    // back, on 9 February. Month and Year start on their first day. Status is compared without
    // regard to case but with its spaces, so "Completed" counts and " completed" does not.
    const Case cases[] = {
        {"Today", "2026-03-10T00:00:00.000", "completed", true},
        {"Today", "2026-03-09T23:59:59.000", "completed", false},
        {"Today", "2026-03-10T00:00:00", "completed", true},      // stored without milliseconds
        {"Today", "2026-03-11T08:00:00.000", "completed", true},  // later than now still counts
        {"Today", "2026-03-10T09:00:00.000", "Completed", true},
        {"Today", "2026-03-10T09:00:00.000", " completed", false},
        {"Today", "2026-03-10T09:00:00.000", "partially_refunded", true},  // nothing refunded yet: whole
        {"Today", "2026-03-10T09:00:00.000", "refunded", false},
        {"Today", "2026-03-10T09:00:00.000", "voided", false},
        {"Today", "2026-03-10T09:00:00.000", "open", false},
        {"Today", "not a date", "completed", false},
        {"today", "2026-03-09T09:00:00.000", "completed", false},  // unknown period texts are "Today"
        {"7 Days", "2026-03-04T00:00:00.000", "completed", true},
        {"7 Days", "2026-03-03T23:59:59.999", "completed", false},
        {"30 Days", "2026-02-09T00:00:00.000", "completed", true},
        {"30 Days", "2026-02-08T23:59:59.999", "completed", false},
        {"Month", "2026-03-01T00:00:00.000", "completed", true},
        {"Month", "2026-02-28T23:59:59.999", "completed", false},
        {"Year", "2026-01-01T00:00:00.000", "completed", true},
        {"Year", "2025-12-31T23:59:59.999", "completed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " " + c.createdAt + " " + c.status);
        // A new database for every case, so the counts of 1 and 0 below speak of this one sale
        // only.
        Dashboard d;
        d.sale("s1", 150, {{"created_at", c.createdAt}, {"status", c.status}});
        const DashboardMetrics m = d.metrics(QString::fromLatin1(c.period));
        EXPECT_EQ(m.transactionCount, c.counts ? 1 : 0);
        EXPECT_DOUBLE_EQ(m.totalSales, c.counts ? 150 : 0);
        EXPECT_DOUBLE_EQ(m.periodSales, m.totalSales);
        // A day without a counted sale gets no entry in the trend, not an entry of 0.
        EXPECT_EQ(m.salesTrend.size(), c.counts ? 1 : 0);
        EXPECT_EQ(m.recentTransactions.size(), 1);  // of any status and date
    }
}

TEST(DashboardRepository, PeriodFiguresSplitByMethodCashierBranchAndDay) {
    Dashboard d;
    d.sale("a", 100, {{"created_at", "2026-03-10T08:00:00.000"}, {"branch_id", "North"}});
    d.sale("b", 50, {{"created_at", "2026-03-10T09:00:00.000"}, {"payment_method", ""}, {"cashier_name", "  "}});
    d.sale("c", 30, {{"created_at", "2026-03-10T10:00:00.000"}, {"payment_method", "cash"}, {"branch_id", " "}});
    d.sale("d", 20, {{"created_at", "2026-03-09T10:00:00.000"}, {"payment_method", "GCash"}});
    d.sale("v", 999, {{"created_at", "2026-03-10T11:00:00.000"}, {"status", "voided"}});
    // No product "p" exists in this test, so the lines without a snapshot really cost 0. Today's
    // cost is therefore 40, and the profit 180 - 40 = 140.
    d.item("a", 2, 20.0);        // cost 40
    d.item("a", 1, QVariant());  // no snapshot: no cost
    d.item("b", 1, QVariant());
    d.item("d", 1, 5.0);
    d.item("v", 10, 50.0);  // a voided sale's items cost nothing here

    const DashboardMetrics today = d.metrics();
    // Sales a, b and c make 100 + 50 + 30. Sale d belongs to the day before and v is voided.
    EXPECT_DOUBLE_EQ(today.totalSales, 180);
    EXPECT_EQ(today.transactionCount, 3);
    EXPECT_DOUBLE_EQ(today.grossProfit, 140);
    // Newest sale's method first; "Cash" and "cash" are two entries; blank is "Other".
    ASSERT_EQ(today.paymentBreakdown.size(), 3);
    EXPECT_EQ(today.paymentBreakdown.at(0), (std::pair<QString, double>{"cash", 30}));
    EXPECT_EQ(today.paymentBreakdown.at(1), (std::pair<QString, double>{"Other", 50}));
    EXPECT_EQ(today.paymentBreakdown.at(2), (std::pair<QString, double>{"Cash", 100}));
    ASSERT_EQ(today.topCashiers.size(), 2);
    EXPECT_EQ(today.topCashiers.at(0).cashierName, "Carla");
    // Carla has a and c, 100 + 30. The name of b is only spaces, so it goes to "Unknown Cashier"
    // with 50 and comes second.
    EXPECT_DOUBLE_EQ(today.topCashiers.at(0).sales, 130);
    EXPECT_EQ(today.topCashiers.at(0).transactions, 2);
    EXPECT_EQ(today.topCashiers.at(1).cashierName, "Unknown Cashier");
    ASSERT_EQ(today.topBranches.size(), 2);
    EXPECT_EQ(today.topBranches.at(0).branch, "North");
    // The missing branch of b and the blank one of c fall together under one name, 50 + 30 = 80.
    EXPECT_EQ(today.topBranches.at(1).branch, "Main Branch");
    EXPECT_DOUBLE_EQ(today.topBranches.at(1).sales, 80);
    EXPECT_EQ(today.topBranches.at(1).transactions, 2);

    const DashboardMetrics week = d.metrics("7 Days");
    ASSERT_EQ(week.salesTrend.size(), 2);
    EXPECT_EQ(week.salesTrend.at(0).label, "03/09");
    EXPECT_DOUBLE_EQ(week.salesTrend.at(0).sales, 20);
    // Sale d brings 20 and its line costs 5. The costs of each day are taken from that day's own
    // sales.
    EXPECT_DOUBLE_EQ(week.salesTrend.at(0).profit, 15);
    EXPECT_EQ(week.salesTrend.at(1).label, "03/10");
    EXPECT_DOUBLE_EQ(week.salesTrend.at(1).profit, 140);
    EXPECT_EQ(week.salesTrend.at(1).transactions, 3);
    // The trend and the breakdown split the same sales in two ways, so each must add up to the
    // total; a sale lost or counted twice in one of them shows here.
    double trendSales = 0, breakdownSales = 0;
    for (const auto& p : week.salesTrend) trendSales += p.sales;
    for (const auto& [method, amount] : week.paymentBreakdown) breakdownSales += amount;
    EXPECT_DOUBLE_EQ(trendSales, week.totalSales);
    EXPECT_DOUBLE_EQ(breakdownSales, week.totalSales);
}

// A partly refunded sale counts once, at the share that remains: in the
// total, its payment method, its cashier and branch, its day's bar and its
// profit; a refunded one drops out whole. The totals still agree.
TEST(DashboardRepository, PartlyRefundedSalesCountAtTheShareThatRemains) {
    Dashboard d;
    // The product has a cost of 0, so it adds nothing to the figures: the costs below come from
    // the snapshots alone.
    d.product("p", 0, 10, 0, 1);
    d.sale("part", 1000,
           {{"created_at", "2026-03-10T08:00:00.000"},
            {"status", "partially_refunded"},
            {"payment_method", "GCash"},
            {"branch_id", "North"}});
    d.item("part", 10, 40.0);  // cost 400: profit 600, three quarters of it remain
    // Two refunds on one sale are added up: 250 of 1000 is gone, so a share of 0.75 remains.
    d.refund("part", 200);
    d.refund("part", 50);
    d.sale("whole", 300, {{"created_at", "2026-03-09T08:00:00.000"}, {"status", "refunded"}});
    d.item("whole", 1, 100.0);
    d.refund("whole", 300);
    d.sale("over", 80, {{"created_at", "2026-03-09T09:00:00.000"}, {"status", "partially_refunded"}});
    d.refund("over", 120);  // more than the sale: nothing remains
    d.sale("plain", 100, {{"created_at", "2026-03-09T10:00:00.000"}});
    d.item("plain", 1, 30.0);

    const DashboardMetrics today = d.metrics();
    // Sales are 1000 x 0.75 = 750 and cost 400 x 0.75 = 300, which leaves the profit of 450.
    // Taking the refund off the sales but not off the cost would give 350.
    EXPECT_DOUBLE_EQ(today.totalSales, 750);
    EXPECT_EQ(today.transactionCount, 1);
    EXPECT_DOUBLE_EQ(today.grossProfit, 450);
    ASSERT_EQ(today.paymentBreakdown.size(), 1);
    EXPECT_EQ(today.paymentBreakdown.first(), (std::pair<QString, double>{"GCash", 750}));
    ASSERT_EQ(today.topBranches.size(), 1);
    EXPECT_DOUBLE_EQ(today.topBranches.first().sales, 750);
    EXPECT_EQ(today.topBranches.first().transactions, 1);

    const DashboardMetrics week = d.metrics("7 Days");
    // Today's 750, plus 100 from "plain" and 0 from "over". The remaining share stops at 0;
    // otherwise "over" would take 40 off the total.
    EXPECT_DOUBLE_EQ(week.totalSales, 850);
    EXPECT_EQ(week.transactionCount, 3);  // "over" still counts as a sale, at 0
    EXPECT_DOUBLE_EQ(week.grossProfit, 450 + 70);
    ASSERT_EQ(week.salesTrend.size(), 2);
    EXPECT_DOUBLE_EQ(week.salesTrend.at(0).sales, 100);
    EXPECT_DOUBLE_EQ(week.salesTrend.at(0).profit, 70);
    // "over" and "plain" are both counted on 9 March, while "whole" is missing because its status
    // is "refunded".
    EXPECT_EQ(week.salesTrend.at(0).transactions, 2);
    EXPECT_DOUBLE_EQ(week.salesTrend.at(1).sales, 750);
    EXPECT_DOUBLE_EQ(week.salesTrend.at(1).profit, 450);
    // The cashier sum can equal the total here because all sales are Carla's. The list of cashiers
    // is cut at five, so with more names it could fall short.
    double trendSales = 0, breakdownSales = 0, cashierSales = 0;
    qint64 trendCount = 0;
    for (const auto& p : week.salesTrend) {
        trendSales += p.sales;
        trendCount += p.transactions;
    }
    for (const auto& [method, amount] : week.paymentBreakdown) breakdownSales += amount;
    for (const auto& c : week.topCashiers) cashierSales += c.sales;
    EXPECT_DOUBLE_EQ(trendSales, week.totalSales);
    EXPECT_DOUBLE_EQ(breakdownSales, week.totalSales);
    EXPECT_DOUBLE_EQ(cashierSales, week.totalSales);
    EXPECT_EQ(trendCount, week.transactionCount);
}

// Lines stored without a cost, or with 0, count at the product's current
// cost, as in the Sales & Profit report; the stored rows stay as they are.
TEST(DashboardRepository, LinesWithoutACostCountAtTheProductsCurrentCost) {
    // The product's cost of 7 stands in for a missing or zero snapshot, while a snapshot above 0
    // is used as it is. The total cost is 2 x 20 + 1 x 7 + 3 x 7 = 68, so 32 of the 100 remain.
    Dashboard d;
    d.product("p", 7, 10, 0, 1);
    d.sale("a", 100, {{"created_at", "2026-03-10T08:00:00.000"}});
    d.item("a", 2, 20.0);        // its snapshot: 40
    d.item("a", 1, QVariant());  // none: 1 x 7
    d.item("a", 3, 0.0);         // 0: 3 x 7
    const DashboardMetrics m = d.metrics();
    EXPECT_DOUBLE_EQ(m.grossProfit, 100 - 40 - 7 - 21);
    ASSERT_EQ(m.salesTrend.size(), 1);
    EXPECT_DOUBLE_EQ(m.salesTrend.first().profit, 32);
    // The fallback is used for the sum only: after the read, the line with no cost and the line
    // with 0 are still stored that way.
    EXPECT_EQ(d.sql().scalar("SELECT COUNT(*) FROM transaction_items WHERE unit_cost_snapshot IS NULL").toInt(), 1);
    EXPECT_EQ(d.sql().scalar("SELECT COUNT(*) FROM transaction_items WHERE unit_cost_snapshot = 0").toInt(), 1);
}

TEST(DashboardRepository, EmptyPeriodStillListsTheNewestTransactions) {
    Dashboard d;
    // Seven sales from 1 to 7 February, all before today, the newest of them voided.
    for (int i = 0; i < 7; ++i)
        d.sale(QStringLiteral("old-%1").arg(i), 10,
               {{"created_at", QStringLiteral("2026-02-0%1T10:00:00.000").arg(i + 1)},
                {"status", i == 6 ? "voided" : "completed"}});
    const DashboardMetrics m = d.metrics();
    EXPECT_EQ(m.transactionCount, 0);
    EXPECT_DOUBLE_EQ(m.grossProfit, 0);
    EXPECT_TRUE(m.salesTrend.isEmpty());
    EXPECT_TRUE(m.paymentBreakdown.isEmpty());
    EXPECT_TRUE(m.topCashiers.isEmpty());
    EXPECT_TRUE(m.topBranches.isEmpty());
    // The list of recent sales ignores both period and status and stops at five: from "old-6" of 7
    // February down to "old-2" of 3 February.
    ASSERT_EQ(m.recentTransactions.size(), 5);
    EXPECT_EQ(m.recentTransactions.first().id, "old-6");
    EXPECT_EQ(m.recentTransactions.first().status, "voided");
    EXPECT_EQ(m.recentTransactions.last().id, "old-2");
}

TEST(DashboardRepository, TopCashiersKeepTheFiveBiggest) {
    Dashboard d;
    // Sales run from 10 for Cashier 0 to 70 for Cashier 6, and are stored from smallest to
    // biggest. A list cut in stored order would keep the wrong five; the right one runs from 70
    // down to 30.
    for (int i = 0; i < 7; ++i)
        d.sale(QStringLiteral("s%1").arg(i), 10.0 * (i + 1), {{"cashier_name", QStringLiteral("Cashier %1").arg(i)}});
    const DashboardMetrics m = d.metrics();
    ASSERT_EQ(m.topCashiers.size(), 5);
    EXPECT_EQ(m.topCashiers.first().cashierName, "Cashier 6");
    EXPECT_EQ(m.topCashiers.last().cashierName, "Cashier 2");
}

TEST(DashboardRepository, YearTrendIsMonthly) {
    Dashboard d;
    d.sale("jan1", 10, {{"created_at", "2026-01-05T10:00:00.000"}});
    d.sale("jan2", 15, {{"created_at", "2026-01-25T10:00:00.000"}});
    d.sale("mar", 20, {{"created_at", "2026-03-02T10:00:00.000"}});
    const DashboardMetrics m = d.metrics("Year");
    // Two entries for three months: the January sales are joined into one, 10 + 15, and February
    // has no sale and therefore no entry.
    ASSERT_EQ(m.salesTrend.size(), 2);
    EXPECT_EQ(m.salesTrend.at(0).label, "Jan");
    EXPECT_DOUBLE_EQ(m.salesTrend.at(0).sales, 25);
    EXPECT_EQ(m.salesTrend.at(0).transactions, 2);
    EXPECT_EQ(m.salesTrend.at(1).label, "Mar");
}

TEST(DashboardRepository, TrendLabels) {
    // For a year the month number is held within 1 to 12, so "13" gives Dec, and "xx", which is no
    // number, gives Jan. For the other periods a full date becomes month and day, and a key too
    // short for that comes back unchanged.
    const struct {
        const char* period;
        const char* key;
        const char* label;
    } cases[] = {{"Year", "2026-01", "Jan"}, {"Year", "2026-12", "Dec"},       {"Year", "2026-13", "Dec"},
                 {"Year", "2026-xx", "Jan"}, {"Today", "2026-03-07", "03/07"}, {"7 Days", "2026-03", "2026-03"}};
    for (const auto& c : cases)
        EXPECT_EQ(DashboardRepository::trendLabel(c.period, c.key), c.label) << c.period << " " << c.key;
}

TEST(DashboardRepository, CustomersNewAndReturning) {
    // A customer is new when created inside the period, and returning with more than one sale,
    // whatever the date or status of those sales. "k3" has no readable date, so it counts among
    // the three customers but is never new.
    Dashboard d;
    d.customer("k1", "2026-03-10T08:00:00.000");
    d.customer("k2", "2026-01-10T08:00:00.000");
    d.customer("k3", "unknown");
    // k2 bought twice long before the period (once voided): still returning.
    d.sale("a", 10, {{"customer_id", "k2"}, {"created_at", "2025-05-01T10:00:00.000"}});
    // The spaces around the id must be trimmed before grouping, or "k2" would have one sale under
    // each spelling and not count as returning.
    d.sale("b", 10, {{"customer_id", " k2 "}, {"created_at", "2025-06-01T10:00:00.000"}, {"status", "voided"}});
    d.sale("c", 10, {{"customer_id", "k1"}});
    d.sale("walk-in-1", 10);
    // Two sales with the same blank customer id would look like one returning customer if blank
    // ids were not left out.
    d.sale("walk-in-2", 10, {{"customer_id", "  "}});
    d.sale("walk-in-3", 10, {{"customer_id", "  "}});
    const DashboardMetrics today = d.metrics();
    EXPECT_EQ(today.customerCount, 3);
    EXPECT_EQ(today.newCustomerCount, 1);
    EXPECT_EQ(today.returningCustomerCount, 1);
    // The year starts on 1 January, so "k2" from 10 January is new as well as "k1".
    EXPECT_EQ(d.metrics("Year").newCustomerCount, 2);
}

TEST(DashboardRepository, ProductCountsAndStockValue) {
    // Low means a tracked product with stock at or below its level, so 0 against a level of 0 is
    // low; out means tracked with stock of 0 or less. The text "yes" counts as tracked. The stock
    // value takes in all products, tracked or not, and a negative stock lowers it: 20 - 12 + 100 =
    // 108.
    Dashboard d;
    d.product("low", 10, 2, 5, 1);       // low
    d.product("out", 4, -3, 5, 1);       // low and out of stock; negative value counts
    d.product("zero", 3, 0, 0, "yes");   // low and out
    d.product("untracked", 2, 0, 5, 0);  // neither, but valued
    d.product("plenty", 1, 100, 5, 1);
    const DashboardMetrics m = d.metrics();
    EXPECT_EQ(m.productCount, 5);
    EXPECT_EQ(m.lowStockCount, 3);
    EXPECT_EQ(m.outOfStockCount, 2);
    EXPECT_DOUBLE_EQ(m.inventoryValue, 20 - 12 + 0 + 0 + 100);
}

TEST(DashboardRepository, LaundryBalanceAndOpenShiftCash) {
    Dashboard d;
    // The tables are made again with columns that have no type. SQLite then keeps numbers and
    // texts just as they are given, so the mixed values below reach the sums unchanged.
    d.sql().exec(QStringLiteral("DROP TABLE laundry_orders"));
    d.sql().exec(QStringLiteral("DROP TABLE cashier_shifts"));
    d.sql().exec(QStringLiteral("CREATE TABLE laundry_orders (id TEXT, status, balance)"));
    d.sql().exec(QStringLiteral("CREATE TABLE cashier_shifts (id TEXT, status, expected_cash)"));
    // Only the exact word "cancelled", in upper or lower case, leaves an order out. A missing
    // status counts, "cancelled " with its space counts, the text "12.5" is read as a number and
    // "abc" adds 0.
    const QVariantList laundry[] = {
        {"received", 100.0}, {"Cancelled", 40.0}, {QVariant(), "12.5"}, {"ready", "abc"}, {"cancelled ", 7.0}};
    int n = 0;
    for (const auto& row : laundry)
        insertRow(d.sql(), "laundry_orders", {{"id", ++n}, {"status", row.at(0)}, {"balance", row.at(1)}});
    // Here too case is ignored and spaces are not: "open" and "OPEN" give 500 + 250, while " open"
    // is left out.
    const QVariantList shifts[] = {{"open", 500.0}, {"OPEN", "250"}, {"closed", 900.0}, {" open", 1.0}};
    for (const auto& row : shifts)
        insertRow(d.sql(), "cashier_shifts", {{"id", ++n}, {"status", row.at(0)}, {"expected_cash", row.at(1)}});
    const DashboardMetrics m = d.metrics();
    EXPECT_DOUBLE_EQ(m.pendingLedgerBalance, 100 + 12.5 + 7);
    EXPECT_DOUBLE_EQ(m.expectedCash, 750);
}

TEST(DashboardRepository, MissingSideTablesCountAsEmptyButMissingSalesTablesFail) {
    // A missing table for laundry, shifts or customers gives zeros and leaves the sales figures
    // whole. Without the sale lines the profit cannot be worked out, so the read must fail and not
    // show a wrong amount.
    Dashboard d;
    d.sale("a", 10);
    for (const char* table : {"laundry_orders", "cashier_shifts", "customers"})
        d.sql().exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
    const DashboardMetrics m = d.metrics();
    EXPECT_DOUBLE_EQ(m.totalSales, 10);
    EXPECT_DOUBLE_EQ(m.pendingLedgerBalance, 0);
    EXPECT_DOUBLE_EQ(m.expectedCash, 0);
    EXPECT_EQ(m.customerCount, 0);

    d.sql().exec(QStringLiteral("DROP TABLE transaction_items"));
    EXPECT_THROW(d.metrics(), AppError);
}

}  // namespace

// Over a quarter of mixed sales (every status, blank and missing keys,
// lines with and without a cost, refunds), Month and Year equal the figures
// summed sale by sale from their definition.
TEST(DashboardRepository, PeriodFiguresEqualTheSaleBySaleSums) {
    Dashboard d;
    d.product("p", 3, 10, 0, 1);
    // The lists have different lengths and are stepped through by different remainders of i, so
    // the odd values meet in many combinations, and each run gives the same rows.
    const char* statuses[] = {"completed", "Completed", "partially_refunded", "voided", "refunded", " completed"};
    const char* methods[] = {"Cash", "cash", "", "\t", "GCash"};
    const QVariant branches[] = {QVariant(), "North", " ", "South"};
    struct Expected {
        double sales = 0, cost = 0;
        qint64 n = 0;
    };
    // QMap keeps its keys sorted, and keys such as "2026-01" or "2026-03-05" sort by time, so
    // walking a map gives the order in which the trend is expected.
    QMap<QString, Expected> month, year;  // by trend key
    QMap<QString, double> methodSales;     // this month's, by key
    // Writes all the rows in one transaction, which spares SQLite a commit for each insert.
    d.fresh.db().transaction([&] {
        for (int i = 0; i < 240; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            // Sales are dealt out in turn to January, February and March. Days stop at 28, so
            // every date is valid in February too. March days after the 10th are later than "now"
            // and still count.
            const QDateTime at(QDate(2026, 1 + i % 3, 1 + i % 28), QTime(8 + i % 10, i % 60));
            // Every seventh sale takes the next status of the list and the others are completed.
            // With 240 sales the list is gone through several times.
            const QString status = QString::fromLatin1(statuses[i % 7 == 0 ? (i / 7) % 6 : 0]);
            const double total = 20 + i % 17;
            d.sale(id, total,
                   {{"created_at", isoTimestamp(at)},
                    {"status", status},
                    {"payment_method", methods[i % 5]},
                    {"cashier_name", i % 9 == 0 ? "  " : (i % 2 ? "Ana" : "Ben")},
                    {"branch_id", branches[i % 4]}});
            double cost = 0;
            // One to three lines with quantities 1, 2 and 3. For i = 2 the snapshots are 1.5, 2.5
            // and none, so the cost is 1.5 x 1 + 2.5 x 2 + 3 x 3 = 15.5, the last line at the
            // product's cost of 3.
            for (int line = 0; line < 1 + i % 3; ++line) {
                const QVariant snapshot = (i + line) % 4 == 0 ? QVariant() : QVariant(1.5 + line);
                d.item(id, 1 + line, snapshot);
                cost += (snapshot.isNull() ? 3 : snapshot.toDouble()) * (1 + line);
            }
            double share = 1;
            // A quarter of the total is refunded, so three quarters of both sales and cost remain.
            // For the status "refunded" no refund row is written: the status alone leaves the sale
            // out.
            if (status == QLatin1String("partially_refunded")) {
                d.refund(id, total / 4);
                share = 0.75;
            }
            // Follows the rule for counted statuses: "Completed" matches once lowered, and "
            // completed" does not, because it is not trimmed.
            const bool counted = status.toLower() == QLatin1String("completed") ||
                                 status == QLatin1String("partially_refunded");
            if (!counted) continue;
            for (auto* period : {&month, &year}) {
                if (period == &month && at.date().month() != 3) continue;
                // The first 7 characters of the date give the month, as in "2026-03", for the
                // year's trend; the first 10 give the day for the month's trend.
                Expected& e = (*period)[isoDate(at.date()).left(period == &year ? 7 : 10)];
                e.sales += total * share;
                e.cost += cost * share;
                ++e.n;
            }
            if (at.date().month() == 3) {
                // The empty method and the tab are both blank and fall together under "Other",
                // while "Cash" and "cash" stay two methods.
                const QString method = QString::fromLatin1(methods[i % 5]).trimmed().isEmpty()
                                           ? QStringLiteral("Other")
                                           : QString::fromLatin1(methods[i % 5]);
                methodSales[method] += total * share;
            }
        }
    });
    for (const auto& [period, expected] : {std::pair{"Month", &month}, std::pair{"Year", &year}}) {
        SCOPED_TRACE(period);
        const DashboardMetrics m = d.metrics(QString::fromLatin1(period));
        // This must hold before the loop, which uses the position in the map as the index into the
        // trend.
        ASSERT_EQ(m.salesTrend.size(), expected->size());
        double sales = 0, cost = 0;
        qint64 n = 0;
        int i = 0;
        for (auto it = expected->cbegin(); it != expected->cend(); ++it, ++i) {
            EXPECT_EQ(m.salesTrend.at(i).label, DashboardRepository::trendLabel(period, it.key()));
            EXPECT_NEAR(m.salesTrend.at(i).sales, it->sales, 1e-9);
            EXPECT_NEAR(m.salesTrend.at(i).profit, it->sales - it->cost, 1e-9);
            EXPECT_EQ(m.salesTrend.at(i).transactions, it->n);
            sales += it->sales;
            cost += it->cost;
            n += it->n;
        }
        // The expected totals are the sums of the trend entries just compared, so this also shows
        // that the trend and the totals count the same sales.
        EXPECT_NEAR(m.totalSales, sales, 1e-9);
        EXPECT_NEAR(m.grossProfit, sales - cost, 1e-9);
        EXPECT_EQ(m.transactionCount, n);
    }
    const DashboardMetrics m = d.metrics("Month");
    ASSERT_EQ(m.paymentBreakdown.size(), methodSales.size());
    // Looks each method up by name, so the order does not matter. A name that is not expected
    // gives 0 from value() and fails, and the equal sizes above rule out a method left out.
    for (const auto& [method, amount] : m.paymentBreakdown) EXPECT_NEAR(amount, methodSales.value(method), 1e-9) << method.toStdString();
}
