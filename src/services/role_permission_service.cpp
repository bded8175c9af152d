/*
 * Works out what a user may do, stores changes to those grants with an audit entry, and checks
 * manager PINs for approvals. A permission check starts from a map with every catalogue key off,
 * lays the role's rows over it and then the user's own rows, so the user's row wins; owner and
 * admin skip the tables and hold everything. Saving replaces the whole stored set in one
 * transaction. For PINs, whenPreparedForManagerPin derives on a worker and swaps the shared
 * hasher_ while its callback runs, so that managerForPin and approve, called from there, use the
 * prepared results.
 */
#include "services/role_permission_service.h"

#include "models/permission_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "services/audit_trail_service.h"
#include "services/failed_attempt_throttle.h"
#include "utils/app_error.h"
#include "utils/credentials.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kOwnerRefusal = QStringLiteral("Owner permissions cannot be restricted.");
const QString kAdminRefusal = QStringLiteral("Admin permissions are fixed: the admin role holds every permission.");
const QString kManageRolesRefusal = QStringLiteral("You do not have permission to manage roles.");

// Gives the audit entries their before and after values as key and bool pairs.
QVariantMap toVariant(const PermissionMap& map) {
    QVariantMap m;
    for (auto it = map.cbegin(); it != map.cend(); ++it) m.insert(it.key(), it.value());
    return m;
}

bool isOwnerOrAdmin(const User& user) {
    const QString role = RoleRegistry::normalize(user.role);
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

}  // namespace

// The hasher is kept as a pointer because whenPreparedForManagerPin points it elsewhere for a
// while. The hasher, database and audit service passed in must outlive this object.
RolePermissionService::RolePermissionService(AppDatabase& db, AuditTrailService& audit, const CredentialHasher& hasher,
                                             UuidFn uuid, NowFn now)
    : db_(db), audit_(audit), hasher_(&hasher), uuid_(std::move(uuid)), now_(std::move(now)) {}

// Built once, on the first call, in catalogue order. The permission maps and the rows that
// writeRole stores all take their keys from this list.
const QStringList& RolePermissionService::permissionKeys() {
    static const QStringList keys = [] {
        QStringList l;
        for (const auto& p : permissionCatalog()) l << QString::fromLatin1(p.key);
        return l;
    }();
    return keys;
}

// An unknown key gives an empty string.
QString RolePermissionService::permissionLabel(const QString& key) {
    for (const auto& p : permissionCatalog())
        if (key == QLatin1String(p.key)) return QString::fromLatin1(p.label);
    return {};
}

// The group is the part before the first dot: "admin.manage_roles" gives "admin". A key without a
// dot is its own group.
QString RolePermissionService::permissionGroup(const QString& key) { return key.section(QLatin1Char('.'), 0, 0); }

// Not an empty container: it holds each catalogue key set to false. readGrants depends on that,
// because it accepts only keys already present in its base map.
PermissionMap RolePermissionService::emptyMap() {
    PermissionMap m;
    for (const QString& k : permissionKeys()) m.insert(k, false);
    return m;
}

PermissionMap RolePermissionService::fullMap() {
    PermissionMap m;
    for (const QString& k : permissionKeys()) m.insert(k, true);
    return m;
}

bool RolePermissionService::hasFixedGrants(const QString& role) {
    const QString key = RoleRegistry::normalize(role);
    return key == QLatin1String("owner") || key == QLatin1String("admin");
}

// Lays the selected rows over `base` and returns the result. Keys without a row keep their base
// value, which is what lets a user's rows change single permissions of a role.
PermissionMap RolePermissionService::readGrants(const QString& sql, const QVariantList& args, PermissionMap base) {
    for (const auto& row : db_.rawQuery(sql, args)) {
        const QString key = row.value(QStringLiteral("permission_id")).toString();
        // A stored key that the catalogue no longer has is skipped, so an old row cannot bring it
        // back into the map.
        if (!base.contains(key)) continue;
        base[key] = row.value(QStringLiteral("allowed")).toLongLong() != 0;
    }
    return base;
}

