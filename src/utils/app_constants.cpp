/*
 * Builds the lists of outdated backend addresses, turns a configured address into the one requests
 * use, and turns backend failures into texts fit for users. The longer lists are put together from
 * the shorter ones, so an address added to a loopback or legacy list reaches each list built on
 * it. safeBackendErrorMessage picks a fixed message by keyword and falls back to hideBackendHosts,
 * which strips the host names from what is left.
 */
#include "utils/app_constants.h"

#include <QRegularExpression>
#include <QUrl>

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
    // Six spellings for each scheme, the secure ones first, give the twelve entries.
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

QString normalizeApiEndpoint(const QString& raw) {
    QString text = raw.trimmed();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    if (text.endsWith(QLatin1String("/public"))) text.chop(7);
    if (text.endsWith(QLatin1String("/api"))) text.chop(4);
    if (text.isEmpty()) return text;
    const QUrl url(text, QUrl::StrictMode);
    // A text that is no valid URL leaves the host empty. That matches none of the hosts below, so
    // the trimmed text is returned unless it is the placeholder.
    const QString host = url.isValid() ? url.host().toLower() : QString();
    if (isLocalOrPrivateHost(host) || host == kLegacyApiHost || host == kCloudDomain || host == kBackendHost ||
        text == kPlaceholderApiEndpoint)
        return kDefaultApiEndpoint;
    return text;
}

bool isLocalOrPrivateHost(const QString& host) {
    if (host.isEmpty()) return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("10.0.2.2"))
        return true;
    if (host.startsWith(QLatin1String("192.168.")) || host.startsWith(QLatin1String("10."))) return true;
    static const QRegularExpression privateB(QStringLiteral("^172\\.(1[6-9]|2\\d|3[0-1])\\."));
    return privateB.match(host).hasMatch();
}

QString hideBackendHosts(const QString& text) {
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        const QStringList hosts{kLegacyApiHost, kBackendHost, kCloudDomain};
        for (const QString& h : hosts)
            out << QRegularExpression(QStringLiteral("https?://") + QRegularExpression::escape(h) +
                                      QStringLiteral("\\S*"));
        for (const QString& h : hosts)
            out << QRegularExpression(QRegularExpression::escape(h) + QStringLiteral("\\S*"));
        return out;
    }();
    QString out = text;
    for (const QRegularExpression& re : patterns) out.replace(re, QStringLiteral("backend"));
    return out;
}

QString safeBackendErrorMessage(const QString& errorText) {
    static const QString login = QStringLiteral("Login required before syncing backend users.");
    static const QString timeout = QStringLiteral("Connection timeout. Please check your internet or backend status.");
    static const QString unreachable =
        QStringLiteral("Unable to connect to backend. Check your internet connection and try again.");
    static const QString unavailable = QStringLiteral("Backend sync is currently unavailable.");
    static const QString device = QStringLiteral(
        "This account is already registered to another device. Reset or approve the device in the backend, then "
        "sync again.");
    static const QString later = QStringLiteral("Backend sync is currently unavailable. Please try again later.");
    // First match decides, in this order.
    static const std::pair<const char*, const QString*> rules[] = {
        {"401", &login},
        {"unauthenticated", &login},
        {"missing bearer token", &login},
        {"timeout", &timeout},
        {"socket", &unreachable},
        {"failed host lookup", &unreachable},
        {"network", &unreachable},
        {"connection refused", &unreachable},
        {"connection reset", &unreachable},
        {"offline", &unavailable},
        {"http 409", &device},
        {"already registered", &device},
        {"device_already_registered", &device},
        {"http 404", &unavailable},
        {"http 500", &later},
        {"server error", &later},
    };
    QString t = errorText;
    const qsizetype prefix = t.indexOf(QLatin1String("HttpException: "));
    // 15 is the length of the prefix with its trailing space.
    if (prefix >= 0) t.remove(prefix, 15);
    const QString lowered = t.toLower();
    // The needles are matched as substrings of the lower-cased text, so they must be lower case
    // themselves. "HTTP 401: timeout" asks for a login, because "401" stands before "timeout". A
    // fixed message that contains a needle must meet its own rule first, or mapping it again would
    // change it.
    for (const auto& [needle, message] : rules)
        if (lowered.contains(QLatin1String(needle))) return *message;
    return hideBackendHosts(t);
}

}  // namespace qpos::AppConstants
