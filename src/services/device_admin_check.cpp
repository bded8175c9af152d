/*
 * Decides whether a typed secret proves the right to administer this terminal, and names who
 * approved. verify() is the whole decision: throttle first, then the administrator's password,
 * then the PIN lookup, with the outcome counted in the shared throttle. verifyWhileAlive() only
 * moves the slow derivations to a worker and then runs verify() on the prepared results, so both
 * routes give the same answers, counting and audit events.
 */
#include "services/device_admin_check.h"

#include "repositories/user_repository.h"
#include "services/failed_attempt_throttle.h"
#include "utils/credentials.h"
#include "utils/app_error.h"
#include "utils/log_categories.h"

namespace qpos {

const QString DeviceAdminCheck::kEnterSecret =
    QStringLiteral("Enter the administrator password or an owner or admin PIN.");
const QString DeviceAdminCheck::kRefused = QStringLiteral("Incorrect administrator password or PIN.");

DeviceAdminCheck::DeviceAdminCheck(Dependencies deps) : deps_(deps) {}

Result<PrivilegedApprover> DeviceAdminCheck::verify(const QString& secret) {
    // A blank secret is turned away before the throttle is touched, so it neither counts as a
    // failure nor shows the lock message.
    if (secret.trimmed().isEmpty()) return Result<PrivilegedApprover>::failure(kEnterSecret);
    FailedAttemptThrottle* throttle = deps_.throttle;
    if (throttle && throttle->isLocked()) return Result<PrivilegedApprover>::failure(throttle->lockMessage());

    std::optional<PrivilegedApprover> approver;
    const auto admin = deps_.users.findById(QString::fromLatin1(UserRepository::kAdminId));
    // A stored password that is not in hashed form is never compared. The password is matched
    // exactly as typed, spaces included, while the PIN below is trimmed.
    if (admin && admin->isActive && CredentialHasher::looksHashed(admin->password) &&
        deps_.users.hasher().passwordMatches(admin->password, secret))
        approver = PrivilegedApprover{admin->id, admin->name, QStringLiteral("admin")};
    if (!approver) approver = deps_.pins.approverForPin(secret.trimmed());

    if (!approver) {
        if (throttle) throttle->recordFailure();
        AuthEventDetails denied;
        denied.status = QStringLiteral("failed");
        denied.reason = QStringLiteral("Device administrator check refused");
        denied.securityEvent = true;
        deps_.users.recordAuthEvent(QStringLiteral("DEVICE_ADMIN_CHECK_FAILED"), denied);
        // The lock is read again because the failure just counted may have closed the throttle;
        // the person then sees the lock message at once.
        return Result<PrivilegedApprover>::failure(throttle && throttle->isLocked() ? throttle->lockMessage()
                                                                                    : kRefused);
    }
    if (throttle) throttle->recordSuccess();
    return Result<PrivilegedApprover>::success(*approver);
}

void DeviceAdminCheck::verifyWhileAlive(QObject* guard, const QString& secret, Answer answer) {
    FailedAttemptThrottle* throttle = deps_.throttle;
    // Neither case needs a derivation, so verify() answers inline and no worker is started.
    if (secret.trimmed().isEmpty() || (throttle && throttle->isLocked())) {
        if (answer) answer(verify(secret));
        return;
    }
    // The checks verify() will make: the administrator's password first,
    // then the PIN lookup of a PIN sign-in.
    CredentialPlan adminPlan;
    CredentialPlan pinPlan;
    try {
        const auto admin = deps_.users.findById(QString::fromLatin1(UserRepository::kAdminId));
        if (admin && admin->isActive && CredentialHasher::looksHashed(admin->password))
            adminPlan.candidates << CredentialPlan::Candidate{admin->password, QString(), false};
        pinPlan = deps_.users.planPinLogin(secret);
    } catch (const std::exception& e) {
        // Unplanned checks are still answered, on this thread.
        qCDebug(lcAuth).noquote() << "Device administrator check plan failed: " + errorText(e);
    }
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("Device administrator check"), deps_.users.hasher().writeIterations(),
        [adminPlan, pinPlan, secret](PrecomputedCredentials& prepared) {
            prepared.prepare(adminPlan, secret);
            // The PIN candidates are worked out only when the administrator's password did not
            // match, in the order and with the trimming that verify() uses.
            if (prepared.preparedMatch() < 0) prepared.prepareSignIn(pinPlan, secret.trimmed(), true);
        },
        [this, secret, answer](const PrecomputedCredentials& ready) {
            // verify() reads the user and the throttle afresh here, so a lock that closed while
            // the worker ran still refuses the attempt.
            const auto result = deps_.users.withHasher(ready, [&] { return verify(secret); });
            if (answer) answer(result);
        });
}

}  // namespace qpos
