/*
 * Reads values out of JSON answers whose layout varies, by trying lists of member names in order.
 * Two lookups carry the rest: extractValue searches a whole answer, the top level and then "data",
 * and stops at a null, while firstValue searches a single object and passes nulls over. text and
 * flag turn what was found into a string or a boolean, and the user and account readers hand their
 * name lists to these. Nothing found in one call is kept for the next, so the readers can be
 * called in any order.
 */
#include "services/sync/backend_login_replies.h"

#include <QJsonArray>

#include "models/role_registry.h"
#include "services/sync/backend_access.h"
#include "utils/lenient.h"

namespace qpos::BackendReplies {

namespace {

// A null member counts as missing here, so callers go on to the next spelling: with {"id": null,
// "uuid": "u1"} remoteUserId gives "u1".
bool present(const QJsonObject& o, const QString& name) {
    const auto it = o.constFind(name);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

std::optional<QJsonObject> objectAt(const QJsonObject& o, const QString& name) {
    const QJsonValue v = o.value(name);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

// A top-level member that is not an object does not end the search: with {"store": "S1", "data":
// {"store": {}}} the inner object is returned, where extractValue would stop at "S1".
std::optional<QJsonObject> nestedObject(const QJsonObject& reply, const QString& name) {
    if (auto top = objectAt(reply, name)) return top;
    if (const auto data = objectAt(reply, QStringLiteral("data"))) return objectAt(*data, name);
    return std::nullopt;
}

// The prefix must match exactly, in lower case and at the start. firstText has already trimmed the
// value, so leading blanks do not hide it.
bool looksHashed(const QString& text) {
    return text.startsWith(QLatin1String("sha256:")) || text.startsWith(QLatin1String("pbkdf2_sha256:"));
}

// The first present spelling decides alone. When its text has no known hash prefix the result is
// empty and later names are not tried, so a plain password sent under such a name is not handed to
// the caller.
QString hashedOnly(const QJsonObject& user, const QStringList& names) {
    const QString value = firstText(user, names);
    return looksHashed(value) ? value : QString();
}

}  // namespace

// Presence is tested with contains, so a null counts as found and comes back as undefined; callers
// then need one test, isUndefined. With {"role": null, "data": {"role": "admin"}} the result is
// undefined and "data" is not read.
QJsonValue extractValue(const QJsonObject& reply, const QStringList& names) {
    for (const QString& n : names)
        if (reply.contains(n)) return reply.value(n).isNull() ? QJsonValue(QJsonValue::Undefined) : reply.value(n);
    // Reached when the top level holds none of the names, so a later spelling at the top wins over
    // an earlier one in "data".
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isObject()) return QJsonValue(QJsonValue::Undefined);
    const QJsonObject inner = data.toObject();
    for (const QString& n : names)
        if (inner.contains(n)) return inner.value(n).isNull() ? QJsonValue(QJsonValue::Undefined) : inner.value(n);
    return QJsonValue(QJsonValue::Undefined);
}

// Unlike text(), this keeps a member that spells "null" as that word.
QString extractString(const QJsonObject& reply, const QStringList& names) {
    return jsonValueText(extractValue(reply, names)).trimmed();
}

std::optional<QJsonObject> extractUserMap(const QJsonObject& reply) {
    if (auto user = objectAt(reply, QStringLiteral("user"))) return user;
    if (const auto data = objectAt(reply, QStringLiteral("data"))) return objectAt(*data, QStringLiteral("user"));
    return std::nullopt;
}

QString findToken(const QJsonValue& reply) { return BackendAccess::findToken(reply); }
QString findRefreshToken(const QJsonValue& reply) { return BackendAccess::findNamedToken(reply); }

// Dropping the word "null" in any letter case lets callers detect a missing value with a plain
// isEmpty test.
QString text(const QJsonValue& value) {
    const QString t = jsonValueText(value).trimmed();
    return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : t;
}

// Null members are passed over, unlike in extractValue. A present but blank text still counts as
// found and ends the search.
QJsonValue firstValue(const QJsonObject& object, const QStringList& names) {
    for (const QString& n : names)
        if (present(object, n)) return object.value(n);
    return QJsonValue(QJsonValue::Undefined);
}

QString firstText(const QJsonObject& object, const QStringList& names) { return text(firstValue(object, names)); }

// Texts are trimmed and lower-cased first, so " Yes " is true. A text outside both lists, such as
// "on", gives the fallback, as do lists and objects.
bool flag(const QJsonValue& value, bool fallback) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString t = value.toString().trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")) return true;
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")) return false;
    }
    return fallback;
}

