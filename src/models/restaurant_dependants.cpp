/*
 * Switches off store settings whose parent switch is off, working from the parent down on its own
 * copy, so a switch can be turned off here but never on.
 */
#include "models/restaurant_dependants.h"

namespace qpos {

StoreSettings withRestaurantDependants(StoreSettings s) {
    const bool restaurant = s.enableRestaurantFeatures;
    s.enablePayLater = s.enablePayLater && restaurant;
    s.enableKitchenDisplay = s.enableKitchenDisplay && restaurant;
    s.enableOrderDisplay = s.enableOrderDisplay && restaurant;
    // Tests the value narrowed above, so turning restaurant features off also resets the host
    // fields.
    if (!s.enableKitchenDisplay) {
        s.kdsLocalHostEnabled = false;
        s.kdsConnectionMode = QStringLiteral("backend");
        s.kdsHostIp = QString();
    }
    s.orderDisplayPromotionsEnabled = s.orderDisplayPromotionsEnabled && s.enableOrderDisplay;
    return s;
}

}  // namespace qpos
