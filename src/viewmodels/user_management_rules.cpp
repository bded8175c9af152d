/*
 * Decides what the user management and role permission screens show, and builds the user records
 * they save. The chips and descriptions are derived from a user's or role's stored values, while
 * editorSave and withActiveSwitched return changed copies and leave the saving to the caller. Role
 * names pass through RoleRegistry::normalize before they are compared or stored, so different
 * spellings of a role can meet in one key. The permission helpers take their keys and groups from
 * RolePermissionService, in its order.
 */
#include "viewmodels/user_management_rules.h"

#include <algorithm>

#include "models/module_permissions.h"
#include "models/role_registry.h"
#include "services/role_permission_service.h"

namespace qpos {

namespace {

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

bool isBackendSyncedUser(const User& user) {
    // Either sign is enough: a user with a backend id counts as synced whatever the source says.
    return user.source == QLatin1String("synced") || !blank(user.remoteUserId);
}

UserChip userOriginChip(const User& user) {
    if (isBackendSyncedUser(user)) return {QStringLiteral("Backend Synced"), "cloud-check"};
    return {QStringLiteral("Local User"), "cellphone"};
}

UserChip userStateChip(const User& user) {
    const bool synced = isBackendSyncedUser(user);
    // All three conditions must hold to get past this point, so a user with isActive set still
    // shows "Inactive" when sync is off or the backend status is not "active".
    if (!(user.isActive && user.syncEnabled && user.backendStatus == QLatin1String("active")))
        return {QStringLiteral("Inactive"), "block-helper"};
    // A credential status or a stored secret is enough on its own; the two are not checked against
    // each other.
    const bool offlineCredentials = user.credentialStatus == QLatin1String("password_ready") ||
                                    user.credentialStatus == QLatin1String("pin_ready") || !blank(user.password) ||
                                    !blank(user.pinHash) || !blank(user.offlineCredentialHash);
    // The order matters. A synced user with offline login allowed leaves at one of these two
    // lines, so "Pending Sync" and "Active" below are reached by local users only.
    if (synced && user.offlineLoginAllowed && offlineCredentials) return {QStringLiteral("Offline Ready"), "verified"};
    if (synced && user.offlineLoginAllowed) return {QStringLiteral("Needs PIN"), "key-remove"};
    if (user.offlineLoginAllowed && user.syncStatus == QLatin1String("pending"))
        return {QStringLiteral("Pending Sync"), "cloud-upload"};
    if (user.offlineLoginAllowed) return {QStringLiteral("Active"), "check-circle"};
    return {QStringLiteral("Offline Disabled"), "cloud-outline-off"};
}

QString roleDescription(const QString& role) {
    // Built once, on the first call. The keys must be spelled as RoleRegistry::normalize returns
    // them, or the lookup below misses them and gives the general sentence.
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("admin"), QStringLiteral("Admin has full access, including settings and user management.")},
        {QStringLiteral("owner"), QStringLiteral("Owner always has full access and cannot be restricted.")},
        {QStringLiteral("manager"),
         QStringLiteral("Manager is intended for reporting and business supervision access.")},
        {QStringLiteral("cashier"),
         QStringLiteral("Cashier is limited to daily POS transaction work and basic system/printer settings.")},
        {QStringLiteral("auditor"),
         QStringLiteral("Auditor can view and export reports and audit records without edit access.")},
        {QStringLiteral("viewer"), QStringLiteral("Viewer has read-only dashboard access.")},
        {QStringLiteral("laundry_cashier"),
         QStringLiteral("Laundry Cashier is limited to Laundry Shop orders, stages, payments, claim stubs, receipts, "
                        "and allowed SMS/printer actions.")},
        {QStringLiteral("staff"),
         QStringLiteral("Staff is a limited-access general employee role. It behaves like Cashier for navigation and "
                        "is restricted from admin settings, backup/restore, and user management.")},
        {QStringLiteral("kitchen"),
         QStringLiteral("Kitchen is limited to kitchen display workflow when KDS is enabled.")},
        {QStringLiteral("order_display"),
         QStringLiteral("Order Display is limited to customer/order status display when KDS is enabled.")},
    };
    const QString key = RoleRegistry::normalize(role);
    for (const auto& [k, text] : table)
        if (k == key) return text;
    return QStringLiteral("Permissions depend on the configured access rules for this role.");
}

QStringList editorRoleChoices(const QList<QVariantMap>& roleRows, const std::optional<QString>& editedRole) {
    const QStringList& builtIn = RoleRegistry::keys();
    QStringList others;
    // Takes a role only if its normalised key is non-empty, not built in and not taken already, so
    // two rows that normalise to the same key give one choice.
    auto add = [&](const QString& text) {
        const QString key = RoleRegistry::normalize(text);
        if (key.isEmpty() || builtIn.contains(key) || others.contains(key)) return;
        others << key;
    };
    for (const QVariantMap& row : roleRows) {
        const QString code = row.value(QStringLiteral("code")).toString();
        add(blank(code) ? row.value(QStringLiteral("name")).toString() : code);
    }
    // Added so that the editor can still show the edited user's role when no role row holds it any
    // more.
    if (editedRole) add(*editedRole);
    // Sorted by the label the user reads, not by the key. Equal labels keep the order in which
    // they were added, and the built-in roles are left out of the sort to keep their own order.
    std::stable_sort(others.begin(), others.end(), [](const QString& a, const QString& b) {
        return RoleRegistry::label(a) < RoleRegistry::label(b);
    });
    return builtIn + others;
}

