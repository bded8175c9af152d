#include "app/accounts_wiring.h"
#include <QTimer>
#include "app/core_wiring.h"
#include "app/local_host_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "models/module_visibility.h"
#include "platform/bluetooth_scanner.h"
#include "platform/settings_preference_store.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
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
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/electronics_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/settings_repository.h"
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
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "services/thermal_printer_service.h"
#include "utils/background.h"
#include "utils/credentials.h"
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
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_entries.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/start_routing.h"

namespace qpos {

AppServices::AccountsPart::AccountsPart() = default;
AppServices::AccountsPart::~AccountsPart() = default;

// The users, their sign-in, roles and the PIN checks of approvals.
void AppServices::setupAccounts() {
    {
        UserRepository::Options userOptions;
        // The first start's administrator credential is derived on a worker
        // while the rest of start-up runs; the sign-in screen asks for it later.
        userOptions.precomputedAdminCredential = [this](const QString& password) {
            if (!accounts_->adminCredential.isValid() || password != accounts_->adminCredentialFor) return QString();
            return accounts_->adminCredential.result();
        };
        // A password supplied to this start is the one the administrator gets,
        // however late the account is made.
        const QString supplied = qEnvironmentVariable(UserRepository::kInitialAdminPasswordVariable);
        if (!supplied.trimmed().isEmpty()) userOptions.initialAdminPassword = [supplied] { return supplied; };
        accounts_->users =
            std::make_unique<UserRepository>(database_, *core_->audit, *core_->authStore, *core_->hasher, userOptions);
        if (!supplied.trimmed().isEmpty() && database_.isOpen() && !accounts_->users->adminHasCredential()) {
            accounts_->adminCredentialFor = supplied;
            accounts_->adminCredential = core_->hasher->hashPasswordAsync(supplied);
        }
    }
    accounts_->login = std::make_unique<LoginService>(*accounts_->users);
    accounts_->rolePermissions = std::make_unique<RolePermissionService>(database_, *core_->audit, *core_->hasher);
    accounts_->rolePermissions->setThrottle(core_->throttle.get());
    // Compliance switches change only for a signed-in owner or admin; the
    // service verifies the owner PIN itself for a change that weakens them.
    accounts_->pinVerifier = std::make_unique<UserPinVerifier>(*accounts_->users);
    accounts_->deviceAdminCheck = std::make_unique<DeviceAdminCheck>(
        DeviceAdminCheck::Dependencies{*accounts_->users, *accounts_->pinVerifier, core_->throttle.get()});
    accounts_->approvalThrottle =
        std::make_unique<FailedAttemptThrottle>(database_, QStringLiteral("manager_approval"));
    accounts_->managerApprover = std::make_unique<ManagerApprover>(
        ManagerApprover::Dependencies{*accounts_->pinVerifier, *core_->audit, accounts_->approvalThrottle.get()});
}

void AppServices::whenAdminCredentialReady(QObject* context, std::function<void()> then) {
    if (!accounts_->adminCredential.isValid() || accounts_->adminCredential.isFinished()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    onFinished(accounts_->adminCredential, context, std::move(then));
}

AuthViewModel& AppServices::auth() {
    if (!accounts_->auth) {
        AuthViewModel::Options authOptions;
        authOptions.throttle = core_->throttle.get();
        authOptions.deviceRole = [this] { return core_->settingsRepository->getSettings().syncDeviceRole; };
        authOptions.withdrawnDeviceStatus = [this]() -> std::optional<QString> {
            const QString authorised = core_->session->value(QLatin1String(SessionKeys::kDeviceAuthorized))
                                           .value_or(QString())
                                           .trimmed()
                                           .toLower();
            if (authorised != QLatin1String("false") && authorised != QLatin1String("0")) return std::nullopt;
            return core_->session->value(QLatin1String(SessionKeys::kDeviceStatus)).value_or(QString());
        };
        accounts_->auth = std::make_unique<AuthViewModel>(*accounts_->login, *accounts_->rolePermissions,
                                                          host_->branchTerminals.get(), authOptions);
        // The session is restored by the first screen (the splash), not here.
        accounts_->auth->revisions().follow(core_->refresh.get());
        proxies_.made("AuthViewModel");
    }
    return *accounts_->auth;
}

AccessContext& AppServices::access() {
    if (!accounts_->access) accounts_->access = std::make_unique<AppAccessContext>(auth(), settings(), compliance());
    return *accounts_->access;
}

UserRepository& AppServices::users() { return *accounts_->users; }
LoginService& AppServices::login() { return *accounts_->login; }
DeviceAdminCheck& AppServices::deviceAdminCheck() { return *accounts_->deviceAdminCheck; }
RolePermissionService& AppServices::rolePermissions() { return *accounts_->rolePermissions; }
ManagerApprover& AppServices::managerApprover() { return *accounts_->managerApprover; }

}  // namespace qpos
