// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureCashierShiftSchema(SqlRunner&) {}
void ensureCashDrawerSchema(SqlRunner&) {}
void ensureXReadingSchema(SqlRunner&) {}
void ensureZReadingSchema(SqlRunner&) {}

}  // namespace qpos::schema
