#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The coffee module: ingredients with their branch stock, recipes and pushes.
struct AppServices::CoffeePart {
    CoffeePart();
    ~CoffeePart();

    std::unique_ptr<CoffeeBranchStockService> coffeeBranchStock;
    std::unique_ptr<CoffeeShopSync> coffeeShopSync;
    std::unique_ptr<CoffeeShopRepository> coffeeShop;
    std::unique_ptr<CoffeeShopViewModel> coffeeShopViewModel;
};

}  // namespace qpos
