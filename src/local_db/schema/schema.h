#pragma once

// The schema steps of the local database. Every step only adds: tables and
// indexes are created when missing and a column is added only after
// PRAGMA table_info shows it missing, so each step can run any number of
// times on the same file. The steps of one table family live in one file.

namespace qpos {
class SqlRunner;
}

namespace qpos::schema {

inline constexpr int kDatabaseVersion = 39;
inline constexpr const char* kSchemaRevision = "50";

// base_schema.cpp: creation of a new database (ends by writing the revision).
void createBaseSchema(SqlRunner& db, int version);
// upgrade_steps.cpp: the numbered upgrade steps from oldVersion.
void upgradeSchema(SqlRunner& db, int oldVersion, int newVersion);
// latest_schema.cpp: the whole latest-schema pass.
void ensureLatestSchema(SqlRunner& db);
// app_metadata and the revision marker.
void ensureMetadataTable(SqlRunner& db);
void writeSchemaRevision(SqlRunner& db);

// sales_schema.cpp: sales, invoice series, corrections and open bills.
void ensureInvoicePreparationSchema(SqlRunner& db);
void ensureInvoiceSeriesSchema(SqlRunner& db);
void ensureCorrectionSchema(SqlRunner& db);
void ensureOpenBillSchema(SqlRunner& db);
void ensureTransactionItemCostSnapshot(SqlRunner& db);
void ensureTransactionItemCategorySnapshot(SqlRunner& db);

// tax_customer_schema.cpp: tax, payment methods, invoice settings, customers.
void ensureCustomerInvoiceInfoSchema(SqlRunner& db);
void ensureCustomerLedgerSchema(SqlRunner& db);
void ensureTaxEngineSchema(SqlRunner& db);
void ensurePaymentMethodSchema(SqlRunner& db);
void ensureInvoiceSettingsSchema(SqlRunner& db);

// product_schema.cpp: products, branch stock, alerts, expiry and transfers.
void ensureElectronicsProductSchema(SqlRunner& db);
void ensureComboSchema(SqlRunner& db);
void ensureStockMovementSyncColumns(SqlRunner& db);
void ensureInventoryAlertSchema(SqlRunner& db);
void ensureProductMarkupSchema(SqlRunner& db);
void ensureProductBranchSchema(SqlRunner& db);
void ensureModuleBranchInventorySchema(SqlRunner& db);
void ensureStockTransferSchema(SqlRunner& db);
void ensureExpirySchema(SqlRunner& db);

// purchasing_schema.cpp: purchasing, receiving and supplier ledger.
void ensurePurchaseOrderSchema(SqlRunner& db);
void ensureReceivingSchema(SqlRunner& db);
void ensureSupplierLedgerSchema(SqlRunner& db);

// role_schema.cpp: roles, permissions and user metadata.
void ensureUserMetadataColumns(SqlRunner& db);
void ensureRolePermissionSchema(SqlRunner& db);

// branch_schema.cpp: branches, terminals, devices and backend mode.
void ensureBackendModeSchema(SqlRunner& db);
void ensureDeviceReliabilitySchema(SqlRunner& db);
void ensureBranchTerminalSchema(SqlRunner& db);
void ensureSalesSyncSettingsSchema(SqlRunner& db);

// compliance_schema.cpp: compliance records.
void ensureBirProfileSchema(SqlRunner& db);
void ensureComplianceConfigurationSchema(SqlRunner& db);
void ensureAuditTrailSchema(SqlRunner& db);
void ensureReprintControlSchema(SqlRunner& db);
void ensureEInvoiceSchema(SqlRunner& db);
void ensureInspectionSchema(SqlRunner& db);
void ensureComplianceReportIndexes(SqlRunner& db);

// shift_schema.cpp: cashier shifts, cash drawer, X and Z readings.
void ensureCashierShiftSchema(SqlRunner& db);
void ensureCashDrawerSchema(SqlRunner& db);
void ensureXReadingSchema(SqlRunner& db);
void ensureZReadingSchema(SqlRunner& db);
// The shift cash tables (cash movements, cash-in and cash-out records, closing
// reports with their drawer counters) and the cash columns of cashier_shifts.
// Part of ensureCashierShiftSchema; the device-reliability step runs it too.
void ensureShiftCashRecordSchema(SqlRunner& db);

// module_schema.cpp: business modules.
void ensureOrderDisplayPromotionColumns(SqlRunner& db);
void ensureLaundrySchema(SqlRunner& db);
void ensureCoffeeShopSchema(SqlRunner& db);
void ensureCoffeeShopInventorySchema(SqlRunner& db);
void ensureQueueingKioskSchema(SqlRunner& db);

// sync_backup_schema.cpp: offline sync records and backup records.
void ensureOfflineComplianceSchema(SqlRunner& db);
void ensureBackupComplianceSchema(SqlRunner& db);

}  // namespace qpos::schema
