#pragma once

#include <QFuture>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/provider_tree.h"
#include "local_db/app_database.h"
#include "services/app_refresh_controller.h"
#include "utils/result.h"

class QNetworkAccessManager;

namespace qpos {

class AccessContext;
class ApiService;
class BackendAccess;
class BackendPush;
class ChangePush;
class DeviceHeartbeat;
class MasterDataPush;
class SharedSettingsPush;
class BackendLoginService;
class BackendUserSync;
class DataResetService;
class DeviceAdminCheck;
class ConnectionSnapshotImport;
class ModuleBranchInventoryService;
class StockTransferRepository;
class StockTransferSync;
class AuditExportService;
class AuditTrailService;
class AuthViewModel;
class BackendSyncViewModel;
class BackupService;
class BackupViewModel;
class BirProfileService;
class BluetoothPrinterService;
class BranchTerminalService;
class CashDrawerService;
class CashierShiftRepository;
class CashierShiftViewModel;
class ComplianceConfigurationService;
class ComplianceConfigurationViewModel;
class ComplianceReportRunner;
class CorrectionService;
class CredentialHasher;
class CustomerLedgerService;
class CustomerRepository;
class CustomerUxPreferences;
class CustomerViewModel;
class DashboardRepository;
class DashboardViewModel;
class EInvoiceDocumentService;
class EInvoiceExportQueue;
class ElectronicsBackendLink;
class ElectronicsRepository;
class ElectronicsViewModel;
class ExpiryRepository;
class ExpiryViewModel;
class QueueingRepository;
class KioskRepository;
namespace settings_invoice {
struct SeriesPanelRead;
}
class FailedAttemptThrottle;
class InspectionModeService;
class InventoryAlertService;
class InventoryRepository;
class InventoryViewModel;
class InvoiceNumberService;
class LocalHostControl;
class KdsLocalNetworkService;
class LocalHostHttp;
class LocalHostSignIn;
class LocalHostCatalogImport;
class LocalHostSaleSubmission;
class LocalHostJoinViewModel;
class LoginService;
class ManagerApprover;
class OfflineComplianceService;
class OpenBillRepository;
class PermissionChecker;
class PosViewModel;
class PreferenceStore;
class PrintService;
class PrinterLink;
class PrinterStatus;
class PrivilegedPinVerifier;
class ProductRecipeRepository;
class ProductRepository;
class ProductViewModel;
class PurchaseOrderRepository;
class PurchaseOrderViewModel;
class QaTestDataService;
class ReadingRepository;
class ReadingReprintGate;
class ReceivingRepository;
class ReceivingViewModel;
class ReprintAuthorizer;
class ReprintControlService;
class ReprintCounter;
class ReprintRepository;
class RolePermissionService;
class SaleDocumentPrinter;
class SaleReceiptPrinter;
class SaleRecorder;
class SaleStockDeduction;
class SalesViewModel;
class SecretStore;
class SessionAuthStore;
class SessionService;
class SettingsRepository;
class SettingsViewModel;
class ShiftSyncHook;
class ShiftSyncService;
class SalesSyncService;
class StockMovementSync;
class RemoteSalesPull;
class StoreSnapshotClient;
class StoreSnapshotImport;
class SyncContextReader;
class SupplierLedgerRepository;
class SupplierLedgerViewModel;
class SystemNotifier;
class TransactionRepository;
class UserRepository;
class XReadingService;
class ZReadingService;
class LaundryRepository;
class LaundrySaleRecorder;
class LaundryViewModel;
class LaundryBranchStockService;
class LaundrySmsService;
struct ZReading;
class CoffeeBranchStockService;
class CoffeeShopSync;
class CoffeeShopRepository;
class CoffeeShopViewModel;
class KitchenViewModel;

// The composition root: builds every long-lived object once, in start-up
// order, owns them and hands references to the screens. Constructors do no
// input or output; startBackgroundTasks() and the first loads do.
//
// Two kinds of object, in two groups below:
// - built at start: the repositories and services the constructor makes, in
//   start-up order. Their accessors are inline and never build anything.
// - built on first use: the view models and the services that need them. The
//   first call of the accessor makes the object (a view model starts its first
//   load then); from then on it follows the refresh revision through its
//   RevisionFollower: one reload per burst of revisions, none for its own
//   writes, and none while the screens that show it are hidden (they reload
//   it when shown).
class AppServices {
public:
    explicit AppServices(AppDatabase& database);
    ~AppServices();

