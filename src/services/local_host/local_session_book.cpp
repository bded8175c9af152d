/*
 * Keeps the host's sessions in memory, with an optional copy in a database. A sign-in opens a
 * record, later requests find it by device and token digest, and each accepted one moves the
 * last-seen time from which expiry is counted. Expiry is lazy: no timer runs here, so heartbeat,
 * authorize and publicSessions first mark stale records, and open checks the one record it needs.
 * Attaching a database loads its records over those in memory, so it belongs before the first
 * sign-in.
 */
#include "services/local_host/local_session_book.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "local_db/app_database.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

const QString kActive = QStringLiteral("active");
const QString kExpired = QStringLiteral("expired");
const QString kLoggedOut = QStringLiteral("logged_out");
const QString kForced = QStringLiteral("force_logged_out");

// " Ana " and "ana" give the same key, "ana", so they share one session and one table row.
QString key(const QString& username) { return username.trimmed().toLower(); }

// A value never set is stored as "" (the columns take no NULL).
QString text(const QString& value) { return value.isNull() ? QStringLiteral("") : value; }

QString deviceNameOr(const QString& name) {
    const QString n = name.trimmed();
    return n.isEmpty() ? QStringLiteral("POS Device") : n;
}

}  // namespace

LocalSessionBook::LocalSessionBook(const Clock& clock, TokenFn newToken)
    : clock_(clock), newToken_(newToken ? std::move(newToken) : TokenFn(&LocalSessionBook::newToken)) {}

