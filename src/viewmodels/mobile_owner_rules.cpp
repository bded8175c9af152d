/*
 * Turns the dashboard's metrics and the view's inputs into ready-to-draw text, icon names and
 * tones for the owner's mobile page. The functions work from their arguments and keep nothing
 * between calls except a few constant lists, so the view can call them in whatever order it needs
 * and repeat them on a refresh. Amounts and counts go through the same small formatters, and the
 * figure cards and the sales bars share one profit decision. Where the metrics carry no branches,
 * cashiers or trend points, fall-back rows are built so those panels still have something to draw.
 */
#include "viewmodels/mobile_owner_rules.h"

#include <algorithm>

#include "utils/app_formatters.h"
#include "viewmodels/route_catalog.h"

namespace qpos::mobile_owner {

namespace {

QString money(double amount) { return AppFormatters::currency(amount); }
// Takes a qint64 so that a list's size can be passed as well as the metrics' counters.
QString count(qint64 n) { return QString::number(n); }

// Both sides have to agree: the user holds the profit right and the metrics did not withhold the
// figure. Without the second test, a withheld profit would be printed as if it were a real amount.
bool profitShown(const DashboardMetrics& m, const DashboardFigureRights& rights) {
    return rights.profit && !m.profitWithheld;
}

// "12 transactions • PHP 1,200.00"
QString salesLine(qint64 transactions, double sales) {
    return count(transactions) + QStringLiteral(" transactions • ") + money(sales);
}

}  // namespace

Body bodyFor(bool hasMetrics, bool isLoading) {
    // Metrics are tested before the loading flag, so a reload with figures already present keeps
    // them on screen instead of swapping them for the spinner.
    if (hasMetrics) return Body::content;
    return isLoading ? Body::loading : Body::empty;
}

const QStringList& ranges() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // returned reference.
    static const QStringList list = {QStringLiteral("Today"), QStringLiteral("Week"), QStringLiteral("Month"),
                                     QStringLiteral("Year")};
    return list;
}

Hero hero(const DashboardMetrics& m, const Inputs& in) {
    Hero h;
    h.status = in.online ? QStringLiteral("Online • business monitoring is available")
                         : QStringLiteral("Offline • showing local device data");
    h.total = money(m.totalSales);
    h.count = count(m.transactionCount) + QStringLiteral(" transactions today");
    // Syncing wins over the connection in the wording, but the chip's tone below follows the
    // connection alone: a sync while offline reads "Syncing" in the attention tone.
    const QString sync = in.syncing  ? QStringLiteral("Syncing")
                         : in.online ? QStringLiteral("Online")
                                     : QStringLiteral("Offline");
    h.chips = {
        {sync, "sync", in.online ? tones::good : tones::attention},
        {count(m.topBranches.isEmpty() ? 1 : m.topBranches.size()) + QStringLiteral(" active branch"), "store",
         tones::sky},
        {count(m.lowStockCount) + QStringLiteral(" low stock"), "alert-outline",
         m.lowStockCount == 0 ? tones::good : tones::attention},
    };
    return h;
}

QList<Kpi> kpis(const DashboardMetrics& m, const DashboardFigureRights& rights) {
    QList<Kpi> cards;
    cards << Kpi{QStringLiteral("sales"), QStringLiteral("Today's Sales"), money(m.totalSales), "cash-multiple",
                 tones::blue};
    // The profit card is left out entirely rather than shown blank, so the list holds five or six
    // cards; find a card by its key, not by its position.
    if (profitShown(m, rights))
        cards << Kpi{QStringLiteral("profit"), QStringLiteral("Today's Profit"), money(m.grossProfit), "trending-up",
                     tones::good};
    cards << Kpi{QStringLiteral("transactions"), QStringLiteral("Transactions"), count(m.transactionCount), "receipt",
                 tones::sky}
          << Kpi{QStringLiteral("cash"), QStringLiteral("Cash Balance"), money(m.expectedCash), "wallet",
                 tones::attention}
          << Kpi{QStringLiteral("ledger"), QStringLiteral("Pending Ledger"), money(m.pendingLedgerBalance), "bank",
                 tones::critical}
          << Kpi{QStringLiteral("low_stock"), QStringLiteral("Low Stock"), count(m.lowStockCount),
                 "package-variant-closed", tones::attention};
    return cards;
}