// Reads what is stored for the role, with no special case for owner or admin; effectivePermissions
// adds that. A role without rows gets every key as false.
PermissionMap RolePermissionService::rolePermissions(const QString& role) {
    db_.ensureRolePermissionSchema();
    return readGrants(QStringLiteral("SELECT rp.permission_id, rp.allowed FROM role_permissions rp "
                                     "JOIN roles r ON r.id = rp.role_id WHERE r.code = ?"),
                      {RoleRegistry::normalize(role)}, emptyMap());
}

// The role's map is the base for the user's rows. If the role allows a key and the user's row says
// 0, the result is false; without a user row the role's true stays. No user means no permission.
PermissionMap RolePermissionService::effectivePermissions(const std::optional<User>& user) {
    if (!user) return emptyMap();
    if (hasFixedGrants(user->role)) return fullMap();
    PermissionMap map = rolePermissions(user->role);
    return readGrants(QStringLiteral("SELECT permission_id, allowed FROM user_permissions WHERE user_id = ?"),
                      {user->id}, map);
}

// Has three answers: true or false for a user that was found, and nullopt when there is no such
// user or the lookup failed with an AppError. A caller can thus tell "not allowed" from "not
// known".
std::optional<bool> RolePermissionService::knownUserCan(const QString& userId, const QString& permissionKey) {
    try {
        const auto rows = db_.query(QStringLiteral("users"), {}, QStringLiteral("id = ?"), {userId}, {}, 1);
        if (rows.isEmpty()) return std::nullopt;
        return effectivePermissions(User::fromMap(rows.first())).value(permissionKey, false);
    } catch (const AppError& e) {
        // Format errors are passed on instead of being reported as an unknown user.
        if (e.kind() == AppError::Kind::Format) throw;
        return std::nullopt;
    }
}

// An unknown user counts as not allowed. A Format error from knownUserCan still reaches the
// caller.
bool RolePermissionService::userCan(const QString& userId, const QString& permissionKey) {
    return knownUserCan(userId, permissionKey).value_or(false);
}

QList<QVariantMap> RolePermissionService::roles() {
    db_.ensureRolePermissionSchema();
    return db_.query(QStringLiteral("roles"), {}, {}, {}, QStringLiteral("is_system DESC, name ASC"));
}

// Lists the names of the active roles that hold a permission: owner first, then admin, then the
// others in the order of roles(). Owner and admin are listed without a look at their rows, since
// their grants are fixed.
QStringList RolePermissionService::roleNamesHolding(const QString& permissionKey) {
    QString owner, admin;
    QStringList granted;
    for (const QVariantMap& row : roles()) {
        // The default of 1 applies only when the column is absent from the row; a NULL value reads
        // as 0 and the role is skipped.
        if (row.value(QStringLiteral("is_active"), 1).toInt() == 0) continue;
        const QString code = RoleRegistry::normalize(row.value(QStringLiteral("code")).toString());
        QString name = row.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) name = code;
        if (code == QLatin1String("owner"))
            owner = name;
        else if (code == QLatin1String("admin"))
            admin = name;
        else if (rolePermissions(code).value(permissionKey, false))
            granted << name;
    }
    QStringList out;
    if (!owner.isEmpty()) out << owner;
    if (!admin.isEmpty()) out << admin;
    return out + granted;
}

// Owner and admin pass before any table is read. For others the user's own rows count too, so a
// single user can be given or denied the right apart from the role.
bool RolePermissionService::mayManage(const User& user, const QString& permission) {
    return isOwnerOrAdmin(user) || effectivePermissions(user).value(permission, false);
}

// A missing user is passed on as null with seeding off, which writeRole refuses.
void RolePermissionService::saveRole(const std::optional<User>& actingUser, const QString& roleName,
                                     const PermissionMap& permissions, const QString& id, const QString& reason) {
    writeRole(actingUser ? &*actingUser : nullptr, false, roleName, permissions, id, reason);
}

