/*
 * Checks the rules that turn dashboard metrics into the texts, tones and layout numbers of the
 * owner's mobile screen. The functions under test take plain metrics, rights and inputs and return
 * lists of cards, bars, alerts, tiles or chips, so no window or database is needed. Two conditions
 * guard profit and cost figures: the user's rights and whether the metrics still carry the figure
 * after the dashboard policy has filtered them. The rest covers fallbacks for missing data, the
 * order of entries and the exact widths at which the layout changes.
 */
#include <gtest/gtest.h>

#include "viewmodels/dashboard_presentation_policy.h"
#include "viewmodels/mobile_owner_rules.h"

using namespace qpos;
namespace mo = qpos::mobile_owner;

namespace {

const DashboardFigureRights kOwnerRights{.profit = true, .cost = true};
const DashboardFigureRights kManagerRights{.profit = false, .cost = false};  // the default grants

// Sets just the rights. The other inputs keep their defaults, which some tests below rely on.
mo::Inputs ownerInputs(const DashboardFigureRights& rights = kOwnerRights) {
    mo::Inputs in;
    in.rights = rights;
    return in;
}

// Joins label and value into one string per card, so a single list comparison checks texts, order
// and number of cards together.
QStringList kpiTexts(const QList<mo::Kpi>& cards) {
    QStringList out;
    for (const mo::Kpi& k : cards) out << k.label + QLatin1Char('=') + k.value;
    return out;
}

QStringList alertTitles(const QList<mo::Alert>& list) {
    QStringList out;
    for (const mo::Alert& a : list) out << a.title;
    return out;
}

}  // namespace

TEST(MobileOwnerRules, BodyAndRanges) {
    // When the first argument is true the content shows whatever the second says, so a reload does
    // not replace figures already on screen. The second argument matters only without content,
    // where it picks loading over empty.
    EXPECT_EQ(mo::bodyFor(true, true), mo::Body::content);
    EXPECT_EQ(mo::bodyFor(true, false), mo::Body::content);
    EXPECT_EQ(mo::bodyFor(false, true), mo::Body::loading);
    EXPECT_EQ(mo::bodyFor(false, false), mo::Body::empty);
    EXPECT_EQ(mo::kEmptyText, "Owner dashboard data will appear here.");
    EXPECT_EQ(mo::ranges(), (QStringList{"Today", "Week", "Month", "Year"}));
}

// "Today's Profit" reaches only a user with the profit right, and only when
// the metrics carry profit; the other five cards stay in their order.
TEST(MobileOwnerRules, FigureCardsFollowTheProfitRight) {
    DashboardMetrics m;
    m.totalSales = m.periodSales = 12500.5;
    m.grossProfit = 4200;
    m.transactionCount = 37;
    m.expectedCash = 3000;
    m.pendingLedgerBalance = 845.5;
    m.lowStockCount = 4;
    EXPECT_EQ(kpiTexts(mo::kpis(m, kOwnerRights)),
              (QStringList{"Today's Sales=PHP 12,500.50", "Today's Profit=PHP 4,200.00", "Transactions=37",
                           "Cash Balance=PHP 3,000.00", "Pending Ledger=PHP 845.50", "Low Stock=4"}));
    const QStringList withoutProfit{"Today's Sales=PHP 12,500.50", "Transactions=37", "Cash Balance=PHP 3,000.00",
                                    "Pending Ledger=PHP 845.50", "Low Stock=4"};
    EXPECT_EQ(kpiTexts(mo::kpis(m, kManagerRights)), withoutProfit);
    // The cost right does not open the profit card; the two rights are independent.
    EXPECT_EQ(kpiTexts(mo::kpis(m, {.profit = false, .cost = true})), withoutProfit);
    // The data as the dashboard hands it to a manager: the screen's own check would pass, the data's does not.
    EXPECT_EQ(kpiTexts(mo::kpis(DashboardPresentationPolicy::shownTo(m, kManagerRights), kOwnerRights)).size(), 5);
    // With the profit card present, index 1 is profit and index 4 is the pending ledger. For a
    // user without the right, the later cards move up by one.
    EXPECT_EQ(mo::kpis(m, kOwnerRights).at(1).tone, mo::tones::good);
    EXPECT_EQ(mo::kpis(m, kOwnerRights).at(4).tone, mo::tones::critical);

    // Both limits are inclusive: three columns start at exactly 1100 and two at exactly 680.
    const std::pair<int, int> columns[] = {{1100, 3}, {1099, 2}, {680, 2}, {679, 1}, {366, 1}};
    for (const auto& [width, n] : columns) EXPECT_EQ(mo::kpiColumns(width), n) << width;
    // The gaps between cards, 10 each, come off before dividing: three columns at 1100 give (1100
    // - 20) / 3 = 360, and two at 700 give (700 - 10) / 2 = 345. A single column has no gap and
    // takes the full 300.
    EXPECT_EQ(mo::kpiCardWidth(1100, 3), (1100 - 20) / 3);
    EXPECT_EQ(mo::kpiCardWidth(700, 2), 345);
    EXPECT_EQ(mo::kpiCardWidth(300, 1), 300);
}

