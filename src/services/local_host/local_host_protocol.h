#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <nlohmann/json.hpp>

namespace qpos {

// The wire rules shared by the local host and its clients: JSON bodies under
// "/local/" and "/kds/", one reply object whose first member is `success`.
namespace LocalHostProtocol {

inline constexpr int kDefaultPort = 8456;
inline const QString kService = QStringLiteral("quorvel_pos_local_host");
inline const QByteArray kDeviceHeader = QByteArrayLiteral("X-Quorvel-Device-Id");
inline const QByteArray kSessionHeader = QByteArrayLiteral("X-Quorvel-Local-Session");
inline const QString kNotPaired = QStringLiteral("This display needs to be re-paired.");
inline const QString kSessionInvalid = QStringLiteral("Session expired or invalid.");
// What a client says when the host refused its session on a data call.
inline constexpr const char* kSessionRefusedByHost =
    "The host no longer accepts this sign-in. Sign out and sign in again to sync with the host.";

using Ordered = nlohmann::ordered_json;

// The published route table: 23 objects of method, path and purpose, in order.
const Ordered& routeList();
// The routes answered without a session (sign-in, presence and reachability).
bool isPublicRoute(const QString& method, const QString& path);

// A value taken from a request body or a record: none becomes "", anything
// else its text form, trimmed (a number becomes its decimal text).
QString requestSafe(const QJsonValue& value);

// The session token of a request: a non-blank X-Quorvel-Local-Session header,
// else an "Authorization: Bearer" header (prefix in any letter case). Never
// the query string: a token in a URL ends up in logs and proxies.
QString sessionToken(const QByteArray& sessionHeader, const QByteArray& authorization);

// A request body read as an object: blank and non-object JSON ("x", 123,
// null, an array) give an empty object; text that is not UTF-8 or not JSON
// throws an AppError with HTTP status 400 and a plain message.
QJsonObject readBody(const QByteArray& body);

// The reply object `{"success": ok}` to which a route adds its members.
Ordered reply(bool ok);
QByteArray encode(const Ordered& reply);

}  // namespace LocalHostProtocol

}  // namespace qpos
