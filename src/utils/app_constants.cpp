#include "utils/app_constants.h"

namespace qpos::AppConstants {

QStringList loopbackDevelopmentEndpoints() {
    return {
        QStringLiteral("http://10.0.2.2:8000"),
        QStringLiteral("http://127.0.0.1:4000"),
        QStringLiteral("http://127.0.0.1:8000"),
        QStringLiteral("http://127.0.0.1:8000/api"),
    };
}

QStringList retiredDevelopmentEndpoints() {
    QStringList out{kPlaceholderApiEndpoint};
    out << loopbackDevelopmentEndpoints() << kSecondLanDevelopmentApiEndpoint;
    return out;
}

QStringList legacyApiEndpoints() {
    QStringList out;
    for (const char* scheme : {"https://", "http://"}) {
        const QString base = QLatin1String(scheme) + kLegacyApiHost;
        out << base << base + QStringLiteral("/public") << base + QStringLiteral("/public/")
            << base + QStringLiteral("/api") << base + QStringLiteral("/api/") << base + QStringLiteral(":8000");
    }
    return out;
}

QStringList backendModeLegacyEndpoints() {
    QStringList out{kDefaultApiEndpoint, kDefaultApiEndpoint + QStringLiteral("/api"),
                    kLocalDevelopmentApiEndpoint + QStringLiteral("/api"), kPlaceholderApiEndpoint};
    out << loopbackDevelopmentEndpoints() << kSecondLanDevelopmentApiEndpoint << legacyApiEndpoints();
    return out;
}

}  // namespace qpos::AppConstants
