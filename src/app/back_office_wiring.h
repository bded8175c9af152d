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

    std::unique_ptr<ProductRepository> products;
    std::unique_ptr<ProductViewModel> productViewModel;
    std::unique_ptr<ProductFormRecipes> productRecipes;
    std::unique_ptr<CustomerLedgerService> customerLedger;
    std::unique_ptr<CustomerRepository> customers;
    std::unique_ptr<CustomerViewModel> customerViewModel;
    std::unique_ptr<DashboardRepository> dashboardRepository;
    std::unique_ptr<DashboardViewModel> dashboardViewModel;
    std::unique_ptr<InventoryRepository> inventory;
    std::unique_ptr<ExpiryRepository> expiry;
    std::unique_ptr<PurchaseOrderRepository> purchaseOrders;
    std::unique_ptr<SupplierLedgerRepository> supplierLedger;
    std::unique_ptr<ReceivingRepository> receiving;
    std::unique_ptr<PurchaseOrderViewModel> purchaseOrderViewModel;
    std::unique_ptr<ReceivingViewModel> receivingViewModel;
    std::unique_ptr<SupplierLedgerViewModel> supplierLedgerViewModel;
    std::unique_ptr<InventoryViewModel> inventoryViewModel;
    std::unique_ptr<ExpiryViewModel> expiryViewModel;
    std::unique_ptr<QaTestDataService> qaTestData;
    std::unique_ptr<BackupService> backup;
    std::unique_ptr<BackupViewModel> backupViewModel;
    QFuture<void> scheduledBackup;
    std::shared_ptr<std::atomic_bool> scheduledBackupCancel = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<StockTransferRepository> stockTransfers;
    std::unique_ptr<StockTransferSync> stockTransferSync;
    std::unique_ptr<ModuleBranchInventoryService> moduleBranchInventory;
    std::unique_ptr<DataResetService> dataReset;
};

}  // namespace qpos