// Seeding needs no acting user and may write the admin role, but the owner role is refused here as
// well. The audit entry then carries no user.
void RolePermissionService::seedRole(const QString& roleName, const PermissionMap& permissions, const QString& id,
                                     const QString& reason) {
    writeRole(nullptr, true, roleName, permissions, id, reason);
}

// Creates or updates a role. All refusals come before the transaction, so a refused save changes
// no role or grant.
void RolePermissionService::writeRole(const User* actingUser, bool seeding, const QString& roleName,
                                      const PermissionMap& permissions, const QString& id, const QString& reason) {
    if (!db_.isOpen()) throw AppError::state(QStringLiteral("Database has not been initialized"));
    const QString code = RoleRegistry::normalize(roleName);
    if (code == QLatin1String("owner")) throw AppError::state(kOwnerRefusal);
    if (code == QLatin1String("admin") && !seeding) throw AppError::state(kAdminRefusal);
    // Only the seeding path saves a role without an acting user.
    if (!actingUser && !seeding) throw AppError::state(kManageRolesRefusal);
    db_.ensureRolePermissionSchema();
    if (actingUser && !mayManage(*actingUser, QStringLiteral("admin.manage_roles")))
        throw AppError::state(kManageRolesRefusal);
    // Tested on the normalised code, so a name of which normalising leaves nothing is refused too.
    if (code.isEmpty()) throw AppError::state(QStringLiteral("Enter a role name."));
    const QString roleId = id.isEmpty() ? uuid_() : id;
    // Looks the role up by code, not by id. Saving under a code already in use therefore needs
    // that role's id: with an empty id, a new one was just generated, it differs from the stored
    // one, and the save is refused as a duplicate name.
    const auto existing = db_.query(QStringLiteral("roles"), {}, QStringLiteral("code = ?"), {code}, {}, 1);
    if (!existing.isEmpty() && existing.first().value(QStringLiteral("id")).toString() != roleId)
        throw AppError::state(QStringLiteral("A role with this name already exists."));
    // Read before the transaction, which deletes the rows this map is built from.
    const PermissionMap before = existing.isEmpty() ? emptyMap() : rolePermissions(code);
    const QString stamp = now();

    db_.transaction([&] {
        // The upsert overwrites is_system and created_at as well, so a role found by its code
        // hands its stored values back in.
        const QVariant isSystem =
            existing.isEmpty() ? QVariant(0) : existing.first().value(QStringLiteral("is_system"));
        const QVariant createdAt =
            existing.isEmpty() ? QVariant(stamp) : existing.first().value(QStringLiteral("created_at"));
        // is_active is written as 1 on every save, so saving an inactive role makes it active.
        db_.execute(
            QStringLiteral("INSERT INTO roles (id, name, code, is_system, is_active, created_at, updated_at) "
                           "VALUES (?, ?, ?, ?, 1, ?, ?) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
                           "code = excluded.code, is_system = excluded.is_system, is_active = excluded.is_active, "
                           "created_at = excluded.created_at, updated_at = excluded.updated_at"),
            bindableList({roleId, roleName.trimmed(), code, isSystem, createdAt, stamp}));
        // The old rows go first, then each catalogue key gets a row. A key missing from
        // `permissions` is stored as 0 and a key outside the catalogue is dropped: a map with one
        // known key set to true gives one row with 1 and a 0 for each other key.
        db_.remove(QStringLiteral("role_permissions"), QStringLiteral("role_id = ?"), {roleId});
        for (const QString& key : permissionKeys())
            db_.insert(QStringLiteral("role_permissions"),
                       {{QStringLiteral("role_id"), roleId},
                        {QStringLiteral("permission_id"), key},
                        {QStringLiteral("allowed"), permissions.value(key, false) ? 1 : 0}},
                       AppDatabase::Conflict::Abort);
        AuditRecordOptions o;
        if (actingUser) {
            o.userId = actingUser->id;
            o.userName = actingUser->name;
            o.role = actingUser->role;
        }
        o.referenceNumber = code;
        o.beforeValue = toVariant(before);
        o.afterValue = toVariant(permissions);
        o.reason = reason;
        o.securityEvent = true;
        audit_.record(QStringLiteral("PERMISSION_CHANGE"), QStringLiteral("security"), o);
    });
}

