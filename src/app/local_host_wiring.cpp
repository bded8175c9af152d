#include "app/local_host_wiring.h"
#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "platform/bluetooth_scanner.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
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
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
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
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/documents/invoice_service.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/financial_report_service.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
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
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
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
#include "viewmodels/left_out_sales_text.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos {

AppServices::LocalHostPart::LocalHostPart() = default;
AppServices::LocalHostPart::~LocalHostPart() = default;

// This terminal in the shop's network: the local host and sign-in through a
// joined host, its catalogue and sale exchange, and this device's terminal.
void AppServices::setupLocalHost() {
    {
        host_->localHostHttp = std::make_unique<LocalHostHttp>();
        // The host's certificate folder; without one the host cannot start.
        QString identityFolder;
        try {
            identityFolder = AppDatabase::getWritableAppDataPath(QStringLiteral("local_host"));
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << "No folder for the local host certificate:" << errorText(e);
        }
        auto localNetwork = std::make_unique<LocalHostNetwork>(
            LocalHostNetwork::Dependencies{.users = *accounts_->users,
                                           .clock = Clock::system(),
                                           .identityFolder = identityFolder,
                                           .audit = core_->audit.get(),
                                           .http = host_->localHostHttp.get(),
                                           .localIp = {},
                                           .session = core_->session.get()});
        host_->localNetwork = localNetwork.get();
        host_->localHost = std::move(localNetwork);
        host_->localHostSignIn = std::make_unique<LocalHostSignIn>(
            LocalHostSignIn::Dependencies{database_, *accounts_->users, *core_->session, *host_->localHostHttp,
                                          [this](const QJsonObject& o) {
                                              if (host_->localHostCatalog) host_->localHostCatalog->store(o);
                                          },
                                          [this]() -> std::shared_ptr<LocalHostCatalogReceiver> {
                                              if (!host_->localHostCatalog) return nullptr;
                                              return host_->localHostCatalog->receiver();
                                          },
                                          [this](const QString& branch, const QString& code) {
                                              if (host_->branchTerminals)
                                                  host_->branchTerminals->registerAssignedTerminal(branch, code);
                                          },
                                          [this](const QJsonObject& o, QObject* guard) {
                                              if (!host_->localHostCatalog) return QtFuture::makeReadyFuture();
                                              return host_->localHostCatalog->fetchMedia(o, guard);
                                          },
                                          [this] { tellSignInLeftOut(); }});
        accounts_->login->setLocalHostClient(host_->localHostSignIn.get());
    }
    host_->localHostCatalog = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
        database_, *counter_->transactions, *core_->session, *host_->localHostHttp,
        [this] { return LocalHostAddress::clientTarget(accounts_->users->localSettings()); }});
    // Each sale stored on a client terminal goes to its local host at once.
    host_->localHostSales = std::make_unique<LocalHostSaleSubmission>(LocalHostSaleSubmission::Dependencies{
        *counter_->transactions, host_->localNetwork->client(), [this] { return accounts_->users->localSettings(); }});
    // Branches and terminals: changes by a settings manager, or at checkout
    // approved by an owner's PIN (throttled with the other PIN checks).
    {
        BranchTerminalService::Dependencies terminalDeps{database_, *core_->session, *core_->audit,
                                                         *accounts_->rolePermissions};
        terminalDeps.pins = accounts_->pinVerifier.get();
        terminalDeps.throttle = core_->throttle.get();
        terminalDeps.syncQueue = compliance_->offlineCompliance.get();
        host_->branchTerminals = std::make_unique<BranchTerminalService>(terminalDeps);
    }
    {
        LocalHostDataAccess hostData;
        hostData.db = &database_;
        hostData.transactions = counter_->transactions.get();
        hostData.shifts = counter_->shiftRepository.get();
        hostData.refresh = core_->refresh.get();
        hostData.may = [this](const QString& userId, const QString&, const QString& permission) {
            return accounts_->rolePermissions->userCan(userId, permission);
        };
        hostData.deviceId = [this] { return core_->session->getOrCreateDeviceId(); };
        host_->localNetwork->setDataAccess(std::move(hostData));
    }
}

void AppServices::tellSignInLeftOut() {
    // The received sales a sign-in's import left out (their invoice numbers
    // held by other sales here) are said on the message bar and kept in the
    // sync logs, where the Sync Center counts them.
    if (!host_->localHostCatalog) return;
    const QStringList leftOut = host_->localHostCatalog->lastSalesLeftOut();
    if (leftOut.isEmpty()) return;
    const QString text = QStringLiteral("Products loaded from the host. ") + leftOutSalesSentence(leftOut);
    offlineCompliance().recordFinishedRun(QString::fromLatin1(kHostImportAction), true, text, 0, 0,
                                          int(leftOut.size()));
    AppMessenger::showMessage(text);
}

LocalHostJoinViewModel& AppServices::localHostJoin() {
    if (!host_->localHostJoin)
        host_->localHostJoin = std::make_unique<LocalHostJoinViewModel>(LocalHostJoinViewModel::Dependencies{
            host_->localNetwork->client(), settings(), *core_->session, [this] { auth().logout(); }});
    return *host_->localHostJoin;
}

LocalHostNetwork& AppServices::localNetwork() { return *host_->localNetwork; }
LocalHostCatalogImport& AppServices::localHostCatalog() { return *host_->localHostCatalog; }
BranchTerminalService& AppServices::branchTerminals() { return *host_->branchTerminals; }

}  // namespace qpos
