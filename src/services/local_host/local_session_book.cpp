#include "services/local_host/local_session_book.h"

#include <QRandomGenerator>

#include "utils/clock.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

const QString kActive = QStringLiteral("active");
const QString kExpired = QStringLiteral("expired");
const QString kLoggedOut = QStringLiteral("logged_out");
const QString kForced = QStringLiteral("force_logged_out");

QString key(const QString& username) { return username.trimmed().toLower(); }

QString deviceNameOr(const QString& name) {
    const QString n = name.trimmed();
    return n.isEmpty() ? QStringLiteral("POS Device") : n;
}

}  // namespace

LocalSessionBook::LocalSessionBook(const Clock& clock, TokenFn newToken)
    : clock_(clock), newToken_(newToken ? std::move(newToken) : TokenFn(&LocalSessionBook::newToken)) {}

QString LocalSessionBook::newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    // The system generator reads the operating system's secure source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString LocalSessionBook::now() const { return isoTimestamp(clock_.nowDateTime()); }

QString LocalSessionBook::expiresAt() const { return isoTimestamp(clock_.nowDateTime().addSecs(kLifetimeSeconds)); }

LocalSession* LocalSessionBook::find(const QString& username) {
    const QString k = key(username);
    for (auto& s : sessions_)
        if (key(s.username) == k) return &s;
    return nullptr;
}

bool LocalSessionBook::isExpired(const LocalSession& s) const {
    if (s.status != kActive) return false;
    const QDateTime seen = parseTimestamp(s.lastSeenAt);
    if (!seen.isValid()) return true;
    return seen.msecsTo(clock_.nowDateTime()) > kLifetimeSeconds * 1000;
}

void LocalSessionBook::expireStale() {
    const QString at = now();
    for (auto& s : sessions_)
        if (s.status == kActive && isExpired(s)) {
            s.status = kExpired;
            s.expiredAt = at;
        }
}

LocalSessionBook::Opened LocalSessionBook::open(const QString& username, const QString& userId, const QString& role,
                                                const QString& deviceId, const QString& deviceName) {
    const QString device = deviceId.trimmed();
    LocalSession* held = find(username);
    if (held && held->status == kActive) {
        if (isExpired(*held)) {
            held->status = kExpired;
            held->expiredAt = now();
        } else if (held->deviceId.trimmed() != device) {
            const QString where =
                held->deviceName.trimmed().isEmpty() ? QStringLiteral("another device") : held->deviceName.trimmed();
            return {true,
                    QStringLiteral("This account is already logged in on another device. Logged in on: ") + where,
                    {},
                    {}};
        }
    }
    LocalSession s;
    s.username = username;
    s.userId = userId;
    s.role = role;
    s.deviceId = device;
    s.deviceName = deviceNameOr(deviceName);
    s.sessionToken = newToken_();
    s.loginAt = now();
    s.lastSeenAt = s.loginAt;
    s.status = kActive;
    if (held)
        *held = s;
    else
        sessions_ << s;
    return {false, {}, s.sessionToken, expiresAt()};
}

std::optional<QString> LocalSessionBook::heartbeat(const QString& username, const QString& deviceId,
                                                   const QString& token) {
    expireStale();
    LocalSession* s = find(username);
    const QString t = token.trimmed();
    if (!s || t.isEmpty() || s->deviceId != deviceId.trimmed() || s->sessionToken != t || s->status != kActive)
        return std::nullopt;
    s->lastSeenAt = now();
    return expiresAt();
}

void LocalSessionBook::logout(const QString& username, const QString& deviceId, const QString& token) {
    LocalSession* s = find(username);
    const QString t = token.trimmed();
    if (!s || s->deviceId != deviceId.trimmed() || t.isEmpty() || s->sessionToken.isEmpty() || s->sessionToken != t)
        return;
    s->status = kLoggedOut;
    s->logoutAt = now();
    s->lastSeenAt = s->logoutAt;
}

bool LocalSessionBook::forceLogout(const QString& deviceId, const QString& username) {
    LocalSession* s = find(username);
    if (!s) return false;
    const QString device = deviceId.trimmed();
    if (!device.isEmpty() && device != s->deviceId.trimmed()) return false;
    // Only a live session ends: one already ended or expired stays as it is.
    if (s->status != kActive || isExpired(*s)) return false;
    s->status = kForced;
    s->logoutAt = now();
    s->lastSeenAt = s->logoutAt;
    return true;
}

std::optional<LocalSession> LocalSessionBook::authorize(const QString& deviceId, const QString& token) {
    expireStale();
    const QString device = deviceId.trimmed();
    const QString t = token.trimmed();
    if (device.isEmpty() || t.isEmpty()) return std::nullopt;
    for (auto& s : sessions_) {
        if (s.status == kActive && s.sessionToken.trimmed() == t && s.deviceId.trimmed() == device && !isExpired(s)) {
            s.lastSeenAt = now();
            return s;
        }
    }
    return std::nullopt;
}

LocalHostProtocol::Ordered LocalSessionBook::publicSessions() {
    expireStale();
    auto out = LocalHostProtocol::Ordered::array();
    for (const auto& s : sessions_) {
        out.push_back(LocalHostProtocol::Ordered{
            {"username", s.username.toStdString()},
            {"user_id", s.userId.toStdString()},
            {"role", s.role.toStdString()},
            {"device_id", s.deviceId.toStdString()},
            {"device_name", deviceNameOr(s.deviceName).toStdString()},
            {"login_at", s.loginAt.toStdString()},
            {"last_seen_at", s.lastSeenAt.toStdString()},
            {"logout_at", s.logoutAt.toStdString()},
            {"expired_at", s.expiredAt.toStdString()},
            {"status", (s.status.isEmpty() ? kActive : s.status).toStdString()},
            {"source", "Local Host"},
        });
    }
    return out;
}

}  // namespace qpos
