// Placeholder bodies of the schema steps not written yet. Each file that
// implements a family removes its names from here.

#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

// Gives the declared schema steps a body, so code that calls them by name links and runs. Apart
// from createBaseSchema, each function here returns at once: it sends no SQL, reads no version
// number and reports nothing, so a caller gets the same silent return as from a step that found
// nothing to do. createBaseSchema passes the runner on to writeSchemaRevision and ignores its int,
// so the argument has no effect on what is stored. The functions share no state, and the order of
// calls among the empty ones makes no difference.
void createBaseSchema(SqlRunner& db, int) { writeSchemaRevision(db); }
void upgradeSchema(SqlRunner&, int, int) {}
void ensureLatestSchema(SqlRunner&) {}

// The parameter stays unnamed because the body does not use it; the type must still match the
// declaration in schema.h, or this would define a different overload.
void ensureInvoicePreparationSchema(SqlRunner&) {}
void ensureInvoiceSeriesSchema(SqlRunner&) {}
void ensureCorrectionSchema(SqlRunner&) {}
void ensureOpenBillSchema(SqlRunner&) {}
void ensureTransactionItemCostSnapshot(SqlRunner&) {}
void ensureTransactionItemCategorySnapshot(SqlRunner&) {}
void ensureCustomerInvoiceInfoSchema(SqlRunner&) {}
void ensureCustomerLedgerSchema(SqlRunner&) {}
void ensureTaxEngineSchema(SqlRunner&) {}
void ensurePaymentMethodSchema(SqlRunner&) {}
void ensureInvoiceSettingsSchema(SqlRunner&) {}
void ensureElectronicsProductSchema(SqlRunner&) {}
void ensureComboSchema(SqlRunner&) {}
void ensureStockMovementSyncColumns(SqlRunner&) {}
void ensureInventoryAlertSchema(SqlRunner&) {}
void ensureProductMarkupSchema(SqlRunner&) {}
void ensureProductBranchSchema(SqlRunner&) {}
void ensureModuleBranchInventorySchema(SqlRunner&) {}
void ensureStockTransferSchema(SqlRunner&) {}
void ensureExpirySchema(SqlRunner&) {}
void ensurePurchaseOrderSchema(SqlRunner&) {}
void ensureReceivingSchema(SqlRunner&) {}
void ensureSupplierLedgerSchema(SqlRunner&) {}
void ensureUserMetadataColumns(SqlRunner&) {}
void ensureRolePermissionSchema(SqlRunner&) {}
void ensureBackendModeSchema(SqlRunner&) {}
void ensureDeviceReliabilitySchema(SqlRunner&) {}
void ensureBranchTerminalSchema(SqlRunner&) {}
void ensureSalesSyncSettingsSchema(SqlRunner&) {}
void ensureBirProfileSchema(SqlRunner&) {}
void ensureComplianceConfigurationSchema(SqlRunner&) {}
void ensureAuditTrailSchema(SqlRunner&) {}
void ensureReprintControlSchema(SqlRunner&) {}
void ensureEInvoiceSchema(SqlRunner&) {}
void ensureInspectionSchema(SqlRunner&) {}
void ensureComplianceReportIndexes(SqlRunner&) {}
void ensureCashierShiftSchema(SqlRunner&) {}
void ensureCashDrawerSchema(SqlRunner&) {}
void ensureXReadingSchema(SqlRunner&) {}
void ensureZReadingSchema(SqlRunner&) {}
void ensureOrderDisplayPromotionColumns(SqlRunner&) {}
void ensureLaundrySchema(SqlRunner&) {}
void ensureCoffeeShopSchema(SqlRunner&) {}
void ensureCoffeeShopInventorySchema(SqlRunner&) {}
void ensureQueueingKioskSchema(SqlRunner&) {}
void ensureOfflineComplianceSchema(SqlRunner&) {}
void ensureBackupComplianceSchema(SqlRunner&) {}

}  // namespace qpos::schema
