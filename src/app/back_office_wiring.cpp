#include "app/back_office_wiring.h"
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/coffee_part.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/laundry_part.h"
#include "app/sync_wiring.h"
#include "platform/preference_store.h"
#include "platform/secret_store.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/audit_trail_service.h"
#include "services/backend_push.h"
#include "services/backup_service.h"
#include "services/coffee_shop_sync.h"
#include "services/compliance_configuration_service.h"
#include "services/customer_ledger_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/qa_test_data_service.h"
#include "services/role_permission_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/change_push.h"
#include "services/sync/stock_movement_sync.h"
#include "viewmodels/access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"
#include "viewmodels/supplier_ledger_viewmodel.h"

namespace qpos {

namespace {
ProductImageStore& sharedImageStore() {
    static ProductImageStore store;
    return store;
}
}  // namespace

// The catalogue, customers, stock, purchasing, the dashboard and backups.
void AppServices::setupBackOffice() {
    const auto deviceId = deviceIdReader();
    const auto stockAlertCheck = lowStockCheck();
    ProductRepository::Dependencies productDeps{database_, *core_->audit_, sharedImageStore()};
    productDeps.user = core_->permissionChecker.get();
    productDeps.deviceId = deviceId;
    productDeps.stockAlertCheck = stockAlertCheck;
    productDeps.sync = sync_->changePush_.get();
    office_->products_ = std::make_unique<ProductRepository>(productDeps);
    office_->dashboardRepository_ = std::make_unique<DashboardRepository>(database_);
    office_->customerLedger_ =
        std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{database_, *core_->audit_});
    office_->customers_ =
        std::make_unique<CustomerRepository>(CustomerRepository::Dependencies{.db = database_,
                                                                              .audit = *core_->audit_,
                                                                              .ledger = *office_->customerLedger_,
                                                                              .user = core_->permissionChecker.get(),
                                                                              .sync = sync_->changePush_.get()});
    office_->inventory_ =
        std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = database_,
                                                                                .user = core_->permissionChecker.get(),
                                                                                .sync = sync_->stockSync_.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    office_->expiry_ = std::make_unique<ExpiryRepository>(ExpiryRepository::Dependencies{
        .db = database_, .audit = core_->audit_.get(), .user = core_->permissionChecker.get()});
    office_->purchaseOrders_ = std::make_unique<PurchaseOrderRepository>(PurchaseOrderRepository::Dependencies{
        .db = database_, .audit = *core_->audit_, .user = core_->permissionChecker.get()});
    office_->supplierLedger_ = std::make_unique<SupplierLedgerRepository>(SupplierLedgerRepository::Dependencies{
        .db = database_, .audit = *core_->audit_, .user = core_->permissionChecker.get()});
    office_->receiving_ =
        std::make_unique<ReceivingRepository>(ReceivingRepository::Dependencies{.db = database_,
                                                                                .audit = *core_->audit_,
                                                                                .ledger = *office_->supplierLedger_,
                                                                                .expiry = *office_->expiry_,
                                                                                .inventory = *office_->inventory_,
                                                                                .user = core_->permissionChecker.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    office_->stockTransfers_ = std::make_unique<StockTransferRepository>(
        StockTransferRepository::Dependencies{.db = database_, .user = core_->permissionChecker.get()});
    office_->stockTransferSync_ =
        std::make_unique<StockTransferSync>(*office_->stockTransfers_, sync_->backendPush.get());
    office_->moduleBranchInventory_ =
        std::make_unique<ModuleBranchInventoryService>(ModuleBranchInventoryService::Dependencies{
            .db = database_, .deviceId = deviceId, .push = sync_->backendPush.get()});
    // The product form's recipes are the coffee and laundry modules' own;
    // a module's part is asked for only while the module is offered.
    office_->productRecipes_ = std::make_unique<ProductFormRecipes>(ProductFormRecipes::Modules{
        .coffee = [this]() -> ProductFormRecipes::Coffee {
            if (decideGate(RouteGate::featureRoute(FeatureRoute::coffee), access()) != Refusal::None) return {};
            return {&coffee().repository(), &coffee().viewModel()};
        },
        .laundry = [this]() -> ProductFormRecipes::Laundry {
            if (decideGate(RouteGate::featureRoute(FeatureRoute::laundry), access()) != Refusal::None) return {};
            return {&laundry().repository(), &laundry().viewModel()};
        }});
    BackupService::Dependencies backupDeps{database_};
    backupDeps.preferences = core_->preferences_.get();
    backupDeps.secrets = core_->secrets.get();
    backupDeps.user = core_->permissionChecker.get();
    office_->backup_ = std::make_unique<BackupService>(backupDeps);
    office_->qaTestData_ = std::make_unique<QaTestDataService>();
}

namespace {
template <typename ViewModel, typename Repository>
ViewModel& purchasingViewModel(std::unique_ptr<ViewModel>& slot, Repository& repository,
                               AppRefreshController& refresh) {
    if (!slot) {
        slot = std::make_unique<ViewModel>(repository);
        slot->revisions().follow(&refresh);
    }
    return *slot;
}
}  // namespace

PurchaseOrderViewModel& AppServices::purchaseOrderViewModel() {
    if (!office_->purchaseOrderViewModel) {
        purchasingViewModel(office_->purchaseOrderViewModel, *office_->purchaseOrders_, *core_->refresh_);
        // Thousands of orders with their lines take long to read: on a worker's own connection.
        office_->purchaseOrderViewModel->setBackgroundReader([path = database_.databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            PurchaseOrderRepository orders({.db = db, .audit = audit});
            return PurchaseOrderViewModel::Read{orders.getPurchaseOrders(), orders.summary()};
        });
        proxies_.made("PurchaseOrderViewModel");
    }
    return *office_->purchaseOrderViewModel;
}
ReceivingViewModel& AppServices::receivingViewModel() {
    if (!office_->receivingViewModel) {
        purchasingViewModel(office_->receivingViewModel, *office_->receiving_, *core_->refresh_);
        proxies_.made("ReceivingViewModel");
    }
    return *office_->receivingViewModel;
}
SupplierLedgerViewModel& AppServices::supplierLedgerViewModel() {
    if (!office_->supplierLedgerViewModel) {
        purchasingViewModel(office_->supplierLedgerViewModel, *office_->supplierLedger_, *core_->refresh_);
        proxies_.made("SupplierLedgerViewModel");
    }
    return *office_->supplierLedgerViewModel;
}

ProductViewModel& AppServices::productViewModel() {
    if (!office_->productViewModel) {
        office_->productViewModel =
            std::make_unique<ProductViewModel>(*office_->products_, core_->permissionChecker.get());
        office_->productViewModel->revisions().follow(core_->refresh_.get());
        // Reloads after another writer's change read on a worker's own connection.
        office_->productViewModel->setBackgroundReader([path = database_.databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            ProductImageStore images;
            ProductRepository repository({.db = db, .audit = audit, .images = images});
            return ProductViewModel::Catalogue{repository.getProducts(), repository.getCategories(),
                                               repository.getBrands()};
        });
        QObject::connect(&auth(), &AuthViewModel::changed, office_->productViewModel.get(),
                         &ProductViewModel::userChanged);
        proxies_.made("ProductViewModel");
        if (catalogueInBackground_)
            office_->productViewModel->loadProductsInBackground(QStringLiteral("start"));
        else
            office_->productViewModel->loadProducts();
    }
    return *office_->productViewModel;
}

void AppServices::loadCatalogueInBackground() {
    catalogueInBackground_ = true;
    productViewModel();
    catalogueInBackground_ = false;
}

CustomerViewModel& AppServices::customerViewModel() {
    if (!office_->customerViewModel) {
        office_->customerViewModel = std::make_unique<CustomerViewModel>(CustomerViewModel::Dependencies{
            .repository = *office_->customers_, .user = core_->permissionChecker.get()});
        office_->customerViewModel->revisions().follow(core_->refresh_.get());
        proxies_.made("CustomerViewModel");
        office_->customerViewModel->loadCustomers();
    }
    return *office_->customerViewModel;
}

DashboardViewModel& AppServices::dashboardViewModel() {
    if (!office_->dashboardViewModel) {
        // The figures handed out follow the signed-in user's profit and cost rights.
        AuthViewModel& signedIn = auth();
        office_->dashboardViewModel = std::make_unique<DashboardViewModel>(*office_->dashboardRepository_);
        office_->dashboardViewModel->setViewerRights([&signedIn](const QString& key) { return signedIn.can(key); });
        QObject::connect(&signedIn, &AuthViewModel::changed, office_->dashboardViewModel.get(),
                         &DashboardViewModel::viewerChanged);
        // A month or a year of sales takes long to sum: read on a worker's own connection.
        office_->dashboardViewModel->setBackgroundReader([path = database_.databasePath()](const QString& period) {
            AppDatabase db(path);
            db.openForWorker();
            return DashboardRepository(db).getMetrics(period);
        });
        office_->dashboardViewModel->revisions().follow(core_->refresh_.get());
        proxies_.made("DashboardViewModel");
        office_->dashboardViewModel->load();
    }
    return *office_->dashboardViewModel;
}

InventoryViewModel& AppServices::inventoryViewModel() {
    if (!office_->inventoryViewModel) {
        InventoryViewModel::Dependencies deps{*office_->inventory_};
        // Owners and administrators are the approvers themselves; everyone
        // else needs a manager's PIN while the configuration asks for one.
        deps.approvalRequired = [this] {
            const auto& user = auth().currentUser();
            if (user && isOwnerOrAdminRole(user->role)) return false;
            return compliance_->complianceService->getConfiguration().managerPinRequired(
                QStringLiteral("inventory_adjustment"));
        };
        deps.approve = [this](const QString& pin, const QString& reason) {
            const auto& user = auth().currentUser();
            return user &&
                   accounts_->rolePermissions_->approve(QStringLiteral("inventory_adjustment"), pin, reason, *user);
        };
        deps.prepareApproval = [this](QObject* guard, const QString& pin, std::function<void()> then) {
            accounts_->rolePermissions_->whenPreparedForManagerPin(guard, pin, std::move(then));
        };
        office_->inventoryViewModel = std::make_unique<InventoryViewModel>(deps);
        office_->inventoryViewModel->revisions().follow(core_->refresh_.get());
        proxies_.made("InventoryViewModel");
        office_->inventoryViewModel->load();
    }
    return *office_->inventoryViewModel;
}

ExpiryViewModel& AppServices::expiryViewModel() {
    if (!office_->expiryViewModel) {
        office_->expiryViewModel = std::make_unique<ExpiryViewModel>(*office_->expiry_);
        office_->expiryViewModel->revisions().follow(core_->refresh_.get());
        proxies_.made("ExpiryViewModel");
    }
    return *office_->expiryViewModel;
}

}  // namespace qpos
