#pragma once

#include <QString>
#include <QStringList>

namespace qpos::AppConstants {

// Installation settings of the backend endpoints.

// The default cloud endpoint: a new store's settings row starts with it, and
// every retired or blank endpoint is replaced by it.
inline const QString kDefaultApiEndpoint = QStringLiteral("https://api.quorvelpos.com");
// The local development endpoint (an http address on the local network, port 8000).
inline const QString kLocalDevelopmentApiEndpoint = QStringLiteral("http://192.168.1.10:8000");
// The placeholder endpoint of early builds.
inline const QString kPlaceholderApiEndpoint = QStringLiteral("https://your-backend.example.com");

// The six retired development and placeholder endpoints that start-up replaces
// by the default cloud endpoint.
QStringList retiredDevelopmentEndpoints();
// The twelve endpoints of the retired development backend: one host under the
// secure and the plain web scheme, bare, with "/public", "/public/", "/api",
// "/api/" and on port 8000.
QStringList legacyApiEndpoints();

}  // namespace qpos::AppConstants
