#pragma once

#include <QFuture>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The back office: catalogue, customers, stock, purchasing, dashboard and backups.
class BackOfficePart {
public:
    BackOfficePart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance, SyncTransportPart& sync, ProxyEntries& proxies);
    ~BackOfficePart();

    // Its setup, run by AppServices in start-up order.
    void setupBackOffice();
    void startBackupTasks();
    void startScheduledBackup();
    // Cancels the scheduled backup of this run and waits for its worker;
    // AppServices calls it before its parts go.
    void stopScheduledBackup();

    // ---- built on first use ----------------------------------------------
    ProductViewModel& productViewModel();
    // The customer list and its summaries; reloaded once per refresh revision.
    CustomerViewModel& customerViewModel();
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
    BackupViewModel& backupViewModel();
    // Makes the catalogue's view model (when not made yet) with its first
    // load on a worker, so the window opens before the catalogue is read;
    // the screens show their loading state meanwhile.
    void loadCatalogueInBackground();
    // The settings screen's clearing of the sales data and factory reset,
    // made on first use (its safety backup runs on a worker's connection).
    DataResetService& dataReset();

    // ---- built at start --------------------------------------------------

    // Backup and restore on this connection (histories, schedule); long jobs
    // go through the view model, which runs them on a worker.
    BackupService& backup() { return *backup_; }
    CustomerLedgerService& customerLedger() { return *customerLedger_; }
    CustomerRepository& customers() { return *customers_; }
    // The dashboard's figures, summed by the database.
    DashboardRepository& dashboardRepository() { return *dashboardRepository_; }
    ExpiryRepository& expiry() { return *expiry_; }
    InventoryRepository& inventory() { return *inventory_; }
    // The per-branch stock of coffee ingredients and laundry supplies, with
    // this terminal's current branch (the one the sale path deducts from).
    ModuleBranchInventoryService& moduleBranchInventory() { return *moduleBranchInventory_; }
    ProductRepository& products() { return *products_; }
    // Purchasing: purchase orders, receiving and returns, the supplier ledger.
    PurchaseOrderRepository& purchaseOrders() { return *purchaseOrders_; }
    // This shop's placeholder entries.
    QaTestDataService& qaTestData() { return *qaTestData_; }
    ReceivingRepository& receiving() { return *receiving_; }
    StockTransferSync& stockTransferSync() { return *stockTransferSync_; }
    // Stock transfers between branches (documents only; the backend moves
    // the stock) and their pushes.
    StockTransferRepository& stockTransfers() { return *stockTransfers_; }
    SupplierLedgerRepository& supplierLedger() { return *supplierLedger_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    AccountsPart& accounts_;
    CompliancePart& compliance_;
    SyncTransportPart& sync_;
    ProxyEntries& proxies_;
    bool catalogueInBackground_ = false;

    std::unique_ptr<ProductRepository> products_;
    std::unique_ptr<ProductViewModel> productViewModel_;
    std::unique_ptr<CustomerLedgerService> customerLedger_;
    std::unique_ptr<CustomerRepository> customers_;
    std::unique_ptr<CustomerViewModel> customerViewModel_;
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
    std::unique_ptr<QaTestDataService> qaTestData_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<BackupViewModel> backupViewModel_;
    QFuture<void> scheduledBackup;
    std::shared_ptr<std::atomic_bool> scheduledBackupCancel = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<StockTransferRepository> stockTransfers_;
    std::unique_ptr<StockTransferSync> stockTransferSync_;
    std::unique_ptr<ModuleBranchInventoryService> moduleBranchInventory_;
    std::unique_ptr<DataResetService> dataReset_;
};

}  // namespace qpos
