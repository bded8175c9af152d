/*
 * Keeps each accepted call in memory and returns a log with just the action and module filled in.
 */
#include "support/recording_audit_trail.h"

#include "utils/app_error.h"

namespace qpos::test {

AuditLog RecordingAuditTrail::record(const QString& action, const QString& module, const AuditRecordOptions& options) {
    // Throws before the append, so a refused call does not appear in calls.
    if (fail) throw AppError::plain(QStringLiteral("audit trail unavailable"));
    calls.append({action, module, options});
    AuditLog log;
    log.action = action;
    log.module = module;
    return log;
}

}  // namespace qpos::test
