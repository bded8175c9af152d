// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensurePurchaseOrderSchema(SqlRunner&) {}
void ensureReceivingSchema(SqlRunner&) {}
void ensureSupplierLedgerSchema(SqlRunner&) {}

}  // namespace qpos::schema
