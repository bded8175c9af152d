#include "app/back_office_wiring.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/sync_wiring.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "models/role_registry.h"
#include "platform/bluetooth_scanner.h"
#include "platform/in_memory_secret_store.h"
#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/dialog_print_service.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/kiosk_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/queueing_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/reprint_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_format.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/documents/invoice_service.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_branch_stock_service.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "services/qa_test_data_service.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/shortcut_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "services/thermal_printer_service.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/iso_time.h"
#include "utils/worker.h"
#include "viewmodels/access_context.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/reading_screen_rules.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_entries.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/start_routing.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::BackOfficePart::BackOfficePart() = default;
AppServices::BackOfficePart::~BackOfficePart() = default;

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
    ProductRepository::Dependencies productDeps{database_, *core_->audit, sharedImageStore()};
    productDeps.user = core_->permissionChecker.get();
    productDeps.deviceId = deviceId;
    productDeps.stockAlertCheck = stockAlertCheck;
    productDeps.sync = sync_->changePush.get();
    office_->products = std::make_unique<ProductRepository>(productDeps);
    office_->dashboardRepository = std::make_unique<DashboardRepository>(database_);
    office_->customerLedger =
        std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{database_, *core_->audit});
    office_->customers =
        std::make_unique<CustomerRepository>(CustomerRepository::Dependencies{.db = database_,
                                                                              .audit = *core_->audit,
                                                                              .ledger = *office_->customerLedger,
                                                                              .user = core_->permissionChecker.get(),
                                                                              .sync = sync_->changePush.get()});
    office_->inventory =
        std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = database_,
                                                                                .user = core_->permissionChecker.get(),
                                                                                .sync = sync_->stockSync.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    office_->expiry = std::make_unique<ExpiryRepository>(ExpiryRepository::Dependencies{
        .db = database_, .audit = core_->audit.get(), .user = core_->permissionChecker.get()});
    office_->purchaseOrders = std::make_unique<PurchaseOrderRepository>(PurchaseOrderRepository::Dependencies{
        .db = database_, .audit = *core_->audit, .user = core_->permissionChecker.get()});
    office_->supplierLedger = std::make_unique<SupplierLedgerRepository>(SupplierLedgerRepository::Dependencies{
        .db = database_, .audit = *core_->audit, .user = core_->permissionChecker.get()});
    office_->receiving =
        std::make_unique<ReceivingRepository>(ReceivingRepository::Dependencies{.db = database_,
                                                                                .audit = *core_->audit,
                                                                                .ledger = *office_->supplierLedger,
                                                                                .expiry = *office_->expiry,
                                                                                .inventory = *office_->inventory,
                                                                                .user = core_->permissionChecker.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    office_->stockTransfers = std::make_unique<StockTransferRepository>(
        StockTransferRepository::Dependencies{.db = database_, .user = core_->permissionChecker.get()});
    office_->stockTransferSync =
        std::make_unique<StockTransferSync>(*office_->stockTransfers, sync_->backendPush.get());
    office_->moduleBranchInventory =
        std::make_unique<ModuleBranchInventoryService>(ModuleBranchInventoryService::Dependencies{
            .db = database_, .deviceId = deviceId, .push = sync_->backendPush.get()});
    // The product form's recipes are the coffee and laundry modules' own;
    // a module's part is asked for only while the module is offered.
    office_->productRecipes = std::make_unique<ProductFormRecipes>(ProductFormRecipes::Modules{
        .coffee = [this]() -> ProductFormRecipes::Coffee {
            if (decideGate(RouteGate::featureRoute(FeatureRoute::coffee), access()) != Refusal::None) return {};
            return {&coffeeShop(), &coffeeShopViewModel()};
        },
        .laundry = [this]() -> ProductFormRecipes::Laundry {
            if (decideGate(RouteGate::featureRoute(FeatureRoute::laundry), access()) != Refusal::None) return {};
            return {&laundry(), &laundryViewModel()};
        }});
    BackupService::Dependencies backupDeps{database_};
    backupDeps.preferences = core_->preferences.get();
    backupDeps.secrets = core_->secrets.get();
    backupDeps.user = core_->permissionChecker.get();
    office_->backup = std::make_unique<BackupService>(backupDeps);
    office_->qaTestData = std::make_unique<QaTestDataService>();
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
        purchasingViewModel(office_->purchaseOrderViewModel, *office_->purchaseOrders, *core_->refresh);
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
        purchasingViewModel(office_->receivingViewModel, *office_->receiving, *core_->refresh);
        proxies_.made("ReceivingViewModel");
    }
    return *office_->receivingViewModel;
}
SupplierLedgerViewModel& AppServices::supplierLedgerViewModel() {
    if (!office_->supplierLedgerViewModel) {
        purchasingViewModel(office_->supplierLedgerViewModel, *office_->supplierLedger, *core_->refresh);
        proxies_.made("SupplierLedgerViewModel");
    }
    return *office_->supplierLedgerViewModel;
}

