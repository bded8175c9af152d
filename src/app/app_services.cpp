#include "app/app_services.h"
#include "services/audit_export_service.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/sync_context.h"

#include "repositories/coffee_shop_repository.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "models/module_visibility.h"
#include "repositories/electronics_repository.h"
#include "services/sync/electronics_backend_link.h"

#include "viewmodels/electronics_viewmodel.h"

#include <QDir>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QTimer>
#include <limits>
#include "models/loyalty_settings.h"
#include "models/promo_rule.h"
#include "platform/in_memory_secret_store.h"
#include "platform/laundry_sms_service.h"
#include "platform/print_service.h"
#include "platform/printer_link.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/dialog_print_service.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/pos/sale_receipt_printer.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/dashboard_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/kiosk_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_image_store.h"
#include "repositories/product_recipe_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/queueing_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/reprint_counter.h"
#include "repositories/reprint_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/shift_sync_hook.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_format.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/correction_service.h"
#include "services/customer_ledger_service.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/documents/invoice_renderer.h"
#include "services/documents/invoice_service.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/inventory_alert_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_branch_stock_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/local_host/kds_local_network_service.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "services/qa_test_data_service.h"
#include "services/reprint_control_service.h"
#include "services/reprint_flow.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/shortcut_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "local_db/worker_connection.h"
#include "utils/app_constants.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/credentials.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/worker.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/reading_reprint_gate.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos {

// The catalogue's view of the signed-in user.
class AppServices::AuthPermissionChecker : public PermissionChecker {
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

namespace {
ProductImageStore& sharedImageStore() {
    static ProductImageStore store;
    return store;
}

// The counter's receipt through the one print path of a sale: its first print
// is stamped and every later one goes through reprint control.
class ControlledSaleReceiptPrinter : public SaleReceiptPrinter {
public:
    explicit ControlledSaleReceiptPrinter(SaleDocumentPrinter& documents) : documents_(documents) {}
    void printSaleReceipt(const QString& saleId, Done done) override {
        Outcome outcome = Outcome::failed;
        try {
            const PrintOutcome printed = documents_.printSaleReceipt(saleId);
            switch (printed.status) {
            case PrintOutcome::Status::printed:
            case PrintOutcome::Status::cancelled: outcome = Outcome::printed; break;  // the user chose not to print
            case PrintOutcome::Status::refused:
                outcome = printed.message == QLatin1String(SaleDocumentPrinter::kNotConfigured) ||
                                  printed.message == QLatin1String(SaleDocumentPrinter::kSaleNotFound)
                              ? Outcome::notReady
                              : Outcome::failed;
                break;
            case PrintOutcome::Status::failed: outcome = Outcome::failed; break;
            }
            if (outcome != Outcome::printed) qCWarning(lcSales).noquote() << "Receipt not printed:" << printed.message;
        } catch (const std::exception& e) {
            qCWarning(lcSales).noquote() << "Receipt not printed:" << errorText(e);
        }
        if (done) done(outcome);
    }

private:
    SaleDocumentPrinter& documents_;
};

// Reading reprints under reprint control: approved (reason, maximum,
// approver's PIN) before the copy prints, recorded only once it printed.
class ControlledReadingReprintGate : public ReadingReprintGate {
public:
    ControlledReadingReprintGate(ReprintControlService& reprints, std::function<ReprintAuthorizer*()> authorizer,
                                 std::function<std::optional<User>()> requester)
        : reprints_(reprints), authorizer_(std::move(authorizer)), requester_(std::move(requester)) {}

    Decision authorise(const ReadingReprintRequest& r) override {
        const std::optional<User> requester = requester_();
        try {
            reprints_.precheck(r.documentType, r.number, requester);
            ReprintAuthorizer* ask = authorizer_();
            const ReprintPrompt prompt{r.documentType, r.number, reprints_.dialogSettings(),
                                       reprints_.approverChoices(requester ? requester->id : QString())};
            const auto input = ask ? ask->askForReprint(prompt) : std::nullopt;
            if (!input) return {false, QString()};  // cancelled: nothing to say
            ReprintRequest request;
            request.documentType = r.documentType;
            request.referenceNumber = r.number;
            request.branchId = r.branch;
            request.terminalId = r.terminalId;
            request.reason = input->reason;
            request.approverId = input->approverId;
            request.managerPin = input->managerPin;
            request.requester = requester;
            approvals_.insert(key(r), reprints_.authorize(request));
            return {};
        } catch (const AppError& e) {
            // A policy refusal reads as the policy says it.
            return {false, e.kind() == AppError::Kind::State ? e.message() : errorText(e)};
        } catch (const std::exception& e) {
            return {false, errorText(e)};
        }
    }

    void recordPrinted(const ReadingReprintRequest& r) override {
        const auto approval = approvals_.take(key(r));
        if (approval) reprints_.record(*approval);
    }

private:
    static QString key(const ReadingReprintRequest& r) { return r.documentType + QLatin1Char('|') + r.readingId; }

