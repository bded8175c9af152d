#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "services/privileged_pin_verifier.h"

namespace qpos {

class AuditRecorder;
class FailedAttemptThrottle;

// What the cashier enters to have a guarded action approved: the manager
// they chose and that manager's PIN.
struct ApprovalEntry {
    QString approverId;
    QString pin;
};

// Approves a guarded action (a void, a refund, a discount override) by one
// chosen owner, administrator or manager and their PIN. Only the chosen
// user's PIN is checked (in constant time, legacy forms upgraded on use), so
// a PIN never identifies "whichever manager happens to hold it". A manager
// may approve their own request with their own PIN. Failures count against
// the persisted throttle, and while it is locked no PIN is checked at all;
// every failure leaves a MANAGER_PIN_FAILED security entry.
class ManagerApprover {
public:
    static constexpr const char* kPinRequired = "Manager PIN is required.";
    static constexpr const char* kApproverRequired = "Select the approving manager.";
    static constexpr const char* kFailed = "Manager approval failed. Check the PIN.";

    struct Dependencies {
        PrivilegedPinVerifier& pins;
        AuditRecorder& audit;
        FailedAttemptThrottle* throttle = nullptr;  // none: failures are not throttled
    };

    // The roles whose PIN approves.
    static const QStringList& approverRoles();

    explicit ManagerApprover(Dependencies deps);

    // The approver, or an AppError with the message to show. action names
    // the guarded action in the failure's audit entry ("void", "discount").
    PrivilegedApprover approve(const QString& action, const ApprovalEntry& entry, const QString& requesterId,
                               const QString& requesterName);
    // Runs `check` (which calls approve() with this entry itself) on
    // `guard`'s thread while the guard lives, once the PIN check's
    // derivations have been worked out on a worker; nothing runs once the
    // guard is gone. A blank entry or a locked throttle checks no PIN: then
    // `check` runs at once and approve() gives its refusal.
    void whenPrepared(QObject* guard, const ApprovalEntry& entry, std::function<void()> check);

private:
    Dependencies deps_;
};

}  // namespace qpos