UserEditorSave editorSave(const std::optional<User>& edited, const UserEditorInput& input) {
    UserEditorSave out;
    const QString pin = input.pin.trimmed();
    // Both entries are compared trimmed, so "1234 " matches "1234". The confirmation counts only
    // when a PIN was typed. On a refusal the returned record is still an empty one and must not be
    // saved.
    if (!pin.isEmpty() && pin != input.confirmPin.trimmed()) {
        out.refusal = QStringLiteral("Offline PIN does not match.");
        return out;
    }
    // Starting from the stored user carries over the fields that the form does not show.
    User record = edited.value_or(User{});
    if (!edited) {
        // A new user: the store's defaults for everything the form does not hold.
        record = User{};
        record.id.clear();
    }
    record.name = input.name.trimmed();
    record.username = input.username.trimmed();
    // The normalised role is stored, and the owner test below relies on that spelling.
    record.role = RoleRegistry::normalize(input.role);
    // A user made Owner here starts with every module: an explicit map, so
    // the owner sees what the owner's rights already grant. An owner edited
    // again keeps the map stored for him.
    const bool becomesOwner = record.role == QLatin1String("owner") &&
                              (!edited || RoleRegistry::normalize(edited->role) != QLatin1String("owner") ||
                               !ModulePermissions::hasExplicitModuleMap(edited->modulePermissionsJson));
    if (becomesOwner) {
        // Replaces whatever map the record had. An owner who already has an explicit map does not
        // get here, so his stored choices stay.
        ModuleMap all;
        for (const QString& key : ModulePermissions::keys()) all.insert(key, true);
        record.modulePermissionsJson = ModulePermissions::encode(all);
    }
    record.isActive = input.isActive;
    record.offlineLoginAllowed = input.allowOfflineLogin;
    // An unset PIN means that none was typed, which keeps it apart from an empty value.
    record.pin = pin.isEmpty() ? std::nullopt : std::optional<QString>(pin);
    // The store keeps the stored PIN hash when no new PIN is given.
    record.pinHash.clear();
    // An edit is marked "pending" for local users as well; only a new user starts as "local".
    record.syncStatus = edited ? QStringLiteral("pending") : QStringLiteral("local");
    record.updatedAt.reset();
    out.record = record;
    const QString password = input.password.trimmed();
    // The typed password travels beside the record, whose own password field keeps the stored
    // value. Blank input leaves newPassword unset, meaning no change.
    if (!password.isEmpty()) out.newPassword = password;
    return out;
}

User withActiveSwitched(const User& user, bool active) {
    User copy = user;
    copy.isActive = active;
    // Here the source alone decides; a backend id does not make the copy "pending".
    copy.syncStatus = user.source == QLatin1String("synced") ? QStringLiteral("pending") : QStringLiteral("local");
    // Neither a new PIN nor a new password: the store keeps the stored ones.
    copy.pin.reset();
    return copy;
}

int roleIndexToSelect(const QList<QVariantMap>& roles, const QString& selectCode) {
    // -1 is returned for an empty list only. Otherwise the result is a valid index, falling back
    // to 0 when no code matches exactly, case included.
    if (roles.isEmpty()) return -1;
    for (qsizetype i = 0; i < roles.size(); ++i)
        if (roles.at(i).value(QStringLiteral("code")).toString() == selectCode) return static_cast<int>(i);
    return 0;
}

QString createdRoleSelectCode(const QString& name) {
    QString code = name.toLower();
    // Each blank is replaced singly, without trimming or merging: "Night Shift" gives
    // "night_shift", and two blanks in a row give two underscores.
    for (QChar& c : code)
        if (c.isSpace()) c = QLatin1Char('_');
    return code;
}

QString permissionGroupTitle(const QString& group) {
    if (group.isEmpty()) return group;
    // Only the first character changes, so "sales" becomes "Sales". The title is for display;
    // permissionKeysOfGroup needs the group as permissionGroups returned it.
    return group.left(1).toUpper() + group.mid(1);
}

QStringList permissionGroups() {
    QStringList groups;
    for (const QString& key : RolePermissionService::permissionKeys()) {
        const QString g = RolePermissionService::permissionGroup(key);
        // A group is listed once, at its first key, even if its keys are scattered through the
        // catalogue.
        if (!groups.contains(g)) groups << g;
    }
    return groups;
}

QStringList permissionKeysOfGroup(const QString& group) {
    QStringList keys;
    // The comparison is exact, and an unknown group gives an empty list.
    for (const QString& key : RolePermissionService::permissionKeys())
        if (RolePermissionService::permissionGroup(key) == group) keys << key;
    return keys;
}

}  // namespace qpos
