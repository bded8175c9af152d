/*
 * Answers whether a PIN belongs to a user who may approve a guarded change, and lets the hashing
 * behind that answer run off the asking thread. The approver methods do the lookup itself through
 * the user repository. The preparing methods of UserPinVerifier plan the work from the stored
 * users, have a worker derive the credentials, and then run the caller's check inside
 * withHasher(), so that its lookup can use them. Preparation approves nothing: the check still has
 * to ask the matching approver method with the same PIN.
 */
#include "services/privileged_pin_verifier.h"

#include "models/role_registry.h"
#include "repositories/user_repository.h"
#include "utils/app_error.h"
#include "utils/credentials.h"
#include "utils/log_categories.h"

namespace qpos {

bool isOwnerOrAdminRole(const QString& role) {
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("owner") || r == QLatin1String("admin");
}

std::optional<PrivilegedApprover> UserPinVerifier::approverForPin(const QString& pin) {
    const auto user = users_.privilegedUserForPin(pin);
    if (!user) return std::nullopt;
    return PrivilegedApprover{user->id, user->name, RoleRegistry::normalize(user->role)};
}

std::optional<PrivilegedApprover> UserPinVerifier::approverForUserPin(const QString& userId, const QString& pin,
                                                                      const QStringList& roles) {
    // The role is checked before the PIN, so no PIN of a user outside roles is ever tried.
    const auto candidate = users_.findById(userId.trimmed());
    if (!candidate || !roles.contains(RoleRegistry::normalize(candidate->role))) return std::nullopt;
    const auto user = users_.verifyPinOfUser(candidate->id, pin);
    // The role is tested again on the record the PIN check returned, because that is a second read
    // and the role may have changed since the first.
    if (!user || !roles.contains(RoleRegistry::normalize(user->role))) return std::nullopt;
    return PrivilegedApprover{user->id, user->name, RoleRegistry::normalize(user->role)};
}

void PrivilegedPinVerifier::whenPreparedForPin(QObject*, const QString&, std::function<void()> check) {
    if (check) check();
}

void PrivilegedPinVerifier::whenPreparedForUserPin(QObject*, const QString&, const QString&,
                                                   std::function<void()> check) {
    if (check) check();
}

void UserPinVerifier::whenPreparedForUserPin(QObject* guard, const QString& userId, const QString& pin,
                                             std::function<void()> check) {
    if (!check) return;
    const QString entry = pin.trimmed();
    CredentialPlan plan;
    QString salt;
    try {
        // A blank PIN, an unknown user or an inactive one leaves nothing to derive, so check runs
        // at once and finds its own answer.
        const auto user = entry.isEmpty() ? std::nullopt : users_.findById(userId.trimmed());
        if (!user || !user->isActive) {
            check();
            return;
        }
        const QString stored = user->pinHash.trimmed();
        // True while the record still holds PIN text beside the hash. The candidate's last field
        // is then true, as it also is when the stored hash is not in the current form.
        const bool legacy = !user->pin.value_or(QString()).trimmed().isEmpty();
        plan.candidates.append(
            {stored, user->pin.value_or(QString()), !(CredentialHasher::isCurrentForm(stored) && !legacy)});
        salt = users_.pinFingerprintSalt();
    } catch (const std::exception& e) {
        // Unplanned checks are still answered, on the asking thread.
        qCDebug(lcAuth).noquote() << "PIN check plan failed: " + errorText(e);
    }
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("PIN check"), users_.hasher().writeIterations(),
        [plan, entry, salt](PrecomputedCredentials& prepared) {
            // Side by side: the check, and the fingerprint a match records
            // when the user has none yet (of the entry under this database's
            // salt, whichever credential it names).
            CredentialHasher::firstIndexInParallel(2, [&](int i) {
                if (i == 0)
                    prepared.prepare(plan, entry);
                else
                    prepared.prepareSalted(entry, salt);
                return false;
            });
        },
        [this, check](const PrecomputedCredentials& ready) { users_.withHasher(ready, [&] { check(); }); });
}

void UserPinVerifier::whenPreparedForPin(QObject* guard, const QString& pin, std::function<void()> check) {
    if (!check) return;
    const QString entry = pin.trimmed();
    if (entry.isEmpty()) {
        check();
        return;
    }
    CredentialPlan plan;
    try {
        plan = users_.planPinLogin(entry);
    } catch (const std::exception& e) {
        // Unplanned checks are still answered, on the asking thread.
        qCDebug(lcAuth).noquote() << "PIN check plan failed: " + errorText(e);
    }
    // The plan and the entry are captured by value, since the worker may use them after this
    // method has returned. After a failed plan the worker gets an empty one, and check still runs.
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("PIN check"), users_.hasher().writeIterations(),
        [plan, entry](PrecomputedCredentials& prepared) { prepared.prepareSignIn(plan, entry, true); },
        [this, check](const PrecomputedCredentials& ready) { users_.withHasher(ready, [&] { check(); }); });
}

}  // namespace qpos
