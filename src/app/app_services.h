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
class LocalHostCatalogImport;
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
class LocalHostNetwork;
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
class ProductFormRecipes;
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

// The composition root: owns every long-lived object and hands references to
// the screens. Its constructor only orders the parts, one per area (core,
// accounts, sync, compliance, back office, counter, local host), each made by
// its own file app/<area>_wiring.cpp; the modules' parts (laundry, coffee,
// electronics, kitchen, queueing and kiosk) are made on first use, so a shop
// without the module makes none of it. Constructors do no input or output;
// startBackgroundTasks() and the first loads do.
//
// Two kinds of object, in two groups below:
// - built at start: the repositories and services the parts make, in
//   start-up order; their accessors never build anything (the modules'
//   accessors build their part on first use).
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
    AppRefreshController& refresh();
    SessionService& session();
    AuditTrailService& audit();
    // The audit trail's guarded reads, exports and retention choice.
    AuditExportService& auditExports();
    SettingsRepository& settingsRepository();
    // The application's one network access manager, and the envelope of
    // every request to the cloud backend over it.
    QNetworkAccessManager& network();
    ApiService& api();
    BackendAccess& backendAccess();
    UserRepository& users();
    // Runs `then` on the event loop once the first start's administrator
    // credential (derived on a worker, deliberately slow) is ready, at once
    // when none is being derived; never once `context` is gone. What asks
    // whether the administrator exists waits here instead of blocking.
    void whenAdminCredentialReady(QObject* context, std::function<void()> then);
    LoginService& login();
    // This terminal's part in the shop's local network (host and join checks).
    LocalHostNetwork& localNetwork();
    // A joined terminal's copy of its host's catalogue and sales.
    LocalHostCatalogImport& localHostCatalog();
    // Joining this terminal to a local host, from the login screen.
    LocalHostJoinViewModel& localHostJoin();
    // The check in front of pairing, joining or leaving a network and the
    // data-clearing actions: the administrator password or an owner/admin PIN.
    DeviceAdminCheck& deviceAdminCheck();
    RolePermissionService& rolePermissions();
    // This device's terminal: registration, heartbeat and the sign-in rules it sets.
    BranchTerminalService& branchTerminals();
    CustomerUxPreferences& uxPreferences();
    // The per-device preference store.
    PreferenceStore& preferences();
    ProductRepository& products();
    // The coffee and laundry recipes of the product form.
    ProductFormRecipes& productRecipes();
    InventoryAlertService& inventoryAlerts();
    TransactionRepository& transactions();
    // Storing a sale: the one recorder over the shared helpers below.
    SaleRecorder& saleRecorder();
    InvoiceNumberService& invoiceNumbers();
    OfflineComplianceService& offlineCompliance();
    ExpiryRepository& expiry();
    CustomerLedgerService& customerLedger();
    CustomerRepository& customers();
    // The dashboard's figures, summed by the database.
    DashboardRepository& dashboardRepository();
    InventoryRepository& inventory();
    // Purchasing: purchase orders, receiving and returns, the supplier ledger.
    PurchaseOrderRepository& purchaseOrders();
    ReceivingRepository& receiving();
    SupplierLedgerRepository& supplierLedger();
    CashierShiftRepository& shiftRepository();
    CashDrawerService& cashDrawer();
    BirProfileService& birProfiles();
    // Backup and restore on this connection (histories, schedule); long jobs
    // go through the view model, which runs them on a worker.
    BackupService& backup();
    // The thermal printer (ESC/POS over Bluetooth or the network) and the office print dialog.
    BluetoothPrinterService& thermalPrinter();
    // The last real outcome of reaching the thermal printer, for the status chips.
    PrinterStatus& printerStatus();
    PrintService& printService();
    // Runs the report pack's reports on worker threads, each with its own connection.
    ComplianceReportRunner& complianceReports();
    // Approves voids, refunds and discount overrides by the chosen manager's
    // PIN, throttled apart from sign-in.
    ManagerApprover& managerApprover();
    // The signed-in user's rights, for services that check them.
    const PermissionChecker& signedInUser() const;
    // This shop's placeholder entries.
    QaTestDataService& qaTestData();
    // Who asks the user for a reprint's reason and approval (the window's dialog).
    void setReprintAuthorizer(std::unique_ptr<ReprintAuthorizer> authorizer);
    // For other documents' reprints through reprintDocument (services/reprint_flow.h); null until set.
    ReprintAuthorizer* reprintAuthorizer();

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
    StockTransferRepository& stockTransfers();
    StockTransferSync& stockTransferSync();
    // The per-branch stock of coffee ingredients and laundry supplies, with
    // this terminal's current branch (the one the sale path deducts from).
    ModuleBranchInventoryService& moduleBranchInventory();
    // The backend pushes and the remote sales pull, over one reader of the
    // sync context: sales (after a sale, an open bill paid, a correction),
    // stock movements (after a sale, a manual change), cashier shifts (after
    // each change of a shift), and the pull of the store's other sales.
    SyncContextReader& syncContexts();
    SalesSyncService& salesSync();
    StockMovementSync& stockSync();
    ShiftSyncService& shiftSync();
    RemoteSalesPull& remoteSales();
    // The store snapshot request and readers, and its import in the sync cycle.
    StoreSnapshotClient& storeSnapshots();
    StoreSnapshotImport& storeSnapshotImport();

    // The laundry module: its tables, stage moves with their supply deduction
    // and the sale of a completed paid order through the sale recorder; the
    // view model of its screens, made on first use (follows the refresh
    // signal).
    LaundryRepository& laundry();
    LaundryViewModel& laundryViewModel();

    // The coffee module: ingredients with their branch stock (the module
    // branch inventory the sale path deducts from), recipes, reports and the
    // ingredient and recipe pushes; and the view model behind its screens,
    // made on first use with its first load, following the refresh signal.
    CoffeeShopRepository& coffeeShop();
    CoffeeShopViewModel& coffeeShopViewModel();
    // The catalogue and customer pushes after each committed save, the whole
    // master data push and the backend device heartbeat of the sync cycle,
    // and the shared settings push after a settings save.
    ChangePush& changePush();
    MasterDataPush& masterDataPush();
    DeviceHeartbeat& deviceHeartbeat();
    SharedSettingsPush& sharedSettingsPush();

    // The view models made so far, in the order they were first asked for.
    QStringList createdViewModels() const { return proxies_.madeTypes(); }
    // The modules whose part is made so far ("laundry", "coffee", "electronics",
    // "kitchen", "queueing"); a module never used has made nothing.
    QStringList createdModules() const;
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
    BackendLoginService& backendLogin();
    BackendUserSync& backendUserSync();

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
    LaundrySmsService& laundrySms();
    // The settings screen's clearing of the sales data and factory reset,
    // made on first use (its safety backup runs on a worker's connection).
    DataResetService& dataReset();