// 32 bytes fill exactly eight 32-bit words. In base64 they take 44 characters, the last a "=", so
// the token is 43 characters long.
QString LocalSessionBook::newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    // The system generator reads the operating system's secure source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Trimming here means a token presented with stray spaces still gives the stored digest.
QString LocalSessionBook::digest(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A null database stops the writing, since store then returns at once; the records in memory stay
// as they are.
void LocalSessionBook::attach(AppDatabase* db) {
    db_ = db;
    if (db_) load();
}

void LocalSessionBook::load() {
    try {
        // Runs ahead of the query so that the sessions table is there to be read.
        db_->ensureSignInGuardSchema();
        // Rows are gathered apart from sessions_, so a read that throws halfway leaves the records
        // in memory as they were.
        QList<LocalSession> loaded;
        // The rowid order restores the order of first sign-in. The key column is not read, because
        // store derives it from the user name again.
        for (const QVariantMap& row :
             db_->rawQuery(QStringLiteral("SELECT * FROM local_host_sessions ORDER BY rowid"))) {
            const auto t = [&](const char* k) { return readText(row.value(QLatin1String(k))); };
            LocalSession r;
            r.username = t("username");
            r.userId = t("user_id");
            r.role = t("role");
            r.deviceId = t("device_id");
            r.deviceName = t("device_name");
            r.tokenDigest = t("token_digest");
            r.loginAt = t("login_at");
            r.lastSeenAt = t("last_seen_at");
            r.status = t("status");
            r.logoutAt = t("logout_at");
            r.expiredAt = t("expired_at");
            loaded << r;
        }
        sessions_ = loaded;
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "The host's stored sessions could not be read:" << errorText(e);
    }
}

void LocalSessionBook::store(const LocalSession& r) {
    if (!db_) return;
    try {
        // One row per user; its rowid (the first sign-in's) keeps the order.
        db_->execute(QStringLiteral("INSERT INTO local_host_sessions (user_key, username, user_id, role, device_id, "
                                    "device_name, token_digest, login_at, last_seen_at, status, logout_at, expired_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(user_key) DO UPDATE SET "
                                    "username = excluded.username, user_id = excluded.user_id, role = excluded.role, "
                                    "device_id = excluded.device_id, device_name = excluded.device_name, "
                                    "token_digest = excluded.token_digest, login_at = excluded.login_at, "
                                    "last_seen_at = excluded.last_seen_at, status = excluded.status, "
                                    "logout_at = excluded.logout_at, expired_at = excluded.expired_at"),
                     {key(r.username), r.username, text(r.userId), text(r.role), text(r.deviceId), text(r.deviceName),
                      text(r.tokenDigest), text(r.loginAt), text(r.lastSeenAt), text(r.status), text(r.logoutAt),
                      text(r.expiredAt)});
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "A host session could not be stored:" << errorText(e);
    }
}

QString LocalSessionBook::now() const { return isoTimestamp(clock_.nowDateTime()); }

QString LocalSessionBook::expiresAt() const { return isoTimestamp(clock_.nowDateTime().addSecs(kLifetimeSeconds)); }

// The pointer leads into sessions_ and holds only until the list is appended to or replaced.
LocalSession* LocalSessionBook::find(const QString& username) {
    const QString k = key(username);
    for (auto& s : sessions_)
        if (key(s.username) == k) return &s;
    return nullptr;
}

// Only an active session can expire; one already ended keeps its own status. A last-seen time that
// cannot be read counts as expired. The limit itself is still live: at 28,800,000 ms the session
// stands, one millisecond later it is over.
bool LocalSessionBook::isExpired(const LocalSession& s) const {
    if (s.status != kActive) return false;
    const QDateTime seen = parseTimestamp(s.lastSeenAt);
    if (!seen.isValid()) return true;
    return seen.msecsTo(clock_.nowDateTime()) > kLifetimeSeconds * 1000;
}

void LocalSessionBook::expireStale() {
    // Read once, so that the sessions found stale in one pass carry the same expiry time.
    const QString at = now();
    for (auto& s : sessions_)
        if (s.status == kActive && isExpired(s)) {
            s.status = kExpired;
            s.expiredAt = at;
            store(s);
        }
}

// The token is handed out here and nowhere else, since the record holds only its digest. A
// conflict returns without a token and changes nothing.
LocalSessionBook::Opened LocalSessionBook::open(const QString& username, const QString& userId, const QString& role,
                                                const QString& deviceId, const QString& deviceName) {
    const QString device = deviceId.trimmed();
    LocalSession* held = find(username);
    if (held && held->status == kActive) {
        // Expiry is tested ahead of the device, otherwise a session that had run out would still
        // lock its user out of other devices.
        if (isExpired(*held)) {
            held->status = kExpired;
            held->expiredAt = now();
            store(*held);
        } else if (held->deviceId.trimmed() != device) {
            const QString where =
                held->deviceName.trimmed().isEmpty() ? QStringLiteral("another device") : held->deviceName.trimmed();
            return {true,
                    QStringLiteral("This account is already logged in on another device. Logged in on: ") + where,
                    {},
                    {}};
        }
    }
    // A fresh record also clears old logout and expiry times. Signing in again on the same device
    // comes through here too: the new digest replaces the old one, so the earlier token stops
    // working.
    LocalSession s;
    s.username = username;
    s.userId = userId;
    s.role = role;
    s.deviceId = device;
    s.deviceName = deviceNameOr(deviceName);
    const QString token = newToken_();
    s.tokenDigest = digest(token);
    s.loginAt = now();
    s.lastSeenAt = s.loginAt;
    s.status = kActive;
    // Overwriting in place keeps the user's position in the list and the rule of one record per
    // user. The list grows only when no record was found, so the held pointer is still good here.
    if (held)
        *held = s;
    else
        sessions_ << s;
    store(s);
    return {false, {}, token, expiresAt()};
}

std::optional<QString> LocalSessionBook::heartbeat(const QString& username, const QString& deviceId,
                                                   const QString& token) {
    // Must come before the status test below; without it a session past its 8 hours would still
    // read as active and be revived.
    expireStale();
    LocalSession* s = find(username);
    const QString t = token.trimmed();
    // One empty result covers every refusal, so the caller cannot tell a wrong token from an ended
    // session.
    if (!s || t.isEmpty() || s->deviceId != deviceId.trimmed() || s->tokenDigest != digest(t) ||
        s->status != kActive)
        return std::nullopt;
    s->lastSeenAt = now();
    store(*s);
    return expiresAt();
}

// The status is not asked for: an expired session whose device and token match is turned into
// "logged_out" as well, and keeps its expiry time.
void LocalSessionBook::logout(const QString& username, const QString& deviceId, const QString& token) {
    LocalSession* s = find(username);
    const QString t = token.trimmed();
    if (!s || s->deviceId != deviceId.trimmed() || t.isEmpty() || s->tokenDigest.isEmpty() ||
        s->tokenDigest != digest(t))
        return;
    s->status = kLoggedOut;
    s->logoutAt = now();
    s->lastSeenAt = s->logoutAt;
    store(*s);
}

bool LocalSessionBook::forceLogout(const QString& deviceId, const QString& username) {
    LocalSession* s = find(username);
    if (!s) return false;
    const QString device = deviceId.trimmed();
    // A session on another device is left alone, so a request made against an old device cannot
    // end a newer sign-in elsewhere.
    if (!device.isEmpty() && device != s->deviceId.trimmed()) return false;
    s->status = kForced;
    s->logoutAt = now();
    s->lastSeenAt = s->logoutAt;
    store(*s);
    return true;
}

// Finds the session by device and token alone; the user is taken from the record and not from the
// request. A copy is returned, so changes the caller makes to it do not reach the book.
std::optional<LocalSession> LocalSessionBook::authorize(const QString& deviceId, const QString& token) {
    expireStale();
    const QString device = deviceId.trimmed();
    const QString t = token.trimmed();
    // Blank values are turned away before the search, so a session stored without a device id
    // cannot be matched by leaving the device out.
    if (device.isEmpty() || t.isEmpty()) return std::nullopt;
    // Hashed once before the loop, as the same digest is compared with each record.
    const QString presented = digest(t);
    for (auto& s : sessions_) {
        if (s.status == kActive && s.tokenDigest == presented && s.deviceId.trimmed() == device && !isExpired(s)) {
            const QDateTime seen = parseTimestamp(s.lastSeenAt);
            s.lastSeenAt = now();
            // A busy client would write on every request: a minute's
            // difference is all a restart can lose of the 8 hours.
            if (!seen.isValid() || seen.secsTo(clock_.nowDateTime()) >= 60) store(s);
            return s;
        }
    }
    return std::nullopt;
}

// Not a plain read: stale sessions are marked and stored first, so the list does not show a
// session as active after its time.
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