    // ---- built at start --------------------------------------------------

    AppDatabase& database() { return database_; }
    AppRefreshController& refresh() { return *refresh_; }
    SessionService& session() { return *session_; }
    AuditTrailService& audit() { return *audit_; }
    // The audit trail's guarded reads, exports and retention choice.
    AuditExportService& auditExports() { return *auditExports_; }
    SettingsRepository& settingsRepository() { return *settingsRepository_; }
    // The application's one network access manager, and the envelope of
    // every request to the cloud backend over it.
    QNetworkAccessManager& network() { return *network_; }
    ApiService& api() { return *api_; }
    BackendAccess& backendAccess() { return *backendAccess_; }
    UserRepository& users() { return *users_; }
    // Runs `then` on the event loop once the first start's administrator
    // credential (derived on a worker, deliberately slow) is ready, at once
    // when none is being derived; never once `context` is gone. What asks
    // whether the administrator exists waits here instead of blocking.
    void whenAdminCredentialReady(QObject* context, std::function<void()> then);
    LoginService& login() { return *login_; }
    // This terminal's part in the shop's local network (host and join checks).
    KdsLocalNetworkService& localNetwork() { return *localNetwork_; }
    // Joining this terminal to a local host, from the login screen.
    LocalHostJoinViewModel& localHostJoin();
    // The check in front of pairing, joining or leaving a network and the
    // data-clearing actions: the administrator password or an owner/admin PIN.
    DeviceAdminCheck& deviceAdminCheck() { return *deviceAdminCheck_; }
    RolePermissionService& rolePermissions() { return *rolePermissions_; }
    // This device's terminal: registration, heartbeat and the sign-in rules it sets.
    BranchTerminalService& branchTerminals() { return *branchTerminals_; }
    CustomerUxPreferences& uxPreferences() { return *uxPreferences_; }
    // The per-device preference store.
    PreferenceStore& preferences() { return *preferences_; }
    ProductRepository& products() { return *products_; }
    // The coffee and laundry recipes of the product form.
    ProductRecipeRepository& productRecipes() { return *productRecipes_; }
    InventoryAlertService& inventoryAlerts() { return *inventoryAlerts_; }
    TransactionRepository& transactions() { return *transactions_; }
    // Storing a sale: the one recorder over the shared helpers below.
    SaleRecorder& saleRecorder() { return *saleRecorder_; }
    InvoiceNumberService& invoiceNumbers() { return *invoiceNumbers_; }
    OfflineComplianceService& offlineCompliance() { return *offlineCompliance_; }
    ExpiryRepository& expiry() { return *expiry_; }
    CustomerLedgerService& customerLedger() { return *customerLedger_; }
    CustomerRepository& customers() { return *customers_; }
    // The dashboard's figures, summed by the database.
    DashboardRepository& dashboardRepository() { return *dashboardRepository_; }
    InventoryRepository& inventory() { return *inventory_; }
    // Purchasing: purchase orders, receiving and returns, the supplier ledger.
    PurchaseOrderRepository& purchaseOrders() { return *purchaseOrders_; }
    ReceivingRepository& receiving() { return *receiving_; }
    SupplierLedgerRepository& supplierLedger() { return *supplierLedger_; }
    CashierShiftRepository& shiftRepository() { return *shiftRepository_; }
    CashDrawerService& cashDrawer() { return *cashDrawer_; }
    BirProfileService& birProfiles() { return *birProfiles_; }
    // Backup and restore on this connection (histories, schedule); long jobs
    // go through the view model, which runs them on a worker.
    BackupService& backup() { return *backup_; }
    // The thermal printer (ESC/POS over Bluetooth or the network) and the office print dialog.
    BluetoothPrinterService& thermalPrinter() { return *thermalPrinter_; }
    // The last real outcome of reaching the thermal printer, for the status chips.
    PrinterStatus& printerStatus() { return *printerStatus_; }
    PrintService& printService() { return *printService_; }
    // Runs the report pack's reports on worker threads, each with its own connection.
    ComplianceReportRunner& complianceReports() { return *complianceReports_; }
    // Approves voids, refunds and discount overrides by the chosen manager's
    // PIN, throttled apart from sign-in.
    ManagerApprover& managerApprover() { return *managerApprover_; }
    // The signed-in user's rights, for services that check them.
    const PermissionChecker& signedInUser() const;
    // This shop's placeholder entries.
    QaTestDataService& qaTestData() { return *qaTestData_; }
    // Who asks the user for a reprint's reason and approval (the window's dialog).
    void setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer);
    // For other documents' reprints through reprintDocument (services/reprint_flow.h); null until set.
    ReprintAuthorizer* reprintAuthorizer() { return reprintAuthorizer_.get(); }