int kpiColumns(int width) { return width >= 1100 ? 3 : width >= 680 ? 2 : 1; }

int kpiCardWidth(int width, int columns) {
    // Guards the division below against a column count of 0 or less.
    columns = std::max(1, columns);
    // The gaps between the cards come off first, then the rest is shared out. With 700 and 2
    // columns this is (700 - 10) / 2 = 345. Integer division drops the remainder, so a row of
    // cards plus gaps does not exceed the width, and a width smaller than the gaps gives 0, not a
    // negative size.
    return std::max(0, (width - (columns - 1) * kKpiGap) / columns);
}

QList<TrendBar> trendBars(const DashboardMetrics& m, const Inputs& in) {
    QList<DashboardTrendPoint> points = m.salesTrend;
    // Without points, two are made up so that there is a zero bar to compare the period's bar
    // with. The second takes its label from the selected range, while its figures come from the
    // metrics as loaded.
    if (points.isEmpty())
        points = {DashboardTrendPoint{QStringLiteral("Start"), 0, 0, 0},
                  DashboardTrendPoint{in.selectedRange, m.periodSales, m.grossProfit, m.transactionCount}};
    // Starting at 1 keeps the division below valid when no point has sales. Sales of 50 and 200
    // give a scale of 200 and bars of 0.25 and 1; a lone point of 0.5 is still measured against 1
    // and fills half.
    double scale = 1.0;
    for (const DashboardTrendPoint& p : points) scale = std::max(scale, p.sales);
    const bool profit = profitShown(m, in.rights);
    QList<TrendBar> bars;
    for (const DashboardTrendPoint& p : points)
        bars << TrendBar{p.label, money(p.sales), profit ? QStringLiteral("Profit ") + money(p.profit) : QString(),
                         std::clamp(p.sales / scale, kMinBarFill, 1.0)};
    return bars;
}

// The order of the tests is the order on screen. The last two entries are added unconditionally,
// so the list is never empty.
QList<Alert> alerts(const DashboardMetrics& m, const Inputs& in) {
    QList<Alert> list;
    if (m.lowStockCount > 0)
        list << Alert{QStringLiteral("Low Stock"), count(m.lowStockCount) + QStringLiteral(" items need review"),
                      "alert-outline", tones::attention};
    if (m.outOfStockCount > 0)
        list << Alert{QStringLiteral("Out of Stock"), count(m.outOfStockCount) + QStringLiteral(" items unavailable"),
                      "cart-off", tones::critical};
    if (!in.online)
        list << Alert{QStringLiteral("Offline"), QStringLiteral("Sync will continue when connection returns"),
                      "cloud-outline-off", tones::attention};
    // The status line is matched in any letter case but shown as it was written. An empty line
    // does not match, so no alert appears before there is a status to report.
    if (in.syncStatusText.toLower().contains(QLatin1String("sync")))
        list << Alert{QStringLiteral("Sync Status"), in.syncStatusText, "sync-alert", tones::sky};
    list << Alert{QStringLiteral("Compliance"), QStringLiteral("Review Z-Reading and audit status"), "verified",
                  tones::blue}
         << Alert{QStringLiteral("Backup"), QStringLiteral("Check last successful backup"), "backup-restore",
                  tones::sky};
    return list;
}

QList<MonitorTile> branchTiles(const DashboardMetrics& m) {
    QList<DashboardBranchMetric> branches = m.topBranches;
    if (branches.isEmpty())
        branches = {DashboardBranchMetric{QStringLiteral("Main Branch"), m.totalSales, m.transactionCount}};
    QList<MonitorTile> tiles;
    for (const DashboardBranchMetric& b : branches) {
        // "Online" here means that the branch has at least one transaction in the metrics; the
        // connection state plays no part.
        const bool active = b.transactions > 0;
        tiles << MonitorTile{b.branch, salesLine(b.transactions, b.sales),
                             active ? QStringLiteral("Online") : QStringLiteral("Quiet"),
                             active ? tones::good : tones::idle, "store"};
    }
    return tiles;
}

