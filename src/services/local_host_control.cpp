/*
 * Reduces three store settings to one yes or no; all three must agree.
 */
#include "services/local_host_control.h"

#include "models/store_settings.h"

namespace qpos {

bool localHostWanted(const StoreSettings& s) {
    return s.enableKitchenDisplay && s.kdsConnectionMode == QLatin1String("local_network") && s.kdsLocalHostEnabled;
}

}  // namespace qpos