    // ---- built on first use ----------------------------------------------

    SettingsViewModel& settings();
    AuthViewModel& auth();
    ComplianceConfigurationViewModel& compliance();
    AccessContext& access();
    ProductViewModel& productViewModel();
    // The customer list and its summaries; reloaded once per refresh revision.
    CustomerViewModel& customerViewModel();
    // The sales history's list and the application-wide selected sale;
    // reloaded once per refresh revision.
    SalesViewModel& salesViewModel();
    // The view model of the dashboard's chosen period; reloaded once per
    // refresh revision and at every local midnight.
    DashboardViewModel& dashboardViewModel();
    // The purchasing screens' state, kept for the application's life; each
    // follows the refresh signal.
    PurchaseOrderViewModel& purchaseOrderViewModel();
    ReceivingViewModel& receivingViewModel();
    SupplierLedgerViewModel& supplierLedgerViewModel();
    // The inventory and expiry screens' view models; the inventory one loads
    // at once and both follow the refresh signal.
    InventoryViewModel& inventoryViewModel();
    ExpiryViewModel& expiryViewModel();
    // The queueing module's tables, made when the queueing screen first opens;
    // each opening of the screen keeps its own view model over it.
    QueueingRepository& queueing();
    KioskRepository& kiosk();
    // Reads the settings' invoice series panel on a worker's own connection.
    std::function<settings_invoice::SeriesPanelRead()> seriesPanelReader() const;
    // The signed-in user's shift on this device; follows the user and reloads once per refresh revision.
    CashierShiftViewModel& cashierShifts();
    BackendSyncViewModel& backendSync();
    PosViewModel& posViewModel();
    BackupViewModel& backupViewModel();
    // Reprint control (authorise before a reprint, record after it), for
    // every kind of document.
    ReprintControlService& reprintControl();
    // The one print path of a sale's receipt, invoice and kitchen ticket
    // (first print stamped, later prints through reprint control).
    SaleDocumentPrinter& saleDocuments();
    // The receipt of a stored sale, printed after a sale and from its success dialog.
    SaleReceiptPrinter& saleReceiptPrinter();
    OpenBillRepository& openBills();
    // The electronics module's records, its backend exchange and the
    // checkout's serialised units (serial capture at payment).
    ElectronicsRepository& electronics();
    CorrectionService& corrections();
    // The X and Z readings of this terminal (generation, history, output records).
    XReadingService& xReadings();
    ZReadingService& zReadings();
    // A Z-Reading of these inputs as a job for a worker thread: it opens its
    // own connection and a reading service over it. Who is reading, this
    // terminal and the configuration are taken now, on this thread; the job
    // throws the service's refusals. The caller bumps the refresh revision
    // once the job has stored its reading.
    std::function<ZReading()> zReadingJob(const QString& userId, const QString& userName, const QString& shiftId,
                                          double countedCash);
    // E-invoice exports and their local queue; the inspection and demo environment.
    EInvoiceExportQueue& eInvoiceExports();
    InspectionModeService& inspectionMode();
    // Reading reprints under reprint control: approved before they print,
    // recorded after a printed copy.
    ReadingReprintGate& readingReprintGate();