// A text that is not one of the true words means false, where flag would give its fallback: "on"
// is false, and so is a blank text.
std::optional<bool> optionalFlag(const QJsonValue& value) {
    // Tested first because text() turns null into an empty string, which would read as false
    // instead of none.
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    const QString t = text(value).toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

// ---------------------------------------------------------------- user map

QString remoteUserId(const QJsonObject& user) {
    return firstText(user, {QStringLiteral("remote_user_id"), QStringLiteral("user_id"), QStringLiteral("id"),
                            QStringLiteral("uuid")});
}

// The first check that holds decides. A map with "disabled": true and "status": "active" is
// "disabled"; one with a deleted_at text and "disabled": true is "deleted".
QString userStatus(const QJsonObject& user) {
    if (flag(user.value(QStringLiteral("deleted")), false)) return QStringLiteral("deleted");
    // The time stamp is not parsed: a non-blank text is enough, even when the deleted flag is
    // false.
    if (!firstText(user, {QStringLiteral("deleted_at"), QStringLiteral("deletedAt")}).isEmpty())
        return QStringLiteral("deleted");
    if (flag(user.value(QStringLiteral("disabled")), false)) return QStringLiteral("disabled");
    if (!firstText(user, {QStringLiteral("disabled_at"), QStringLiteral("disabledAt")}).isEmpty())
        return QStringLiteral("disabled");
    const QString status = firstText(user, {QStringLiteral("status"), QStringLiteral("backend_status")}).toLower();
    return status.isEmpty() ? QStringLiteral("active") : status;
}

// A blocked status wins over the flags: "Suspended" gives false whatever is_active says, as
// userStatus lower-cases it. A status outside the list, such as "pending", leaves the decision to
// is_active.
bool isUserActive(const QJsonObject& user) {
    static const QStringList blocked{QStringLiteral("disabled"), QStringLiteral("inactive"), QStringLiteral("deleted"),
                                     QStringLiteral("suspended")};
    if (blocked.contains(userStatus(user))) return false;
    const QJsonValue v =
        firstValue(user, {QStringLiteral("is_active"), QStringLiteral("isActive"), QStringLiteral("active")});
    return flag(v, true);
}

QString updatedAt(const QJsonObject& user) {
    return firstText(
        user, {QStringLiteral("updated_at"), QStringLiteral("backend_updated_at"), QStringLiteral("last_modified_at")});
}

QString userName(const QJsonObject& user) {
    return firstText(user, {QStringLiteral("username"), QStringLiteral("email")});
}

// A value that flag cannot read also counts as true, so turning sync off takes an explicit false,
// 0 or "no".
bool syncEnabled(const QJsonObject& user) {
    return flag(firstValue(user, {QStringLiteral("sync_enabled"), QStringLiteral("syncEnabled"),
                                  QStringLiteral("sync_to_pos_devices"), QStringLiteral("syncToPosDevices")}),
                true);
}

std::optional<bool> offlineLoginAllowed(const QJsonObject& user) {
    const QJsonValue v =
        firstValue(user, {QStringLiteral("offline_login_allowed"), QStringLiteral("offlineLoginAllowed"),
                          QStringLiteral("allow_offline_login"), QStringLiteral("allowOfflineLogin")});
    // None stays apart from false, so the caller can tell a silent backend from a refusal.
    if (v.isUndefined()) return std::nullopt;
    return flag(v, true);
}

// The offline and local names come before the general password_hash, so the more specific hash
// wins when both are present.
QString offlinePassword(const QJsonObject& user) {
    return hashedOnly(user, {QStringLiteral("offline_password_hash"), QStringLiteral("offlinePasswordHash"),
                             QStringLiteral("local_password_hash"), QStringLiteral("localPasswordHash"),
                             QStringLiteral("password_hash"), QStringLiteral("passwordHash")});
}

QString pinHash(const QJsonObject& user) {
    return hashedOnly(user, {QStringLiteral("pin_hash"), QStringLiteral("pinHash"), QStringLiteral("offline_pin_hash"),
                             QStringLiteral("offlinePinHash")});
}

QString statedCredentialStatus(const QJsonObject& user) {
    return firstText(user, {QStringLiteral("credential_status"), QStringLiteral("credentialStatus"),
                            QStringLiteral("offline_credential_status"), QStringLiteral("offlineCredentialStatus")})
        .toLower();
}

// The text is normalized before the lookup, so callers get the registry's key and not the
// backend's spelling.
QString mapRole(const QString& backendRole) {
    const QString key = RoleRegistry::normalize(backendRole);
    return RoleRegistry::keys().contains(key) ? key : QString();
}

ModuleMap modulePermissions(const QJsonObject& reply, const std::optional<QJsonObject>& user,
                            const QString& fallbackJson) {
    const QStringList names{QStringLiteral("modules"), QStringLiteral("module_permissions"),
                            QStringLiteral("modulePermissions")};
    QJsonValue found = extractValue(reply, names);
    if (found.isUndefined() && user) found = firstValue(*user, names);
    if (found.isUndefined()) {
        // Searches "data" again, now with firstValue's rule for nulls. With {"modules": null,
        // "data": {"modules": {...}}} the top null ended the first search, and the inner map is
        // found here if the user map gave none.
        if (const auto data = objectAt(reply, QStringLiteral("data"))) found = firstValue(*data, names);
    }
    if (found.isUndefined()) {
        if (fallbackJson.trimmed().isEmpty()) return ModulePermissions::defaults();
        return ModulePermissions::normalize(fallbackJson);
    }
    return ModulePermissions::normalize(found.toVariant());
}

QList<QJsonObject> objectList(const QJsonValue& value) {
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& v : array)
        if (v.isObject()) out << v.toObject();
    return out;
}

