#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/dashboard_metrics.h"
#include "models/store_settings.h"
#include "utils/app_theme.h"
#include "viewmodels/dashboard_presentation_policy.h"

namespace qpos {

// What the dashboard screen shows, decided from plain inputs so it can be
// checked over tables: the KPI cards, the page's sections by width and
// role, the alerts, the chart bars, the payment shares and the recent
// transaction tiles.
namespace dashboard {

inline constexpr int kMaxPageWidth = 1480;
inline constexpr int kGap = 12;
inline constexpr int kActivityRowWidth = 1000;
inline constexpr int kChartHeight = 220;
inline constexpr int kMinBarHeight = 36;
inline constexpr int kBarSpan = 130;

// A card's accent, drawn in a status tone of the theme: blue and primary the
// primary, sky blue info, green success, amber pending, red error.
enum class Accent { blue, skyBlue, green, amber, red, primary };
StatusTone accentTone(Accent accent);

// The bodies of the screen: the first load runs, nothing to show, the last
// load failed with nothing to show (its message and "Retry"), the page.
enum class Body { skeleton, empty, error, page };
Body bodyFor(bool isLoading, bool hasMetrics, bool loadFailed = false);

// The KPI keys of a user: the policy's for the role and modules, "profit"
// only when the user holds the profit right and the metrics carry profit.
QStringList kpiKeysFor(DashboardAudience audience, const QMap<QString, bool>& modules,
                       const DashboardFigureRights& rights, const DashboardMetrics& metrics);

struct SyncFacts {
    bool online = false;
    std::optional<QDateTime> lastSyncAt{};  // the end of the last completed sync
};

struct KpiCardContent {
    QString key;
    QString objectName;  // "dashboard-kpi-…"
    QString label;
    QString value;
    QString note;
    const char* icon = "inbox";
    Accent accent = Accent::blue;
};
// The card of one KPI key; nothing for an unknown key.
std::optional<KpiCardContent> kpiCard(const QString& key, const DashboardMetrics& metrics, const QString& period,
                                      const SyncFacts& sync);
QList<KpiCardContent> kpiCards(const QStringList& keys, const DashboardMetrics& metrics, const QString& period,
                               const SyncFacts& sync);

// KPI grid: 3 columns from 1050 of available width, 2 from 620, else 1.
int kpiColumns(int availableWidth);
int kpiCardWidth(int availableWidth, int columns);
// Loading skeleton tiles: 4 columns from 1200, 2 from 768, else 1.
int skeletonColumns(int availableWidth);

struct PageInputs {
    int windowWidth = 0;  // decides phone and desktop
    int screenWidth = 0;  // the screen's own width: decides the activity row
    DashboardAudience audience = DashboardAudience::cashier;
    bool online = false;
    std::function<bool(const QString&)> moduleEnabled{};  // absent: every module off
};
struct PageLayout {
    bool phone = false;
    bool owner = false;
    QString subtitle;
    bool storeButton = false;
    bool alertCenterOnTop = false;  // phone only, when something needs attention
    bool noSalesCard = false;
    bool noProductsCard = false;
    bool analytics = false;
    bool analyticsSideBySide = false;
    bool activityRow = false;  // recent transactions and alert center side by side
    bool alertCenterBelow = false;
    bool compactRecent = false;

    bool operator==(const PageLayout&) const = default;
};
PageLayout pageLayout(const PageInputs& inputs, const DashboardMetrics& metrics);

// The store button's label: the store name, or "Current Store" when blank.
QString storeButtonLabel(const std::optional<StoreSettings>& settings);
// A printer is named in the settings (name, Bluetooth address or USB device);
// whether it can be reached plays no part.
bool printerReady(const std::optional<StoreSettings>& settings);

struct Alert {
    const char* icon = "alert";
    QString message;
    bool critical = false;  // red; otherwise amber
    QString route;
};
// Low stock, an offline backend and a missing printer, in that order.
QList<Alert> alerts(qint64 lowStockCount, bool online, bool printerReady);

// The largest sales of the points (never below 0).
double salesScale(const QList<DashboardTrendPoint>& points);
// 36 plus 130 times the share of the scale; 36 for a scale of 0 or less and
// for sales at or below 0, and never above the full 166.
int barHeight(double sales, double scale);

// The value above a bar: the amount as currency when it fits `width`, else
// the short form ("2.9K", "1.2M", "950"), else that form cut with an ellipsis
// (`advance` measures a text).
QString compactAmount(double amount);
QString barValueText(double sales, int width, const std::function<int(const QString&)>& advance);

struct PaymentShare {
    QString method;
    double amount = 0;
    double share = 0;  // 0..1 of the total (0 when the total is not above 0)
    int percent = 0;   // share times 100, rounded half away from zero
};
QList<PaymentShare> paymentShares(const QList<std::pair<QString, double>>& breakdown);

struct RecentTile {
    QString invoice;
    QString status;      // the chip: the status as a word ("Completed", "Partly refunded")
    int statusTone = 0;  // sales_history_rules BadgeTone of the status
    QString details;  // customer - cashier - payment - time
    QString amount;
};
RecentTile recentTile(const PosTransaction& sale);

}  // namespace dashboard
}  // namespace qpos
