/*
 * Picks the first screen of a session from the user's role, the enabled modules and the store's
 * display settings, only reading the access context. The tests run in a fixed order: signed out
 * first, then the roles tied to one display, then laundry, with home as what remains. The result
 * is a route plus a sign-out request; acting on either is left to the caller.
 */
#include "viewmodels/start_routing.h"

#include "viewmodels/access_context.h"
#include "viewmodels/route_catalog.h"

namespace qpos {

StartRoute decideStartRoute(const AccessContext& a) {
    if (!a.isSignedIn()) return {routes::login, false};
    const QString role = a.role();
    const ModuleFlags* flags = a.moduleFlags();
    const bool kitchenUser = role == QLatin1String("kitchen");
    const bool orderDisplayUser = role == QLatin1String("order_display");
    const bool laundryCashier = role == QLatin1String("laundry_cashier");
    // The module switch and the store's own flag must both be on; the pointer is tested before the
    // read because the flags may be null.
    const bool laundryActive = a.isModuleEnabled(QStringLiteral("laundry_shop")) && flags && flags->enableLaundryShop;
    const bool cashierSelling = a.isModuleEnabled(QStringLiteral("pos_sales"));
    const QString mode = a.kitchenOutputMode().isEmpty() ? QStringLiteral("kitchen_device") : a.kitchenOutputMode();
    const bool kitchenAllowed = a.isModuleEnabled(QStringLiteral("kitchen_display")) && a.enableKitchenDisplay() &&
                                mode != QLatin1String("print_kot");
    const bool orderDisplayAllowed = a.isModuleEnabled(QStringLiteral("order_display")) && a.enableOrderDisplay();

    // Has to come before the two display returns below, or a user would be routed to a display
    // that is turned off.
    if ((kitchenUser && !kitchenAllowed) || (orderDisplayUser && !orderDisplayAllowed)) return {routes::login, true};
    if (kitchenUser) return {routes::kitchenDisplay, false};
    if (orderDisplayUser) return {routes::orderDisplay, false};
    // A laundry cashier lands here even when laundryActive is false; other roles do so only when
    // laundry is on and selling is off.
    if (laundryCashier || (laundryActive && !cashierSelling)) return {routes::laundryShop, false};
    return {routes::home, false};
}

}  // namespace qpos