    ReprintControlService& reprints_;
    std::function<ReprintAuthorizer*()> authorizer_;
    std::function<std::optional<User>()> requester_;
    QHash<QString, std::optional<ReprintApproval>> approvals_;
};
}  // namespace

namespace {

// The low-stock check of the products a stock change touched: read on a
// worker's connection, alerts written and shown on the UI thread. The stock
// change's own transaction commits first, as the worker reads committed rows.
void startLowStockCheck(AppDatabase& db, QObject* guard, InventoryAlertService& alerts, const QStringList& ids,
                        const QString& source) {
    if (db.inTransaction()) {
        postWhileAlive(guard, [&db, guard, &alerts, ids, source] { startLowStockCheck(db, guard, alerts, ids, source); });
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

AppServices::AppServices(AppDatabase& database)
    : database_(database), refresh_(std::make_unique<AppRefreshController>()) {
    secrets_ = createPlatformSecretStore();
    session_ = std::make_unique<SessionService>(*secrets_);
    authStore_ = std::make_unique<SessionAuthStore>(*session_);
    preferences_ = std::make_unique<SettingsPreferenceStore>(session_->preferencesPath());
    uxPreferences_ = std::make_unique<CustomerUxPreferences>(preferences_.get());
    audit_ = std::make_unique<AuditTrailService>(database_);
    notifier_ = std::make_unique<TraySystemNotifier>();
    InventoryAlertService::Dependencies alertDeps{database_, notifier_.get()};
    alertDeps.showInAppAlert = [](const QString& text) { AppMessenger::showToast(text); };
    inventoryAlerts_ = std::make_unique<InventoryAlertService>(alertDeps);
    hasher_ = std::make_unique<CredentialHasher>();
    throttle_ = std::make_unique<FailedAttemptThrottle>(database_);
    localHost_ = std::make_unique<NoLocalHostControl>();

    settingsRepository_ = std::make_unique<SettingsRepository>(database_, *session_, *audit_);
    network_ = std::make_unique<QNetworkAccessManager>();
    api_ = std::make_unique<ApiService>(*network_);
    backendAccess_ = std::make_unique<BackendAccess>(BackendAccess::Dependencies{
        *api_, *session_, [this] { return settingsRepository_->getSettings().enableBackendSync; }});
    syncContexts_ =
        std::make_unique<SyncContextReader>(SyncContextReader::Dependencies{database_, *session_, *backendAccess_});
    stockSync_ = std::make_unique<StockMovementSync>(
        StockMovementSync::Dependencies{database_, *api_, *backendAccess_, *syncContexts_});
    // Each committed catalogue or customer save is pushed in the background.
    changePush_ = std::make_unique<ChangePush>(
        ChangePush::Dependencies{database_, *api_, *backendAccess_, *session_, *syncContexts_});
    // A settings save with backend sync on sends the shared settings.
    sharedSettingsPush_ =
        std::make_unique<SharedSettingsPush>(SharedSettingsPush::Dependencies{*api_, *backendAccess_, *session_});
    settingsRepository_->setSharedSettingsPusher(
        [push = sharedSettingsPush_.get()](const StoreSettings& saved) { push->push(saved); });
    // The backend's record of this device: the sync cycle's presence and the
    // signed-in user's heartbeat.
    deviceHeartbeat_ = std::make_unique<DeviceHeartbeat>(
        DeviceHeartbeat::Dependencies{database_, *api_, *backendAccess_, *session_, *settingsRepository_});

    {
        UserRepository::Options userOptions;
        // The first start's administrator credential is derived on a worker
        // while the rest of start-up runs; the sign-in screen asks for it later.
        userOptions.precomputedAdminCredential = [this](const QString& password) {
            if (!adminCredential_.isValid() || password != adminCredentialFor_) return QString();
            return adminCredential_.result();
        };
        // A password supplied to this start is the one the administrator gets,
        // however late the account is made.
        const QString supplied = qEnvironmentVariable(UserRepository::kInitialAdminPasswordVariable);
        if (!supplied.trimmed().isEmpty()) userOptions.initialAdminPassword = [supplied] { return supplied; };
        users_ = std::make_unique<UserRepository>(database_, *audit_, *authStore_, *hasher_, userOptions);
        if (!supplied.trimmed().isEmpty() && database_.isOpen() && !users_->adminHasCredential()) {
            adminCredentialFor_ = supplied;
            adminCredential_ = hasher_->hashPasswordAsync(supplied);
        }
    }
    login_ = std::make_unique<LoginService>(*users_);
    {
        localHostHttp_ = std::make_unique<LocalHostHttp>();
        // The host's certificate folder; without one the host cannot start.
        QString identityFolder;
        try {
            identityFolder = AppDatabase::getWritableAppDataPath(QStringLiteral("local_host"));
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << "No folder for the local host certificate:" << errorText(e);
        }
        auto localNetwork = std::make_unique<KdsLocalNetworkService>(
            KdsLocalNetworkService::Dependencies{.users = *users_,
                                                 .clock = Clock::system(),
                                                 .identityFolder = identityFolder,
                                                 .audit = audit_.get(),
                                                 .http = localHostHttp_.get(),
                                                 .localIp = {},
                                                 .session = session_.get()});
        localNetwork_ = localNetwork.get();
        localHost_ = std::move(localNetwork);
        localHostSignIn_ = std::make_unique<LocalHostSignIn>(
            LocalHostSignIn::Dependencies{database_, *users_, *session_, *localHostHttp_,
                                          [this](const QJsonObject& o) {
                                              if (localHostCatalog_) localHostCatalog_->store(o);
                                          },
                                          [this]() -> std::shared_ptr<LocalHostCatalogReceiver> {
                                              if (!localHostCatalog_) return nullptr;
                                              return localHostCatalog_->receiver();
                                          }});
        login_->setLocalHostClient(localHostSignIn_.get());
    }
    login_->setBackendHeartbeat([this](const User& user) { return deviceHeartbeat_->sendSignInHeartbeat(user); });
    {
        auto endpoint = [this] { return users_->apiBaseUrl(AppConstants::normalizeApiEndpoint); };
        BackendUserSync::Dependencies syncDeps{.db = database_,
                                               .api = *api_,
                                               .session = *session_,
                                               .backendSyncEnabled = [this] { return users_->isBackendSyncEnabled(); },
                                               .endpoint = endpoint};
        syncDeps.refreshModules = [this](const QString& url, const QString& token) {
            backendLogin_->refreshModulePermissionsFromBackend(url, token);
        };
        backendUserSync_ = std::make_unique<BackendUserSync>(syncDeps);
        BackendLoginService::Dependencies loginDeps{
            .db = database_, .api = *api_, .session = *session_, .users = *users_, .userSync = *backendUserSync_};
        // A sign-in or pairing brings the store's snapshot in (built once the sales are there).
        loginDeps.importSnapshot = [this](const QString& url, const QString& token,
                                          const std::optional<QString>& storeName) {
            connectionImport_->importAtConnection(url, token, storeName);
        };
        // A device the backend no longer authorises signs its user out, as the heartbeat does.
        loginDeps.onDeviceRevoked = [this] {
            QTimer::singleShot(0, refresh_.get(), [this] {
                if (auth_ && auth_->currentUser()) auth_->logout();
            });
        };
        backendLogin_ = std::make_unique<BackendLoginService>(loginDeps);
        login_->setBackendClient(backendLogin_.get());
    }
    rolePermissions_ = std::make_unique<RolePermissionService>(database_, *audit_, *hasher_);
    rolePermissions_->setThrottle(throttle_.get());

    complianceService_ = std::make_unique<ComplianceConfigurationService>(database_, *audit_);

    permissionChecker_ = std::make_unique<AuthPermissionChecker>([this]() -> AuthViewModel& { return auth(); });
    auditExports_ = std::make_unique<AuditExportService>(*audit_, permissionChecker_.get());
    const auto deviceId = [this] { return session_->getOrCreateDeviceId(); };
    // Stock changes start the low-stock check of the products they touched.
    const auto stockAlertCheck = [this](const QStringList& ids, const QString& source) {
        startLowStockCheck(database_, refresh_.get(), *inventoryAlerts_, ids, source);
    };
    ProductRepository::Dependencies productDeps{database_, *audit_, sharedImageStore()};
    productDeps.user = permissionChecker_.get();
    productDeps.deviceId = deviceId;
    productDeps.stockAlertCheck = stockAlertCheck;
    productDeps.sync = changePush_.get();
    products_ = std::make_unique<ProductRepository>(productDeps);

    transactions_ = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{database_});
    localHostCatalog_ = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
        database_, *transactions_, *session_, *localHostHttp_,
        [this] { return LocalHostAddress::clientTarget(users_->localSettings()); }});
    // Each sale stored on a client terminal goes to its local host at once.
    localHostSales_ = std::make_unique<LocalHostSaleSubmission>(LocalHostSaleSubmission::Dependencies{
        *transactions_, *localNetwork_, [this] { return users_->localSettings(); }});
    dashboardRepository_ = std::make_unique<DashboardRepository>(database_);
    connectionImport_ = std::make_unique<ConnectionSnapshotImport>(ConnectionSnapshotImport::Dependencies{
        database_, *api_, *session_, *transactions_, *backendUserSync_});

