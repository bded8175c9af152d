#pragma once

#include "models/store_settings.h"

namespace qpos {

// The switches that only mean something while restaurant features are on,
// as one rule for every path that stores settings (the settings screen's
// saves, a settings record taken from the backend):
//   - pay later, the kitchen display and the order display stay on only
//     while restaurant features are on;
//   - the kitchen display's local host, connection mode and host address are
//     kept only while the kitchen display stays on; otherwise the host is
//     off, the mode "backend" and the address empty;
//   - order display promotions stay on only while the order display does.
// Every other field is returned as given. Clearing the host fields here
// never stops a host by itself: the caller stores the record through the
// path that applies it to the local host service.
StoreSettings withRestaurantDependants(StoreSettings settings);

}  // namespace qpos