QList<MonitorTile> cashierTiles(const DashboardMetrics& m) {
    QList<DashboardCashierMetric> cashiers = m.topCashiers;
    // The placeholder has zero transactions, which makes the loop give it the "No sales" badge and
    // the idle tone without a special case.
    if (cashiers.isEmpty()) cashiers = {DashboardCashierMetric{QStringLiteral("No active cashier"), 0, 0}};
    QList<MonitorTile> tiles;
    for (const DashboardCashierMetric& c : cashiers) {
        const bool active = c.transactions > 0;
        tiles << MonitorTile{c.cashierName, salesLine(c.transactions, c.sales),
                             active ? QStringLiteral("Active Shift") : QStringLiteral("No sales"),
                             active ? tones::good : tones::idle, "account-location"};
    }
    return tiles;
}

QList<MonitorTile> stockCustomerLedgerTiles(const DashboardMetrics& m, const DashboardFigureRights& rights) {
    // The same double condition as for profit: the user's cost right, and metrics that did not
    // withhold the cost. It picks both the badge text and its tone, so a hidden value also looks
    // idle.
    const bool cost = rights.cost && !m.costWithheld;
    // A balance of exactly 0 or below reads "Clear"; only a positive one asks for a follow-up.
    const bool owed = m.pendingLedgerBalance > 0;
    return {
        {QStringLiteral("Inventory Value"),
         count(m.lowStockCount) + QStringLiteral(" low stock • ") + count(m.outOfStockCount) +
             QStringLiteral(" out of stock"),
         cost ? money(m.inventoryValue) : QStringLiteral("Hidden"), cost ? tones::sky : tones::idle,
         "package-variant-closed"},
        {QStringLiteral("Customers"),
         count(m.customerCount) + QStringLiteral(" total • ") + count(m.newCustomerCount) + QStringLiteral(" new • ") +
             count(m.returningCustomerCount) + QStringLiteral(" returning"),
         QStringLiteral("CRM"), tones::blue, "account-multiple-outline"},
        {QStringLiteral("Ledger"), QStringLiteral("Outstanding balance ") + money(m.pendingLedgerBalance),
         owed ? QStringLiteral("Follow up") : QStringLiteral("Clear"), owed ? tones::attention : tones::good, "bank"},
    };
}

QList<MonitorTile> complianceTiles(const std::optional<bool>& birReady) {
    // A configuration that is not loaded counts as not ready, so the badge reads "Prep" until
    // readiness is known.
    const bool ready = birReady.value_or(false);
    return {
        {QStringLiteral("Invoice Status"), QStringLiteral("Current invoice readiness and compliance setup"),
         ready ? QStringLiteral("BIR-Ready") : QStringLiteral("Prep"), ready ? tones::good : tones::sky, "receipt"},
        {QStringLiteral("X / Z Reading"), QStringLiteral("Review readings before closing and reporting"),
         QStringLiteral("Monitor"), tones::blue, "chart-bar"},
        {QStringLiteral("Audit Events"), QStringLiteral("Audit trail and approval activity"), QStringLiteral("Review"),
         tones::attention, "file-find"},
    };
}

const QList<QuickAction>& quickActions() {
    // Each route comes from the route catalog rather than being spelled out here, so a renamed
    // route is changed in one place.
    static const QList<QuickAction> list = {
        {QStringLiteral("View Sales"), QString(routes::salesHistory), "receipt"},
        {QStringLiteral("View Inventory"), QString(routes::inventory), "package-variant"},
        {QStringLiteral("View Ledger"), QString(routes::customers), "account-multiple-outline"},
        {QStringLiteral("View Reports"), QString(routes::complianceReports), "chart-line"},
        {QStringLiteral("Compliance"), QString(routes::complianceCommandCenter), "verified"},
        {QStringLiteral("Sync Status"), QString(routes::syncCenter), "cloud-sync"},
    };
    return list;
}

int quickActionColumns(int width) { return width >= 760 ? 3 : 2; }

const QList<StatusChip>& securityChips() {
    static const QList<StatusChip> list = {
        {QStringLiteral("PIN Lock ready"), "dialpad", tones::blue},
        {QStringLiteral("Biometric ready"), "fingerprint", tones::sky},
        {QStringLiteral("Session timeout ready"), "timer", tones::attention},
        {QStringLiteral("Live notifications ready"), "bell-outline", tones::good},
    };
    return list;
}

bool panelsSideBySide(int windowWidth) { return windowWidth >= kSideBySideWidth; }

}  // namespace qpos::mobile_owner
