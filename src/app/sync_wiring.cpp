#include "app/sync_wiring.h"

#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/local_host_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "viewmodels/pos_layout_rules.h"
#include "models/module_visibility.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/shift_sync_hook.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/financial_report_service.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_branch_stock_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "utils/app_constants.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"
#include "utils/lenient.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::SyncPart::SyncPart() = default;
AppServices::SyncPart::~SyncPart() = default;

// The backend's transport: the sync context, the pushes after each local
// change and this device's heartbeat.
void AppServices::setupSyncTransport() {
    sync_->syncContexts = std::make_unique<SyncContextReader>(
        SyncContextReader::Dependencies{database_, *core_->session, *core_->backendAccess});
    sync_->stockSync = std::make_unique<StockMovementSync>(
        StockMovementSync::Dependencies{database_, *core_->api, *core_->backendAccess, *sync_->syncContexts});
    // Each committed catalogue or customer save is pushed in the background.
    sync_->changePush = std::make_unique<ChangePush>(
        ChangePush::Dependencies{database_, *core_->api, *core_->backendAccess, *core_->session, *sync_->syncContexts});
    // A settings save with backend sync on sends the shared settings.
    sync_->sharedSettingsPush = std::make_unique<SharedSettingsPush>(
        SharedSettingsPush::Dependencies{*core_->api, *core_->backendAccess, *core_->session});
    core_->settingsRepository->setSharedSettingsPusher(
        [push = sync_->sharedSettingsPush.get()](const StoreSettings& saved) { push->push(saved); });
    // The backend's record of this device: the sync cycle's presence and the
    // signed-in user's heartbeat.
    sync_->deviceHeartbeat = std::make_unique<DeviceHeartbeat>(DeviceHeartbeat::Dependencies{
        database_, *core_->api, *core_->backendAccess, *core_->session, *core_->settingsRepository});
    // Transfers and module branch stock push right after a local change, over
    // the store's endpoint and stored token, while backend sync is on.
    sync_->backendPush = std::make_unique<BackendPush>(BackendPush::Dependencies{
        *core_->api, *core_->backendAccess, [this] { return core_->settingsRepository->getSettings().apiEndpoint; }});
}

// The exchanges over the stored sales and the accounts: the backend side of
// sign-in, the snapshot at connection, the sales, shift and stock pushes and
// the remote sales pull.
void AppServices::setupSyncExchange() {
    accounts_->login->setBackendHeartbeat(
        [this](const User& user) { return sync_->deviceHeartbeat->sendSignInHeartbeat(user); });
    {
        auto endpoint = [this] { return accounts_->users->apiBaseUrl(AppConstants::normalizeApiEndpoint); };
        BackendUserSync::Dependencies syncDeps{
            .db = database_,
            .api = *core_->api,
            .session = *core_->session,
            .backendSyncEnabled = [this] { return accounts_->users->isBackendSyncEnabled(); },
            .endpoint = endpoint};
        syncDeps.refreshModules = [this](const QString& url, const QString& token) {
            return sync_->backendLogin->refreshModulePermissionsFromBackend(url, token);
        };
        sync_->backendUserSync = std::make_unique<BackendUserSync>(syncDeps);
        BackendLoginService::Dependencies loginDeps{.db = database_,
                                                    .api = *core_->api,
                                                    .session = *core_->session,
                                                    .users = *accounts_->users,
                                                    .userSync = *sync_->backendUserSync};
        // A sign-in or pairing brings the store's snapshot in (built once the sales are there).
        loginDeps.importSnapshot = [this](const QString& url, const QString& token,
                                          const std::optional<QString>& storeName) {
            return sync_->connectionImport->importAtConnection(url, token, storeName);
        };
        // A device the backend no longer authorises signs its user out, as the heartbeat does.
        loginDeps.onDeviceRevoked = [this] {
            QTimer::singleShot(0, core_->refresh.get(), [this] {
                if (accounts_->auth && accounts_->auth->currentUser()) accounts_->auth->logout();
            });
        };
        sync_->backendLogin = std::make_unique<BackendLoginService>(loginDeps);
        accounts_->login->setBackendClient(sync_->backendLogin.get());
    }
    sync_->connectionImport = std::make_unique<ConnectionSnapshotImport>(ConnectionSnapshotImport::Dependencies{
        database_, *core_->api, *core_->session, *counter_->transactions, *sync_->backendUserSync});
    sync_->stockSync->setOfflineQueue(compliance_->offlineCompliance.get());
    sync_->salesSync =
        std::make_unique<SalesSyncService>(SalesSyncService::Dependencies{.db = database_,
                                                                          .sales = *counter_->transactions,
                                                                          .offline = *compliance_->offlineCompliance,
                                                                          .api = *core_->api,
                                                                          .contexts = *sync_->syncContexts,
                                                                          .audit = core_->audit.get(),
                                                                          .stock = sync_->stockSync.get()});
    sync_->remoteSales = std::make_unique<RemoteSalesPull>(RemoteSalesPull::Dependencies{
        .sales = *counter_->transactions, .api = *core_->api, .contexts = *sync_->syncContexts});
    // The sync cycle's whole upload, after the module stock and transfers.
    sync_->masterDataPush = std::make_unique<MasterDataPush>(
        MasterDataPush::Dependencies{.db = database_,
                                     .api = *core_->api,
                                     .access = *core_->backendAccess,
                                     .session = *core_->session,
                                     .settings = *core_->settingsRepository,
                                     .moduleStock = office_->moduleBranchInventory.get(),
                                     .transfers = office_->stockTransferSync.get()});
    // Every change of a shift starts its push (folded while one runs).
    sync_->shiftSync = std::make_unique<ShiftSyncService>(
        ShiftSyncService::Dependencies{database_, *core_->api, *core_->backendAccess, *sync_->syncContexts});
}

