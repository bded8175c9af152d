// Placeholder until the audit trail lands; replaced by its real implementation.
#include "services/audit_trail_service.h"

#include "utils/app_error.h"

namespace qpos {

AuditLog AuditTrailService::record(const QString&, const QString&, const AuditRecordOptions&) {
    throw AppError::state(QStringLiteral("The audit trail is not available yet"));
}

}  // namespace qpos