// Replaces the user's own rows, which override the role. Only the keys passed get a row; the rest
// follow the role again, so an empty map removes every override.
void RolePermissionService::saveUserPermissions(const User& actingUser, const PermissionMap& permissions,
                                                const User& target) {
    if (RoleRegistry::normalize(target.role) == QLatin1String("owner")) throw AppError::state(kOwnerRefusal);
    if (RoleRegistry::normalize(target.role) == QLatin1String("admin")) throw AppError::state(kAdminRefusal);
    db_.ensureRolePermissionSchema();
    if (!mayManage(actingUser, QStringLiteral("admin.manage_roles"))) throw AppError::state(kManageRolesRefusal);
    // The right to manage roles is not enough: the acting user's role must also be allowed to
    // change a user of the target's role. An empty text means no objection.
    const QString rankRefusal = RoleRegistry::userChangeRefusal(actingUser.role, target.role, {});
    if (!rankRefusal.isEmpty()) throw AppError::state(rankRefusal);
    // This is the effective map, role and overrides together, while the after value below holds
    // just the overrides passed in. The two may differ in keys that nobody changed.
    const PermissionMap before = effectivePermissions(target);
    const QString stamp = now();
    db_.transaction([&] {
        db_.remove(QStringLiteral("user_permissions"), QStringLiteral("user_id = ?"), {target.id});
        // Keys are stored as given, without a check against the catalogue; readGrants ignores
        // unknown ones when it reads them back.
        for (auto it = permissions.cbegin(); it != permissions.cend(); ++it)
            db_.insert(QStringLiteral("user_permissions"),
                       {{QStringLiteral("user_id"), target.id},
                        {QStringLiteral("permission_id"), it.key()},
                        {QStringLiteral("allowed"), it.value() ? 1 : 0},
                        {QStringLiteral("updated_at"), stamp}},
                       AppDatabase::Conflict::Abort);
        AuditRecordOptions o;
        o.userId = actingUser.id;
        o.userName = actingUser.name;
        o.role = actingUser.role;
        o.referenceNumber = target.id;
        o.beforeValue = toVariant(before);
        o.afterValue = toVariant(permissions);
        o.reason = QStringLiteral("User-specific permissions updated.");
        o.securityEvent = true;
        audit_.record(QStringLiteral("PERMISSION_CHANGE"), QStringLiteral("security"), o);
    });
}

// A user without a stored row is unrestricted: the map returned then has the mode "all" for
// branches and terminals. It is not written to the table.
QVariantMap RolePermissionService::accessScope(const QString& userId) {
    db_.ensureRolePermissionSchema();
    const auto rows =
        db_.query(QStringLiteral("user_access_scopes"), {}, QStringLiteral("user_id = ?"), {userId}, {}, 1);
    if (!rows.isEmpty()) return rows.first();
    return {
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("branch_mode"), QStringLiteral("all")},
        {QStringLiteral("assigned_branch_id"), QString()},
        {QStringLiteral("selected_branches_json"), QStringLiteral("[]")},
        {QStringLiteral("terminal_mode"), QStringLiteral("all")},
        {QStringLiteral("assigned_terminal_id"), QString()},
    };
}

