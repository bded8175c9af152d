// Placeholder steps: replaced by the real definitions of this table family.
#include "local_db/schema/schema.h"
#include "local_db/sql_runner.h"

namespace qpos::schema {

void ensureCustomerInvoiceInfoSchema(SqlRunner&) {}
void ensureCustomerLedgerSchema(SqlRunner&) {}
void ensureTaxEngineSchema(SqlRunner&) {}
void ensurePaymentMethodSchema(SqlRunner&) {}
void ensureInvoiceSettingsSchema(SqlRunner&) {}

}  // namespace qpos::schema
