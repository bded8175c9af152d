/*
 * Turns a chosen approver's id and PIN into a PrivilegedApprover, or throws an AppError whose text
 * can be shown. approve() refuses what needs no PIN check, lets the verifier decide, tells the
 * optional throttle the outcome and audits a failed check before it throws. whenPrepared() makes
 * the same early tests first, so derivations are not prepared for an entry that approve() would
 * refuse anyway.
 */
#include "services/manager_approver.h"

#include "repositories/audit_recorder.h"
#include "services/failed_attempt_throttle.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

const QStringList& ManagerApprover::approverRoles() {
    static const QStringList roles{QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("manager")};
    return roles;
}

ManagerApprover::ManagerApprover(Dependencies deps) : deps_(deps) {}

PrivilegedApprover ManagerApprover::approve(const QString& action, const ApprovalEntry& entry,
                                            const QString& requesterId, const QString& requesterName) {
    // These three refusals come before the check, so they neither add to the failure count nor
    // write an audit entry.
    if (entry.pin.trimmed().isEmpty()) throw AppError::state(QString::fromLatin1(kPinRequired));
    if (entry.approverId.trimmed().isEmpty()) throw AppError::state(QString::fromLatin1(kApproverRequired));
    if (deps_.throttle && deps_.throttle->isLocked()) throw AppError::state(deps_.throttle->lockMessage());
    const auto approver = deps_.pins.approverForUserPin(entry.approverId.trimmed(), entry.pin, approverRoles());
    if (approver) {
        if (deps_.throttle) deps_.throttle->recordSuccess();
        return *approver;
    }
    // Counted before the audit write, so a failing write cannot skip the count.
    if (deps_.throttle) deps_.throttle->recordFailure();
    AuditRecordOptions o;
    o.userId = requesterId;
    o.userName = requesterName;
    o.afterValue = QVariantMap{{QStringLiteral("approver_id"), entry.approverId.trimmed()}};
    o.reason = action + QStringLiteral(": manager approval failed");
    o.status = QStringLiteral("failed");
    o.securityEvent = true;
    try {
        deps_.audit.record(QStringLiteral("MANAGER_PIN_FAILED"), QStringLiteral("security"), o);
    } catch (const std::exception& e) {
        // The refusal stands whether or not its entry could be written.
        qCWarning(lcAuth).noquote() << QStringLiteral("Recording a failed manager approval failed: ") + errorText(e);
    }
    throw AppError::state(QString::fromLatin1(kFailed));
}

void ManagerApprover::whenPrepared(QObject* guard, const ApprovalEntry& entry, std::function<void()> check) {
    if (!check) return;
    // Keep this condition in step with the early refusals in approve().
    if (entry.pin.trimmed().isEmpty() || entry.approverId.trimmed().isEmpty() ||
        (deps_.throttle && deps_.throttle->isLocked())) {
        check();
        return;
    }
    deps_.pins.whenPreparedForUserPin(guard, entry.approverId.trimmed(), entry.pin, std::move(check));
}

}  // namespace qpos