// Any mode other than "all" and "assigned" is decided by the list of selected branches. A list
// that is null, empty, unreadable or not an array allows no branch.
bool RolePermissionService::isBranchAllowed(const QString& userId, const QString& branchId) {
    const QVariantMap scope = accessScope(userId);
    const QString mode = scope.value(QStringLiteral("branch_mode")).toString();
    if (mode == QLatin1String("all")) return true;
    if (mode == QLatin1String("assigned"))
        return scope.value(QStringLiteral("assigned_branch_id")).toString() == branchId;
    const QVariant raw = scope.value(QStringLiteral("selected_branches_json"));
    const QString text = raw.isNull() ? QStringLiteral("[]") : raw.toString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
    for (const QJsonValue& v : doc.array()) {
        // Ids may be stored as JSON numbers, so those are turned into text before the comparison:
        // 12 becomes "12" and matches the branch id "12".
        const QString item = v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toVariant().toString();
        if (item == branchId) return true;
    }
    return false;
}

namespace {

// The active users whose PIN approves, and the credential each is checked by
// (the hash, or the legacy plain PIN of a user without one).
struct ManagerPins {
    // The two lists share their index: stored[i] is the credential of users[i].
    QList<User> users;
    QStringList stored;
};

ManagerPins managerPins(AppDatabase& db) {
    const auto rows = db.query(QStringLiteral("users"), {},
                               QStringLiteral("is_active = 1 AND LOWER(TRIM(role)) IN ('owner', 'admin', 'manager')"));
    ManagerPins pins;
    for (const auto& r : rows) {
        const User u = User::fromMap(r);
        pins.users << u;
        pins.stored << (u.pinHash.trimmed().isEmpty() ? u.pin.value_or(QString()) : u.pinHash);
    }
    return pins;
}

// A PIN kept in an older form is replaced by the current form after a good check.
bool pinNeedsUpgrade(const User& manager, const QString& stored) {
    // True as well when the hash is current but a plain PIN is still kept beside it, so that the
    // next good check clears the plain one.
    return !CredentialHasher::isCurrentForm(stored) || !manager.pin.value_or(QString()).trimmed().isEmpty();
}

}  // namespace

// The PIN alone finds the manager, as no user name is given: it is tried against every active
// owner, admin and manager. A match may also rewrite that user's stored credential. An empty PIN
// matches nobody.
std::optional<User> RolePermissionService::managerForPin(const QString& pin) {
    db_.ensureRolePermissionSchema();
    const QString entry = pin.trimmed();
    if (entry.isEmpty()) return std::nullopt;
    const ManagerPins pins = managerPins(db_);
    const QList<User>& users = pins.users;
    const QStringList& stored = pins.stored;
    const CredentialHasher& hasher = *hasher_;
    // The checks may run at the same time, so the lambda reads only local lists and the hasher and
    // leaves the database alone.
    const int hit = CredentialHasher::firstIndexInParallel(
        static_cast<int>(users.size()), [&](int i) { return hasher.pinMatches(stored.at(i), entry); });
    if (hit < 0) return std::nullopt;
    User manager = users.at(hit);
    // Clears the plain PIN and stores a new hash in the same update. The local copy is changed
    // too, so the returned user agrees with the row.
    if (pinNeedsUpgrade(manager, stored.at(hit))) {
        manager.pin = QString();
        manager.pinHash = hasher_->hashPassword(entry);
        QVariantMap changes{{QStringLiteral("pin"), QString()},
                            {QStringLiteral("pin_hash"), manager.pinHash},
                            {QStringLiteral("updated_at"), now()}};
        // A user who came from a sync or has a remote id is marked pending because the credential
        // changed; for others sync_status is left as it is.
        if (manager.source == QLatin1String("synced") || !manager.remoteUserId.trimmed().isEmpty())
            changes.insert(QStringLiteral("sync_status"), QStringLiteral("pending"));
        db_.update(QStringLiteral("users"), changes, QStringLiteral("id = ?"), {manager.id});
    }
    return manager;
}

