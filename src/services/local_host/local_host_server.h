#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "services/local_host/local_host_certificate.h"
#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_listener.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_session_book.h"
#include "services/local_host_control.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QIODevice;

namespace qpos {

class AppError;
class AuditRecorder;
class Clock;
class FailedAttemptThrottle;
class UserRepository;

// The local host: an HTTPS server (a self-signed certificate, made at the
// first start) that signs in the users of the shop's other terminals against
// this terminal's users, hands each joining terminal its own terminal code,
// keeps their sessions in this terminal's database (see LocalSessionBook),
// their devices in memory, and serves the data routes (LocalHostDataRoutes).
// Everything runs on the application's event loop.
//
// Safety: sign-ins are throttled per device, per address and in total, and
// every refused one is audited; the built-in administrator cannot sign in
// over the network; a session token is read from headers only; listing and
// forcing out sessions needs an owner or administrator session, listing the
// devices an owner, administrator or manager session; an unsigned connect
// only adds a device not yet known and never names its user or role; the
// device registry is capped; the port is bound exclusively; one device can
// hold only so many connections and handshakes, each connection only for its
// deadlines (see LocalHostListener), so it never keeps the others out.
class LocalHostServer : public QObject, public LocalHostControl {
    Q_OBJECT
public:
    static constexpr int kMaxDevices = 256;

    struct Dependencies {
        UserRepository& users;
        const Clock& clock;
        // Where the certificate and key are kept (created when missing).
        QString identityFolder;
        AuditRecorder* audit = nullptr;
        // The address the host listens on: every IPv4 interface in the shop;
        // tests use a loopback address.
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        // This terminal's LAN address; by default the first non-loopback IPv4.
        std::function<QString()> localIp;
        // What one device and one connection may hold of the host.
        LocalHostConnectionLimits connectionLimits = {};
    };

    explicit LocalHostServer(Dependencies deps, QObject* parent = nullptr);
    ~LocalHostServer() override;

    // Starts the host when the settings ask for it (localHostWanted), else stops it.
    void applySettings(const StoreSettings& settings) override;
    // Does nothing when already running on this port. A port that cannot be
    // bound leaves the host stopped with no host address. Port 0 takes a
    // free port (tests).
    void startHost(int port);
    void stopHost();

    bool isRunning() const { return running_; }
    int port() const { return port_; }
    QString hostIp() const { return hostIp_; }
    // The fingerprint of the certificate this host serves ("" before its first start).
    QString certificateFingerprint() const { return fingerprint_; }
    // The connections the running host holds now (all zero while stopped).
    LocalHostListener::Counts connectionCounts() const;

    // The first IPv4 address of this machine that is not loopback, else "".
    static QString getLocalIpAddress();

    // The connected-device records in the order devices first appeared.
    LocalHostProtocol::Ordered connectedDevices() const;
    LocalHostProtocol::Ordered activeSessions() { return sessions_.publicSessions(); }
    // Marks the user's session (on that device, when one is named) forced
    // out, whatever its status; true when a session matched.
    bool forceLogoutSession(const QString& deviceId, const QString& username);
    LocalSessionBook& sessions() { return sessions_; }

    // The forced logout asked for on this terminal (the settings screen): it
    // runs for an owner or administrator signed in here only.
    enum class ForceLogout { changed, unchanged, refused };
    ForceLogout forceLogoutSessionAs(const QString& actorRole, const QString& deviceId, const QString& username);

    // What the data routes read and write (set once the repositories exist);
    // the sessions are kept in its database from then on.
    void setDataAccess(LocalHostDataAccess access);
    LocalHostDataRoutes& dataRoutes() { return *data_; }

signals:
    void changed();

private:
    struct Reply {
        int status = 200;
        LocalHostProtocol::Ordered body;
        std::unique_ptr<QIODevice> stream{};  // a streamed body (files, the catalog)
        QByteArray contentType{};
        bool emptyBody = false;
        QByteArray json{};  // when set, the body as written (instead of `body`)
    };
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    static Reply guarded(const std::function<Reply()>& answer);
    static Reply replyOfError(const AppError& error);
    static void respond(QHttpServerResponder&& responder, Reply reply);
    static void streamBody(QHttpServerResponder&& responder, std::unique_ptr<QIODevice> stream,
                           const QByteArray& contentType, int status);
    Reply route(const QHttpServerRequest& request, const QString& method, const QString& path,
                const QString& mediaBase);
    struct LoginAttempt {
        QString username, password, pin, deviceId, address;
        QJsonObject body;
    };
    void login(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    std::optional<Reply> loginRefusedUpFront(const LoginAttempt& attempt);
    QList<FailedAttemptThrottle*> loginThrottles(const LoginAttempt& attempt);
    Reply finishLogin(const LoginAttempt& attempt);
    Reply heartbeat(const QHttpServerRequest& request);
    // POST /local/terminals/register: the signed-in device becomes a counter
    // of this host and gets its terminal code (the same one again later).
    Reply registerCounter(const QHttpServerRequest& request, const LocalSession& caller);
    Reply logout(const QHttpServerRequest& request);
    Reply forceLogout(const QHttpServerRequest& request, const LocalSession& caller);
    Reply ping() const;
    // Where a device record comes from: an unsigned connect only adds a
    // device not yet known; a signed-in session (login, heartbeat) updates it.
    enum class DeviceSource { Introduction, Session };
    void rememberDevice(const QJsonObject& body, DeviceSource source);
    FailedAttemptThrottle& throttle(const QString& key, int maxFailures, int lockSeconds);
    // Counts a refused sign-in into its address's burst; closing a burst
    // writes its one audit row.
    void auditRefusal(const QString& username, const QString& deviceId, const QString& address, const QString& reason);
    void closeQuietRefusalBursts();
    void closeRefusalBurst(QString address);  // a copy: the key goes with its burst
    void closeRefusalBursts();
    bool ensureIdentity();

    Dependencies deps_;
    std::unique_ptr<QHttpServer> server_;
    QPointer<LocalHostListener> listener_;  // the server's own, while it runs
    bool running_ = false;
    int port_ = LocalHostProtocol::kDefaultPort;
    QString hostIp_;
    std::optional<LocalHostIdentity> identity_;
    QString fingerprint_;
    QList<std::pair<QString, LocalHostProtocol::Ordered>> devices_;
    LocalSessionBook sessions_;
    QHash<QString, std::shared_ptr<FailedAttemptThrottle>> throttles_;
    quint64 anonymousDevices_ = 0;
    QSet<QString> checksInFlight_;  // addresses with a credential check on a worker
    struct RefusalBurst {
        QString username, deviceId, reason;
        int count = 0;
        QDateTime firstAt, lastAt;
    };
    QHash<QString, RefusalBurst> refusalBursts_;  // by address
    QTimer refusalFlush_;
    std::unique_ptr<LocalHostDataRoutes> data_;
    LocalHostDataAccess access_;
};

}  // namespace qpos
