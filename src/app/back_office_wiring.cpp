/*
 * Wires up the back office in two stages. setupBackOffice() builds the repositories and services
 * at start. The view model accessors then build each screen's state on first call, hook it to the
 * refresh controller, report it to proxies_ and keep it for later calls. The accessors dereference
 * the repository pointers without a null check, so setup has to come first. Heavy reads are handed
 * over as background readers that capture only the database path and open a connection of their
 * own, so they share neither database_ nor the repositories built here.
 */
#include "app/back_office_wiring.h"
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/sync_transport_part.h"
#include "platform/preference_store.h"
#include "platform/secret_store.h"
#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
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
#include "services/compliance_configuration_service.h"
#include "services/customer_ledger_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/qa_test_data_service.h"
#include "services/role_permission_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/change_push.h"
#include "services/sync/stock_movement_sync.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"

namespace qpos {

namespace {
// A function-local static is constructed on the first call and then shared for the rest of the
// process, so the repository built at setup can refer to it without this class owning it.
ProductImageStore& sharedImageStore() {
    static ProductImageStore store;
    return store;
}
}  // namespace

// The catalogue, customers, stock, purchasing, the dashboard and backups.
void BackOfficePart::setupBackOffice() {
    // Both callbacks are fetched once and handed to several objects below: the device id reader to
    // products and branch inventory, the low stock check to products, inventory and receiving.
    const auto deviceId = core_.deviceIdReader();
    const auto stockAlertCheck = core_.lowStockCheck();
    ProductRepository::Dependencies productDeps{database_, core_.audit(), sharedImageStore()};
    // The address is passed, not a copy, so the object behind signedInUser() must stay in place
    // for as long as the repositories use it. The other repositories below that take a user get
    // the same address.
    productDeps.user = &accounts_.signedInUser();
    productDeps.deviceId = deviceId;
    productDeps.stockAlertCheck = stockAlertCheck;
    productDeps.sync = &sync_.changePush();
    products_ = std::make_unique<ProductRepository>(productDeps);
    dashboardRepository_ = std::make_unique<DashboardRepository>(database_);
    // Has to exist before customers_, whose dependencies dereference it.
    customerLedger_ =
        std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{database_, core_.audit()});
    customers_ =
        std::make_unique<CustomerRepository>(CustomerRepository::Dependencies{.db = database_,
                                                                              .audit = core_.audit(),
                                                                              .ledger = *customerLedger_,
                                                                              .user = &accounts_.signedInUser(),
                                                                              .sync = &sync_.changePush()});
    // Inventory is given stockSync(), whereas products and customers are given changePush().
    inventory_ =
        std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = database_,
                                                                                .user = &accounts_.signedInUser(),
                                                                                .sync = &sync_.stockSync(),
                                                                                .stockAlertCheck = stockAlertCheck});
    expiry_ = std::make_unique<ExpiryRepository>(
        ExpiryRepository::Dependencies{.db = database_, .audit = &core_.audit(), .user = &accounts_.signedInUser()});
    purchaseOrders_ = std::make_unique<PurchaseOrderRepository>(PurchaseOrderRepository::Dependencies{
        .db = database_, .audit = core_.audit(), .user = &accounts_.signedInUser()});
    supplierLedger_ = std::make_unique<SupplierLedgerRepository>(SupplierLedgerRepository::Dependencies{
        .db = database_, .audit = core_.audit(), .user = &accounts_.signedInUser()});
    // Receiving works through the supplier ledger, expiry and inventory repositories, and
    // dereferences all three here. Moving this above any of them would dereference a null pointer.
    receiving_ =
        std::make_unique<ReceivingRepository>(ReceivingRepository::Dependencies{.db = database_,
                                                                                .audit = core_.audit(),
                                                                                .ledger = *supplierLedger_,
                                                                                .expiry = *expiry_,
                                                                                .inventory = *inventory_,
                                                                                .user = &accounts_.signedInUser(),
                                                                                .stockAlertCheck = stockAlertCheck});
    stockTransfers_ = std::make_unique<StockTransferRepository>(
        StockTransferRepository::Dependencies{.db = database_, .user = &accounts_.signedInUser()});
    // Built after stockTransfers_ because it takes that repository by dereferencing the pointer.
    stockTransferSync_ =
        std::make_unique<StockTransferSync>(*stockTransfers_, &sync_.backendPush());
    moduleBranchInventory_ =
        std::make_unique<ModuleBranchInventoryService>(ModuleBranchInventoryService::Dependencies{
            .db = database_, .deviceId = deviceId, .push = &sync_.backendPush()});
    BackupService::Dependencies backupDeps{database_};
    backupDeps.preferences = &core_.preferences();
    backupDeps.secrets = &core_.secrets();
    backupDeps.user = &accounts_.signedInUser();
    backup_ = std::make_unique<BackupService>(backupDeps);
    qaTestData_ = std::make_unique<QaTestDataService>();
}