ProductViewModel& AppServices::productViewModel() {
    if (!office_->productViewModel) {
        office_->productViewModel =
            std::make_unique<ProductViewModel>(*office_->products, core_->permissionChecker.get());
        office_->productViewModel->revisions().follow(core_->refresh.get());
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

BackupViewModel& AppServices::backupViewModel() {
    if (!office_->backupViewModel) {
        BackupViewModel::Dependencies deps{database_};
        deps.preferences = core_->preferences.get();
        deps.secrets = core_->secrets.get();
        deps.user = core_->permissionChecker.get();
        deps.refresh = core_->refresh.get();
        office_->backupViewModel = std::make_unique<BackupViewModel>(deps);
    }
    return *office_->backupViewModel;
}

CustomerViewModel& AppServices::customerViewModel() {
    if (!office_->customerViewModel) {
        office_->customerViewModel = std::make_unique<CustomerViewModel>(
            CustomerViewModel::Dependencies{.repository = *office_->customers, .user = core_->permissionChecker.get()});
        office_->customerViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("CustomerViewModel");
        office_->customerViewModel->loadCustomers();
    }
    return *office_->customerViewModel;
}

DashboardViewModel& AppServices::dashboardViewModel() {
    if (!office_->dashboardViewModel) {
        // The figures handed out follow the signed-in user's profit and cost rights.
        AuthViewModel& signedIn = auth();
        office_->dashboardViewModel = std::make_unique<DashboardViewModel>(*office_->dashboardRepository);
        office_->dashboardViewModel->setViewerRights([&signedIn](const QString& key) { return signedIn.can(key); });
        QObject::connect(&signedIn, &AuthViewModel::changed, office_->dashboardViewModel.get(),
                         &DashboardViewModel::viewerChanged);
        // A month or a year of sales takes long to sum: read on a worker's own connection.
        office_->dashboardViewModel->setBackgroundReader([path = database_.databasePath()](const QString& period) {
            AppDatabase db(path);
            db.openForWorker();
            return DashboardRepository(db).getMetrics(period);
        });
        office_->dashboardViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("DashboardViewModel");
        office_->dashboardViewModel->load();
    }
    return *office_->dashboardViewModel;
}

InventoryViewModel& AppServices::inventoryViewModel() {
    if (!office_->inventoryViewModel) {
        InventoryViewModel::Dependencies deps{*office_->inventory};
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
                   accounts_->rolePermissions->approve(QStringLiteral("inventory_adjustment"), pin, reason, *user);
        };
        deps.prepareApproval = [this](QObject* guard, const QString& pin, std::function<void()> then) {
            accounts_->rolePermissions->whenPreparedForManagerPin(guard, pin, std::move(then));
        };
        office_->inventoryViewModel = std::make_unique<InventoryViewModel>(deps);
        office_->inventoryViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("InventoryViewModel");
        office_->inventoryViewModel->load();
    }
    return *office_->inventoryViewModel;
}

ExpiryViewModel& AppServices::expiryViewModel() {
    if (!office_->expiryViewModel) {
        office_->expiryViewModel = std::make_unique<ExpiryViewModel>(*office_->expiry);
        office_->expiryViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("ExpiryViewModel");
    }
    return *office_->expiryViewModel;
}

void AppServices::startBackupTasks() {
    // Before any backup job of this run: what a killed earlier run left open.
    if (database_.isOpen())
        runGuarded(
            QStringLiteral("closing interrupted backup jobs"),
            [this] {
                BackupService::Dependencies deps{database_};
                BackupService(deps).recoverInterruptedJobs();
            },
            FailureMode::CrashLog);
    startScheduledBackup();
}

void AppServices::startScheduledBackup() {
    // The due scheduled backup runs on a worker with its own connection, so
    // the first screen never waits for it. What it needs from this thread
    // (the shortcut assignments, the schedule's password when the schedule is
    // protected) is read here; its own failures become failed log rows, and
    // anything else reaches the crash log.
    if (!database_.isOpen() || office_->scheduledBackup.isValid()) return;
    const QString path = database_.databasePath();
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    if (auto text = core_->preferences->value(ShortcutService::kPreferenceKey))
        prefs->setValue(ShortcutService::kPreferenceKey, *text);
    auto secrets = std::make_shared<InMemorySecretStore>();
    try {
        // One read on this connection decides whether a worker is needed at all.
        const auto due = database_.rawQuery(QStringLiteral(
            "SELECT next_run_at, encryption_enabled FROM backup_schedules WHERE enabled = 1 ORDER BY id ASC LIMIT 1"));
        if (due.isEmpty()) return;
        const QDateTime next = parseTimestamp(due.first().value(QStringLiteral("next_run_at")).toString());
        if (next.isValid() && next > QDateTime::currentDateTime()) return;
        if (due.first().value(QStringLiteral("encryption_enabled")).toInt() == 1) {
            if (auto password = core_->secrets->read(BackupService::kSchedulePasswordSecretKey))
                secrets->write(BackupService::kSchedulePasswordSecretKey, *password);
        }
    } catch (...) {
        return;  // no schedule table yet: nothing can be due
    }
    auto cancel = office_->scheduledBackupCancel;
    office_->scheduledBackup = runOnWorker(
        core_->refresh.get(), QStringLiteral("scheduled backup"),
        [path, prefs, secrets, cancel] {
            AppDatabase db(path);
            db.openForWorker();
            BackupService::Dependencies deps{db};
            deps.preferences = prefs.get();
            deps.secrets = secrets.get();
            BackupService service(deps);
            BackupControl control;
            control.cancel = cancel.get();
            service.runDueScheduledBackup(control);
        },
        [] {}, [](const QString& error) { AppCrashLogger::logZoneError(error); });
}

DataResetService& AppServices::dataReset() {
    if (!office_->dataReset) {
        DataResetService::Dependencies deps{database_, *accounts_->deviceAdminCheck, *core_->audit};
        // The full safety backup, on the worker's own connection, into the
        // folder of the safety backups that a restore writes too.
        deps.writeSafetyBackup = [path = database_.databasePath()](DataResetService::Kind kind) {
            AppDatabase db(path);
            db.openForWorker();
            BackupService::Dependencies backupDeps{db};
            BackupService service(backupDeps);
            const QString folder = AppDatabase::getWritableAppDataPath(backup::safetyBackupsFolderName());
            const QString stamp = backup::fileStamp(backup::isoNow(QDateTime::currentDateTime()));
            const QString file = QDir(folder).filePath((kind == DataResetService::Kind::salesData
                                                            ? QStringLiteral("pre_clear_sales_backup_")
                                                            : QStringLiteral("pre_factory_reset_backup_")) +
                                                       stamp + QStringLiteral(".json"));
            service.exportToFile(file, {});
            return file;
        };
        deps.clearSalesData = [this] { settings().clearOperationalData(); };
        deps.clearLocalData = [this] { settings().clearLocalData(); };
        office_->dataReset = std::make_unique<DataResetService>(std::move(deps));
    }
    return *office_->dataReset;
}

ProductRepository& AppServices::products() { return *office_->products; }
ProductFormRecipes& AppServices::productRecipes() { return *office_->productRecipes; }
ExpiryRepository& AppServices::expiry() { return *office_->expiry; }
CustomerLedgerService& AppServices::customerLedger() { return *office_->customerLedger; }
CustomerRepository& AppServices::customers() { return *office_->customers; }
DashboardRepository& AppServices::dashboardRepository() { return *office_->dashboardRepository; }
InventoryRepository& AppServices::inventory() { return *office_->inventory; }
PurchaseOrderRepository& AppServices::purchaseOrders() { return *office_->purchaseOrders; }
ReceivingRepository& AppServices::receiving() { return *office_->receiving; }
SupplierLedgerRepository& AppServices::supplierLedger() { return *office_->supplierLedger; }
BackupService& AppServices::backup() { return *office_->backup; }
QaTestDataService& AppServices::qaTestData() { return *office_->qaTestData; }
StockTransferRepository& AppServices::stockTransfers() { return *office_->stockTransfers; }
StockTransferSync& AppServices::stockTransferSync() { return *office_->stockTransferSync; }
ModuleBranchInventoryService& AppServices::moduleBranchInventory() { return *office_->moduleBranchInventory; }

// The back office: the dashboard (the shell's body), the owner's view, the
// settings and users, the catalogue, customers, stock, purchasing and reports.
void QuorvelPosApp::registerBackOfficeScreens() {
    homeBodies_.dashboard = [this]() -> QWidget* {
        DashboardScreen::Dependencies deps;
        deps.dashboard = &services_->dashboardViewModel();
        deps.auth = &services_->auth();
        deps.settings = &services_->settings();
        deps.sync = &services_->backendSync();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        return showing(new DashboardScreen(std::move(deps)), {&services_->dashboardViewModel().revisions()});
    };
    // The owner's executive home over the same figures; the shell's
    // "Owner" button and the admin tools lead here.
    navigator_->setScreenFactory(routes::mobileOwner, [this](const QVariant&) -> QWidget* {
        MobileOwnerScreen::Dependencies deps;
        deps.dashboard = &services_->dashboardViewModel();
        deps.auth = &services_->auth();
        deps.sync = &services_->backendSync();
        deps.compliance = &services_->compliance();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        return showing(new MobileOwnerScreen(std::move(deps)), {&services_->dashboardViewModel().revisions()});
    });
    // The settings screen; a cashier, staff or kitchen user gets the
    // printer setup in its place (all they may set here).
    // Its argument, when given, is the category shown first.
    navigator_->setScreenFactory(routes::settings, [this](const QVariant& argument) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        if (settings_nav::viewerFor(auth->isAdmin(), auth->role()).limitedView) return makePrinterSetupScreen();
        SettingsScreen::Dependencies deps;
        deps.settings = &services_->settings();
        deps.role = [auth] { return auth->role(); };
        deps.isAdmin = [auth] { return auth->isAdmin(); };
        deps.can = [auth](const QString& key) { return auth->can(key); };
        deps.modules = [auth] { return auth->modulePermissions(); };
        deps.online = [this] { return services_->backendSync().isOnline(); };
        deps.printerStatus = &services_->printerStatus();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.links = settingsEntryRoutes(services_->access(),
                                         [this](const QString& route) { return navigator_->hasScreen(route); });
        deps.pickLogo = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Upload Logo"), {},
                                                QStringLiteral("Images (*.png *.jpg *.jpeg)"));
        };
        deps.close = [this] { navigator_->pop(); };
        deps.compliance = &services_->compliance();
        deps.birProfiles = &services_->birProfiles();
        deps.reprints = &services_->reprintControl();
        deps.backups = &services_->backupViewModel();
        deps.currentUser = [auth] { return auth->currentUser(); };
        deps.pickBackupFile = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Restore Center"), {},
                                                QStringLiteral("POS Backup (*.json)"));
        };
        deps.saveBackupFile = [this](const QString& offeredName) {
            return QFileDialog::getSaveFileName(this, settings_backup::kSaveDialogTitle, offeredName,
                                                QStringLiteral("POS Backup (*.json)"));
        };
        deps.invoiceNumbers = &services_->invoiceNumbers();
        deps.readSeriesPanel = services_->seriesPanelReader();
        deps.initialCategory = argument.toString();
        deps.sync = &services_->backendSync();
        deps.localNetwork = &services_->localNetwork();
        deps.dataReset = &services_->dataReset();
        deps.changePassword = [auth](const QString& current, const QString& next) {
            return auth->changePasswordAsync(current, next);
        };
        deps.logoutToLogin = [this, auth] {
            auth->logout();
            if (navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        };
        deps.pickMedia = [this](const QString& mediaType) {
            return mediaType == QLatin1String("video")
                       ? QFileDialog::getOpenFileNames(this, QStringLiteral("Add Videos"), {},
                                                       QStringLiteral("Videos (*.mp4)"))
                       : QFileDialog::getOpenFileNames(this, QStringLiteral("Add Images"), {},
                                                       QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
        };
        return new SettingsScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::shortcutSettings, [this](const QVariant&) -> QWidget* {
        return new ShortcutSettingsScreen(&services_->preferences(), &services_->settings());
    });
    // A saved permission change bumps the refresh signal: every signed-in
    // check, the shell's gates included, follows without a restart.
    navigator_->setScreenFactory(routes::userManagement, [this](const QVariant&) -> QWidget* {
        UserManagementScreen::Dependencies deps;
        deps.auth = &services_->auth();
        deps.roles = &services_->rolePermissions();
        deps.settings = &services_->settings();
        deps.openRolePermissions = [this] { navigator_->push(routes::rolePermissions); };
        deps.permissionsChanged = [this] { services_->refresh().bump(); };
        return new UserManagementScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::rolePermissions, [this](const QVariant&) -> QWidget* {
        return new RolePermissionsScreen(
            {&services_->auth(), &services_->rolePermissions(), [this] { services_->refresh().bump(); }});
    });
    // Branches and terminals; the signed-in user is the actor of every change.
    navigator_->setScreenFactory(routes::branchTerminals, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        auth->loadUsers();
        BranchTerminalScreen::Dependencies deps;
        deps.service = &services_->branchTerminals();
        deps.actor = [auth] { return auth->currentUser(); };
        deps.users = [auth] { return auth->users(); };
        return new BranchTerminalScreen(std::move(deps));
    });
    // The product form: empty for "/product-form", or the Product handed in as the argument.
    navigator_->setScreenFactory(routes::productForm, [this](const QVariant& args) -> QWidget* {
        std::optional<Product> edited;
        if (args.canConvert<Product>()) edited = args.value<Product>();
        if (services_->productViewModel().products().isEmpty()) services_->productViewModel().loadProducts();
        ProductFormScreen::Dependencies deps;
        deps.form = new ProductFormViewModel(services_->productViewModel(), &services_->productRecipes(), edited);
        deps.auth = &services_->auth();
        deps.settings = &services_->settings();
        deps.close = [this] { navigator_->pop(); };
        deps.pickImage = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Choose Image"), {},
                                                QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
        };
        return showing(new ProductFormScreen(std::move(deps)), {&services_->productViewModel().revisions()});
    });
    // Customers: the directory (with the profile and payment panels) and the
    // form, empty for "/customer-form" or the Customer handed in.
    navigator_->setScreenFactory(routes::customers, [this](const QVariant&) -> QWidget* {
        CustomerListScreen::Dependencies deps;
        deps.customers = &services_->customerViewModel();
        deps.hooks.openForm = [this](const std::optional<Customer>& customer) {
            navigator_->push(routes::customerForm, customer ? QVariant::fromValue(*customer) : QVariant());
        };
        deps.hooks.paymentMethods = [this]() -> std::optional<QList<PaymentMethodConfig>> {
            const auto& settings = services_->settings().settings();
            if (!settings) return std::nullopt;
            return settings->paymentMethodConfigs;
        };
        deps.hooks.storeName = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->storeName : QString();
        };
        deps.hooks.storeAddress = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->address : QString();
        };
        deps.hooks.choosePdfPath = [this](const QString& suggested) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Save Statement of Account"), suggested,
                                                QStringLiteral("PDF (*.pdf)"));
        };
        return showing(new CustomerListScreen(std::move(deps)), {&services_->customerViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::customerForm, [this](const QVariant& args) -> QWidget* {
        CustomerFormScreen::Dependencies deps;
        deps.customers = &services_->customerViewModel();
        if (args.canConvert<Customer>()) deps.customer = args.value<Customer>();
        deps.close = [this] { navigator_->pop(); };
        return showing(new CustomerFormScreen(std::move(deps)), {&services_->customerViewModel().revisions()});
    });
    // The product list and the category and brand screens share their hooks.
    auto catalogHooks = [this] {
        ProductListHooks hooks;
        hooks.navigate = [this](const QString& route, const QVariant& arg) { navigator_->push(route, arg); };
        hooks.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("CSV or PDF (*.csv *.pdf)"));
        };
        hooks.chooseImportFile = [this] {
            return QFileDialog::getOpenFileName(this, QStringLiteral("Import Products"), {},
                                                QStringLiteral("Product files (*.csv *.xlsx)"));
        };
        hooks.ask = [this](const QString& title, const QString& text, const QStringList& buttons) {
            return askQuestion(this, title, text, buttons);
        };
        hooks.settings = [this] { return services_->settings().settings(); };
        hooks.catalogueChanged = [this] { services_->posViewModel().initialize(); };
        hooks.today = [] { return QDate::currentDate(); };
        hooks.nowMsecs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        return hooks;
    };
    navigator_->setScreenFactory(routes::products, [this, catalogHooks](const QVariant&) -> QWidget* {
        auto& products = services_->productViewModel();
        if (products.products().isEmpty() && !products.isLoading())
            products.loadProductsInBackground(QStringLiteral("products"));
        return showing(
            new ProductListScreen(products, services_->products(), &services_->signedInUser(), catalogHooks()),
            {&products.revisions()});
    });
    // The labels chosen in the product list's label dialog, before printing or saving.
    navigator_->setScreenFactory(routes::productLabelPreview, [this](const QVariant& args) -> QWidget* {
        ProductLabelPreviewScreen::Dependencies deps;
        if (args.canConvert<LabelPreviewRequest>()) deps.request = args.value<LabelPreviewRequest>();
        deps.printer = &services_->printService();
        deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("PDF (*.pdf)"));
        };
        deps.back = [this] { navigator_->pop(); };
        deps.openedMsecs = QDateTime::currentMSecsSinceEpoch();
        return new ProductLabelPreviewScreen(std::move(deps));
    });
    navigator_->setScreenFactory(routes::categories, [this, catalogHooks](const QVariant&) -> QWidget* {
        return showing(
            new LookupListScreen(LookupListScreen::Kind::categories, services_->productViewModel(), catalogHooks()),
            {&services_->productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::brands, [this, catalogHooks](const QVariant&) -> QWidget* {
        return showing(
            new LookupListScreen(LookupListScreen::Kind::brands, services_->productViewModel(), catalogHooks()),
            {&services_->productViewModel().revisions()});
    });
    // The inventory command centre and expiry tracking.
    navigator_->setScreenFactory(routes::inventory, [this](const QVariant&) -> QWidget* {
        if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("inventory"));
        InventoryScreen::Dependencies deps;
        deps.inventory = &services_->inventoryViewModel();
        deps.products = &services_->productViewModel();
        deps.settings = &services_->settings();
        deps.coffeeShopEnabled = [this] {
            const auto& settings = services_->settings().settings();
            return settings && settings->enableCoffeeShop &&
                   services_->auth().isModuleEnabled(QStringLiteral("coffee_shop"));
        };
        deps.printers = {&services_->thermalPrinter(), &services_->printService()};
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.editProduct = [this](const Product& product) {
            navigator_->push(routes::productForm, QVariant::fromValue(product));
        };
        deps.close = [this] { navigator_->pop(); };
        return showing(new InventoryScreen(std::move(deps)),
                       {&services_->inventoryViewModel().revisions(), &services_->productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::expiryTracking, [this](const QVariant&) -> QWidget* {
        ExpiryTrackingScreen::Dependencies deps;
        deps.expiry = &services_->expiryViewModel();
        deps.auth = &services_->auth();
        deps.settings = &services_->settings();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        return showing(new ExpiryTrackingScreen(std::move(deps)), {&services_->expiryViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::stockTransfers, [this](const QVariant&) -> QWidget* {
        if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("stock transfers"));
        // Each opening starts with its own state: no draft, first branches chosen.
        auto* transfers = new StockTransferViewModel(
            StockTransferViewModel::Dependencies{services_->stockTransfers(), services_->stockTransferSync()});
        StockTransferScreen::Dependencies deps;
        deps.transfers = transfers;
        deps.products = &services_->productViewModel();
        deps.settings = &services_->settings();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        auto* screen = new StockTransferScreen(std::move(deps));
        transfers->setParent(screen);
        return screen;
    });
    registerPurchasingScreens();
    registerReportsCenterScreen();
}

// Purchase orders, receiving and the supplier ledger, acting as the signed-in user.
void QuorvelPosApp::registerPurchasingScreens() {
    AuthViewModel* auth = &services_->auth();
    const PurchasingUser user{[auth] { return auth->currentUser() ? auth->currentUser()->name : QString(); },
                              [auth] { return auth->currentUser() ? auth->role() : QString(); },
                              [auth](const QString& key) { return auth->can(key); }};
    navigator_->setScreenFactory(routes::purchaseOrders, [this, user](const QVariant&) -> QWidget* {
        return showing(
            new PurchaseOrdersScreen({&services_->purchaseOrderViewModel(), &services_->productViewModel(), user}),
            {&services_->purchaseOrderViewModel().revisions(), &services_->productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::receiving, [this, user](const QVariant&) -> QWidget* {
        return showing(new ReceivingScreen({&services_->receivingViewModel(), user,
                                            [this](const QString& route) { navigator_->push(route); }}),
                       {&services_->receivingViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::supplierLedger, [this, user](const QVariant&) -> QWidget* {
        SupplierLedgerScreen::Dependencies deps;
        deps.ledger = &services_->supplierLedgerViewModel();
        deps.user = user;
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        SettingsViewModel* settings = &services_->settings();
        deps.paymentMethods = [settings] {
            return settings->settings() ? settings->settings()->paymentMethodConfigs : QList<PaymentMethodConfig>{};
        };
        return showing(new SupplierLedgerScreen(std::move(deps)), {&services_->supplierLedgerViewModel().revisions()});
    });
}

// The reports center reads the view models as they are; it loads nothing on opening.
void QuorvelPosApp::registerReportsCenterScreen() {
    navigator_->setScreenFactory(routes::reportsCenter, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        SettingsViewModel* settings = &services_->settings();
        ReportsCenterScreen::Dependencies deps;
        deps.access = [auth, settings] {
            const auto& store = settings->settings();
            return reports_center::Access{[auth](const QString& key) { return auth->can(key); },
                                          [auth](const QString& key) { return auth->isModuleEnabled(key); },
                                          store && store->enableLaundryShop};
        };
        deps.accessNotifiers = {auth, settings};
        deps.sales = &services_->salesViewModel();
        deps.inventory = &services_->inventoryViewModel();
        deps.customers = &services_->customerViewModel();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        // The laundry figures count the orders of the laundry board; a shop
        // that has not opened it yet loads them once (a few indexed reads).
        if (const auto& store = settings->settings();
            store && store->enableLaundryShop && auth->isModuleEnabled(QStringLiteral("laundry_shop"))) {
            LaundryViewModel* laundry = &services_->laundryViewModel();
            deps.laundry = laundry;
            if (!laundry->isLoaded() && !laundry->isLoading())
                QTimer::singleShot(0, laundry, [laundry] {
                    runGuarded(
                        QStringLiteral("Laundry figures"), [laundry] { laundry->load(); }, FailureMode::DebugLine);
                });
        }
        return showing(new ReportsCenterScreen(std::move(deps)),
                       {&services_->salesViewModel().revisions(), &services_->inventoryViewModel().revisions(),
                        &services_->customerViewModel().revisions()});
    });
}

}  // namespace qpos
