#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The kitchen display and the customer order display: one kitchen view model.
struct AppServices::KitchenPart {
    KitchenPart();
    ~KitchenPart();

    std::unique_ptr<KitchenViewModel> kitchenViewModel;
};

}  // namespace qpos
