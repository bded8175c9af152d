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

// The parts, one per area, each in its own files (app/<area>_part.h/.cpp or
// app/<area>_wiring.h/.cpp).
class CorePart;
class AccountsPart;
class SyncTransportPart;
class SyncExchangePart;
class CompliancePart;
class BackOfficePart;
class CounterPart;
class LocalHostPart;
class LaundryPart;
class CoffeePart;
class ElectronicsPart;
class KitchenPart;
class QueueingPart;

// The composition root: owns every long-lived object and hands references to
// the screens; a short table of contents of the parts. One part per area
// (core, sync, accounts, compliance, back office, local host, counter), each
// in app/<area>_wiring.h, made over the parts made before it and only those,
// so a cycle between parts does not compile; what an earlier part's service
// calls in a later one at run time is handed to it by the later part's setup;
// a view model made on first use in an earlier part it reads through that part.
// The constructor runs the parts' setups in start-up order (the sync transport
// before the accounts, the sales records before the sync exchange). The
// modules' parts (laundry, coffee, electronics, kitchen, queueing and kiosk,
// app/<module>_part.h) are made on first use, so a shop without the module
// makes none of it. Constructors do no input or output; startBackgroundTasks()
// and the first loads do.
//
// Two kinds of object in each part: built at start (its setup makes them;
// their accessors never build anything), and built on first use (the view
// models and the services that need them: the first call of the accessor
// makes the object, a view model starts its first load then and from then on
// follows the refresh revision through its RevisionFollower: one reload per
// burst of revisions, none for its own writes, and none while the screens that
// show it are hidden).
class AppServices {
public:
    explicit AppServices(AppDatabase& database);
    ~AppServices();

    // ---- the parts built at start, in start-up order -----------------------

    AppDatabase& database() { return database_; }
    CorePart& core() { return *core_; }
    SyncExchangePart& sync() { return *syncExchange_; }
    AccountsPart& accounts() { return *accounts_; }
    CompliancePart& compliance() { return *compliance_; }
    BackOfficePart& backOffice() { return *office_; }
    CounterPart& counter() { return *counter_; }
    LocalHostPart& localHost() { return *host_; }

    // ---- the modules, each made on its first use -----------------------------
    // A shop without the module makes none of it (app/<module>_part.h).

    LaundryPart& laundry();
    CoffeePart& coffee();
    ElectronicsPart& electronics();
    KitchenPart& kitchen();
    QueueingPart& queueing();
    // The product form's coffee and laundry recipes, which are those modules'
    // own: a module's part is asked for (and so made) only while the module
    // is offered to the signed-in user.
    ProductFormRecipes& productRecipes();

    // The view models made so far, in the order they were first asked for.
    QStringList createdViewModels() const { return proxies_.madeTypes(); }
    // The modules whose part is made so far ("laundry", "coffee", "electronics",
    // "kitchen", "queueing"); a module never used has made nothing.
    QStringList createdModules() const;

    // The background tasks of start-up (the first low-stock check, this
    // device's terminal registration and heartbeat, the local host). The first
    // loads of the settings, the compliance configuration and the interface-mode
    // preferences are run by the start-up sequence, each guarded on its own.
    void startBackgroundTasks();

private:
    AppDatabase& database_;
    ProxyEntries proxies_;
    // Destroyed in the reverse order of their making (see the destructor).
    std::unique_ptr<CorePart> core_;
    std::unique_ptr<SyncTransportPart> sync_;
    std::unique_ptr<AccountsPart> accounts_;
    std::unique_ptr<CompliancePart> compliance_;
    std::unique_ptr<BackOfficePart> office_;
    std::unique_ptr<CounterPart> counter_;
    std::unique_ptr<LocalHostPart> host_;
    std::unique_ptr<SyncExchangePart> syncExchange_;
    std::unique_ptr<LaundryPart> laundryPart_;
    std::unique_ptr<CoffeePart> coffeePart_;
    std::unique_ptr<ElectronicsPart> electronicsPart_;
    std::unique_ptr<KitchenPart> kitchenPart_;
    std::unique_ptr<QueueingPart> queueingPart_;
    std::unique_ptr<ProductFormRecipes> productRecipes_;
};

}  // namespace qpos
