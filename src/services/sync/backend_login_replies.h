#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/module_permissions.h"

namespace qpos::BackendReplies {

// Readers of the answers that sign-in, pairing and user pulls receive from a
// backend (the cloud, or a local host speaking the same shapes). Answers come
// in many shapes: a value may sit at the top or inside "data", under one of
// several spellings, as a number, a flag or a text. These readers are the one
// place that knows those shapes; they never throw and never guess a value a
// shape does not hold.
//
// "Present" means the member exists and is not null. Names are compared
// literally: "tenant.id" is one member name, not a path.

// The value of the first of `names` the answer holds as a member; when it
// holds none and its "data" is an object, the first of them "data" holds.
// A member present with a null value ends the search with nothing
// (an undefined value).
QJsonValue extractValue(const QJsonObject& reply, const QStringList& names);
// The text of extractValue, trimmed; "" for nothing.
QString extractString(const QJsonObject& reply, const QStringList& names);
// "user" when it is an object, else "data"."user" when that is one.
std::optional<QJsonObject> extractUserMap(const QJsonObject& reply);

// The access token anywhere in the answer (see BackendAccess::findToken).
QString findToken(const QJsonValue& reply);
// The refresh token anywhere in the answer ("authorisation" is not searched).
QString findRefreshToken(const QJsonValue& reply);

// A value's text form; "" when it is missing, null, blank or spells "null".
QString text(const QJsonValue& value);
// The first present member's text form (trimmed); "" when none.
QString firstText(const QJsonObject& object, const QStringList& names);
// The first present member's value; undefined when none.
QJsonValue firstValue(const QJsonObject& object, const QStringList& names);
// A flag of a user map or answer: booleans as they are, numbers true unless
// 0, the texts "1"/"true"/"yes" and "0"/"false"/"no"; anything else, and a
// missing value, gives `fallback`.
bool flag(const QJsonValue& value, bool fallback);
// None for a missing or null value; else booleans as they are, numbers true
// unless 0, "true"/"1"/"yes" true, every other text false.
std::optional<bool> optionalFlag(const QJsonValue& value);

// ---- a backend user map

// The backend's id of the user: remote_user_id, user_id, id or uuid; "".
QString remoteUserId(const QJsonObject& user);
// "deleted" or "disabled" when the map says so by flag or time stamp, else
// its status (lower-cased); "active" when it gives none.
QString userStatus(const QJsonObject& user);
// False for a disabled, inactive, deleted or suspended status; otherwise
// is_active / isActive / active read as a flag (true when absent).
bool isUserActive(const QJsonObject& user);
// updated_at, backend_updated_at or last_modified_at; "".
QString updatedAt(const QJsonObject& user);
// username, else email, trimmed; "".
QString userName(const QJsonObject& user);
// sync_enabled and its spellings, true when absent.
bool syncEnabled(const QJsonObject& user);
// offline_login_allowed and its spellings; none when the map says nothing.
std::optional<bool> offlineLoginAllowed(const QJsonObject& user);
// The offline password hash the backend sends; kept only in a hashed form
// ("sha256:" or "pbkdf2_sha256:"), else "".
QString offlinePassword(const QJsonObject& user);
// The PIN hash the backend sends, under the same rule.
QString pinHash(const QJsonObject& user);
// The credential status the backend states, trimmed and lower-cased; "".
QString statedCredentialStatus(const QJsonObject& user);
// The role key a backend role text maps to; "" for a role this system does
// not know (such a user cannot sign in here).
QString mapRole(const QString& backendRole);

// The module map of an answer: its modules (top or "data"), else the user
// map's, else the "data" object's, else `fallbackJson` (a user's stored map)
// when not blank; completed to every module key (all off when none).
ModuleMap modulePermissions(const QJsonObject& reply, const std::optional<QJsonObject>& user,
                            const QString& fallbackJson = {});

// The user list of a pull: users / pos_users / cashiers at the top, else in
// "data" (an object), else "data" itself; objects only, in order.
QList<QJsonObject> userList(const QJsonObject& reply);
// The objects of a JSON list, in order; empty for anything else.
QList<QJsonObject> objectList(const QJsonValue& value);

// ---- the account context of a sign-in or pairing answer

std::optional<QJsonObject> storeMap(const QJsonObject& reply);
std::optional<QJsonObject> syncMap(const QJsonObject& reply);
// device, data.device, device_config or data.device_config: the first object.
std::optional<QJsonObject> deviceMap(const QJsonObject& reply);
// extractValue, else the first of `names` inside data.settings (an object).
QJsonValue accountValue(const QJsonObject& reply, const QStringList& names);
// accountValue when it is an object, else an empty object.
QJsonObject accountMap(const QJsonObject& reply, const QStringList& names);
// The user map's role or user_role, else the answer's user_role / userRole /
// role; trimmed, "".
QString backendRole(const QJsonObject& reply, const std::optional<QJsonObject>& user);

}  // namespace qpos::BackendReplies
