/*
 * Reads user rows into User objects, writes them back as maps, and makes changed copies. Reading
 * sorts columns into three kinds: required ones throw when missing, some fall back to a fixed
 * text, and others stay unset. Writing keeps that distinction, so an unset optional goes out as an
 * invalid variant and an empty text stays an empty text. Changes never touch the original object:
 * copyWith returns a new one, which the caller then has to store.
 */
#include "models/user.h"

#include <QStringList>

#include "utils/app_error.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

bool isNull(const QVariant& v) { return isMissing(v); }

// A null value counts the same as an absent key. The error names the column but none of the row's
// values, which matters because this also reads the password column.
QString requiredText(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (isNull(v)) throw AppError::format(QStringLiteral("User record is missing %1").arg(QString::fromLatin1(column)));
    return v.toString();
}

// The fallback replaces only a missing value; a value that is present is converted to text as it
// stands.
QString textOr(const QVariantMap& row, const char* column, const QString& fallback) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return isNull(v) ? fallback : v.toString();
}

// Keeps "no value" apart from a text, for the columns where the difference has to survive until
// the row is written again.
std::optional<QString> optionalText(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (isNull(v)) return std::nullopt;
    return v.toString();
}

// An absent value is an invalid variant (bound as NULL); a present one is
// never a null QString (which the driver would also bind as NULL).
QVariant text(const QString& s) { return QVariant(s.isNull() ? QString(QLatin1String("")) : s); }
// An unset optional becomes NULL, while one holding an empty string stays an empty string, so "no
// PIN" and "empty PIN" remain different in the row.
QVariant nullable(const std::optional<QString>& v) { return v ? text(*v) : QVariant(); }

}  // namespace

// QVariantMap sorts by key, so the map from toMap does not keep this order; code that needs the
// columns in a fixed order has to take it from here. The 26 names must match the keys in toMap.
const QStringList& User::columns() {
    static const QStringList list = {
        QStringLiteral("id"),
        QStringLiteral("name"),
        QStringLiteral("username"),
        QStringLiteral("password"),
        QStringLiteral("role"),
        QStringLiteral("pin"),
        QStringLiteral("pin_hash"),
        QStringLiteral("is_active"),
        QStringLiteral("source"),
        QStringLiteral("sync_status"),
        QStringLiteral("remote_user_id"),
        QStringLiteral("tenant_id"),
        QStringLiteral("store_id"),
        QStringLiteral("backend_role"),
        QStringLiteral("permissions_json"),
        QStringLiteral("module_permissions_json"),
        QStringLiteral("backend_status"),
        QStringLiteral("sync_enabled"),
        QStringLiteral("disabled_at"),
        QStringLiteral("last_synced_at"),
        QStringLiteral("backend_updated_at"),
        QStringLiteral("offline_login_allowed"),
        QStringLiteral("credential_status"),
        QStringLiteral("offline_credential_hash"),
        QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
    };
    return list;
}

// The one route by which fromMap reads its three flags. A missing column arrives as an invalid
// variant, so accessFlag decides what absence means for them.
bool User::boolFromDb(const QVariant& value) { return accessFlag(value); }

// The required columns are read first, in order, and the first one missing ends the call: a row
// lacking both username and role reports username. No partly filled user is returned.
User User::fromMap(const QVariantMap& row) {
    User u;
    u.id = requiredText(row, "id");
    u.name = requiredText(row, "name");
    u.username = requiredText(row, "username");
    u.password = requiredText(row, "password");
    u.role = requiredText(row, "role");
    u.pin = optionalText(row, "pin");
    // Unlike the PIN itself, which may be unset, a missing hash becomes an empty text; toMap then
    // writes it as text and not as NULL.
    u.pinHash = textOr(row, "pin_hash", QString());
    u.isActive = boolFromDb(row.value(QStringLiteral("is_active")));
    u.source = textOr(row, "source", QStringLiteral("local"));
    u.syncStatus = textOr(row, "sync_status", QStringLiteral("local"));
    u.remoteUserId = textOr(row, "remote_user_id", QString());
    u.tenantId = textOr(row, "tenant_id", QString());
    u.storeId = textOr(row, "store_id", QString());
    u.backendRole = textOr(row, "backend_role", QString());
    // The fallbacks differ in shape, an empty JSON array here and an empty object for the module
    // permissions. An empty string would not be valid JSON.
    u.permissionsJson = textOr(row, "permissions_json", QStringLiteral("[]"));
    u.modulePermissionsJson = textOr(row, "module_permissions_json", QStringLiteral("{}"));
    u.backendStatus = textOr(row, "backend_status", QStringLiteral("active"));
    u.syncEnabled = boolFromDb(row.value(QStringLiteral("sync_enabled")));
    u.disabledAt = optionalText(row, "disabled_at");
    u.lastSyncedAt = optionalText(row, "last_synced_at");
    u.backendUpdatedAt = optionalText(row, "backend_updated_at");
    u.offlineLoginAllowed = boolFromDb(row.value(QStringLiteral("offline_login_allowed")));
    // A row without this column reads as "unknown", so a missing credential status is not mistaken
    // for a confirmed one.
    u.credentialStatus = textOr(row, "credential_status", QStringLiteral("unknown"));
    u.offlineCredentialHash = textOr(row, "offline_credential_hash", QString());
    u.createdAt = optionalText(row, "created_at");
    u.updatedAt = optionalText(row, "updated_at");
    return u;
}

