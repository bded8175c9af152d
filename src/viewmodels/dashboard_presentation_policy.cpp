/*
 * Decides from a role text, the module switches and the figure rights which dashboard a user sees
 * and what it may contain. The role picks the audience, and the audience with the modules and
 * rights picks the card keys. Separately, shownTo blanks the withheld figures in the metrics
 * themselves, so hiding a card is not the only barrier.
 */
#include "viewmodels/dashboard_presentation_policy.h"

namespace qpos {

DashboardAudience DashboardPresentationPolicy::audienceForRole(const QString& role) {
    // " Order_Display " becomes "order display" and gets the display dashboard.
    const QString r = role.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (r == QLatin1String("kitchen")) return DashboardAudience::kitchen;
    if (r == QLatin1String("order display") || r == QLatin1String("display")) return DashboardAudience::display;
    if (r == QLatin1String("laundry") || r == QLatin1String("laundry cashier")) return DashboardAudience::laundry;
    if (r == QLatin1String("owner") || r == QLatin1String("admin") || r == QLatin1String("manager") ||
        r == QLatin1String("quorveladmin"))
        return DashboardAudience::owner;
    return DashboardAudience::cashier;
}

QStringList DashboardPresentationPolicy::visibleKpis(DashboardAudience audience, const QMap<QString, bool>& modules,
                                                     const DashboardFigureRights& rights) {
    const auto on = [&](const char* key) { return modules.value(QString::fromLatin1(key), false); };
    QStringList keys;
    switch (audience) {
    // Kitchen and display return at once and so never get the sync card that is appended after the
    // switch.
    case DashboardAudience::kitchen: return {QStringLiteral("kds")};
    case DashboardAudience::display: return {};
    case DashboardAudience::laundry:
        if (on("laundry_shop")) keys << QStringLiteral("laundry");
        break;
    case DashboardAudience::cashier:
        keys << QStringLiteral("sales") << QStringLiteral("transactions");
        if (on("open_bills")) keys << QStringLiteral("open_bills");
        break;
    case DashboardAudience::owner:
        keys << QStringLiteral("sales") << QStringLiteral("transactions");
        if (rights.profit) keys << QStringLiteral("profit");
        if (on("inventory")) keys << QStringLiteral("low_stock");
        if (on("customers")) keys << QStringLiteral("pending_ledger");
        break;
    }
    keys << QStringLiteral("sync");
    return keys;
}

DashboardFigureRights DashboardPresentationPolicy::figureRights(const std::function<bool(const QString&)>& can) {
    // Calling an empty std::function would throw, so a missing check gives no rights instead.
    if (!can) return {};
    return {.profit = can(QStringLiteral("financial.view_profit")), .cost = can(QStringLiteral("financial.view_cost"))};
}

// Works on its own copy of the metrics. The trend points carry profit too and must be cleared with
// the total, or the withheld figure could be read from them.
DashboardMetrics DashboardPresentationPolicy::shownTo(DashboardMetrics m, const DashboardFigureRights& rights) {
    if (!rights.profit) {
        m.profitWithheld = true;
        m.grossProfit = 0;
        for (DashboardTrendPoint& point : m.salesTrend) point.profit = 0;
    }
    if (!rights.cost) {
        m.costWithheld = true;
        m.inventoryValue = 0;
    }
    return m;
}

}  // namespace qpos
