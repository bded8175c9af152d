/*
 * Walks a fixed list of page names and keeps, in list order, the catalog routes that have a name,
 * have a screen and pass their gates.
 */
#include "viewmodels/settings_entries.h"

#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"

namespace qpos {

QList<const RouteDefinition*> settingsEntryRoutes(const AccessContext& access,
                                                  const std::function<bool(const QString& route)>& hasScreen) {
    static const QLatin1String kPages[] = {routes::printerSetup, routes::shortcutSettings, routes::userManagement,
                                           routes::rolePermissions, routes::branchTerminals};
    QList<const RouteDefinition*> out;
    for (const QLatin1String name : kPages) {
        const RouteDefinition& route = catalogRoute(QString(name));
        // An empty hasScreen function skips the screen check, so only the route's name and gates
        // decide then.
        if (route.name.isEmpty() || (hasScreen && !hasScreen(route.name))) continue;
        if (decideGates(route.gates, access) != Refusal::None) continue;
        out << &route;
    }
    return out;
}

}  // namespace qpos
