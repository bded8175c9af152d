#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/bir_profile.h"
#include "utils/service_support.h"

class QObject;

namespace qpos {

class AppDatabase;
class AuditTrailService;
class FailedAttemptThrottle;
class PermissionChecker;
class PrivilegedPinVerifier;

// Reads and saves the store's BIR profile. Every save writes one change-log
// row per changed field and one audit entry, all in one transaction.
//
// While the compliance lock is on, a change to a locked field (or switching
// the lock off) is saved only with a reason and an approval this service
// checks itself: the PIN of an active owner or administrator, or, without a
// PIN, a signed-in owner or administrator. Failed PINs count towards the
// shared throttle; the approver is named in the audit trail.
class BirProfileService {
public:
    static constexpr const char* kApprovalRequired = "Owner PIN and reason are required for locked fields.";
    static constexpr const char* kInvalidPin = "Invalid Owner/Admin PIN.";
    static constexpr int kLogLimit = 50;

    struct Dependencies {
        AppDatabase& db;
        AuditTrailService& audit;
        PrivilegedPinVerifier* pins = nullptr;        // none: no PIN is accepted
        const PermissionChecker* signedIn = nullptr;  // none: nobody counts as signed in
        FailedAttemptThrottle* throttle = nullptr;
        UuidFn uuid = newUuidV4;
        NowFn now = systemNow;
    };

    explicit BirProfileService(Dependencies deps);

    // The stored profile; stores the default one when there is none.
    BirProfile getProfile();
    // The stored profile has the lock on and the edit touches a locked field.
    static bool requiresOwnerAuthorization(const BirProfile& profile, const BirProfile& current);
    static bool lockedFieldsChanged(const BirProfile& profile, const BirProfile& current);

    // Stores the profile. The user id and name (none when absent) name who
    // saved it in the change log. State errors: kApprovalRequired, kInvalidPin,
    // the throttle's lock message; nothing is written then.
    void saveProfile(const BirProfile& profile, const QString& ownerPin, const QString& reason,
                     const std::optional<QString>& userId = std::nullopt,
                     const std::optional<QString>& userName = std::nullopt);

    // Runs `check` (which calls saveProfile with this owner PIN itself) on
    // `guard`'s thread while the guard lives, once the PIN lookup's
    // derivations have been worked out on a worker; nothing runs once the
    // guard is gone. A blank PIN or a locked throttle checks no PIN: `check`
    // runs at once.
    void whenPreparedForPin(QObject* guard, const QString& ownerPin, std::function<void()> check);

    // The newest 50 change-log rows of every profile, newest first.
    QList<BirProfileLog> getLogs();

private:
    struct Approval {
        QString id, name, role, how;
    };
    Approval approve(const QString& pin, const BirProfile& profile);

    Dependencies deps_;
};

}  // namespace qpos