TEST(MobileOwnerRules, TrendBarsFallBackToStartAndTheRangeAndKeepASliver) {
    DashboardMetrics none;
    none.periodSales = none.totalSales = 800;
    none.grossProfit = 300;
    none.transactionCount = 4;
    mo::Inputs in = ownerInputs();
    in.selectedRange = QStringLiteral("Week");
    QList<mo::TrendBar> bars = mo::trendBars(none, in);
    ASSERT_EQ(bars.size(), 2);
    // With no trend points there are two made-up bars: a zero one called Start and one named after
    // the selected range that carries the period's figures. Start is 0 / 800, raised to the least
    // height of 0.05, and Week is 800 / 800 = 1.
    EXPECT_EQ(bars.at(0), (mo::TrendBar{"Start", "PHP 0.00", "Profit PHP 0.00", 0.05}));
    EXPECT_EQ(bars.at(1), (mo::TrendBar{"Week", "PHP 800.00", "Profit PHP 300.00", 1.0}));

    // Without the profit right no bar speaks of profit.
    for (const mo::TrendBar& bar : mo::trendBars(none, ownerInputs(kManagerRights)))
        EXPECT_TRUE(bar.profit.isEmpty()) << bar.label.toStdString();

    DashboardMetrics zero;  // all sales 0: the scale stays 1, every bar the sliver
    zero.salesTrend = {{"03/09", 0, 0, 0}, {"03/10", 0, 0, 0}};
    for (const mo::TrendBar& bar : mo::trendBars(zero, in)) EXPECT_DOUBLE_EQ(bar.fraction, 0.05);
    DashboardMetrics small;  // below 1: the scale is 1
    small.salesTrend = {{"03/10", 0.5, 0.2, 1}};
    // The scale is the largest sales figure but at least 1, so 0.5 is drawn at half height instead
    // of filling the chart.
    EXPECT_DOUBLE_EQ(mo::trendBars(small, in).first().fraction, 0.5);

    DashboardMetrics some;
    // The largest sale, 1000, sets the scale: 250 gives 0.25, while 10 gives 0.01 and is lifted to
    // 0.05. The negative day must end at the same 0.05 and not at a height below zero.
    some.salesTrend = {{"03/08", 1000, 400, 3}, {"03/09", 250, 100, 1}, {"03/10", 10, 4, 1}, {"03/11", -5, -2, 1}};
    bars = mo::trendBars(some, in);
    ASSERT_EQ(bars.size(), 4);
    EXPECT_DOUBLE_EQ(bars.at(0).fraction, 1.0);
    EXPECT_DOUBLE_EQ(bars.at(1).fraction, 0.25);
    EXPECT_DOUBLE_EQ(bars.at(2).fraction, 0.05);  // 0.01 is raised to the sliver
    EXPECT_DOUBLE_EQ(bars.at(3).fraction, 0.05);
    EXPECT_EQ(bars.at(1).profit, "Profit PHP 100.00");
}

TEST(MobileOwnerRules, AlertsInOrderWithTheTwoRemindersAlways) {
    DashboardMetrics quiet;
    DashboardMetrics short_;
    short_.lowStockCount = 3;
    short_.outOfStockCount = 1;
    // The cases hold references to the metrics, so quiet and short_ must be declared before the
    // table and live as long as it does.
    const struct {
        const DashboardMetrics& m;
        bool online;
        const char* status;
        QStringList titles;
    } cases[] = {
        {quiet, true, "Online", {"Compliance", "Backup"}},
        {quiet, false, "Sync failed", {"Offline", "Sync Status", "Compliance", "Backup"}},
        {quiet, true, "Synced", {"Sync Status", "Compliance", "Backup"}},  // a cycle that moved records
        {quiet, true, "", {"Compliance", "Backup"}},
        {short_, true, "", {"Low Stock", "Out of Stock", "Compliance", "Backup"}},
        {short_, false, "", {"Low Stock", "Out of Stock", "Offline", "Compliance", "Backup"}},
    };
    for (const auto& c : cases) {
        mo::Inputs in = ownerInputs();
        in.online = c.online;
        in.syncStatusText = QString::fromLatin1(c.status);
        EXPECT_EQ(alertTitles(mo::alerts(c.m, in)), c.titles) << c.status << " " << c.online;
    }
    // online is not set here, and the offline message expected at index 2 shows that its default
    // is false. With low and out of stock, this case produces all six alerts at once, so the
    // indexes below also fix their order.
    mo::Inputs offline = ownerInputs();
    offline.syncStatusText = QStringLiteral("Sync failed");
    const QList<mo::Alert> list = mo::alerts(short_, offline);
    EXPECT_EQ(list.at(0).message, "3 items need review");
    EXPECT_EQ(list.at(1).message, "1 items unavailable");
    EXPECT_EQ(list.at(1).tone, mo::tones::critical);
    EXPECT_EQ(list.at(2).message, "Sync will continue when connection returns");
    EXPECT_EQ(list.at(3).message, "Sync failed");
    EXPECT_EQ(list.at(4).message, "Review Z-Reading and audit status");
    EXPECT_EQ(list.at(5).message, "Check last successful backup");
}