// The first present name settles the result even when its value is not a list: {"users": 5,
// "cashiers": [...]} gives an empty list.
QList<QJsonObject> userList(const QJsonObject& reply) {
    const QStringList names{QStringLiteral("users"), QStringLiteral("pos_users"), QStringLiteral("cashiers")};
    for (const QString& n : names)
        if (present(reply, n)) return objectList(reply.value(n));
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject()) {
        const QJsonObject inner = data.toObject();
        for (const QString& n : names)
            if (present(inner, n)) return objectList(inner.value(n));
        // An object with none of the names holds no list; the return below serves a "data" that is
        // the list itself.
        return {};
    }
    return objectList(data);
}

// ---------------------------------------------------------------- account context

std::optional<QJsonObject> storeMap(const QJsonObject& reply) { return nestedObject(reply, QStringLiteral("store")); }
std::optional<QJsonObject> syncMap(const QJsonObject& reply) { return nestedObject(reply, QStringLiteral("sync")); }

// Both places are searched for "device" before either is searched for "device_config", so
// data.device wins over a device_config at the top.
std::optional<QJsonObject> deviceMap(const QJsonObject& reply) {
    const auto data = objectAt(reply, QStringLiteral("data"));
    if (auto d = objectAt(reply, QStringLiteral("device"))) return d;
    if (data)
        if (auto d = objectAt(*data, QStringLiteral("device"))) return d;
    if (auto d = objectAt(reply, QStringLiteral("device_config"))) return d;
    if (data) return objectAt(*data, QStringLiteral("device_config"));
    return std::nullopt;
}

QJsonValue accountValue(const QJsonObject& reply, const QStringList& names) {
    const QJsonValue found = extractValue(reply, names);
    if (!found.isUndefined()) return found;
    const auto data = objectAt(reply, QStringLiteral("data"));
    if (!data) return found;
    const auto settings = objectAt(*data, QStringLiteral("settings"));
    if (!settings) return found;
    return firstValue(*settings, names);
}

QJsonObject accountMap(const QJsonObject& reply, const QStringList& names) {
    const QJsonValue v = accountValue(reply, names);
    return v.isObject() ? v.toObject() : QJsonObject();
}

// A blank role in the user map falls through to the answer, where user_role is tried ahead of the
// plain role.
QString backendRole(const QJsonObject& reply, const std::optional<QJsonObject>& user) {
    if (user) {
        const QString own = firstText(*user, {QStringLiteral("role"), QStringLiteral("user_role")});
        if (!own.isEmpty()) return own;
    }
    return text(extractValue(reply, {QStringLiteral("user_role"), QStringLiteral("userRole"), QStringLiteral("role")}));
}

}  // namespace qpos::BackendReplies
