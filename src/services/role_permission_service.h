#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/user.h"
#include "utils/service_support.h"

class QObject;

namespace qpos {

class AppDatabase;
class AuditTrailService;
class CredentialHasher;
class FailedAttemptThrottle;

// Permission key -> allowed; maps built here hold all 52 keys.
using PermissionMap = QMap<QString, bool>;

// What a user may do: role grants, per-user overrides, branch scope and
// manager approval by PIN. Saves are audited in their own transaction.
class RolePermissionService {
public:
    RolePermissionService(AppDatabase& db, AuditTrailService& audit, const CredentialHasher& hasher,
                          UuidFn uuid = newUuidV4, NowFn now = systemNow);

    // Throttles manager-PIN approvals (shared with sign-in when the caller wants).
    void setThrottle(FailedAttemptThrottle* throttle) { throttle_ = throttle; }

    static const QStringList& permissionKeys();  // the 52 keys in their fixed order
    static QString permissionLabel(const QString& key);
    static QString permissionGroup(const QString& key);
    static PermissionMap emptyMap();
    static PermissionMap fullMap();
    // Owner and admin hold every permission, whatever the stored grants say
    // (AuthViewModel::can answers the same): their grants are fixed.
    static bool hasFixedGrants(const QString& role);

    PermissionMap effectivePermissions(const std::optional<User>& user);
    // nullopt: no such user, or the database failed.
    std::optional<bool> knownUserCan(const QString& userId, const QString& permissionKey);
    bool userCan(const QString& userId, const QString& permissionKey);

    QList<QVariantMap> roles();
    PermissionMap rolePermissions(const QString& role);
    // The names of the active roles whose grants hold the key (owner and
    // admin first, the others as roles() lists them).
    QStringList roleNamesHolding(const QString& permissionKey);
    // Refused for the owner and admin roles, for a code another role row holds,
    // without an acting user, and for an acting user that may not manage roles.
    void saveRole(const std::optional<User>& actingUser, const QString& roleName, const PermissionMap& permissions,
                  const QString& id = {}, const QString& reason = QStringLiteral("Role permissions updated"));
    // The seeding path: saves a role with no acting user, audited as "System".
    // The owner role and a code another role row holds are refused as above.
    void seedRole(const QString& roleName, const PermissionMap& permissions, const QString& id = {},
                  const QString& reason = QStringLiteral("Role permissions updated"));
    // Refused for an owner or admin target, a target whose role ranks above the
    // acting user's, and an acting user that may not manage roles.
    void saveUserPermissions(const User& actingUser, const PermissionMap& permissions, const User& target);

    QVariantMap accessScope(const QString& userId);
    bool isBranchAllowed(const QString& userId, const QString& branchId);

    std::optional<User> managerForPin(const QString& pin);
    // Runs `check` (which asks managerForPin(pin) or approve() itself) on
    // `guard`'s thread while the guard lives, once the derivations that
    // lookup makes (and the upgrade of a PIN kept in an older form) have been
    // worked out on a worker; nothing runs once the guard is gone. A blank
    // PIN or a locked throttle checks nothing: `check` runs at once.
    void whenPreparedForManagerPin(QObject* guard, const QString& pin, std::function<void()> check);
    bool approve(const QString& action, const QString& pin, const QString& reason, const User& requester,
                 const QString& referenceNumber = {});

private:
    void writeRole(const User* actingUser, bool seeding, const QString& roleName, const PermissionMap& permissions,
                   const QString& id, const QString& reason);
    PermissionMap readGrants(const QString& sql, const QVariantList& args, PermissionMap base);
    bool mayManage(const User& user, const QString& permission);
    QString now() const { return isoLocal(now_()); }

    AppDatabase& db_;
    AuditTrailService& audit_;
    const CredentialHasher* hasher_;
    UuidFn uuid_;
    NowFn now_;
    FailedAttemptThrottle* throttle_ = nullptr;
};

}  // namespace qpos
