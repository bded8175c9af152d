#include "viewmodels/start_routing.h"

#include "viewmodels/access_context.h"

namespace qpos {

StartRoute decideStartRoute(const AccessContext& a) {
    if (!a.isSignedIn()) return {QStringLiteral("/login"), false};
    const QString role = a.role();
    const ModuleFlags* flags = a.moduleFlags();
    const bool kitchenUser = role == QLatin1String("kitchen");
    const bool orderDisplayUser = role == QLatin1String("order_display");
    const bool laundryCashier = role == QLatin1String("laundry_cashier");
    const bool laundryActive = a.isModuleEnabled(QStringLiteral("laundry_shop")) && flags && flags->enableLaundryShop;
    const bool cashierSelling = a.isModuleEnabled(QStringLiteral("pos_sales"));
    const QString mode = a.kitchenOutputMode().isEmpty() ? QStringLiteral("kitchen_device") : a.kitchenOutputMode();
    const bool kitchenAllowed = a.isModuleEnabled(QStringLiteral("kitchen_display")) && a.enableKitchenDisplay() &&
                                mode != QLatin1String("print_kot");
    const bool orderDisplayAllowed = a.isModuleEnabled(QStringLiteral("order_display")) && a.enableOrderDisplay();

    if ((kitchenUser && !kitchenAllowed) || (orderDisplayUser && !orderDisplayAllowed))
        return {QStringLiteral("/login"), true};
    if (kitchenUser) return {QStringLiteral("/kitchen-display"), false};
    if (orderDisplayUser) return {QStringLiteral("/order-display"), false};
    if (laundryCashier || (laundryActive && !cashierSelling)) return {QStringLiteral("/laundry-shop"), false};
    return {QStringLiteral("/home"), false};
}

}  // namespace qpos
