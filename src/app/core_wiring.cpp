#include "app/core_wiring.h"
#include <QNetworkAccessManager>
#include "app/local_host_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "local_db/worker_connection.h"
#include "utils/log_categories.h"
#include "models/module_visibility.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/window_placement.h"
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/manager_approver.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/shortcut_service.h"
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
#include "utils/background.h"
#include "utils/credentials.h"
#include "utils/doc_layout/doc_layout.h"
#include "viewmodels/access_context.h"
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
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos {

AppServices::CorePart::CorePart() = default;
AppServices::CorePart::~CorePart() = default;

namespace {
// The catalogue's view of the signed-in user.
class AuthPermissionChecker : public PermissionChecker {
public:
    // Asks for the view model only when a right is checked, so making the
    // services does not make it.
    explicit AuthPermissionChecker(std::function<AuthViewModel&()> auth) : auth_(std::move(auth)) {}
    bool can(const QString& key) const override { return auth_().can(key); }
    QString currentUserId() const override { return auth_().currentUser() ? auth_().currentUser()->id : QString(); }
    QString currentUserName() const override { return auth_().currentUser() ? auth_().currentUser()->name : QString(); }
    QString currentUserRole() const override { return auth_().role(); }

private:
    std::function<AuthViewModel&()> auth_;
};
}  // namespace

// The store-wide services every area builds on: the session and its stores,
// the audit trail, the settings, the network envelope and the signed-in user.
void AppServices::setupCore() {
    core_->refresh = std::make_unique<AppRefreshController>();
    core_->secrets = createPlatformSecretStore();
    core_->session = std::make_unique<SessionService>(*core_->secrets);
    core_->authStore = std::make_unique<SessionAuthStore>(*core_->session);
    core_->preferences = std::make_unique<SettingsPreferenceStore>(core_->session->preferencesPath());
    core_->uxPreferences = std::make_unique<CustomerUxPreferences>(core_->preferences.get());
    core_->audit = std::make_unique<AuditTrailService>(database_);
    core_->notifier = std::make_unique<TraySystemNotifier>();
    InventoryAlertService::Dependencies alertDeps{database_, core_->notifier.get()};
    alertDeps.showInAppAlert = [](const QString& text) { AppMessenger::showToast(text); };
    core_->inventoryAlerts = std::make_unique<InventoryAlertService>(alertDeps);
    core_->hasher = std::make_unique<CredentialHasher>(CredentialHasher::applicationIterations());
    core_->throttle = std::make_unique<FailedAttemptThrottle>(database_);
    core_->settingsRepository = std::make_unique<SettingsRepository>(database_, *core_->session, *core_->audit);
    core_->network = std::make_unique<QNetworkAccessManager>();
    core_->api = std::make_unique<ApiService>(*core_->network);
    core_->backendAccess = std::make_unique<BackendAccess>(BackendAccess::Dependencies{
        *core_->api, *core_->session, [this] { return core_->settingsRepository->getSettings().enableBackendSync; }});
    core_->permissionChecker = std::make_unique<AuthPermissionChecker>([this]() -> AuthViewModel& { return auth(); });
    core_->auditExports = std::make_unique<AuditExportService>(*core_->audit, core_->permissionChecker.get());
}

std::function<QString()> AppServices::deviceIdReader() {
    return [this] { return core_->session->getOrCreateDeviceId(); };
}

namespace {

// The low-stock check of the products a stock change touched: read on a
// worker's connection, alerts written and shown on the UI thread. The stock
// change's own transaction commits first, as the worker reads committed rows.
void startLowStockCheck(AppDatabase& db, QObject* guard, InventoryAlertService& alerts, const QStringList& ids,
                        const QString& source) {
    if (db.inTransaction()) {
        // Again once the event loop comes round, after the commit; a queued
        // call to the guard goes with it.
        QMetaObject::invokeMethod(
            guard, [&db, guard, &alerts, ids, source] { startLowStockCheck(db, guard, alerts, ids, source); },
            Qt::QueuedConnection);
        return;
    }
    runOnWorkerConnection(
        guard, QStringLiteral("low-stock check"), db.databasePath(),
        [ids](AppDatabase& own) { return InventoryAlertService::readProducts(own, ids); },
        [&alerts](const InventoryAlertService::StockReading& reading) { alerts.apply(reading); },
        [source](const AppError& e) {
            qCDebug(lcDb).noquote() << "Inventory alert check failed (" << source << "): " << e.message();
        });
}

}  // namespace

std::function<void(const QStringList&, const QString&)> AppServices::lowStockCheck() {
    return [this](const QStringList& ids, const QString& source) {
        startLowStockCheck(database_, core_->refresh.get(), *core_->inventoryAlerts, ids, source);
    };
}

SettingsViewModel& AppServices::settings() {
    if (!core_->settingsViewModel) {
        core_->settingsViewModel = std::make_unique<SettingsViewModel>(*core_->settingsRepository, *host_->localHost);
        core_->settingsViewModel->revisions().follow(core_->refresh.get());
        core_->settingsViewModel->readRevisionsOnWorker(database_.databasePath());
        proxies_.made("SettingsViewModel");
        core_->settingsViewModel->loadSettings();
    }
    return *core_->settingsViewModel;
}

const PermissionChecker& AppServices::signedInUser() const { return *core_->permissionChecker; }

AppRefreshController& AppServices::refresh() { return *core_->refresh; }
SessionService& AppServices::session() { return *core_->session; }
AuditTrailService& AppServices::audit() { return *core_->audit; }
AuditExportService& AppServices::auditExports() { return *core_->auditExports; }
SettingsRepository& AppServices::settingsRepository() { return *core_->settingsRepository; }
QNetworkAccessManager& AppServices::network() { return *core_->network; }
ApiService& AppServices::api() { return *core_->api; }
BackendAccess& AppServices::backendAccess() { return *core_->backendAccess; }
CustomerUxPreferences& AppServices::uxPreferences() { return *core_->uxPreferences; }
PreferenceStore& AppServices::preferences() { return *core_->preferences; }
InventoryAlertService& AppServices::inventoryAlerts() { return *core_->inventoryAlerts; }

}  // namespace qpos
