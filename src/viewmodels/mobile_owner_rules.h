#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/dashboard_metrics.h"
#include "utils/app_theme.h"

namespace qpos {

// What the owner's mobile view ("/mobile-owner") shows, decided from plain
// inputs so it can be checked over tables: the hero, the figure cards, the
// sales bars, the alerts, the branch, cashier, stock, customer, ledger and
// compliance tiles, the quick links and the layout by width. The view reads
// the dashboard's metrics as they are (the labels speak of today whatever the
// dashboard's period) and computes nothing beyond labels, fall-back rows and
// bar lengths. Profit ("Today's Profit", the bars' profit) is shown only with
// the profit right, and the stock's value at cost only with the cost right.
namespace mobile_owner {

// The tones that carry meaning, drawn in the theme's status colours.
namespace tones {
inline constexpr StatusTone good = StatusTone::ready;         // good, active, online
inline constexpr StatusTone attention = StatusTone::pending;  // needs attention
inline constexpr StatusTone critical = StatusTone::error;     // out of stock
inline constexpr StatusTone idle = StatusTone::neutral;
inline constexpr StatusTone blue = StatusTone::primary;
inline constexpr StatusTone sky = StatusTone::info;
}  // namespace tones

inline constexpr int kSideBySideWidth = 768;  // tablet and desktop windows
inline constexpr int kKpiGap = 10;
inline constexpr int kActionGap = 8;
inline constexpr double kMinBarFill = 0.05;

// What the view reads besides the metrics.
struct Inputs {
    bool online = false;
    bool syncing = false;
    QString syncStatusText;        // the sync cycle's status line; empty before one ran
    std::optional<bool> birReady;  // the loaded compliance configuration's; none: not loaded
    DashboardFigureRights rights;  // the signed-in user's
    QString selectedRange = QStringLiteral("Today");
};

enum class Body { loading, empty, content };
// The content with metrics; without, a spinner while the first load runs,
// else "Owner dashboard data will appear here.".
Body bodyFor(bool hasMetrics, bool isLoading);
inline const QString kEmptyText = QStringLiteral("Owner dashboard data will appear here.");

// The range chips: "Today", "Week", "Month", "Year". Choosing one loads
// nothing; it only names the fall-back bar.
const QStringList& ranges();

struct StatusChip {
    QString label;
    QString icon = QStringLiteral("sync");
    StatusTone tone = StatusTone::neutral;
    bool operator==(const StatusChip&) const = default;
};

struct Hero {
    QString status;           // "Online • business monitoring is available" or the offline line
    QString total;            // totalSales as money
    QString count;            // "12 transactions today"
    QList<StatusChip> chips;  // sync state, active branches, low stock
};
Hero hero(const DashboardMetrics& metrics, const Inputs& in);

struct Kpi {
    QString key;  // "sales", "profit", "transactions", "cash", "ledger", "low_stock"
    QString label;
    QString value;
    QString icon = QStringLiteral("cash-multiple");
    StatusTone tone = StatusTone::neutral;
    bool operator==(const Kpi&) const = default;
};
// The six figure cards in order; "Today's Profit" only with the profit right
// (and when the metrics carry profit).
QList<Kpi> kpis(const DashboardMetrics& metrics, const DashboardFigureRights& rights);
// 3 columns from 1100 of available width, 2 from 680, else 1; each card
// (width - (columns - 1) x 10) / columns wide.
int kpiColumns(int availableWidth);
int kpiCardWidth(int availableWidth, int columns);

struct TrendBar {
    QString label;
    QString sales;                  // money
    QString profit;                 // "Profit PHP 1.00"; empty without the profit right
    double fraction = kMinBarFill;  // 0.05 .. 1 of the bar's length
    bool operator==(const TrendBar&) const = default;
};
// One bar per trend point; without points, "Start" at 0 and a bar named by
// the selected range carrying the period's figures. The scale is the largest
// point sales, at least 1.
QList<TrendBar> trendBars(const DashboardMetrics& metrics, const Inputs& in);

struct Alert {
    QString title;
    QString message;
    QString icon = QStringLiteral("alert-outline");
    StatusTone tone = StatusTone::neutral;
    bool operator==(const Alert&) const = default;
};
// Low stock, out of stock, offline, a sync status line, then the compliance
// and backup reminders (always).
QList<Alert> alerts(const DashboardMetrics& metrics, const Inputs& in);

// Icons are glyph names of the icon font.

// The row most panels are made of: a round icon, a heavy title over a
// subtitle of up to two lines, and a small badge at the right end.
struct MonitorTile {
    QString title;
    QString subtitle;
    QString badge;
    StatusTone badgeTone = StatusTone::neutral;
    QString icon = QStringLiteral("store");
    bool operator==(const MonitorTile&) const = default;
};
// The top branches, or "Main Branch" with the period's totals.
QList<MonitorTile> branchTiles(const DashboardMetrics& metrics);
// The top cashiers, or "No active cashier" with nothing sold.
QList<MonitorTile> cashierTiles(const DashboardMetrics& metrics);
// "Inventory Value" (its badge the stock's value at cost, "Hidden" without
// the cost right), "Customers" and "Ledger" ("Follow up" above 0, else "Clear").
QList<MonitorTile> stockCustomerLedgerTiles(const DashboardMetrics& metrics, const DashboardFigureRights& rights);
// "Invoice Status" ("BIR-Ready" or "Prep"), "X / Z Reading" and "Audit Events".
QList<MonitorTile> complianceTiles(const std::optional<bool>& birReady);

struct QuickAction {
    QString label;
    QString route;
    QString icon = QStringLiteral("receipt");
    bool operator==(const QuickAction&) const = default;
};
const QList<QuickAction>& quickActions();
// 3 per row from 760 of available width, else 2.
int quickActionColumns(int availableWidth);

// "Security Ready": four fixed labels.
const QList<StatusChip>& securityChips();

// Sales Overview beside the Alert Center, and Branch beside Cashier
// Monitoring, from a 768 wide window; stacked below.
bool panelsSideBySide(int windowWidth);

}  // namespace mobile_owner
}  // namespace qpos
