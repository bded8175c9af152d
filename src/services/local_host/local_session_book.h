#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "services/local_host/local_host_protocol.h"

namespace qpos {

class AppDatabase;
class Clock;

// One user's session on the local host, all values text. The token itself is
// never kept: only its SHA-256 digest (hex), which a presented token is
// compared against.
struct LocalSession {
    QString username;
    QString userId;
    QString role;
    QString deviceId;
    QString deviceName;
    QString tokenDigest;
    QString loginAt;
    QString lastSeenAt;
    QString status;  // "active", "expired", "logged_out", "force_logged_out"
    QString logoutAt;
    QString expiredAt;
};

// The host's sessions: one record per user (keyed by the user name trimmed
// and lower-cased), in the order the users first signed in. A session lives 8
// hours after its last sign of life; once expired, logged out or forced out
// it never authorises anything again, not even a heartbeat: its user signs in
// anew. With a database attached every record is also kept in the host's
// local_host_sessions table (token digests only), so a restart of the host
// keeps every session that has not run out; a sign of life is written at
// most once a minute. A failed write is logged and the session stands in
// memory.
class LocalSessionBook {
public:
    static constexpr qint64 kLifetimeSeconds = 8 * 60 * 60;
    using TokenFn = std::function<QString()>;

    explicit LocalSessionBook(const Clock& clock, TokenFn newToken = {});

    // Keeps the records in this database from now on, after reading the
    // ones it holds (they replace the records in memory). None: memory only.
    void attach(AppDatabase* db);

    struct Opened {
        bool conflict = false;
        QString message;  // the conflict's text
        QString token;
        QString expiresAt;
    };
    // A user whose credentials passed opens a session on a device, unless a
    // live session of theirs is held by another device.
    Opened open(const QString& username, const QString& userId, const QString& role, const QString& deviceId,
                const QString& deviceName);
    // The new expiry on success; none for no record, another device or token,
    // or a session that is no longer live.
    std::optional<QString> heartbeat(const QString& username, const QString& deviceId, const QString& token);
    // Logs out when device and token match; anything else changes nothing.
    void logout(const QString& username, const QString& deviceId, const QString& token);
    // Marks the user's session "force_logged_out" whatever its status (a live
    // one ends at once: its token authorises nothing more and its heartbeat
    // is refused); an empty device id matches any device. False when no
    // session matched (no such user, another device).
    bool forceLogout(const QString& deviceId, const QString& username);
    // The live session of this device and token, which the call keeps alive.
    std::optional<LocalSession> authorize(const QString& deviceId, const QString& token);
    void expireStale();
    // The public views (no token), every status, in order.
    LocalHostProtocol::Ordered publicSessions();
    const QList<LocalSession>& sessions() const { return sessions_; }

    bool isExpired(const LocalSession& s) const;
    QString expiresAt() const;

    // 32 random bytes from the system's secure source, base64url without "=".
    static QString newToken();
    // Lower-case hex SHA-256 of the trimmed token.
    static QString digest(const QString& token);

private:
    LocalSession* find(const QString& username);
    QString now() const;
    void store(const LocalSession& s);
    void load();

    const Clock& clock_;
    TokenFn newToken_;
    QList<LocalSession> sessions_;
    AppDatabase* db_ = nullptr;
};

}  // namespace qpos
