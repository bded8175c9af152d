#include "viewmodels/settings_entries.h"

#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"

namespace qpos {

QList<const RouteDefinition*> settingsEntryRoutes(const AccessContext& access,
                                                  const std::function<bool(const QString& route)>& hasScreen) {
    static const char* const kPages[] = {"/printer-setup", "/shortcut-settings", "/user-management",
                                         "/role-permissions", "/branch-terminals"};
    QList<const RouteDefinition*> out;
    for (const char* name : kPages) {
        const RouteDefinition& route = catalogRoute(QString::fromLatin1(name));
        if (route.name.isEmpty() || (hasScreen && !hasScreen(route.name))) continue;
        if (decideGates(route.gates, access) != Refusal::None) continue;
        out << &route;
    }
    return out;
}

}  // namespace qpos