TEST(MobileOwnerRules, HeroLinesAndChips) {
    DashboardMetrics m;
    m.totalSales = 1500;
    m.transactionCount = 6;
    // Syncing takes precedence over Online and Offline in the chip's label, but its tone still
    // follows the connection: syncing while offline is marked for attention. The low stock chip
    // changes tone as soon as the count is above 0.
    const struct {
        bool online, syncing;
        qint64 lowStock;
        int branches;
        const char* status;
        mo::StatusChip sync;
        const char* branchChip;
        StatusTone lowTone;
    } cases[] = {
        {true,
         false,
         0,
         0,
         "Online • business monitoring is available",
         {"Online", "sync", mo::tones::good},
         "1 active branch",
         mo::tones::good},
        {true,
         true,
         2,
         3,
         "Online • business monitoring is available",
         {"Syncing", "sync", mo::tones::good},
         "3 active branch",
         mo::tones::attention},
        {false,
         true,
         1,
         1,
         "Offline • showing local device data",
         {"Syncing", "sync", mo::tones::attention},
         "1 active branch",
         mo::tones::attention},
        {false,
         false,
         0,
         2,
         "Offline • showing local device data",
         {"Offline", "sync", mo::tones::attention},
         "2 active branch",
         mo::tones::good},
    };
    for (const auto& c : cases) {
        m.lowStockCount = c.lowStock;
        // The same metrics object serves all cases, so the branches of the previous case must go
        // first; otherwise the 3 from the second case would add to the 1 of the third.
        m.topBranches.clear();
        for (int i = 0; i < c.branches; ++i) m.topBranches << DashboardBranchMetric{QString::number(i), 10, 1};
        mo::Inputs in = ownerInputs();
        in.online = c.online;
        in.syncing = c.syncing;
        const mo::Hero h = mo::hero(m, in);
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.total, "PHP 1,500.00");
        EXPECT_EQ(h.count, "6 transactions today");
        ASSERT_EQ(h.chips.size(), 3);
        EXPECT_EQ(h.chips.at(0), c.sync);
        EXPECT_EQ(h.chips.at(1).label, c.branchChip);
        EXPECT_EQ(h.chips.at(1).tone, mo::tones::sky);
        EXPECT_EQ(h.chips.at(2).label, QString::number(c.lowStock) + " low stock");
        EXPECT_EQ(h.chips.at(2).tone, c.lowTone);
    }
}

TEST(MobileOwnerRules, BranchAndCashierTilesFallBack) {
    DashboardMetrics m;
    m.totalSales = 900;
    m.transactionCount = 3;
    // Without a branch list the store's own totals, 3 transactions and 900, fill a single Main
    // Branch tile. The cashier fallback does not borrow those totals: sales that belong to no
    // listed cashier are shown as zero.
    EXPECT_EQ(
        mo::branchTiles(m),
        (QList<mo::MonitorTile>{{"Main Branch", "3 transactions • PHP 900.00", "Online", mo::tones::good, "store"}}));
    EXPECT_EQ(mo::cashierTiles(m), (QList<mo::MonitorTile>{{"No active cashier", "0 transactions • PHP 0.00",
                                                            "No sales", mo::tones::idle, "account-location"}}));
    DashboardMetrics quiet;
    EXPECT_EQ(mo::branchTiles(quiet).first().badge, "Quiet");
    EXPECT_EQ(mo::branchTiles(quiet).first().badgeTone, mo::tones::idle);

    m.topBranches = {{"North", 600, 2}, {"South", 0, 0}};
    m.topCashiers = {{"Ana", 700, 2}, {"Ben", 0, 0}};
    const QList<mo::MonitorTile> branches = mo::branchTiles(m);
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches.at(0).title, "North");
    EXPECT_EQ(branches.at(0).subtitle, "2 transactions • PHP 600.00");
    EXPECT_EQ(branches.at(1).badge, "Quiet");
    const QList<mo::MonitorTile> cashiers = mo::cashierTiles(m);
    EXPECT_EQ(cashiers.at(0).badge, "Active Shift");
    EXPECT_EQ(cashiers.at(0).badgeTone, mo::tones::good);
    EXPECT_EQ(cashiers.at(1).badge, "No sales");
}

