// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureInvoicePreparationSchema(SqlRunner&) {}
void ensureInvoiceSeriesSchema(SqlRunner&) {}
void ensureCorrectionSchema(SqlRunner&) {}
void ensureOpenBillSchema(SqlRunner&) {}
void ensureTransactionItemCostSnapshot(SqlRunner&) {}
void ensureTransactionItemCategorySnapshot(SqlRunner&) {}

}  // namespace qpos::schema
