#pragma once

#include <QString>
#include <functional>

#include "services/privileged_pin_verifier.h"
#include "utils/result.h"

class QObject;

namespace qpos {

class UserRepository;
class FailedAttemptThrottle;

// The check in front of every change that ties this terminal to an account
// or a network, or takes it away from one (pairing with a backend account,
// joining or leaving a local host, the data-clearing actions): the person at
// the counter proves they administer this terminal, with the built-in
// administrator's password or the PIN of an active owner or administrator
// stored here. A signed-in session proves nothing: these actions are offered
// on the login screen, before anyone signs in.
//
// Attempts are throttled with the other sign-in and PIN checks: while the
// throttle is locked nothing is compared, a refusal counts as a failure and
// an approval clears the count. The secret is never logged or stored.
class DeviceAdminCheck {
public:
    struct Dependencies {
        UserRepository& users;
        PrivilegedPinVerifier& pins;
        FailedAttemptThrottle* throttle = nullptr;
    };

    static const QString kEnterSecret;  // "Enter the administrator password or an owner or admin PIN."
    static const QString kRefused;      // "Incorrect administrator password or PIN."

    explicit DeviceAdminCheck(Dependencies deps);

    // Who approved: the built-in administrator for its password, else the
    // owner or administrator whose PIN it is. A failure carries the message
    // to show (blank secret, locked throttle, refused).
    Result<PrivilegedApprover> verify(const QString& secret);

    // verify() with the derivations it makes (the administrator's password,
    // the PIN lookup) worked out on a worker first, so the caller's thread
    // only reads, compares and counts. `answer` runs on `guard`'s thread
    // while the guard lives (at once for a blank secret or a locked
    // throttle); once the guard is gone the attempt is dropped unanswered
    // and uncounted.
    using Answer = std::function<void(const Result<PrivilegedApprover>&)>;
    void verifyWhileAlive(QObject* guard, const QString& secret, Answer answer);

private:
    Dependencies deps_;
};

}  // namespace qpos