namespace {
// Fills the caller's own unique_ptr through the reference and subscribes the new view model to
// refreshes. A slot that is already filled is returned untouched, so a view model is never
// subscribed twice.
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

PurchaseOrderViewModel& BackOfficePart::purchaseOrderViewModel() {
    // The slot is tested here as well as in the helper, because the reader and the proxies_ report
    // below must also happen only once, on creation.
    if (!purchaseOrderViewModel_) {
        purchasingViewModel(purchaseOrderViewModel_, *purchaseOrders_, core_.refresh());
        // Thousands of orders with their lines take long to read: on a worker's own connection.
        purchaseOrderViewModel_->setBackgroundReader([path = database_.databasePath()] {
            // The path was captured by value, so this body needs nothing from BackOfficePart. The
            // connection is declared first and therefore destroyed last, after the audit service
            // and repository that use it.
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            // Only the database and audit are set; the user keeps its default, since this
            // repository just reads the orders and their summary and is then dropped.
            PurchaseOrderRepository orders({.db = db, .audit = audit});
            return PurchaseOrderViewModel::Read{orders.getPurchaseOrders(), orders.summary()};
        });
        proxies_.made("PurchaseOrderViewModel");
    }
    return *purchaseOrderViewModel_;
}
ReceivingViewModel& BackOfficePart::receivingViewModel() {
    if (!receivingViewModel_) {
        // The returned reference is ignored because the helper has already stored the view model
        // in the slot.
        purchasingViewModel(receivingViewModel_, *receiving_, core_.refresh());
        proxies_.made("ReceivingViewModel");
    }
    return *receivingViewModel_;
}
SupplierLedgerViewModel& BackOfficePart::supplierLedgerViewModel() {
    if (!supplierLedgerViewModel_) {
        purchasingViewModel(supplierLedgerViewModel_, *supplierLedger_, core_.refresh());
        proxies_.made("SupplierLedgerViewModel");
    }
    return *supplierLedgerViewModel_;
}

ProductViewModel& BackOfficePart::productViewModel() {
    if (!productViewModel_) {
        // Everything up to the first load runs once. The reader and the signal connection are set
        // before loading starts, so a background first load already finds its reader.
        productViewModel_ = std::make_unique<ProductViewModel>(*products_, &accounts_.signedInUser());
        productViewModel_->revisions().follow(&core_.refresh());
        // Reloads after another writer's change read on a worker's own connection.
        productViewModel_->setBackgroundReader([path = database_.databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            // A separate image store for this read, so the worker does not share the one from
            // sharedImageStore().
            ProductImageStore images;
            // Leaves out the user, device id, stock alert check and sync that the main repository
            // gets; this copy only reads products, categories and brands.
            ProductRepository repository({.db = db, .audit = audit, .images = images});
            return ProductViewModel::Catalogue{repository.getProducts(), repository.getCategories(),
                                               repository.getBrands()};
        });
        // Qt drops this connection when either object is destroyed, so the view model needs no
        // manual disconnect.
        QObject::connect(&accounts_.auth(), &AuthViewModel::changed, productViewModel_.get(),
                         &ProductViewModel::userChanged);
        proxies_.made("ProductViewModel");
        // The flag matters only at this moment of creation. It is true when
        // loadCatalogueInBackground() made the call; any other first caller gets the direct
        // loadProducts().
        if (catalogueInBackground_)
            productViewModel_->loadProductsInBackground(QStringLiteral("start"));
        else
            productViewModel_->loadProducts();
    }
    return *productViewModel_;
}

void BackOfficePart::loadCatalogueInBackground() {
    catalogueInBackground_ = true;
    // Called for its side effect of creating the view model. If one already exists, the flag is
    // not looked at and no new load starts.
    productViewModel();
    catalogueInBackground_ = false;
}

CustomerViewModel& BackOfficePart::customerViewModel() {
    if (!customerViewModel_) {
        customerViewModel_ = std::make_unique<CustomerViewModel>(
            CustomerViewModel::Dependencies{.repository = *customers_, .user = &accounts_.signedInUser()});
        customerViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("CustomerViewModel");
        customerViewModel_->loadCustomers();
    }
    return *customerViewModel_;
}

DashboardViewModel& BackOfficePart::dashboardViewModel() {
    if (!dashboardViewModel_) {
        // The figures handed out follow the signed-in user's profit and cost rights.
        AuthViewModel& signedIn = accounts_.auth();
        dashboardViewModel_ = std::make_unique<DashboardViewModel>(*dashboardRepository_);
        // Captures the auth view model by reference and asks it at each call, so it must outlive
        // the dashboard view model. Set before load() so that the first figures already have a
        // rights check.
        dashboardViewModel_->setViewerRights([&signedIn](const QString& key) { return signedIn.can(key); });
        QObject::connect(&signedIn, &AuthViewModel::changed, dashboardViewModel_.get(),
                         &DashboardViewModel::viewerChanged);
        // A month or a year of sales takes long to sum: read on a worker's own connection.
        dashboardViewModel_->setBackgroundReader([path = database_.databasePath()](const QString& period) {
            AppDatabase db(path);
            db.openForWorker();
            // The temporary repository lives until the result has been built, and the metrics are
            // returned by value, so nothing refers to the connection once it closes.
            return DashboardRepository(db).getMetrics(period);
        });
        dashboardViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("DashboardViewModel");
        dashboardViewModel_->load();
    }
    return *dashboardViewModel_;
}

InventoryViewModel& BackOfficePart::inventoryViewModel() {
    if (!inventoryViewModel_) {
        InventoryViewModel::Dependencies deps{*inventory_};
        // Owners and administrators are the approvers themselves; everyone
        // else needs a manager's PIN while the configuration asks for one.
        deps.approvalRequired = [this] {
            // Read at each call, so a change of user takes effect without rebuilding the view
            // model. With nobody signed in the role exemption is skipped and the configuration
            // decides: an owner gets false even when a PIN is configured, while no user gets
            // whatever managerPinRequired() returns.
            const auto& user = accounts_.auth().currentUser();
            if (user && isOwnerOrAdminRole(user->role)) return false;
            return compliance_.configuration().getConfiguration().managerPinRequired(
                QStringLiteral("inventory_adjustment"));
        };
        deps.approve = [this](const QString& pin, const QString& reason) {
            const auto& user = accounts_.auth().currentUser();
            // With no user signed in this is false at once and approve() is never reached,
            // whatever PIN was given.
            return user &&
                   accounts_.rolePermissions().approve(QStringLiteral("inventory_adjustment"), pin, reason, *user);
        };
        deps.prepareApproval = [this](QObject* guard, const QString& pin, std::function<void()> then) {
            // The continuation is moved on to the role permission service, not run here.
            accounts_.rolePermissions().whenPreparedForManagerPin(guard, pin, std::move(then));
        };
        inventoryViewModel_ = std::make_unique<InventoryViewModel>(deps);
        inventoryViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("InventoryViewModel");
        inventoryViewModel_->load();
    }
    return *inventoryViewModel_;
}

ExpiryViewModel& BackOfficePart::expiryViewModel() {
    if (!expiryViewModel_) {
        // No load is started here, unlike for the inventory view model.
        expiryViewModel_ = std::make_unique<ExpiryViewModel>(*expiry_);
        expiryViewModel_->revisions().follow(&core_.refresh());
        proxies_.made("ExpiryViewModel");
    }
    return *expiryViewModel_;
}

}  // namespace qpos