private:
    // The parts, one per area, each in its own file (app/<area>_wiring.h/.cpp).
    struct CorePart;
    struct AccountsPart;
    struct SyncPart;
    struct CompliancePart;
    struct BackOfficePart;
    struct CounterPart;
    struct LocalHostPart;
    struct LaundryPart;
    struct CoffeePart;
    struct ElectronicsPart;
    struct KitchenPart;
    struct QueueingPart;

    // The start-up order of the parts built at start (the constructor).
    void setupCore();
    void setupSyncTransport();
    void setupAccounts();
    void setupCompliance();
    void setupBackOffice();
    void setupSalesRecords();
    void setupSyncExchange();
    void setupCounter();
    void setupLocalHost();
    // Says and logs the received sales a sign-in's catalogue import left out.
    void tellSignInLeftOut();
    // The modules' parts, made on first use.
    LaundryPart& laundryPart();
    CoffeePart& coffeePart();
    ElectronicsPart& electronicsPart();
    KitchenPart& kitchenPart();
    QueueingPart& queueingPart();

    // What several parts hand their services: this device's id, and the
    // low-stock check of the products a stock change touched.
    std::function<QString()> deviceIdReader();
    std::function<void(const QStringList&, const QString&)> lowStockCheck();
    void startBackupTasks();
    void startScheduledBackup();

    AppDatabase& database_;
    ProxyEntries proxies_;
    bool catalogueInBackground_ = false;
    // Destroyed in the reverse order of their making (see the destructor).
    std::unique_ptr<CorePart> core_;
    std::unique_ptr<SyncPart> sync_;
    std::unique_ptr<AccountsPart> accounts_;
    std::unique_ptr<CompliancePart> compliance_;
    std::unique_ptr<BackOfficePart> office_;
    std::unique_ptr<CounterPart> counter_;
    std::unique_ptr<LocalHostPart> host_;
    std::unique_ptr<LaundryPart> laundryPart_;
    std::unique_ptr<CoffeePart> coffeePart_;
    std::unique_ptr<ElectronicsPart> electronicsPart_;
    std::unique_ptr<KitchenPart> kitchenPart_;
    std::unique_ptr<QueueingPart> queueingPart_;
};

}  // namespace qpos
