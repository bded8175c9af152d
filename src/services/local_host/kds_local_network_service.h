#pragma once

#include <QDateTime>
#include <QFuture>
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

#include "models/cashier_shift.h"
#include "models/transaction_bundle.h"
#include "services/local_host/local_host_certificate.h"
#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_listener.h"
#include "services/local_host/local_host_protocol.h"
#include "services/local_host/local_host_send_report.h"
#include "services/local_host/local_session_book.h"
#include "services/local_host_control.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace qpos {

class AppError;
class AuditRecorder;
class Clock;
class FailedAttemptThrottle;
class SessionService;
class UserRepository;

// This terminal's part in the shop's local network. On the host terminal it
// is the local host: an HTTPS server (a self-signed certificate, made at the
// first start) that signs in the users of the other terminals against this
// terminal's users, hands each joining terminal its own terminal code, keeps
// their sessions in this terminal's database (see LocalSessionBook) and
// their devices in memory. On
// every terminal it also holds the calls a terminal makes to a host while it
// joins one. Everything runs on the application's event loop.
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
class KdsLocalNetworkService : public QObject, public LocalHostControl {
    Q_OBJECT
public:
    static constexpr int kMaxDevices = 256;

    struct Dependencies {
        UserRepository& users;
        const Clock& clock;
        // Where the certificate and key are kept (created when missing).
        QString identityFolder;
        AuditRecorder* audit = nullptr;
        // The client half (join checks); may be absent on a terminal without network.
        const LocalHostHttp* http = nullptr;
        // The address the host listens on: every IPv4 interface in the shop;
        // tests use a loopback address.
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        // This terminal's LAN address; by default the first non-loopback IPv4.
        std::function<QString()> localIp;
        // The session token, device id and pinned certificate of the host this
        // terminal is joined to (the data calls); may be absent on a host.
        SessionService* session = nullptr;
        // How long a data call waits for the host's answer.
        int requestTimeoutMs = LocalHostHttp::kTimeoutMs;
        // What one device and one connection may hold of the host.
        LocalHostConnectionLimits connectionLimits = {};
    };

    explicit KdsLocalNetworkService(Dependencies deps, QObject* parent = nullptr);
    ~KdsLocalNetworkService() override;

    // Starts the host when the settings ask for it (localHostWanted), else stops it.
    void applySettings(const StoreSettings& settings) override;
    // Does nothing when already running on this port. A port that cannot be
    // bound leaves the service stopped with no host address. Port 0 takes a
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

    // ---- calls to another terminal's host (joining)
    struct Reachability {
        bool reachable = false;
        QString fingerprint;  // of the certificate the host showed
    };
    // GET /kds/ping, accepting whatever certificate the host shows and reporting it.
    QFuture<Reachability> pingHost(const QString& host, int port) const;
    // GET /local/auth/status on the host of this certificate.
    QFuture<bool> isHostAuthAvailable(const QString& host, int port, const QString& pin) const;
    // POST /local/devices/connect on the host of this certificate.
    QFuture<bool> connectToHost(const QString& deviceId, const QString& deviceName, const QString& host, int port,
                                const QString& pin) const;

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

public:
    // ---- data calls to the host this terminal is joined to. Each goes to the
    // pinned host only, with this device's session headers (left out when
    // blank), and fails with an AppError: no pinned certificate (nothing is
    // sent), no answer within 4 s, a certificate other than the pinned one
    // (these three are transport failures), or a refusal as the call says.

    // GET /kds/orders: the `orders` of the reply that are objects, as bundles
    // (no `orders`: an empty list). A refused session (401 or 403) fails with
    // an HTTP error of that status, so a display that lost its sign-in never
    // reads as an empty kitchen. Fails too when the body is not a JSON object
    // or `orders` is not a list.
    QFuture<QList<TransactionBundle>> fetchRemoteOrders(const QString& host, int port) const;
    // POST /kds/status; a refusal (status above 399) fails with "Unable to
    // update remote kitchen status".
    QFuture<void> updateRemoteKitchenStatus(const QString& host, int port, const QString& status,
                                            const QString& transactionId) const;

    // POST /local/transactions: the bundle in the form the host reads. A
    // refusal (status above 399) fails with "Unable to send transaction to
    // local host".
    QFuture<void> submitRemoteTransaction(const TransactionBundle& bundle, const QString& host, int port) const;
    // POST /local/cashier-shifts: the shift's members in their fixed order. A
    // refusal fails with "Unable to send shift to local host".
    QFuture<void> submitRemoteShift(const CashierShift& shift, const QString& host, int port) const;
    // The shift body the host is sent.
    static QByteArray shiftBody(const CashierShift& shift);

    // The bulk sends of a client terminal, one record after another on the
    // event loop; each reports what it sent and what failed (see
    // LocalHostSendReport) and fails itself only when the data access is not
    // set. A record is marked "synced" only as it was sent: one that changed
    // while it travelled stays pending for the next run.
    //
    // Every sale whose sync_status is not "synced", oldest first, except a
    // sale held as a conflict: one the host answered 409 (its invoice number
    // on another terminal's sale, its copy there locked) is kept here, listed
    // in sync_conflicts with the host's words and counted as a conflict on
    // every run instead of going up again. A 401 ends the run (the report
    // says the session was refused). With
    // backend sync off (enable_backend_sync of the first settings row) a sale
    // the host accepted is marked "synced"; with it on the sale stays pending
    // for the backend push, and the host replaces it by id on the next run.
    QFuture<LocalHostSendReport> submitPendingTransactionsToHost(const QString& host, int port);
    // Every shift not yet synced, oldest opened first, marked "synced" once
    // the host accepted it whatever the backend setting. An open shift of
    // this terminal has its totals recounted from this terminal's sales and
    // cash movements first: the host keeps the totals it is sent.
    QFuture<LocalHostSendReport> submitPendingShiftsToHost(const QString& host, int port);

    // What the host's data routes read and write (set once the repositories
    // exist); the client's bulk sends read this terminal's sales and shifts
    // through the same access.
    void setDataAccess(LocalHostDataAccess access);
    LocalHostDataRoutes& dataRoutes() { return *data_; }

    // The forced logout asked for on this terminal (the settings screen): it
    // runs for an owner or administrator signed in here only.
    enum class ForceLogout { changed, unchanged, refused };
    ForceLogout forceLogoutSessionAs(const QString& actorRole, const QString& deviceId, const QString& username);

private:
    static void streamBody(QHttpServerResponder&& responder, std::unique_ptr<QIODevice> stream,
                           const QByteArray& contentType, int status);
    std::unique_ptr<LocalHostDataRoutes> data_;
    LocalHostDataAccess access_;
    LocalHostHttp::Request sessionRequest(const QByteArray& method, const QString& host, int port,
                                          const QString& path) const;
    // Sends a data call to the pinned host; without a pinned certificate
    // nothing is sent (the session token never reaches an unchecked host).
    QFuture<LocalHostAnswer> sendToPinnedHost(const LocalHostHttp::Request& request) const;
};

}  // namespace qpos