    customerLedger_ = std::make_unique<CustomerLedgerService>(CustomerLedgerService::Dependencies{database_, *audit_});
    customers_ = std::make_unique<CustomerRepository>(CustomerRepository::Dependencies{.db = database_,
                                                                                       .audit = *audit_,
                                                                                       .ledger = *customerLedger_,
                                                                                       .user = permissionChecker_.get(),
                                                                                       .sync = changePush_.get()});
    inventory_ =
        std::make_unique<InventoryRepository>(InventoryRepository::Dependencies{.db = database_,
                                                                                .user = permissionChecker_.get(),
                                                                                .sync = stockSync_.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    expiry_ = std::make_unique<ExpiryRepository>(
        ExpiryRepository::Dependencies{.db = database_, .audit = audit_.get(), .user = permissionChecker_.get()});
    purchaseOrders_ = std::make_unique<PurchaseOrderRepository>(
        PurchaseOrderRepository::Dependencies{.db = database_, .audit = *audit_, .user = permissionChecker_.get()});
    supplierLedger_ = std::make_unique<SupplierLedgerRepository>(
        SupplierLedgerRepository::Dependencies{.db = database_, .audit = *audit_, .user = permissionChecker_.get()});
    receiving_ =
        std::make_unique<ReceivingRepository>(ReceivingRepository::Dependencies{.db = database_,
                                                                                .audit = *audit_,
                                                                                .ledger = *supplierLedger_,
                                                                                .expiry = *expiry_,
                                                                                .inventory = *inventory_,
                                                                                .user = permissionChecker_.get(),
                                                                                .stockAlertCheck = stockAlertCheck});
    // Transfers and module branch stock push right after a local change, over
    // the store's endpoint and stored token, while backend sync is on.
    backendPush_ = std::make_unique<BackendPush>(BackendPush::Dependencies{
        *api_, *backendAccess_, [this] { return settingsRepository_->getSettings().apiEndpoint; }});
    stockTransfers_ = std::make_unique<StockTransferRepository>(
        StockTransferRepository::Dependencies{.db = database_, .user = permissionChecker_.get()});
    stockTransferSync_ = std::make_unique<StockTransferSync>(*stockTransfers_, backendPush_.get());
    moduleBranchInventory_ = std::make_unique<ModuleBranchInventoryService>(
        ModuleBranchInventoryService::Dependencies{.db = database_, .deviceId = deviceId, .push = backendPush_.get()});
    offlineCompliance_ = std::make_unique<OfflineComplianceService>(OfflineComplianceService::Dependencies{database_});
    invoiceNumbers_ = std::make_unique<InvoiceNumberService>(InvoiceNumberService::Dependencies{
        .db = database_, .audit = audit_.get(), .deviceId = deviceId, .signedIn = permissionChecker_.get()});
    stockDeduction_ = std::make_unique<SaleStockDeduction>(SaleStockDeduction::Dependencies{
        .db = database_, .expiry = *expiry_, .offline = *offlineCompliance_, .deviceId = deviceId});
    stockSync_->setOfflineQueue(offlineCompliance_.get());
    salesSync_ = std::make_unique<SalesSyncService>(SalesSyncService::Dependencies{.db = database_,
                                                                                   .sales = *transactions_,
                                                                                   .offline = *offlineCompliance_,
                                                                                   .api = *api_,
                                                                                   .contexts = *syncContexts_,
                                                                                   .audit = audit_.get(),
                                                                                   .stock = stockSync_.get()});
    remoteSales_ = std::make_unique<RemoteSalesPull>(
        RemoteSalesPull::Dependencies{.sales = *transactions_, .api = *api_, .contexts = *syncContexts_});
    // The sync cycle's whole upload, after the module stock and transfers.
    masterDataPush_ =
        std::make_unique<MasterDataPush>(MasterDataPush::Dependencies{.db = database_,
                                                                      .api = *api_,
                                                                      .access = *backendAccess_,
                                                                      .session = *session_,
                                                                      .settings = *settingsRepository_,
                                                                      .moduleStock = moduleBranchInventory_.get(),
                                                                      .transfers = stockTransferSync_.get()});
    // After the commit of a sale with automatic sync on, the sale and the
    // stock movements are pushed in the background.
    saleRecorder_ = std::make_unique<SaleRecorder>(SaleRecorder::Dependencies{.db = database_,
                                                                              .sales = *transactions_,
                                                                              .invoiceNumbers = *invoiceNumbers_,
                                                                              .offline = *offlineCompliance_,
                                                                              .deduction = *stockDeduction_,
                                                                              .ledger = *customerLedger_,
                                                                              .audit = *audit_,
                                                                              .sync = salesSync_.get(),
                                                                              .stockAlertCheck = stockAlertCheck});

    // Compliance switches change only for a signed-in owner or admin; the
    // service verifies the owner PIN itself for a change that weakens them.
    pinVerifier_ = std::make_unique<UserPinVerifier>(*users_);
    deviceAdminCheck_ =
        std::make_unique<DeviceAdminCheck>(DeviceAdminCheck::Dependencies{*users_, *pinVerifier_, throttle_.get()});
    complianceService_->setAuthority(permissionChecker_.get(), pinVerifier_.get(), throttle_.get());
    approvalThrottle_ = std::make_unique<FailedAttemptThrottle>(database_, QStringLiteral("manager_approval"));
    managerApprover_ = std::make_unique<ManagerApprover>(
        ManagerApprover::Dependencies{*pinVerifier_, *audit_, approvalThrottle_.get()});
    BirProfileService::Dependencies birDeps{database_, *audit_};
    birDeps.pins = pinVerifier_.get();
    birDeps.signedIn = permissionChecker_.get();
    birDeps.throttle = throttle_.get();
    birProfiles_ = std::make_unique<BirProfileService>(birDeps);
    // Branches and terminals: changes by a settings manager, or at checkout
    // approved by an owner's PIN (throttled with the other PIN checks).
    {
        BranchTerminalService::Dependencies terminalDeps{database_, *session_, *audit_, *rolePermissions_};
        terminalDeps.pins = pinVerifier_.get();
        terminalDeps.throttle = throttle_.get();
        terminalDeps.syncQueue = offlineCompliance_.get();
        branchTerminals_ = std::make_unique<BranchTerminalService>(terminalDeps);
    }

    cashDrawer_ = std::make_unique<CashDrawerService>(CashDrawerService::Dependencies{
        database_, *audit_, deviceId, [this] { return auth().currentUser() ? auth().currentUser()->id : QString(); },
        newUuidV4, systemNow, permissionChecker_.get()});
    // Every change of a shift starts its push (folded while one runs).
    shiftSync_ = std::make_unique<ShiftSyncService>(
        ShiftSyncService::Dependencies{database_, *api_, *backendAccess_, *syncContexts_});
    CashierShiftRepository::Dependencies shiftDeps{database_, *audit_, deviceId,
                                                   [this] { return session_->getDeviceName(); }};
    shiftDeps.configuration = [this] { return complianceService_->getConfiguration(); };
    shiftDeps.drawerSummary = [this](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                     const QString& shiftId) { return cashDrawer_->summary(from, to, shiftId); };
    shiftDeps.sync = shiftSync_.get();
    shiftRepository_ = std::make_unique<CashierShiftRepository>(shiftDeps);
    {
        LocalHostDataAccess hostData;
        hostData.db = &database_;
        hostData.transactions = transactions_.get();
        hostData.shifts = shiftRepository_.get();
        hostData.refresh = refresh_.get();
        hostData.may = [this](const QString& userId, const QString&, const QString& permission) {
            return rolePermissions_->userCan(userId, permission);
        };
        hostData.deviceId = [this] { return session_->getOrCreateDeviceId(); };
        localNetwork_->setDataAccess(std::move(hostData));
    }
    // Links open no device until a printer is connected.
    bluetoothLink_ = createBluetoothPrinterLink();
    networkLink_ = createNetworkPrinterLink();
    printerStatus_ = std::make_unique<PrinterStatus>();
    thermalPrinter_ = std::make_unique<BluetoothPrinterService>(BluetoothPrinterService::Dependencies{
        *bluetoothLink_, networkLink_.get(), cashDrawer_.get(), printerStatus_.get()});
    printService_ = std::make_unique<DialogPrintService>();
    complianceReports_ = std::make_unique<ThreadedComplianceReportRunner>(database_.databasePath());
    productRecipes_ = std::make_unique<ProductRecipeRepository>(database_);
    BackupService::Dependencies backupDeps{database_};
    backupDeps.preferences = preferences_.get();
    backupDeps.secrets = secrets_.get();
    backupDeps.user = permissionChecker_.get();
    backup_ = std::make_unique<BackupService>(backupDeps);
    qaTestData_ = std::make_unique<QaTestDataService>();
    laundrySales_ = std::make_unique<LaundrySaleRecorder>(LaundrySaleRecorder::Dependencies{
        *saleRecorder_, *shiftRepository_, [this] { return settingsRepository_->getSettings(); }});
    LaundryRepository::Dependencies laundryDeps{database_, laundrySales_.get()};
    laundryDeps.deviceId = [this] { return session_->getOrCreateDeviceId(); };
    laundryBranchStock_ = std::make_unique<LaundryBranchStockService>(*moduleBranchInventory_);
    laundryDeps.stock = laundryBranchStock_.get();
    laundryDeps.audit = audit_.get();
    laundry_ = std::make_unique<LaundryRepository>(laundryDeps);
    laundrySms_ = std::make_unique<DesktopLaundrySmsService>();
    coffeeBranchStock_ = std::make_unique<CoffeeBranchStockService>(*moduleBranchInventory_);
    coffeeShopSync_ = std::make_unique<CoffeeShopSync>(backendPush_.get());
    coffeeShop_ = std::make_unique<CoffeeShopRepository>(CoffeeShopRepository::Dependencies{
        .db = database_, .branches = *coffeeBranchStock_, .sync = coffeeShopSync_.get()});
}

void AppServices::whenAdminCredentialReady(QObject* context, std::function<void()> then) {
    if (!adminCredential_.isValid() || adminCredential_.isFinished()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, context, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(adminCredential_);
}

AppServices::~AppServices() {
    scheduledBackupCancel_->store(true);
    if (scheduledBackup_.isValid()) scheduledBackup_.waitForFinished();
    if (adminCredential_.isValid()) adminCredential_.waitForFinished();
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
    if (!purchaseOrderViewModel_) {
        purchasingViewModel(purchaseOrderViewModel_, *purchaseOrders_, *refresh_);
        // Thousands of orders with their lines take long to read: on a worker's own connection.
        purchaseOrderViewModel_->setBackgroundReader([path = database_.databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            PurchaseOrderRepository orders({.db = db, .audit = audit});
            return PurchaseOrderViewModel::Read{orders.getPurchaseOrders(), orders.summary()};
        });
        proxies_.made("PurchaseOrderViewModel");
    }
    return *purchaseOrderViewModel_;
}
ReceivingViewModel& AppServices::receivingViewModel() {
    if (!receivingViewModel_) {
        purchasingViewModel(receivingViewModel_, *receiving_, *refresh_);
        proxies_.made("ReceivingViewModel");
    }
    return *receivingViewModel_;
}
SupplierLedgerViewModel& AppServices::supplierLedgerViewModel() {
    if (!supplierLedgerViewModel_) {
        purchasingViewModel(supplierLedgerViewModel_, *supplierLedger_, *refresh_);
        proxies_.made("SupplierLedgerViewModel");
    }
    return *supplierLedgerViewModel_;
}

AuthViewModel& AppServices::auth() {
    if (!auth_) {
        AuthViewModel::Options authOptions;
        authOptions.throttle = throttle_.get();
        authOptions.deviceRole = [this] { return settingsRepository_->getSettings().syncDeviceRole; };
        authOptions.withdrawnDeviceStatus = [this]() -> std::optional<QString> {
            const QString authorised =
                session_->value(QLatin1String(SessionKeys::kDeviceAuthorized)).value_or(QString()).trimmed().toLower();
            if (authorised != QLatin1String("false") && authorised != QLatin1String("0")) return std::nullopt;
            return session_->value(QLatin1String(SessionKeys::kDeviceStatus)).value_or(QString());
        };
        auth_ = std::make_unique<AuthViewModel>(*login_, *rolePermissions_, branchTerminals_.get(), authOptions);
        // The session is restored by the first screen (the splash), not here.
        auth_->revisions().follow(refresh_.get());
        proxies_.made("AuthViewModel");
    }
    return *auth_;
}

LocalHostJoinViewModel& AppServices::localHostJoin() {
    if (!localHostJoin_)
        localHostJoin_ = std::make_unique<LocalHostJoinViewModel>(
            LocalHostJoinViewModel::Dependencies{*localNetwork_, settings(), *session_, [this] { auth().logout(); }});
    return *localHostJoin_;
}

SettingsViewModel& AppServices::settings() {
    if (!settingsViewModel_) {
        settingsViewModel_ = std::make_unique<SettingsViewModel>(*settingsRepository_, *localHost_);
        settingsViewModel_->revisions().follow(refresh_.get());
        proxies_.made("SettingsViewModel");
        settingsViewModel_->loadSettings();
    }
    return *settingsViewModel_;
}

ComplianceConfigurationViewModel& AppServices::compliance() {
    if (!complianceViewModel_) {
        complianceViewModel_ = std::make_unique<ComplianceConfigurationViewModel>(*complianceService_);
        complianceViewModel_->revisions().follow(refresh_.get());
        proxies_.made("ComplianceConfigurationViewModel");
        complianceViewModel_->load();
    }
    return *complianceViewModel_;
}

ProductViewModel& AppServices::productViewModel() {
    if (!productViewModel_) {
        productViewModel_ = std::make_unique<ProductViewModel>(*products_, permissionChecker_.get());
        productViewModel_->revisions().follow(refresh_.get());
        // Reloads after another writer's change read on a worker's own connection.
        productViewModel_->setBackgroundReader([path = database_.databasePath()] {
            AppDatabase db(path);
            db.openForWorker();
            AuditTrailService audit(db);
            ProductImageStore images;
            ProductRepository repository({.db = db, .audit = audit, .images = images});
            return ProductViewModel::Catalogue{repository.getProducts(), repository.getCategories(),
                                               repository.getBrands()};
        });
        QObject::connect(&auth(), &AuthViewModel::changed, productViewModel_.get(), &ProductViewModel::userChanged);
        proxies_.made("ProductViewModel");
        if (catalogueInBackground_)
            productViewModel_->loadProductsInBackground(QStringLiteral("start"));
        else
            productViewModel_->loadProducts();
    }
    return *productViewModel_;
}

void AppServices::loadCatalogueInBackground() {
    catalogueInBackground_ = true;
    productViewModel();
    catalogueInBackground_ = false;
}

CashierShiftViewModel& AppServices::cashierShifts() {
    if (!cashierShifts_) {
        cashierShifts_ = std::make_unique<CashierShiftViewModel>(*shiftRepository_);
        // No first load: the update operation, run right after this, loads the
        // signed-in user's shift once the current piece of work has finished,
        // and again whenever the signed-in user changes.
        const auto update = [this] {
            QTimer::singleShot(0, cashierShifts_.get(), [this] { cashierShifts_->loadForUser(auth().currentUser()); });
        };
        QObject::connect(&auth(), &AuthViewModel::changed, cashierShifts_.get(), update);
        cashierShifts_->revisions().follow(refresh_.get());
        proxies_.made("CashierShiftViewModel");
        update();
    }
    return *cashierShifts_;
}

BackendSyncViewModel& AppServices::backendSync() {
    if (!backendSync_) {
        BackendSyncViewModel::Steps steps;
        steps.syncEnabled = [this] { return backendAccess_->isBackendSyncEnabled(); };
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
        steps.hasToken = [this] { return backendAccess_->hasBackendAuthToken(); };
        steps.checkConnection = [this](const QString& endpoint) {
            return backendAccess_->checkBackendConnection(endpoint);
        };
        steps.connectionError = [this](const QString& endpoint) {
            return backendAccess_->getBackendConnectionError(endpoint);
        };
        steps.pushSales = [this] { return salesSync_->syncPendingTransactions(); };
        steps.pushShifts = [this] { return shiftSync().pushPendingCashierShifts(); };
        steps.pushStockMovements = [this] { return stockSync_->syncStockMovements(); };
        steps.importSnapshot = [this](const QString& endpoint, const QString& cycleStart) {
            return storeSnapshotImport().syncBootstrapFromBackend(endpoint, cycleStart);
        };
        steps.pullSales = [this] { return remoteSales_->pullRemoteTransactions(); };
        steps.accountAccessLastSyncAt = [this] { return session_->getAccountAccessLastSyncAt(); };
        steps.offline = offlineCompliance_.get();
        steps.sendHeartbeat = [this](const QString& endpoint) {
            return deviceHeartbeat_->sendDeviceHeartbeat(endpoint);
        };
        steps.pushMasterData = [this](const QString& endpoint) {
            return masterDataPush_->pushLocalMasterDataToBackend(endpoint);
        };
        steps.refreshAccountAccess = [this] {
            const auto refreshed = backendLogin_->refreshCurrentAccountAccessFromBackend();
            return QtFuture::makeReadyFuture(refreshed.isSuccess() ? Result<void>::success()
                                                                   : Result<void>::failure(refreshed.message()));
        };
        backendSync_ = std::make_unique<BackendSyncViewModel>(std::move(steps));
        backendSync_->setRefreshController(refresh_.get());
        proxies_.made("BackendSyncViewModel");
        backendSync_->initialize();
    }
    return *backendSync_;
}

StoreSnapshotClient& AppServices::storeSnapshots() {
    if (!storeSnapshots_) storeSnapshots_ = std::make_unique<StoreSnapshotClient>(*api_, *session_);
    return *storeSnapshots_;
}

StoreSnapshotImport& AppServices::storeSnapshotImport() {
    if (!storeSnapshotImport_)
        storeSnapshotImport_ = std::make_unique<StoreSnapshotImport>(
            StoreSnapshotImport::Dependencies{database_, storeSnapshots(), *session_});
    return *storeSnapshotImport_;
}

AccessContext& AppServices::access() {
    if (!access_) access_ = std::make_unique<AppAccessContext>(auth(), settings(), compliance());
    return *access_;
}

BackupViewModel& AppServices::backupViewModel() {
    if (!backupViewModel_) {
        BackupViewModel::Dependencies deps{database_};
        deps.preferences = preferences_.get();
        deps.secrets = secrets_.get();
        deps.user = permissionChecker_.get();
        deps.refresh = refresh_.get();
        backupViewModel_ = std::make_unique<BackupViewModel>(deps);
    }
    return *backupViewModel_;
}

PosViewModel& AppServices::posViewModel() {
    if (!posViewModel_) {
        PosViewModel::Dependencies deps;
        deps.products = products_.get();
        deps.catalog = &productViewModel();
        deps.settings = settingsRepository_.get();
        deps.shifts = shiftRepository_.get();
        deps.recorder = saleRecorder_.get();
        deps.permissions = permissionChecker_.get();
        deps.refresh = refresh_.get();
        deps.activePromos = [this] { return session_->getActivePromos(); };
        deps.loyaltySettings = [this] { return session_->getLoyaltySettings(); };
        deps.approver = managerApprover_.get();
        deps.discountPinRequired = [this] {
            return complianceService_->getConfiguration().managerPinRequired(QStringLiteral("discount"));
        };
        deps.audit = audit_.get();
        deps.submitToLocalHost = [this](const QString& saleId) { localHostSales_->submitInBackground(saleId); };
        // Settings and tax changes made elsewhere reach the counter once per
        // burst of revisions; its catalogue is the product view model's.
        posViewModel_ = std::make_unique<PosViewModel>(deps);
        proxies_.made("PosViewModel");
    }
    return *posViewModel_;
}

SaleReceiptPrinter& AppServices::saleReceiptPrinter() {
    if (!saleReceiptPrinter_) saleReceiptPrinter_ = std::make_unique<ControlledSaleReceiptPrinter>(saleDocuments());
    return *saleReceiptPrinter_;
}

CustomerViewModel& AppServices::customerViewModel() {
    if (!customerViewModel_) {
        customerViewModel_ = std::make_unique<CustomerViewModel>(
            CustomerViewModel::Dependencies{.repository = *customers_, .user = permissionChecker_.get()});
        customerViewModel_->revisions().follow(refresh_.get());
        proxies_.made("CustomerViewModel");
        customerViewModel_->loadCustomers();
    }
    return *customerViewModel_;
}

SalesViewModel& AppServices::salesViewModel() {
    if (!salesViewModel_) {
        salesViewModel_ = std::make_unique<SalesViewModel>(*transactions_);
        // A year of sales takes long to count and sum: read on a worker's own connection.
        salesViewModel_->setBackgroundReader([path = database_.databasePath()](const SalesViewModel::ReadRequest& r) {
            AppDatabase db(path);
            db.openForWorker();
            TransactionRepository sales(TransactionRepository::Dependencies{db});
            SalesViewModel::ReadAnswer answer;
            if (r.categories) answer.categories = sales.getCategorySalesSummariesIn(*r.categories);
            if (r.figures)
                answer.figures = sales.getSalesHistoryFigures(r.list, &answer.totals);
            else
                answer.totals = sales.getSalesHistoryTotals(r.list);
            answer.page = sales.getSalesHistoryPage(r.list, 0, SalesViewModel::kPageSize);
            if (r.today) answer.today = sales.getSalesHistoryPage(*r.today, 0, std::numeric_limits<int>::max());
            return answer;
        });
        salesViewModel_->setBackgroundFiguresReader([path = database_.databasePath()](const SalesHistoryQuery& q) {
            AppDatabase db(path);
            db.openForWorker();
            return TransactionRepository(TransactionRepository::Dependencies{db}).getSalesHistoryFigures(q, nullptr);
        });
        salesViewModel_->revisions().follow(refresh_.get());
        proxies_.made("SalesViewModel");
        runGuarded(
            QStringLiteral("sales history load"), [this] { salesViewModel_->loadTransactions(); },
            FailureMode::CrashLog);
    }
    return *salesViewModel_;
}

DashboardViewModel& AppServices::dashboardViewModel() {
    if (!dashboardViewModel_) {
        // The figures handed out follow the signed-in user's profit and cost rights.
        AuthViewModel& signedIn = auth();
        dashboardViewModel_ = std::make_unique<DashboardViewModel>(*dashboardRepository_);
        dashboardViewModel_->setViewerRights([&signedIn](const QString& key) { return signedIn.can(key); });
        QObject::connect(&signedIn, &AuthViewModel::changed, dashboardViewModel_.get(),
                         &DashboardViewModel::viewerChanged);
        // A month or a year of sales takes long to sum: read on a worker's own connection.
        dashboardViewModel_->setBackgroundReader([path = database_.databasePath()](const QString& period) {
            AppDatabase db(path);
            db.openForWorker();
            return DashboardRepository(db).getMetrics(period);
        });
        dashboardViewModel_->revisions().follow(refresh_.get());
        proxies_.made("DashboardViewModel");
        dashboardViewModel_->load();
    }
    return *dashboardViewModel_;
}

InventoryViewModel& AppServices::inventoryViewModel() {
    if (!inventoryViewModel_) {
        InventoryViewModel::Dependencies deps{*inventory_};
        // Owners and administrators are the approvers themselves; everyone
        // else needs a manager's PIN while the configuration asks for one.
        deps.approvalRequired = [this] {
            const auto& user = auth().currentUser();
            if (user && isOwnerOrAdminRole(user->role)) return false;
            return complianceService_->getConfiguration().managerPinRequired(QStringLiteral("inventory_adjustment"));
        };
        deps.approve = [this](const QString& pin, const QString& reason) {
            const auto& user = auth().currentUser();
            return user && rolePermissions_->approve(QStringLiteral("inventory_adjustment"), pin, reason, *user);
        };
        inventoryViewModel_ = std::make_unique<InventoryViewModel>(deps);
        inventoryViewModel_->revisions().follow(refresh_.get());
        proxies_.made("InventoryViewModel");
        inventoryViewModel_->load();
    }
    return *inventoryViewModel_;
}

ExpiryViewModel& AppServices::expiryViewModel() {
    if (!expiryViewModel_) {
        expiryViewModel_ = std::make_unique<ExpiryViewModel>(*expiry_);
        expiryViewModel_->revisions().follow(refresh_.get());
        proxies_.made("ExpiryViewModel");
    }
    return *expiryViewModel_;
}

QueueingRepository& AppServices::queueing() {
    if (!queueing_) queueing_ = std::make_unique<QueueingRepository>(database_);
    return *queueing_;
}

std::function<settings_invoice::SeriesPanelRead()> AppServices::seriesPanelReader() const {
    return settings_invoice::workerSeriesPanelReader(database_.databasePath());
}

KioskRepository& AppServices::kiosk() {
    if (!kiosk_) kiosk_ = std::make_unique<KioskRepository>(KioskRepository::Dependencies{.db = database_});
    return *kiosk_;
}

OpenBillRepository& AppServices::openBills() {
    if (!openBills_) {
        OpenBillRepository::Dependencies deps{database_, *audit_, *stockDeduction_};
        deps.user = permissionChecker_.get();
        deps.postCreditSale = [this](const PosTransaction& sale, const Payment& payment) {
            customerLedger_->createCreditSaleEntry(SaleRecorder::creditSaleOf(sale, payment));
        };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            invoiceNumbers_->markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId, sale.cashierName);
        };
        deps.paid = [this](const QString& saleId) { salesSync_->syncTransactionInBackground(saleId); };
        openBills_ = std::make_unique<OpenBillRepository>(deps);
    }
    return *openBills_;
}

ElectronicsRepository& AppServices::electronics() {
    if (!electronics_) {
        electronicsBackend_ = std::make_unique<ElectronicsBackendLink>(ElectronicsBackendLink::Dependencies{
            *api_, *backendAccess_, [this] {
                QStringList out;
                for (const auto& row :
                     database_.rawQuery(QStringLiteral("SELECT api_endpoint FROM settings ORDER BY rowid")))
                    out << row.value(QStringLiteral("api_endpoint")).toString();
                return out;
            }});
        ElectronicsRepository::Dependencies deps{database_};
        deps.backend = electronicsBackend_.get();
        deps.user = permissionChecker_.get();
        deps.moduleEnabled = [this] {
            const ModuleFlags flags = ModuleFlags::of(settingsRepository_->getSettings());
            return ModuleVisibility::electronics(auth().isModuleEnabled(QStringLiteral("electronics_appliances")),
                                                 &flags);
        };
        deps.changed = [this] { refresh_->bump(); };
        electronics_ = std::make_unique<ElectronicsRepository>(std::move(deps));
    }
    return *electronics_;
}

ElectronicsViewModel* AppServices::makeElectronicsViewModel(QObject* parent) {
    ElectronicsRepository& repository = electronics();
    ElectronicsViewModel::Dependencies deps = ElectronicsViewModel::over(repository);
    deps.storeSettings = [this] { return settings().settings(); };
    deps.print = printService_.get();
    deps.user = permissionChecker_.get();
    deps.moduleEnabled = [this] {
        const ModuleFlags flags = ModuleFlags::of(settingsRepository_->getSettings());
        return ModuleVisibility::electronics(auth().isModuleEnabled(QStringLiteral("electronics_appliances")), &flags);
    };
    return new ElectronicsViewModel(std::move(deps), parent);
}

CorrectionService& AppServices::corrections() {
    if (!corrections_) {
        CorrectionService::Dependencies deps{database_, *audit_, *complianceService_};
        deps.userCan = [this](const QString& userId, const QString& key) {
            return rolePermissions_->userCan(userId, key);
        };
        deps.approver = managerApprover_.get();
        deps.findUser = [this](const QString& id) { return users_->findById(id); };
        deps.deviceId = [this] { return session_->getOrCreateDeviceId(); };
        deps.markInvoiceVoided = [this](const PosTransaction& sale) {
            invoiceNumbers_->markInvoiceNumberVoided(sale.invoiceNumber, sale.id, sale.cashierId, sale.cashierName);
        };
        deps.sync = salesSync_.get();
        corrections_ = std::make_unique<CorrectionService>(deps);
    }
    return *corrections_;
}

namespace {

ReadingServiceDependencies readingDependencies(AppDatabase& db, ReadingRepository& readings,
                                               CashierShiftRepository& shifts, AuditTrailService& audit,
                                               RolePermissionService& permissions, UserRepository& users,
                                               ComplianceConfigurationService& compliance, BirProfileService& bir,
                                               CashDrawerService& drawer, SessionService& session,
                                               BranchTerminalService& terminals, AppRefreshController& refresh) {
    ReadingServiceDependencies deps{db, readings, shifts, audit};
    deps.changed = [&refresh] { refresh.bump(); };
    deps.knownUserCan = [&permissions](const QString& userId, const QString& key) {
        return permissions.knownUserCan(userId, key);
    };
    deps.userRole = [&users](const QString& userId) {
        const auto user = users.findById(userId);
        return user ? user->role : QString();
    };
    deps.configuration = [&compliance] { return compliance.getConfiguration(); };
    deps.birProfile = [&bir] { return bir.getProfile(); };
    deps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                   const QString& shiftId) { return drawer.summary(from, to, shiftId); };
    deps.deviceId = [&session] { return session.getOrCreateDeviceId(); };
    deps.deviceName = [&session] { return session.getDeviceName(); };
    deps.terminalId = [&terminals] {
        return terminals.currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    };
    return deps;
}

}  // namespace

XReadingService& AppServices::xReadings() {
    if (!xReadings_) {
        if (!readings_) {
            reprintCounter_ = std::make_unique<StoredReprintCounter>(database_);
            readings_ = std::make_unique<ReadingRepository>(database_, reprintCounter_.get());
        }
        xReadings_ = std::make_unique<XReadingService>(readingDependencies(
            database_, *readings_, *shiftRepository_, *audit_, *rolePermissions_, *users_, *complianceService_,
            *birProfiles_, *cashDrawer_, *session_, *branchTerminals_, *refresh_));
    }
    return *xReadings_;
}

ZReadingService& AppServices::zReadings() {
    if (!zReadings_) {
        xReadings();  // builds the shared repository
        zReadings_ = std::make_unique<ZReadingService>(readingDependencies(
            database_, *readings_, *shiftRepository_, *audit_, *rolePermissions_, *users_, *complianceService_,
            *birProfiles_, *cashDrawer_, *session_, *branchTerminals_, *refresh_));
    }
    return *zReadings_;
}

std::function<ZReading()> AppServices::zReadingJob(const QString& userId, const QString& userName,
                                                   const QString& shiftId, double countedCash) {
    // What the service reads through the interface's objects, taken here.
    const std::optional<bool> allowed =
        rolePermissions_->knownUserCan(userId, QString::fromLatin1(ZReadingService::kPermission));
    const auto user = users_->findById(userId);
    const QString role = user ? user->role : QString();
    const ComplianceConfiguration configuration = complianceService_->getConfiguration();
    const BirProfile profile = birProfiles_->getProfile();
    const QString deviceId = session_->getOrCreateDeviceId();
    const QString deviceName = session_->getDeviceName();
    const QString terminalId =
        branchTerminals_->currentDeviceRegistration().value(QStringLiteral("terminal_id")).toString();
    const QString signedIn = auth().currentUser() ? auth().currentUser()->id : QString();
    return [=, path = database_.databasePath()] {
        AppDatabase db(path);
        db.openForWorker();
        AuditTrailService audit(db);
        StoredReprintCounter counter(db);
        ReadingRepository readings(db, &counter);
        CashDrawerService drawer({db, audit, [deviceId] { return deviceId; }, [signedIn] { return signedIn; }});
        CashierShiftRepository::Dependencies shiftDeps{db, audit, [deviceId] { return deviceId; },
                                                       [deviceName] { return deviceName; }};
        shiftDeps.configuration = [configuration] { return configuration; };
        shiftDeps.drawerSummary = [&drawer](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                            const QString& id) { return drawer.summary(from, to, id); };
        CashierShiftRepository shifts(shiftDeps);
        ReadingServiceDependencies deps{db, readings, shifts, audit};
        deps.knownUserCan = [allowed](const QString&, const QString& key) -> std::optional<bool> {
            if (key == QLatin1String(ZReadingService::kPermission)) return allowed;
            return std::nullopt;
        };
        deps.userRole = [role](const QString&) { return role; };
        deps.configuration = [configuration] { return configuration; };
        deps.birProfile = [profile] { return profile; };
        deps.deviceId = [deviceId] { return deviceId; };
        deps.deviceName = [deviceName] { return deviceName; };
        deps.terminalId = [terminalId] { return terminalId; };
        return ZReadingService(deps).generate(userId, userName, shiftId, countedCash);
    };
}

EInvoiceExportQueue& AppServices::eInvoiceExports() {
    if (!eInvoiceExports_) {
        eInvoiceDocuments_ = std::make_unique<EInvoiceDocumentService>(database_, *transactions_, *birProfiles_);
        eInvoiceExports_ = std::make_unique<EInvoiceExportQueue>(EInvoiceExportQueue::Dependencies{
            .db = database_, .documents = *eInvoiceDocuments_, .audit = *audit_, .signedIn = permissionChecker_.get()});
    }
    return *eInvoiceExports_;
}

InspectionModeService& AppServices::inspectionMode() {
    if (!inspectionMode_)
        inspectionMode_ = std::make_unique<InspectionModeService>(InspectionModeService::Dependencies{
            .db = database_, .audit = *audit_, .profiles = *birProfiles_, .signedIn = permissionChecker_.get()});
    return *inspectionMode_;
}

ReadingReprintGate& AppServices::readingReprintGate() {
    if (!readingReprintGate_)
        readingReprintGate_ = std::make_unique<ControlledReadingReprintGate>(
            reprintControl(), [this] { return reprintAuthorizer_.get(); }, [this] { return auth().currentUser(); });
    return *readingReprintGate_;
}

void AppServices::startBackgroundTasks() {
    // The first low-stock check catches its own errors: a debug line, never a crash record.
    // Tasks are queued on the refresh controller, which lives exactly as long as the
    // services: a task still waiting when they are destroyed is dropped with it.
    runOnWorkerConnection(
        refresh_.get(), QStringLiteral("low-stock check"), database_.databasePath(),
        [](AppDatabase& db) { return InventoryAlertService::readAllCurrentStock(db); },
        [this](const InventoryAlertService::StockReading& reading) {
            inventoryAlerts_->initialize();
            inventoryAlerts_->apply(reading);
        },
        [](const AppError& e) {
            qCDebug(lcDb).noquote() << "Inventory summary alert check failed (app_start): " << e.message();
        });
    // This device's terminal: bound (registered or repaired) when it has none,
    // marked online, then the local host started or stopped from the settings.
    // A failing step ends the task (the later ones do not run) and is recorded
    // in the crash log; the application goes on.
    runInBackground(
        refresh_.get(), QStringLiteral("terminal registration"),
        [this] {
            branchTerminals_->ensureCurrentDeviceRegistration();
            branchTerminals_->heartbeatCurrentDevice();
            localHost_->applySettings(settingsRepository_->getSettings());
        },
        FailureMode::CrashLog);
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
    if (!database_.isOpen() || scheduledBackup_.isValid()) return;
    const QString path = database_.databasePath();
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    if (auto text = preferences_->value(ShortcutService::kPreferenceKey))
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
            if (auto password = secrets_->read(BackupService::kSchedulePasswordSecretKey))
                secrets->write(BackupService::kSchedulePasswordSecretKey, *password);
        }
    } catch (...) {
        return;  // no schedule table yet: nothing can be due
    }
    auto cancel = scheduledBackupCancel_;
    scheduledBackup_ = runOnWorker(
        refresh_.get(), QStringLiteral("scheduled backup"),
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

ReprintControlService& AppServices::reprintControl() {
    if (!reprintControl_) {
        ReprintControlService::Dependencies deps{database_, *audit_, *complianceService_};
        deps.userCan = [this](const QString& userId, const QString& key) {
            return rolePermissions_->userCan(userId, key);
        };
        deps.users = users_.get();
        deps.throttle = throttle_.get();
        reprintControl_ = std::make_unique<ReprintControlService>(deps);
    }
    return *reprintControl_;
}

void AppServices::setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer) {
    reprintAuthorizer_ = std::move(authorizer);
    if (saleDocuments_) saleDocuments_->setAuthorizer(reprintAuthorizer_.get());
}

