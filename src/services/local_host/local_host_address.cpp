/*
 * Decides from stored or typed settings whether this device is a client of a local host, and at
 * which host and port it reaches it. Stored values pass through tolerant readers that turn missing
 * or unreadable input into an empty text, an off switch or the default port, so a bad row yields a
 * fallback rather than an error.
 */
#include "services/local_host/local_host_address.h"

#include <QUrl>
#include <cmath>

#include "models/store_settings.h"

namespace qpos::LocalHostAddress {

namespace {

constexpr int kDefaultPort = 8456;

// Text "null" counts as unset, so a row holding that word as its host address gives no target.
QString settingText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    const QString t = value.toString().trimmed();
    return t == QLatin1String("null") ? QString() : t;
}

// Numbers and texts differ: the number 2 is on, while the text "2" is off, as is an absent value.
bool settingOn(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString t = value.toString().trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("true");
    }
    default: return false;
    }
}

}  // namespace

int readPort(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return static_cast<int>(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The range is checked before the cast, as converting a double that int can't hold is
        // undefined. 8080.9 gives 8080; NaN gives the default.
        return std::isfinite(d) && std::abs(d) < 2147483647.0 ? static_cast<int>(std::trunc(d)) : kDefaultPort;
    }
    case QMetaType::QString: return parsePortField(value.toString());
    default: return kDefaultPort;
    }
}

int parsePortField(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok ? port : kDefaultPort;
}

QString normalizeHostInput(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return t;
    if (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) t = url.host();
    }
    if (t.startsWith(QLatin1String("http://"))) t.remove(0, 7);
    if (t.startsWith(QLatin1String("https://"))) t.remove(0, 8);
    t = t.section(QLatin1Char('/'), 0, 0);
    t = t.section(QLatin1Char(':'), 0, 0);
    return t.trimmed();
}

std::optional<LocalHostTarget> clientTarget(const QVariantMap& row) {
    if (settingText(row.value(QStringLiteral("kds_connection_mode"))) != QLatin1String("local_network"))
        return std::nullopt;
    if (settingOn(row.value(QStringLiteral("kds_local_host_enabled")))) return std::nullopt;
    const QString host = settingText(row.value(QStringLiteral("kds_host_ip")));
    if (host.isEmpty()) return std::nullopt;
    return LocalHostTarget{host, readPort(row.value(QStringLiteral("kds_port")))};
}

bool isLocalHostClient(const StoreSettings& s) {
    return s.kdsConnectionMode == QLatin1String("local_network") && !s.kdsLocalHostEnabled &&
           !s.kdsHostIp.trimmed().isEmpty();
}

}  // namespace qpos::LocalHostAddress
