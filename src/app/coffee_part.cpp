/*
 * Assembles the coffee module in two stages. The constructor makes branch stock, sync and the
 * repository over them, because the repository can be used without a screen. The view model waits
 * for its first request, when the access context is fetched and the refresh signal connected.
 */
#include "app/coffee_part.h"

#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/provider_tree.h"
#include "app/sync_transport_part.h"
#include "local_db/app_database.h"
#include "repositories/coffee_shop_repository.h"
#include "services/app_refresh_controller.h"
#include "services/backend_push.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/module_branch_inventory_service.h"
#include "viewmodels/access_context.h"
#include "viewmodels/coffee_shop_viewmodel.h"

namespace qpos {

CoffeePart::CoffeePart(AppDatabase& database, CorePart& core, BackOfficePart& office, SyncTransportPart& sync,
                       std::function<AccessContext&()> access, ProxyEntries& proxies)
    : database_(database), core_(core), access_(std::move(access)), proxies_(proxies) {
    branchStock_ = std::make_unique<CoffeeBranchStockService>(office.moduleBranchInventory());
    sync_ = std::make_unique<CoffeeShopSync>(&sync.backendPush());
    // The repository keeps using the stock service and the sync object. They are declared before
    // it in the class, so they are destroyed after it.
    repository_ = std::make_unique<CoffeeShopRepository>(
        CoffeeShopRepository::Dependencies{.db = database_, .branches = *branchStock_, .sync = sync_.get()});
}
CoffeePart::~CoffeePart() = default;

CoffeeShopViewModel& CoffeePart::viewModel() {
    // The access callback runs only here, so whatever it builds is not needed while the part is
    // being constructed. Later calls return the same view model.
    if (!viewModel_) {
        viewModel_ = std::make_unique<CoffeeShopViewModel>(
            CoffeeShopViewModel::Dependencies{.repository = *repository_, .access = &access_()});
        viewModel_->revisions().follow(&core_.refresh());
        proxies_.made("CoffeeShopViewModel");
        // The usage report reads a long log: on a worker's own connection,
        // once the screen is shown.
        viewModel_->setWorkerDatabase(database_.databasePath());
    }
    return *viewModel_;
}

}  // namespace qpos
