// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureElectronicsProductSchema(SqlRunner&) {}
void ensureComboSchema(SqlRunner&) {}
void ensureStockMovementSyncColumns(SqlRunner&) {}
void ensureInventoryAlertSchema(SqlRunner&) {}
void ensureProductMarkupSchema(SqlRunner&) {}
void ensureProductBranchSchema(SqlRunner&) {}
void ensureModuleBranchInventorySchema(SqlRunner&) {}
void ensureStockTransferSchema(SqlRunner&) {}
void ensureExpirySchema(SqlRunner&) {}

}  // namespace qpos::schema
