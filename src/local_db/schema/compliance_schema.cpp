// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureBirProfileSchema(SqlRunner&) {}
void ensureComplianceConfigurationSchema(SqlRunner&) {}
void ensureAuditTrailSchema(SqlRunner&) {}
void ensureReprintControlSchema(SqlRunner&) {}
void ensureEInvoiceSchema(SqlRunner&) {}
void ensureInspectionSchema(SqlRunner&) {}
void ensureComplianceReportIndexes(SqlRunner&) {}

}  // namespace qpos::schema
