#pragma once

#include <functional>
#include <memory>

namespace qpos {

class AppDatabase;
class BackOfficePart;
class CorePart;
class SyncTransportPart;
class AccessContext;
class CoffeeBranchStockService;
class CoffeeShopRepository;
class CoffeeShopSync;
class CoffeeShopViewModel;
class ProxyEntries;

// The coffee module: ingredients with their branch stock (the module branch
// inventory the sale path deducts from), recipes, reports and the ingredient
// and recipe pushes, made with the part; and the view model behind its
// screens, made on first use with its first load, following the refresh
// signal. The access context is read when the view model is made.
class CoffeePart {
public:
    CoffeePart(AppDatabase& database, CorePart& core, BackOfficePart& office, SyncTransportPart& sync,
               std::function<AccessContext&()> access, ProxyEntries& proxies);
    ~CoffeePart();

    CoffeeShopRepository& repository() { return *repository_; }
    CoffeeShopViewModel& viewModel();

private:
    AppDatabase& database_;
    CorePart& core_;
    std::function<AccessContext&()> access_;
    ProxyEntries& proxies_;
    std::unique_ptr<CoffeeBranchStockService> branchStock_;
    std::unique_ptr<CoffeeShopSync> sync_;
    std::unique_ptr<CoffeeShopRepository> repository_;
    std::unique_ptr<CoffeeShopViewModel> viewModel_;
};

}  // namespace qpos
