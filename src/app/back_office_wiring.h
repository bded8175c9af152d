#pragma once

#include <QFuture>
#include <QString>
#include <atomic>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The back office: catalogue, customers, stock, purchasing, dashboard and backups.
struct BackOfficePart {
    BackOfficePart();
    ~BackOfficePart();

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
    // The coffee and laundry recipes of the product form.
    ProductFormRecipes& productRecipes() { return *productRecipes_; }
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

    std::unique_ptr<ProductRepository> products_;
    std::unique_ptr<ProductViewModel> productViewModel;
    std::unique_ptr<ProductFormRecipes> productRecipes_;
    std::unique_ptr<CustomerLedgerService> customerLedger_;
    std::unique_ptr<CustomerRepository> customers_;
    std::unique_ptr<CustomerViewModel> customerViewModel;
    std::unique_ptr<DashboardRepository> dashboardRepository_;
    std::unique_ptr<DashboardViewModel> dashboardViewModel;
    std::unique_ptr<InventoryRepository> inventory_;
    std::unique_ptr<ExpiryRepository> expiry_;
    std::unique_ptr<PurchaseOrderRepository> purchaseOrders_;
    std::unique_ptr<SupplierLedgerRepository> supplierLedger_;
    std::unique_ptr<ReceivingRepository> receiving_;
    std::unique_ptr<PurchaseOrderViewModel> purchaseOrderViewModel;
    std::unique_ptr<ReceivingViewModel> receivingViewModel;
    std::unique_ptr<SupplierLedgerViewModel> supplierLedgerViewModel;
    std::unique_ptr<InventoryViewModel> inventoryViewModel;
    std::unique_ptr<ExpiryViewModel> expiryViewModel;
    std::unique_ptr<QaTestDataService> qaTestData_;
    std::unique_ptr<BackupService> backup_;
    std::unique_ptr<BackupViewModel> backupViewModel;
    QFuture<void> scheduledBackup;
    std::shared_ptr<std::atomic_bool> scheduledBackupCancel = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<StockTransferRepository> stockTransfers_;
    std::unique_ptr<StockTransferSync> stockTransferSync_;
    std::unique_ptr<ModuleBranchInventoryService> moduleBranchInventory_;
    std::unique_ptr<DataResetService> dataReset;
};

}  // namespace qpos