    // Stock transfers between branches (documents only; the backend moves
    // the stock) and their pushes.
    StockTransferRepository& stockTransfers() { return *stockTransfers_; }
    StockTransferSync& stockTransferSync() { return *stockTransferSync_; }
    // The per-branch stock of coffee ingredients and laundry supplies, with
    // this terminal's current branch (the one the sale path deducts from).
    ModuleBranchInventoryService& moduleBranchInventory() { return *moduleBranchInventory_; }
    // The backend pushes and the remote sales pull, over one reader of the
    // sync context: sales (after a sale, an open bill paid, a correction),
    // stock movements (after a sale, a manual change), cashier shifts (after
    // each change of a shift), and the pull of the store's other sales.
    SyncContextReader& syncContexts() { return *syncContexts_; }
    SalesSyncService& salesSync() { return *salesSync_; }
    StockMovementSync& stockSync() { return *stockSync_; }
    ShiftSyncService& shiftSync();
    RemoteSalesPull& remoteSales() { return *remoteSales_; }
    // The store snapshot request and readers, and its import in the sync cycle.
    StoreSnapshotClient& storeSnapshots();
    StoreSnapshotImport& storeSnapshotImport();

    // The laundry module: its tables, stage moves with their supply deduction
    // and the sale of a completed paid order through the sale recorder; the
    // view model of its screens, made on first use (follows the refresh
    // signal).
    LaundryRepository& laundry() { return *laundry_; }
    LaundryViewModel& laundryViewModel();

    // The coffee module: ingredients with their branch stock (the module
    // branch inventory the sale path deducts from), recipes, reports and the
    // ingredient and recipe pushes; and the view model behind its screens,
    // made on first use with its first load, following the refresh signal.
    CoffeeShopRepository& coffeeShop() { return *coffeeShop_; }
    CoffeeShopViewModel& coffeeShopViewModel();
    // The catalogue and customer pushes after each committed save, the whole
    // master data push and the backend device heartbeat of the sync cycle,
    // and the shared settings push after a settings save.
    ChangePush& changePush() { return *changePush_; }
    MasterDataPush& masterDataPush() { return *masterDataPush_; }
    DeviceHeartbeat& deviceHeartbeat() { return *deviceHeartbeat_; }
    SharedSettingsPush& sharedSettingsPush() { return *sharedSettingsPush_; }

    // The view models made so far, in the order they were first asked for.
    QStringList createdViewModels() const { return proxies_.madeTypes(); }
    // Makes the catalogue's view model (when not made yet) with its first
    // load on a worker, so the window opens before the catalogue is read;
    // the screens show their loading state meanwhile.
    void loadCatalogueInBackground();

    // The background tasks of start-up (the first low-stock check, this
    // device's terminal registration and heartbeat, the local host). The first
    // loads of the settings, the compliance configuration and the interface-mode
    // preferences are run by the start-up sequence, each guarded on its own.
    void startBackgroundTasks();

    // The backend side of sign-in and pairing, and the backend user pull.
    BackendLoginService& backendLogin() { return *backendLogin_; }
    BackendUserSync& backendUserSync() { return *backendUserSync_; }

    // A new state of the electronics screen over the electronics records,
    // the store settings, the office printer and the signed-in user; one per
    // opened screen, owned by `parent`.
    ElectronicsViewModel* makeElectronicsViewModel(QObject* parent);
    // The kitchen orders of the kitchen display and the customer order
    // display, made on first use with its first load and polling; it reloads
    // once per refresh revision and bumps the revision after each move.
    KitchenViewModel& kitchenViewModel();
    // The text-message sender of the laundry SMS dialog and settings sheet:
    // on this desktop the inert one (no SIM), which every send check stops
    // before it is reached.
    LaundrySmsService& laundrySms() { return *laundrySms_; }
    // The settings screen's clearing of the sales data and factory reset,
    // made on first use (its safety backup runs on a worker's connection).
    DataResetService& dataReset();

private:
    void startScheduledBackup();

    // Declared in start-up order, so they are destroyed in the reverse order.