SaleDocumentPrinter& AppServices::saleDocuments() {
    if (!saleDocuments_) {
        reprints_ = std::make_unique<ReprintRepository>(database_);
        SaleDocumentPrinter::Dependencies deps{reprintControl(), *reprints_, *printService_};
        deps.loadSale = [this](const QString& id) { return transactions_->getTransactionBundle(id); };
        deps.currentUser = [this] { return auth().currentUser(); };
        deps.settings = [this] { return settings().settings(); };
        deps.invoiceDocument = [this](const TransactionBundle& sale, const QString& type, const StoreSettings& s) {
            const InvoiceRenderer renderer;
            const InvoiceService invoices(database_, renderer);
            const InvoiceData data = invoices.invoiceData(sale, type, s, taxpayerHeaderOf(birProfiles_->getProfile()));
            return renderer.invoiceDocument(s.invoiceTitle, data, s.printerPaperSize);
        };
        deps.authorizer = reprintAuthorizer_.get();
        deps.recorded = [this] { refresh_->bump(); };
        saleDocuments_ = std::make_unique<SaleDocumentPrinter>(deps);
    }
    return *saleDocuments_;
}

const PermissionChecker& AppServices::signedInUser() const { return *permissionChecker_; }

ShiftSyncService& AppServices::shiftSync() { return static_cast<ShiftSyncService&>(*shiftSync_); }

