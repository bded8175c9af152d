#include "services/device_admin_check.h"

#include "repositories/user_repository.h"
#include "services/failed_attempt_throttle.h"
#include "utils/credentials.h"

namespace qpos {

const QString DeviceAdminCheck::kEnterSecret =
    QStringLiteral("Enter the administrator password or an owner or admin PIN.");
const QString DeviceAdminCheck::kRefused = QStringLiteral("Incorrect administrator password or PIN.");

DeviceAdminCheck::DeviceAdminCheck(Dependencies deps) : deps_(deps) {}

Result<PrivilegedApprover> DeviceAdminCheck::verify(const QString& secret) {
    if (secret.trimmed().isEmpty()) return Result<PrivilegedApprover>::failure(kEnterSecret);
    FailedAttemptThrottle* throttle = deps_.throttle;
    if (throttle && throttle->isLocked()) return Result<PrivilegedApprover>::failure(throttle->lockMessage());

    std::optional<PrivilegedApprover> approver;
    const auto admin = deps_.users.findById(QString::fromLatin1(UserRepository::kAdminId));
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
        return Result<PrivilegedApprover>::failure(throttle && throttle->isLocked() ? throttle->lockMessage()
                                                                                    : kRefused);
    }
    if (throttle) throttle->recordSuccess();
    return Result<PrivilegedApprover>::success(*approver);
}

}  // namespace qpos
