#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/dashboard_metrics.h"

namespace qpos {

// The kind of dashboard a signed-in user gets.
enum class DashboardAudience { owner, cashier, kitchen, display, laundry };

// Which dashboard a user gets and which KPI cards it shows. Pure: the screen
// asks on every build with the current user's role and module switches.
struct DashboardPresentationPolicy {
    // The role as stored on the user, trimmed, lower-cased, "_" read as a
    // blank. Only the exact texts of the dashboard's own table count; every
    // other role (also the empty one) gets the cashier's dashboard.
    static DashboardAudience audienceForRole(const QString& role);
    // The KPI keys in display order. Only a module entry that is true
    // switches its card on; a missing one counts as off. "profit" needs the
    // profit right as well as the owner's dashboard.
    static QStringList visibleKpis(DashboardAudience audience, const QMap<QString, bool>& modulePermissions,
                                   const DashboardFigureRights& rights);
    // The rights of a user, asked through `can` (a permission key); none without it.
    static DashboardFigureRights figureRights(const std::function<bool(const QString&)>& can);
    // The metrics as a user of these rights may get them: a withheld figure
    // is 0 and marked withheld.
    static DashboardMetrics shownTo(DashboardMetrics metrics, const DashboardFigureRights& rights);
};

}  // namespace qpos