BackendSyncViewModel& AppServices::backendSync() {
    if (!sync_->backendSync) {
        BackendSyncViewModel::Steps steps;
        steps.syncEnabled = [this] { return core_->backendAccess->isBackendSyncEnabled(); };
        steps.usesRemoteSession = [this] {
            const std::optional<User>& user = auth().currentUser();
            if (!user) return false;
            const QString source = user->source.trimmed().toLower();
            return source == QLatin1String("synced") || source == QLatin1String("local_host");
        };
        steps.storedEndpoint = [this] {
            return readText(SettingsRepository::preferredSettingsRow(database_).value(QStringLiteral("api_endpoint")))
                .trimmed();
        };
        steps.hasToken = [this] { return core_->backendAccess->hasBackendAuthToken(); };
        steps.checkConnection = [this](const QString& endpoint) {
            return core_->backendAccess->checkBackendConnection(endpoint);
        };
        steps.connectionError = [this](const QString& endpoint) {
            return core_->backendAccess->getBackendConnectionError(endpoint);
        };
        steps.pushSales = [this] { return sync_->salesSync->syncPendingTransactions(); };
        steps.pushShifts = [this] { return shiftSync().pushPendingCashierShifts(); };
        steps.pushStockMovements = [this] { return sync_->stockSync->syncStockMovements(); };
        steps.importSnapshot = [this](const QString& endpoint, const QString& cycleStart) {
            // The backend's terminal list may hand this device its own code.
            return storeSnapshotImport().syncBootstrapFromBackend(endpoint, cycleStart).then(
                core_->refresh.get(), [this](bool imported) {
                    try {
                        if (imported && host_->branchTerminals) host_->branchTerminals->adoptListedTerminalCode();
                    } catch (const std::exception& e) {
                        qCWarning(lcSync).noquote() << "The backend's terminal code was not taken:" << errorText(e);
                    }
                    return imported;
                });
        };
        steps.pullSales = [this] { return sync_->remoteSales->pullRemoteTransactions(); };
        steps.pullLeftOut = [this] { return sync_->remoteSales->lastSalesLeftOut(); };
        steps.accountAccessLastSyncAt = [this] { return core_->session->getAccountAccessLastSyncAt(); };
        steps.offline = compliance_->offlineCompliance.get();
        steps.sendHeartbeat = [this](const QString& endpoint) {
            return sync_->deviceHeartbeat->sendDeviceHeartbeat(endpoint);
        };
        steps.pushMasterData = [this](const QString& endpoint) {
            return sync_->masterDataPush->pushLocalMasterDataToBackend(endpoint);
        };
        steps.refreshAccountAccess = [this] {
            return sync_->backendLogin->refreshCurrentAccountAccessFromBackend().then(
                [](const Result<std::optional<User>>& refreshed) {
                    return refreshed.isSuccess() ? Result<void>::success() : Result<void>::failure(refreshed.message());
                });
        };
        sync_->backendSync = std::make_unique<BackendSyncViewModel>(std::move(steps));
        sync_->backendSync->setRefreshController(core_->refresh.get());
        proxies_.made("BackendSyncViewModel");
        sync_->backendSync->initialize();
    }
    return *sync_->backendSync;
}

StoreSnapshotClient& AppServices::storeSnapshots() {
    if (!sync_->storeSnapshots)
        sync_->storeSnapshots = std::make_unique<StoreSnapshotClient>(*core_->api, *core_->session);
    return *sync_->storeSnapshots;
}

StoreSnapshotImport& AppServices::storeSnapshotImport() {
    if (!sync_->storeSnapshotImport)
        sync_->storeSnapshotImport = std::make_unique<StoreSnapshotImport>(
            StoreSnapshotImport::Dependencies{database_, storeSnapshots(), *core_->session});
    return *sync_->storeSnapshotImport;
}

ShiftSyncService& AppServices::shiftSync() { return static_cast<ShiftSyncService&>(*sync_->shiftSync); }

SyncContextReader& AppServices::syncContexts() { return *sync_->syncContexts; }
SalesSyncService& AppServices::salesSync() { return *sync_->salesSync; }
StockMovementSync& AppServices::stockSync() { return *sync_->stockSync; }
RemoteSalesPull& AppServices::remoteSales() { return *sync_->remoteSales; }
ChangePush& AppServices::changePush() { return *sync_->changePush; }
MasterDataPush& AppServices::masterDataPush() { return *sync_->masterDataPush; }
DeviceHeartbeat& AppServices::deviceHeartbeat() { return *sync_->deviceHeartbeat; }
SharedSettingsPush& AppServices::sharedSettingsPush() { return *sync_->sharedSettingsPush; }
BackendLoginService& AppServices::backendLogin() { return *sync_->backendLogin; }
BackendUserSync& AppServices::backendUserSync() { return *sync_->backendUserSync; }

void QuorvelPosApp::registerSyncScreens() {
    // The sync center over the offline queue and the sync cycle.
    navigator_->setScreenFactory(routes::syncCenter, [this](const QVariant&) -> QWidget* {
        SyncCenterScreen::Dependencies deps;
        deps.offline = &services_->offlineCompliance();
        deps.sync = &services_->backendSync();
        AppServices* app = services_;
        deps.joinedToHost = [app] {
            const auto& loaded = app->settings().settings();
            return loaded && pos_rules::isHostClient(&*loaded);
        };
        deps.backendSync = [app] {
            const auto& loaded = app->settings().settings();
            return loaded && loaded->enableBackendSync;
        };
        deps.hostSync = posHostSyncDependencies(*services_);
        return new SyncCenterScreen(std::move(deps));
    });
}

}  // namespace qpos
