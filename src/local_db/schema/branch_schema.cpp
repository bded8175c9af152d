// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureBackendModeSchema(SqlRunner&) {}
void ensureDeviceReliabilitySchema(SqlRunner&) {}
void ensureBranchTerminalSchema(SqlRunner&) {}
void ensureSalesSyncSettingsSchema(SqlRunner&) {}

}  // namespace qpos::schema
