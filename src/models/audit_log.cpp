// Placeholder until the audit trail lands; replaced by its real implementation.
#include "models/audit_log.h"

namespace qpos {

AuditLog AuditLog::fromMap(const QVariantMap&) { return {}; }
QVariantMap AuditLog::toMap() const { return {}; }
QString AuditLog::encodeValue(const std::optional<QVariantMap>&) { return {}; }

}  // namespace qpos