// Flags are written as the integers 1 and 0, not as booleans. Plain texts go through text() and
// optionals through nullable(), so choosing the wrong helper for a new field would change whether
// it can be NULL.
QVariantMap User::toMap() const {
    return {
        {QStringLiteral("id"), text(id)},
        {QStringLiteral("name"), text(name)},
        {QStringLiteral("username"), text(username)},
        {QStringLiteral("password"), text(password)},
        {QStringLiteral("role"), text(role)},
        {QStringLiteral("pin"), nullable(pin)},
        {QStringLiteral("pin_hash"), text(pinHash)},
        {QStringLiteral("is_active"), isActive ? 1 : 0},
        {QStringLiteral("source"), text(source)},
        {QStringLiteral("sync_status"), text(syncStatus)},
        {QStringLiteral("remote_user_id"), text(remoteUserId)},
        {QStringLiteral("tenant_id"), text(tenantId)},
        {QStringLiteral("store_id"), text(storeId)},
        {QStringLiteral("backend_role"), text(backendRole)},
        {QStringLiteral("permissions_json"), text(permissionsJson)},
        {QStringLiteral("module_permissions_json"), text(modulePermissionsJson)},
        {QStringLiteral("backend_status"), text(backendStatus)},
        {QStringLiteral("sync_enabled"), syncEnabled ? 1 : 0},
        {QStringLiteral("disabled_at"), nullable(disabledAt)},
        {QStringLiteral("last_synced_at"), nullable(lastSyncedAt)},
        {QStringLiteral("backend_updated_at"), nullable(backendUpdatedAt)},
        {QStringLiteral("offline_login_allowed"), offlineLoginAllowed ? 1 : 0},
        {QStringLiteral("credential_status"), text(credentialStatus)},
        {QStringLiteral("offline_credential_hash"), text(offlineCredentialHash)},
        {QStringLiteral("created_at"), nullable(createdAt)},
        {QStringLiteral("updated_at"), nullable(updatedAt)},
    };
}

// Starts from a full copy and overwrites only what is set in the changes. Fields without a line
// here, such as id, username and tenantId, cannot be changed this way and carry over.
User User::copyWith(const UserChanges& c) const {
    User u = *this;
    if (c.password) u.password = *c.password;
    if (c.role) u.role = *c.role;
    if (c.pin) u.pin = *c.pin;
    if (c.pinHash) u.pinHash = *c.pinHash;
    // The condition tests whether a change was given, not its value, so a change to false does
    // take effect.
    if (c.isActive) u.isActive = *c.isActive;
    if (c.source) u.source = *c.source;
    if (c.syncStatus) u.syncStatus = *c.syncStatus;
    // A change that is set but empty still overwrites: an empty role clears the old one, whereas
    // an unset change keeps it.
    if (c.backendRole) u.backendRole = *c.backendRole;
    if (c.permissionsJson) u.permissionsJson = *c.permissionsJson;
    if (c.modulePermissionsJson) u.modulePermissionsJson = *c.modulePermissionsJson;
    if (c.backendStatus) u.backendStatus = *c.backendStatus;
    if (c.lastSyncedAt) u.lastSyncedAt = *c.lastSyncedAt;
    if (c.backendUpdatedAt) u.backendUpdatedAt = *c.backendUpdatedAt;
    if (c.offlineCredentialHash) u.offlineCredentialHash = *c.offlineCredentialHash;
    // The update time is not stamped automatically. Without one in the changes, the copy keeps the
    // old time.
    if (c.updatedAt) u.updatedAt = *c.updatedAt;
    return u;
}

}  // namespace qpos