LaundryViewModel& AppServices::laundryViewModel() {
    if (!laundryViewModel_) {
        laundryViewModel_ = std::make_unique<LaundryViewModel>(*laundry_, permissionChecker_.get());
        laundryViewModel_->revisions().follow(refresh_.get());
        proxies_.made("LaundryViewModel");
    }
    return *laundryViewModel_;
}

CoffeeShopViewModel& AppServices::coffeeShopViewModel() {
    if (!coffeeShopViewModel_) {
        coffeeShopViewModel_ = std::make_unique<CoffeeShopViewModel>(
            CoffeeShopViewModel::Dependencies{.repository = *coffeeShop_, .access = &access()});
        coffeeShopViewModel_->revisions().follow(refresh_.get());
        proxies_.made("CoffeeShopViewModel");
        runGuarded(
            QStringLiteral("Coffee shop load"), [this] { coffeeShopViewModel_->load(); }, FailureMode::DebugLine);
    }
    return *coffeeShopViewModel_;
}

KitchenViewModel& AppServices::kitchenViewModel() {
    if (!kitchenViewModel_) {
        // The host's kitchen feed, over the pinned certificate and this device's session.
        auto network = [this]() -> KdsLocalNetworkService& {
            if (!localNetwork_)
                throw AppError::transport(AppError::Transport::NotConfigured, KitchenViewModel::kHostUnreachable);
            return *localNetwork_;
        };
        KitchenViewModel::Remote remote{
            .fetchOrders = [network](const QString& host, int port) { return network().fetchRemoteOrders(host, port); },
            .updateStatus =
                [network](const QString& host, int port, const QString& status, const QString& id) {
                    return network().updateRemoteKitchenStatus(host, port, status, id);
                }};
        kitchenViewModel_ = std::make_unique<KitchenViewModel>(
            KitchenViewModel::Dependencies{.transactions = *transactions_,
                                           .settings = [this] { return settingsRepository_->getSettings(); },
                                           .remote = std::move(remote),
                                           .refresh = refresh_.get()});
        KitchenViewModel* kitchen = kitchenViewModel_.get();
        QObject::connect(refresh_.get(), &AppRefreshController::revisionChanged, kitchen,
                         [kitchen](int revision) { kitchen->refreshFromRevision(revision); });
        proxies_.made("KitchenViewModel");
        kitchen->initialize();
    }
    return *kitchenViewModel_;
}

DataResetService& AppServices::dataReset() {
    if (!dataReset_) {
        DataResetService::Dependencies deps{database_, *deviceAdminCheck_, *audit_};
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
        dataReset_ = std::make_unique<DataResetService>(std::move(deps));
    }
    return *dataReset_;
}

}  // namespace qpos
