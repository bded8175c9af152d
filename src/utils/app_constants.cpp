#include "utils/app_constants.h"

namespace qpos::AppConstants {

namespace {
const QString kLegacyHost = QStringLiteral("dev-api.quorvelpos.net");
}

QStringList retiredDevelopmentEndpoints() {
    return {
        kPlaceholderApiEndpoint,
        QStringLiteral("http://127.0.0.1:4000"),
        QStringLiteral("http://127.0.0.1:8000"),
        QStringLiteral("http://127.0.0.1:8000/api"),
        QStringLiteral("http://10.0.2.2:8000"),
        QStringLiteral("http://192.168.1.20:4000"),
    };
}

QStringList legacyApiEndpoints() {
    QStringList out;
    for (const char* scheme : {"https://", "http://"}) {
        const QString base = QLatin1String(scheme) + kLegacyHost;
        out << base << base + QStringLiteral("/public") << base + QStringLiteral("/public/")
            << base + QStringLiteral("/api") << base + QStringLiteral("/api/") << base + QStringLiteral(":8000");
    }
    return out;
}

}  // namespace qpos::AppConstants