    AppDatabase& database_;
    std::unique_ptr<AppRefreshController> refresh_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<SessionService> session_;
    std::unique_ptr<SessionAuthStore> authStore_;
    std::unique_ptr<PreferenceStore> preferences_;
    std::unique_ptr<CustomerUxPreferences> uxPreferences_;
    std::unique_ptr<AuditTrailService> audit_;
    std::unique_ptr<SystemNotifier> notifier_;
    std::unique_ptr<InventoryAlertService> inventoryAlerts_;
    std::unique_ptr<CredentialHasher> hasher_;
    std::unique_ptr<FailedAttemptThrottle> throttle_;
    std::unique_ptr<LocalHostControl> localHost_;
    std::unique_ptr<SettingsRepository> settingsRepository_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<BackendAccess> backendAccess_;
    std::unique_ptr<SettingsViewModel> settingsViewModel_;
    std::unique_ptr<UserRepository> users_;
    std::unique_ptr<LoginService> login_;
    std::unique_ptr<RolePermissionService> rolePermissions_;
    std::unique_ptr<BranchTerminalService> branchTerminals_;
    std::unique_ptr<AuthViewModel> auth_;
    std::unique_ptr<ComplianceConfigurationService> complianceService_;
    std::unique_ptr<ComplianceConfigurationViewModel> complianceViewModel_;
    std::unique_ptr<ProductRepository> products_;
    std::unique_ptr<ProductViewModel> productViewModel_;
    std::unique_ptr<ProductRecipeRepository> productRecipes_;
    std::unique_ptr<TransactionRepository> transactions_;
    std::unique_ptr<CustomerLedgerService> customerLedger_;
    std::unique_ptr<CustomerRepository> customers_;
    std::unique_ptr<CustomerViewModel> customerViewModel_;
    std::unique_ptr<SalesViewModel> salesViewModel_;
    std::unique_ptr<DashboardRepository> dashboardRepository_;
    std::unique_ptr<DashboardViewModel> dashboardViewModel_;
    std::unique_ptr<InventoryRepository> inventory_;
    std::unique_ptr<ExpiryRepository> expiry_;
    std::unique_ptr<PurchaseOrderRepository> purchaseOrders_;
    std::unique_ptr<SupplierLedgerRepository> supplierLedger_;
    std::unique_ptr<ReceivingRepository> receiving_;
    std::unique_ptr<PurchaseOrderViewModel> purchaseOrderViewModel_;
    std::unique_ptr<ReceivingViewModel> receivingViewModel_;
    std::unique_ptr<SupplierLedgerViewModel> supplierLedgerViewModel_;
    std::unique_ptr<InventoryViewModel> inventoryViewModel_;
    std::unique_ptr<ExpiryViewModel> expiryViewModel_;
    std::unique_ptr<QueueingRepository> queueing_;
    std::unique_ptr<KioskRepository> kiosk_;
    std::unique_ptr<OfflineComplianceService> offlineCompliance_;
    std::unique_ptr<InvoiceNumberService> invoiceNumbers_;
    std::unique_ptr<SaleStockDeduction> stockDeduction_;
    std::unique_ptr<SaleRecorder> saleRecorder_;
    std::unique_ptr<AccessContext> access_;
    std::unique_ptr<PrivilegedPinVerifier> pinVerifier_;
    std::unique_ptr<FailedAttemptThrottle> approvalThrottle_;
    std::unique_ptr<ManagerApprover> managerApprover_;
    std::unique_ptr<CashDrawerService> cashDrawer_;
    std::unique_ptr<ShiftSyncHook> shiftSync_;
    std::unique_ptr<CashierShiftRepository> shiftRepository_;
    std::unique_ptr<BirProfileService> birProfiles_;
    std::unique_ptr<CashierShiftViewModel> cashierShifts_;
    std::unique_ptr<BackendSyncViewModel> backendSync_;
    std::unique_ptr<PosViewModel> posViewModel_;
    std::unique_ptr<PrinterLink> bluetoothLink_;
    std::unique_ptr<PrinterLink> networkLink_;
    std::unique_ptr<PrinterStatus> printerStatus_;
    std::unique_ptr<BluetoothPrinterService> thermalPrinter_;
    std::unique_ptr<PrintService> printService_;
    std::unique_ptr<ComplianceReportRunner> complianceReports_;
    std::unique_ptr<ReprintRepository> reprints_;
    std::unique_ptr<ReprintControlService> reprintControl_;
    std::unique_ptr<ReprintAuthorizer> reprintAuthorizer_;
    std::unique_ptr<SaleDocumentPrinter> saleDocuments_;
    std::unique_ptr<SaleReceiptPrinter> saleReceiptPrinter_;
    std::unique_ptr<OpenBillRepository> openBills_;
    std::unique_ptr<ElectronicsBackendLink> electronicsBackend_;
    std::unique_ptr<ElectronicsRepository> electronics_;
    std::unique_ptr<CorrectionService> corrections_;
    std::unique_ptr<ReprintCounter> reprintCounter_;
    std::unique_ptr<ReadingRepository> readings_;
    std::unique_ptr<XReadingService> xReadings_;
    std::unique_ptr<ZReadingService> zReadings_;
    std::unique_ptr<ReadingReprintGate> readingReprintGate_;
    std::unique_ptr<QaTestDataService> qaTestData_;
    ProxyEntries proxies_;
    bool catalogueInBackground_ = false;
    class AuthPermissionChecker;
    std::unique_ptr<AuthPermissionChecker> permissionChecker_;
    std::unique_ptr<AuditExportService> auditExports_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<BackupViewModel> backupViewModel_;
    // The first start's administrator credential, being derived on a worker.
    QFuture<QString> adminCredential_;
    QString adminCredentialFor_;
    // The due scheduled backup started at start-up; stopped and awaited on shutdown.
    QFuture<void> scheduledBackup_;
    std::shared_ptr<std::atomic_bool> scheduledBackupCancel_ = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<EInvoiceDocumentService> eInvoiceDocuments_;
    std::unique_ptr<EInvoiceExportQueue> eInvoiceExports_;
    std::unique_ptr<InspectionModeService> inspectionMode_;
    std::unique_ptr<BackendPush> backendPush_;
    std::unique_ptr<StockTransferRepository> stockTransfers_;
    std::unique_ptr<StockTransferSync> stockTransferSync_;
    std::unique_ptr<ModuleBranchInventoryService> moduleBranchInventory_;
    std::unique_ptr<SyncContextReader> syncContexts_;
    std::unique_ptr<StockMovementSync> stockSync_;
    std::unique_ptr<SalesSyncService> salesSync_;
    std::unique_ptr<RemoteSalesPull> remoteSales_;
    std::unique_ptr<StoreSnapshotClient> storeSnapshots_;
    std::unique_ptr<StoreSnapshotImport> storeSnapshotImport_;
    std::unique_ptr<LaundrySaleRecorder> laundrySales_;
    std::unique_ptr<LaundryRepository> laundry_;
    std::unique_ptr<LaundryViewModel> laundryViewModel_;
    std::unique_ptr<CoffeeBranchStockService> coffeeBranchStock_;
    std::unique_ptr<CoffeeShopSync> coffeeShopSync_;
    std::unique_ptr<CoffeeShopRepository> coffeeShop_;
    std::unique_ptr<CoffeeShopViewModel> coffeeShopViewModel_;
    // Sign-in through a joined local host; the host service itself is localHost_.
    std::unique_ptr<LocalHostHttp> localHostHttp_;
    std::unique_ptr<LocalHostSignIn> localHostSignIn_;
    KdsLocalNetworkService* localNetwork_ = nullptr;
    std::unique_ptr<LocalHostJoinViewModel> localHostJoin_;
    std::unique_ptr<DeviceAdminCheck> deviceAdminCheck_;
    std::unique_ptr<ChangePush> changePush_;
    std::unique_ptr<MasterDataPush> masterDataPush_;
    std::unique_ptr<DeviceHeartbeat> deviceHeartbeat_;
    std::unique_ptr<SharedSettingsPush> sharedSettingsPush_;
    std::unique_ptr<BackendUserSync> backendUserSync_;
    std::unique_ptr<BackendLoginService> backendLogin_;
    std::unique_ptr<ConnectionSnapshotImport> connectionImport_;
    std::unique_ptr<LaundryBranchStockService> laundryBranchStock_;
    std::unique_ptr<KitchenViewModel> kitchenViewModel_;
    std::unique_ptr<LaundrySmsService> laundrySms_;
    std::unique_ptr<LocalHostCatalogImport> localHostCatalog_;
    std::unique_ptr<LocalHostSaleSubmission> localHostSales_;
    std::unique_ptr<DataResetService> dataReset_;
};

}  // namespace qpos
