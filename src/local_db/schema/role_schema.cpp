// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureUserMetadataColumns(SqlRunner&) {}
void ensureRolePermissionSchema(SqlRunner&) {}

}  // namespace qpos::schema