// Runs `check` once the slow derivations for this PIN are done. `check` is expected to call
// approve or managerForPin, which then find the prepared hasher in hasher_. The service is
// captured as a bare pointer, so it must still exist when the worker is finished.
void RolePermissionService::whenPreparedForManagerPin(QObject* guard, const QString& pin, std::function<void()> check) {
    if (!check) return;
    const QString entry = pin.trimmed();
    // There is nothing to derive here: managerForPin turns an empty PIN away at once, and approve
    // does not look at the PIN during a lock.
    if (entry.isEmpty() || (throttle_ && throttle_->isLocked())) {
        check();
        return;
    }
    // The plan is made on the calling thread because it reads the database; the worker gets copies
    // of the plan and the PIN. Each candidate carries the same upgrade test that managerForPin
    // makes after a match.
    CredentialPlan plan;
    try {
        db_.ensureRolePermissionSchema();
        const ManagerPins pins = managerPins(db_);
        for (int i = 0; i < pins.users.size(); ++i)
            plan.candidates.append(
                {pins.stored.at(i), QString(), pinNeedsUpgrade(pins.users.at(i), pins.stored.at(i))});
    } catch (const std::exception& e) {
        // Unplanned checks are still answered, on the asking thread.
        qCDebug(lcAuth).noquote() << "Manager PIN check plan failed: " + errorText(e);
    }
    withCredentialsPreparedOnWorker(
        guard, QStringLiteral("Manager PIN check"), hasher_->writeIterations(),
        [plan, entry](PrecomputedCredentials& prepared) { prepared.prepare(plan, entry); },
        [this, check](const PrecomputedCredentials& ready) {
            // `ready` is only lent to this callback, so hasher_ must not point to it afterwards.
            // The destructor of Restore puts the earlier hasher back even when check() throws.
            const CredentialHasher* previous = hasher_;
            hasher_ = &ready;
            struct Restore {
                RolePermissionService* self;
                const CredentialHasher* previous;
                ~Restore() { self->hasher_ = previous; }
            } restore{this, previous};
            check();
        });
}

// Decides one approval by PIN and leaves two traces of it, whether approved or denied: a row in
// approval_logs and a security audit entry.
bool RolePermissionService::approve(const QString& action, const QString& pin, const QString& reason,
                                    const User& requester, const QString& referenceNumber) {
    db_.ensureRolePermissionSchema();
    const bool locked = throttle_ && throttle_->isLocked();
    // During a lock the PIN is not checked at all, so even a correct one is denied.
    const auto manager = locked ? std::nullopt : managerForPin(pin);
    const bool approved = manager.has_value();
    // Attempts made during a lock count neither as success nor as failure.
    if (throttle_ && !locked) {
        if (approved)
            throttle_->recordSuccess();
        else
            throttle_->recordFailure();
    }
    // A denied attempt is stored with an empty approver, since no user matched the PIN.
    db_.insert(
        QStringLiteral("approval_logs"),
        bindableMap({{QStringLiteral("id"), uuid_()},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("requester_id"), requester.id},
                     {QStringLiteral("requester_name"), requester.name},
                     {QStringLiteral("approver_id"), approved ? manager->id : QString()},
                     {QStringLiteral("approver_name"), approved ? manager->name : QString()},
                     {QStringLiteral("reference_number"), referenceNumber},
                     {QStringLiteral("reason"), reason},
                     {QStringLiteral("status"), approved ? QStringLiteral("approved") : QStringLiteral("denied")},
                     {QStringLiteral("created_at"), now()}}),
        AppDatabase::Conflict::Abort);
    // The audit entry is in the requester's name for both results; the approver's id and name are
    // found in the approval_logs row.
    AuditRecordOptions o;
    o.userId = requester.id;
    o.userName = requester.name;
    o.role = requester.role;
    o.referenceNumber = referenceNumber;
    // Action and reason share one field: action "void" with reason "wrong item" gives "void: wrong
    // item".
    o.reason = action + QStringLiteral(": ") + reason;
    o.status = approved ? QStringLiteral("success") : QStringLiteral("denied");
    o.securityEvent = true;
    audit_.record(approved ? QStringLiteral("APPROVAL_GRANTED") : QStringLiteral("INVALID_MANAGER_APPROVAL"),
                  QStringLiteral("security"), o);
    return approved;
}

}  // namespace qpos
