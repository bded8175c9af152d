#pragma once

#include <QString>
#include <QStringList>

namespace qpos::AppConstants {

// Installation settings of the backend endpoints. The start-up seeding, the
// backend-mode schema step and the settings record all read them from here,
// so a database is cleaned with the same addresses the settings recognise.

// The default cloud endpoint: a new store's settings row starts with it, and
// every retired or blank endpoint is replaced by it.
inline const QString kDefaultApiEndpoint = QStringLiteral("https://api.quorvelpos.com");
// The local development endpoint (an http address on the local network, port
// 8000). A settings row pointing at it is in "local" backend mode; the
// backend-mode step moves such rows to the cloud.
inline const QString kLocalDevelopmentApiEndpoint = QStringLiteral("http://192.168.1.10:8000");
// A second development endpoint on the local network (port 4000).
inline const QString kSecondLanDevelopmentApiEndpoint = QStringLiteral("http://192.168.1.20:4000");
// The placeholder endpoint of early builds.
inline const QString kPlaceholderApiEndpoint = QStringLiteral("https://your-backend.example.com");
// The host of the retired development backend.
inline const QString kLegacyApiHost = QStringLiteral("dev-api.quorvelpos.net");

// The host of the default cloud endpoint, and the cloud domain it belongs to.
inline const QString kBackendHost = QStringLiteral("api.quorvelpos.com");
inline const QString kCloudDomain = QStringLiteral("quorvelpos.com");

// The endpoint requests really go to, from what the settings hold: trimmed,
// trailing slashes dropped, then a trailing "/public" and then a trailing
// "/api" (each once, case-sensitive). An endpoint on this machine or the
// local network, on the retired or the cloud's own hosts, or the placeholder
// gives the default cloud endpoint; an empty text stays empty.
QString normalizeApiEndpoint(const QString& raw);
// Whether a host (lower-cased) is this machine or a private network address
// as the endpoint cleaning counts them: localhost, 127.0.0.1, 10.0.2.2, any
// text starting "192.168." or "10.", and 172.16 to 172.31.
bool isLocalOrPrivateHost(const QString& host);
// The message users see for any backend failure: the "HttpException: "
// prefix removed, a fixed message where the text names a sign-in, a
// connection, a conflict of devices or a missing or failing service, else
// the text itself with the backend's host names replaced by "backend".
// Mapping twice gives what mapping once gives.
QString safeBackendErrorMessage(const QString& errorText);
// Every URL and bare mention of the backend's hosts replaced by "backend".
QString hideBackendHosts(const QString& text);

// The development endpoints on this machine: the emulator's alias of its
// host on port 8000, and the loopback address on ports 4000 and 8000 and on
// port 8000 with "/api".
QStringList loopbackDevelopmentEndpoints();
// The six retired development and placeholder endpoints that start-up
// replaces by the default cloud endpoint: the placeholder, the four
// loopback development endpoints and the second LAN development endpoint.
QStringList retiredDevelopmentEndpoints();
// The twelve endpoints of the retired development backend: its host under
// the secure and the plain web scheme, bare, with "/public", "/public/",
// "/api", "/api/" and on port 8000.
QStringList legacyApiEndpoints();
// The endpoints that the backend-mode step, when it first adds the mode
// column, treats as legacy, in this order: the default cloud endpoint, it
// with "/api", the local development endpoint with "/api", the placeholder,
// the loopback development endpoints, the second LAN development endpoint,
// then the twelve legacy endpoints.
QStringList backendModeLegacyEndpoints();

}  // namespace qpos::AppConstants