TEST(MobileOwnerRules, StockCustomerLedgerAndComplianceTiles) {
    DashboardMetrics m;
    m.lowStockCount = 2;
    m.outOfStockCount = 1;
    m.inventoryValue = 15250;
    m.customerCount = 40;
    m.newCustomerCount = 3;
    m.returningCustomerCount = 12;
    // Any balance above zero, even 0.01, asks for a follow up. Zero and a negative balance both
    // count as clear.
    const struct {
        double balance;
        const char* badge;
        StatusTone tone;
    } ledger[] = {
        {0, "Clear", mo::tones::good}, {0.01, "Follow up", mo::tones::attention}, {-5, "Clear", mo::tones::good}};
    for (const auto& c : ledger) {
        m.pendingLedgerBalance = c.balance;
        const QList<mo::MonitorTile> tiles = mo::stockCustomerLedgerTiles(m, kOwnerRights);
        ASSERT_EQ(tiles.size(), 3);
        EXPECT_EQ(tiles.at(2).badge, c.badge) << c.balance;
        EXPECT_EQ(tiles.at(2).badgeTone, c.tone) << c.balance;
    }
    // These tiles use the balance left by the last ledger case, -5, which is why the subtitle
    // below expects a minus sign in front of the currency. Reordering the cases would break that
    // check.
    const QList<mo::MonitorTile> tiles = mo::stockCustomerLedgerTiles(m, kOwnerRights);
    EXPECT_EQ(tiles.at(0), (mo::MonitorTile{"Inventory Value", "2 low stock • 1 out of stock", "PHP 15,250.00",
                                            mo::tones::sky, "package-variant-closed"}));
    EXPECT_EQ(tiles.at(1).subtitle, "40 total • 3 new • 12 returning");
    EXPECT_EQ(tiles.at(1).badge, "CRM");
    EXPECT_EQ(tiles.at(2).subtitle, "Outstanding balance -PHP 5.00");
    // The stock's value at cost needs the cost right, and metrics that carry it.
    EXPECT_EQ(mo::stockCustomerLedgerTiles(m, kManagerRights).at(0).badge, "Hidden");
    EXPECT_EQ(
        mo::stockCustomerLedgerTiles(DashboardPresentationPolicy::shownTo(m, kManagerRights), kOwnerRights).at(0).badge,
        "Hidden");

    // An unknown readiness is treated like false, so the tile claims BIR-Ready only on a definite
    // true. The badges of the other two tiles stay the same in all three cases.
    const struct {
        std::optional<bool> ready;
        const char* badge;
    } compliance[] = {{std::nullopt, "Prep"}, {false, "Prep"}, {true, "BIR-Ready"}};
    for (const auto& c : compliance) {
        const QList<mo::MonitorTile> t = mo::complianceTiles(c.ready);
        ASSERT_EQ(t.size(), 3);
        EXPECT_EQ(t.at(0).title, "Invoice Status");
        EXPECT_EQ(t.at(0).badge, c.badge);
        EXPECT_EQ(t.at(1).badge, "Monitor");
        EXPECT_EQ(t.at(2).badge, "Review");
    }
}

TEST(MobileOwnerRules, QuickActionsSecurityAndLayout) {
    // Label and route are compared as pairs, so swapping the targets of two actions fails even if
    // the labels keep their order.
    QStringList routes;
    for (const mo::QuickAction& a : mo::quickActions()) routes << a.label + QLatin1Char('>') + a.route;
    EXPECT_EQ(routes, (QStringList{"View Sales>/sales-history", "View Inventory>/inventory", "View Ledger>/customers",
                                   "View Reports>/compliance-reports", "Compliance>/compliance-command-center",
                                   "Sync Status>/sync-center"}));
    // This limit is lower than the 768 for side by side panels, so widths from 760 to 767 show
    // three action columns above panels that are still stacked.
    EXPECT_EQ(mo::quickActionColumns(760), 3);
    EXPECT_EQ(mo::quickActionColumns(759), 2);
    QStringList chips;
    for (const mo::StatusChip& c : mo::securityChips()) chips << c.label;
    EXPECT_EQ(chips,
              (QStringList{"PIN Lock ready", "Biometric ready", "Session timeout ready", "Live notifications ready"}));
    EXPECT_FALSE(mo::panelsSideBySide(767));
    EXPECT_TRUE(mo::panelsSideBySide(768));
    EXPECT_TRUE(mo::panelsSideBySide(1366));
}
