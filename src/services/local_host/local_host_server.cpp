#include "services/local_host/local_host_server.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "models/store_settings.h"
#include "repositories/audit_recorder.h"
#include "repositories/user_repository.h"
#include "services/failed_attempt_throttle.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_terminal_codes.h"
#include "services/local_host/local_network_auth.h"
#include "services/privileged_pin_verifier.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/credentials.h"
#include "utils/iso_time.h"
#include "utils/log_categories.h"
#include "utils/worker.h"

namespace qpos {

namespace P = LocalHostProtocol;
using Ordered = P::Ordered;

namespace {

std::string s(const QString& text) { return text.toStdString(); }

QByteArray methodText(QHttpServerRequest::Method m) {
    using M = QHttpServerRequest::Method;
    switch (m) {
    case M::Get: return "GET";
    case M::Post: return "POST";
    case M::Put: return "PUT";
    case M::Patch: return "PATCH";
    case M::Delete: return "DELETE";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Trace: return "TRACE";
    case M::Connect: return "CONNECT";
    default: return "UNKNOWN";
    }
}

Ordered failure(const QString& message) {
    Ordered o = P::reply(false);
    o["message"] = s(message);
    return o;
}

QString bodyText(const QJsonObject& body, const char* key) { return P::requestSafe(body.value(QLatin1String(key))); }

// A text a client sends that the host keeps (the device registry, a
// session's device): capped, so a client cannot make the host hold more.
constexpr qsizetype kMaxKeptText = 120;
QString keptText(const QJsonObject& body, const char* key) { return bodyText(body, key).left(kMaxKeptText); }

QString sourceAddress(const QHttpServerRequest& request) {
    QHostAddress a = request.remoteAddress();
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok) a = QHostAddress(v4);
    return a.toString();
}

// Whether a Host header's name can stand in a URL as it is: an IPv4
// address or a DNS name.
bool isPlainHostName(const QString& name) {
    if (name.isEmpty() || name.size() > 253 || name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    return true;
}

// The base of the media URLs in a reply: the address and port this client
// reached the host at. That is the request's Host header when it names this
// host's port (an IP address or a name, as the client joined), else the
// address the connection came in on; "" when neither is known. A host with
// several network adapters thus gives every client URLs it can reach.
QString mediaBaseOf(const QHttpServerRequest& request, const QTcpSocket* socket) {
    if (!socket) return {};
    const quint16 port = socket->localPort();
    const QString host = QString::fromLatin1(request.value("Host")).trimmed();
    QString name;
    QString portText;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0) {
            name = host.mid(1, close - 1);
            if (host.mid(close + 1).startsWith(QLatin1Char(':'))) portText = host.mid(close + 2);
            if (QHostAddress(name).protocol() != QAbstractSocket::IPv6Protocol) name.clear();
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        name = host.section(QLatin1Char(':'), 0, 0);
        portText = host.section(QLatin1Char(':'), 1);
        if (!isPlainHostName(name)) name.clear();
    }
    bool portOk = false;
    if (!name.isEmpty() && portText.toUInt(&portOk) == port && portOk) return LocalHostHttp::baseUrl(name, port);
    QHostAddress local = socket->localAddress();
    bool v4 = false;
    const quint32 ip = local.toIPv4Address(&v4);
    if (v4) local = QHostAddress(ip);
    if (local.isNull() || local == QHostAddress(QHostAddress::AnyIPv4)) return {};
    return LocalHostHttp::baseUrl(local.toString(), port);
}

// Sign-in limits: a device, an address and the whole host each lock after
// this many failures in a row.
constexpr int kDeviceFailures = 5;
constexpr int kDeviceLockSeconds = 60;
constexpr int kAddressFailures = 10;
constexpr int kAddressLockSeconds = 300;
constexpr int kGlobalFailures = 50;
constexpr int kGlobalLockSeconds = 60;
constexpr int kMaxThrottleKeys = 1024;
// Credential checks on the workers at a time, one per address.
constexpr int kMaxChecksInFlight = 8;
const QString kCheckBusy = QStringLiteral("Host rejected login. Another sign-in from this address is being checked.");
// Refused sign-ins from one address less than this apart are one burst: one
// audit row with their count, written once the burst is over.
constexpr int kRefusalBurstSeconds = 60;
constexpr int kMaxRefusalBursts = 256;

}  // namespace

LocalHostServer::LocalHostServer(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), sessions_(deps_.clock) {
    if (!deps_.localIp) deps_.localIp = &LocalHostServer::getLocalIpAddress;
    refusalFlush_.setInterval(kRefusalBurstSeconds * 1000);
    connect(&refusalFlush_, &QTimer::timeout, this, &LocalHostServer::closeQuietRefusalBursts);
    data_ = std::make_unique<LocalHostDataRoutes>(LocalHostDataAccess{}, deps_.clock, [this] {
        const QString ip = hostIp_.trimmed();
        return LocalHostHttp::baseUrl(ip.isEmpty() ? QStringLiteral("127.0.0.1") : ip, port_);
    });
}

void LocalHostServer::setDataAccess(LocalHostDataAccess access) {
    // The sessions live in this database from now on: a restart keeps them.
    if (access.db != access_.db) sessions_.attach(access.db);
    access_ = access;
    data_->setAccess(std::move(access));
}

LocalHostServer::~LocalHostServer() { closeRefusalBursts(); }

void LocalHostServer::applySettings(const StoreSettings& settings) {
    if (localHostWanted(settings))
        startHost(settings.kdsPort);
    else
        stopHost();
}

bool LocalHostServer::ensureIdentity() {
    if (identity_) return true;
    if (deps_.identityFolder.trimmed().isEmpty()) return false;
    identity_ = LocalHostCertificate::loadOrCreate(deps_.identityFolder);
    if (!identity_) return false;
    fingerprint_ = LocalHostCertificate::fingerprint(identity_->certificate);
    return true;
}

void LocalHostServer::startHost(int port) {
    if (server_ && running_ && port == port_) return;
    if (server_) {
        server_.reset();
        running_ = false;
        hostIp_.clear();
    }
    bool ok = port >= 0 && port <= 65535 && ensureIdentity();
    if (ok) {
        auto server = std::make_unique<QHttpServer>();
        server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
        // Every connection is held to the connection limits, and every
        // request passes the request limits before the server reads it.
        auto* listener = new LocalHostListener(deps_.connectionLimits, server.get());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity_->certificate);
        tls.setPrivateKey(identity_->key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener->setSslConfiguration(tls);
        // Qt binds without sharing the address: a port another program holds
        // is refused rather than split between the two.
        quint16 bound = 0;
        if (listener->listenOn(deps_.bindAddress, static_cast<quint16>(port))) {
            server->bind(listener);
            bound = listener->serverPort();
        }
        ok = bound != 0;
        if (ok) {
            listener_ = listener;
            server_ = std::move(server);
            port_ = bound;
            hostIp_ = deps_.localIp();
            running_ = true;
        }
    }
    if (!ok) {
        server_.reset();
        running_ = false;
        hostIp_ = QString(QLatin1String(""));
        qCWarning(lcSync) << "The local host could not listen on port" << port;
    }
    emit changed();
}

LocalHostListener::Counts LocalHostServer::connectionCounts() const {
    return listener_ ? listener_->counts() : LocalHostListener::Counts{};
}

void LocalHostServer::stopHost() {
    // Dropping the server closes its listener and every open connection.
    server_.reset();
    closeRefusalBursts();
    running_ = false;
    hostIp_ = QString(QLatin1String(""));
    emit changed();
}

QString LocalHostServer::getLocalIpAddress() {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp) || (iface.flags() & QNetworkInterface::IsLoopBack)) continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
                return a.toString();
        }
    }
    return QString(QLatin1String(""));
}

Ordered LocalHostServer::connectedDevices() const {
    Ordered out = Ordered::array();
    for (const auto& [id, record] : devices_) out.push_back(record);
    return out;
}

void LocalHostServer::rememberDevice(const QJsonObject& body, DeviceSource source) {
    QString id = keptText(body, "device_id");
    const QString name = keptText(body, "device_name");
    if (id.isEmpty()) id = name + QLatin1Char('-') + QString::number(++anonymousDevices_);
    // An unsigned introduction names no user and grants no role: its
    // requested_role stays a request until a user of that device signs in.
    const bool introduced = source == DeviceSource::Introduction;
    Ordered record{
        {"device_id", s(id)},
        {"device_name", s(name.isEmpty() ? QStringLiteral("POS Device") : name)},
        {"requested_role", s(keptText(body, "requested_role"))},
        {"username", introduced ? std::string() : s(keptText(body, "username"))},
        {"role", introduced ? std::string() : s(keptText(body, "role"))},
        {"last_seen_at", s(isoTimestamp(deps_.clock.nowDateTime()))},
    };
    for (auto& entry : devices_)
        if (entry.first == id) {
            // A known device changes only through its own session.
            if (!introduced) entry.second = std::move(record);
            return;
        }
    // The registry is capped: the device seen longest ago gives way.
    if (devices_.size() >= kMaxDevices) {
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < devices_.size(); ++i)
            if (devices_.at(i).second.value("last_seen_at", std::string()) <
                devices_.at(oldest).second.value("last_seen_at", std::string()))
                oldest = i;
        devices_.removeAt(oldest);
    }
    devices_.append({id, std::move(record)});
}

bool LocalHostServer::forceLogoutSession(const QString& deviceId, const QString& username) {
    if (!sessions_.forceLogout(deviceId, username)) return false;
    emit changed();
    return true;
}

LocalHostServer::ForceLogout LocalHostServer::forceLogoutSessionAs(const QString& actorRole, const QString& deviceId,
                                                                   const QString& username) {
    if (!isOwnerOrAdminRole(actorRole)) return ForceLogout::refused;
    return forceLogoutSession(deviceId, username) ? ForceLogout::changed : ForceLogout::unchanged;
}

FailedAttemptThrottle& LocalHostServer::throttle(const QString& key, int maxFailures, int lockSeconds) {
    auto it = throttles_.find(key);
    if (it == throttles_.end()) {
        if (throttles_.size() >= kMaxThrottleKeys) {
            // Forget the keys that are not locked; locked ones keep their lock.
            for (auto i = throttles_.begin(); i != throttles_.end();)
                i = i.value()->isLocked() ? std::next(i) : throttles_.erase(i);
        }
        const Clock* clock = &deps_.clock;
        it = throttles_.insert(key, std::make_shared<FailedAttemptThrottle>([clock] { return clock->nowDateTime(); },
                                                                            maxFailures, lockSeconds));
    }
    return *it.value();
}

void LocalHostServer::auditRefusal(const QString& username, const QString& deviceId, const QString& address,
                                   const QString& reason) {
    qCInfo(lcAuth).noquote() << "Local host sign-in refused from" << address;
    const QDateTime now = deps_.clock.nowDateTime();
    closeQuietRefusalBursts();
    auto it = refusalBursts_.find(address);
    if (it == refusalBursts_.end()) {
        if (refusalBursts_.size() >= kMaxRefusalBursts) closeRefusalBurst(refusalBursts_.begin().key());
        it = refusalBursts_.insert(address, RefusalBurst{{}, {}, {}, 0, now, now});
    }
    RefusalBurst& burst = it.value();
    burst.username = username;
    burst.deviceId = deviceId;
    burst.reason = reason;
    burst.count += 1;
    burst.lastAt = now;
    if (!refusalFlush_.isActive()) refusalFlush_.start();
}

void LocalHostServer::closeQuietRefusalBursts() {
    const QDateTime now = deps_.clock.nowDateTime();
    QStringList quiet;
    for (auto it = refusalBursts_.cbegin(); it != refusalBursts_.cend(); ++it)
        if (it.value().lastAt.secsTo(now) >= kRefusalBurstSeconds) quiet << it.key();
    for (const QString& address : quiet) closeRefusalBurst(address);
    if (refusalBursts_.isEmpty()) refusalFlush_.stop();
}

void LocalHostServer::closeRefusalBurst(QString address) {
    const auto it = refusalBursts_.find(address);
    if (it == refusalBursts_.end()) return;
    const RefusalBurst burst = it.value();
    refusalBursts_.erase(it);
    if (!deps_.audit) return;
    try {
        AuditRecordOptions o;
        o.userName = burst.username.isEmpty() ? QStringLiteral("Unknown") : burst.username;
        o.deviceId = burst.deviceId;
        o.referenceNumber = address;
        o.reason = burst.count == 1 ? burst.reason
                                    : QStringLiteral("%1 (%2 refused sign-ins)").arg(burst.reason).arg(burst.count);
        o.afterValue = QVariantMap{{QStringLiteral("refusals"), burst.count},
                                   {QStringLiteral("first_at"), isoTimestamp(burst.firstAt)},
                                   {QStringLiteral("last_at"), isoTimestamp(burst.lastAt)}};
        o.status = QStringLiteral("failed");
        o.securityEvent = true;
        deps_.audit->record(QStringLiteral("LOCAL_HOST_LOGIN_FAILED"), QStringLiteral("security"), o);
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Audit of a refused local host sign-in failed:" << errorText(e);
    }
}

void LocalHostServer::closeRefusalBursts() {
    while (!refusalBursts_.isEmpty()) closeRefusalBurst(refusalBursts_.begin().key());
    refusalFlush_.stop();
}

namespace {

// Sends a device as the body, a chunk whenever the socket has written the
// last ones, and stops when the client goes away: the socket is watched, so a
// client that disconnects in the middle of a file never leaves a write to a
// closed connection behind. A sequential device (a reply written as it goes)
// is sent with chunked transfer coding. A source that fails before its end
// drops the connection, so the client never takes a cut body for a whole one.
class BodyStreamer : public QObject {
public:
    static constexpr qint64 kChunk = 64 * 1024;
    BodyStreamer(QTcpSocket* socket, std::unique_ptr<QIODevice> source, bool chunked)
        : QObject(socket), socket_(socket), source_(std::move(source)), chunked_(chunked) {
        connect(socket, &QIODevice::bytesWritten, this, &BodyStreamer::pump);
        if (auto* ssl = qobject_cast<QSslSocket*>(socket))
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, &BodyStreamer::pump);
        connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        // A sequential source with nothing yet tells when it has more.
        connect(source_.get(), &QIODevice::readyRead, this, &BodyStreamer::pump);
    }
    // The next piece of the body as it goes on the wire; empty at the end
    // (`ended`), when the source failed (`failed`) or while a sequential
    // source prepares more (neither).
    static QByteArray piece(QIODevice& source, bool chunked, bool& failed, bool& ended) {
        failed = ended = false;
        const QByteArray chunk = source.isOpen() ? source.read(kChunk) : QByteArray();
        if (chunk.isEmpty()) {
            ended = source.isOpen() && source.atEnd();
            failed = !ended && (!source.isOpen() || !source.isSequential());
            return {};
        }
        if (!chunked) return chunk;
        return QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    void pump() {
        if (!socket_ || done_) return;
        while (pending() < 4 * kChunk) {
            bool failed = false;
            bool ended = false;
            const QByteArray bytes = piece(*source_, chunked_, failed, ended);
            if (bytes.isEmpty()) {
                if (!failed && !ended) return;  // readyRead comes back here
                done_ = true;
                if (failed)
                    socket_->abort();
                else if (chunked_)
                    socket_->write("0\r\n\r\n");
                deleteLater();
                return;
            }
            socket_->write(bytes);
        }
    }

private:
    // What still waits to go out, the encrypted bytes too: a TLS socket takes
    // every plain byte at once, so counting those alone would read the whole
    // source into memory whenever the client is slower than the disk.
    qint64 pending() const {
        qint64 bytes = socket_->bytesToWrite();
        if (const auto* ssl = qobject_cast<const QSslSocket*>(socket_.data())) bytes += ssl->encryptedBytesToWrite();
        return bytes;
    }
    QPointer<QTcpSocket> socket_;
    std::unique_ptr<QIODevice> source_;
    bool chunked_ = false;
    bool done_ = false;
};

}  // namespace

void LocalHostServer::streamBody(QHttpServerResponder&& responder, std::unique_ptr<QIODevice> stream,
                                 const QByteArray& contentType, int status) {
    QTcpSocket* socket = responder.socket();
    const bool chunked = stream->isSequential();
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), contentType);
    if (chunked)
        responder.writeHeader(QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked"));
    else
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(stream->size() - stream->pos()));
    bool failed = false;
    bool ended = false;
    const QByteArray first = BodyStreamer::piece(*stream, chunked, failed, ended);
    if (failed) {
        if (socket) socket->abort();
        return;
    }
    responder.writeBody(ended && chunked ? QByteArrayLiteral("0\r\n\r\n") : first);
    if (ended || !socket) return;
    (new BodyStreamer(socket, std::move(stream), chunked))->pump();
}

void LocalHostServer::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const QString method = QString::fromLatin1(methodText(request.method()));
    const QString path = request.url().path();
    qCDebug(lcSync).noquote() << "LocalHost " + method + QLatin1Char(' ') + path;
    if (method == QLatin1String("POST") && path == QLatin1String("/local/auth/login")) {
        login(request, std::move(responder));
        return;
    }
    const QString mediaBase = mediaBaseOf(request, responder.socket());
    respond(std::move(responder), guarded([&] { return route(request, method, path, mediaBase); }));
}

LocalHostServer::Reply LocalHostServer::guarded(const std::function<Reply()>& answer) {
    Reply reply;
    try {
        reply = answer();
    } catch (const AppError& e) {
        reply = replyOfError(e);
    } catch (const std::exception& e) {
        reply = {500, failure(errorText(e))};
    }
    return reply;
}

LocalHostServer::Reply LocalHostServer::replyOfError(const AppError& e) {
    // A request the protocol refuses answers its own status and plain words;
    // anything else is the host's fault.
    const int status = e.httpStatus();
    if (status >= 400 && status < 500) return {status, failure(e.message())};
    // The host's own database: its words stay in the host's log.
    if (e.isDatabaseFailure()) {
        qCWarning(lcSync).noquote() << "LocalHost request failed in the database:" << errorDetail(e);
        return {500, failure(QStringLiteral("The host could not finish the request. ") + e.message())};
    }
    return {500, failure(errorText(e))};
}

void LocalHostServer::respond(QHttpServerResponder&& responder, Reply reply) {
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (reply.stream) {
        streamBody(std::move(responder), std::move(reply.stream), reply.contentType, reply.status);
        return;
    }
    if (!reply.json.isEmpty()) {
        responder.write(reply.json, QByteArrayLiteral("application/json; charset=utf-8"), status);
        return;
    }
    if (reply.emptyBody) {
        responder.write(status);
        return;
    }
    responder.write(P::encode(reply.body), QByteArrayLiteral("application/json; charset=utf-8"), status);
}

LocalHostServer::Reply LocalHostServer::ping() const {
    Ordered o = P::reply(true);
    o["host_ip"] = s(hostIp_);
    o["port"] = port_;
    o["service"] = s(P::kService);
    return {200, o};
}

LocalHostServer::Reply LocalHostServer::route(const QHttpServerRequest& request, const QString& method,
                                              const QString& path, const QString& mediaBase) {
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    if (get && (path == QLatin1String("/kds/ping") || path == QLatin1String("/local/ping"))) return ping();
    if (get && path == QLatin1String("/local/auth/status")) {
        Ordered o = P::reply(true);
        o["auth_available"] = true;
        o["message"] = "Local auth is ready.";
        return {200, o};
    }
    if (post && path == QLatin1String("/local/devices/connect")) {
        rememberDevice(P::readBody(request.body()), DeviceSource::Introduction);
        Ordered o = P::reply(true);
        o["host_ip"] = s(hostIp_);
        o["port"] = port_;
        emit changed();
        return {200, o};
    }
    if (post && path == QLatin1String("/local/auth/heartbeat")) return heartbeat(request);
    if (post && path == QLatin1String("/local/auth/logout")) return logout(request);

    const QString deviceId = QString::fromUtf8(request.value(P::kDeviceHeader)).trimmed();
    const QString token = P::sessionToken(request.value(P::kSessionHeader), request.value("Authorization"));
    const auto caller = sessions_.authorize(deviceId, token);
    if (!caller) {
        qCDebug(lcSync).noquote() << "LocalHost unauthorized " + method + QLatin1Char(' ') + path;
        return {401, failure(P::kNotPaired)};
    }
    const bool administrator = [&] {
        const QString role = RoleRegistry::normalize(caller->role);
        return role == QLatin1String("owner") || role == QLatin1String("admin");
    }();
    if (auto data =
            data_->route(method, path, request.url().path(QUrl::FullyEncoded), request.body(), *caller, mediaBase)) {
        Reply r{data->status, std::move(data->body)};
        r.stream = std::move(data->stream);
        r.contentType = data->contentType;
        r.emptyBody = data->emptyBody;
        r.json = std::move(data->json);
        return r;
    }
    if (post && path == QLatin1String("/local/terminals/register")) return registerCounter(request, *caller);
    if (get && path == QLatin1String("/local/devices")) {
        if (!LocalHostDataRoutes::readsShopRecords(caller->role))
            return {403, failure(QStringLiteral("Only an owner, administrator or manager can view the devices."))};
        Ordered o = P::reply(true);
        o["devices"] = connectedDevices();
        return {200, o};
    }
    if (get && path == QLatin1String("/local/sessions/active")) {
        if (!administrator) return {403, failure(QStringLiteral("Only an owner or administrator can view sessions."))};
        Ordered o = P::reply(true);
        o["sessions"] = activeSessions();
        return {200, o};
    }
    if (post && path == QLatin1String("/local/sessions/force-logout")) return forceLogout(request, *caller);
    if (get && path == QLatin1String("/local/routes")) {
        if (LocalHostDataRoutes::isDisplayRole(caller->role))
            return {403, failure(LocalHostDataRoutes::displayOnlyMessage())};
        Ordered o = P::reply(true);
        o["routes"] = P::routeList();
        return {200, o};
    }
    Ordered o = failure(QStringLiteral("Not found"));
    o["method"] = s(method);
    o["path"] = s(path);
    o["routes"] = P::routeList();
    return {404, o};
}

// The credentials are checked off the event loop: the derivations run on a
// worker, and the sign-in itself (throttles, audit, session) back here with
// their answers, so wrong PINs never hold the host's other requests. One check
// per address is in flight at a time, so the throttles count every failure
// before the next attempt from there is checked.
void LocalHostServer::login(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    LoginAttempt attempt;
    attempt.address = sourceAddress(request);
    try {
        const QJsonObject body = P::readBody(request.body());
        attempt.username = P::requestSafe(body.value(QLatin1String("username")));
        attempt.password = body.value(QLatin1String("password")).isString()
                               ? body.value(QLatin1String("password")).toString()
                               : P::requestSafe(body.value(QLatin1String("password")));
        attempt.pin = P::requestSafe(body.value(QLatin1String("pin")));
        attempt.deviceId = keptText(body, "device_id");
        attempt.body = body;
    } catch (const AppError& e) {
        respond(std::move(responder), replyOfError(e));
        return;
    }
    if (auto refused = loginRefusedUpFront(attempt)) {
        respond(std::move(responder), std::move(*refused));
        return;
    }
    if (checksInFlight_.contains(attempt.address) || checksInFlight_.size() >= kMaxChecksInFlight) {
        auditRefusal(attempt.username, attempt.deviceId, attempt.address, kCheckBusy);
        respond(std::move(responder), {429, failure(kCheckBusy)});
        return;
    }
    const bool byPin = !attempt.pin.trimmed().isEmpty();
    CredentialPlan plan;
    try {
        if (byPin)
            plan = deps_.users.planPinLogin(attempt.pin);
        else if (!attempt.username.trimmed().isEmpty() && !attempt.password.trimmed().isEmpty())
            plan = deps_.users.planPasswordLogin(attempt.username);
    } catch (const std::exception& e) {
        // Without a plan the sign-in derives what it needs itself.
        qCDebug(lcAuth).noquote() << "Local host sign-in plan failed:" << errorText(e);
    }
    checksInFlight_.insert(attempt.address);
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> socket = held->socket();
    const int iterations = deps_.users.hasher().writeIterations();
    const QString entry = byPin ? attempt.pin : attempt.password;
    auto answer = [this, held, socket, address = attempt.address](Reply reply) {
        checksInFlight_.remove(address);
        // A client that went away, or a host stopped meanwhile, is not answered.
        if (socket && server_) respond(std::move(*held), std::move(reply));
    };
    runOnWorker(
        this, QStringLiteral("local host sign-in"),
        [plan, entry, byPin, iterations] {
            auto prepared = std::make_shared<PrecomputedCredentials>(iterations);
            prepared->prepareSignIn(plan, entry, byPin);
            return prepared;
        },
        [this, attempt, answer](const std::shared_ptr<PrecomputedCredentials>& ready) {
            answer(guarded([&] { return deps_.users.withHasher(*ready, [&] { return finishLogin(attempt); }); }));
        },
        [answer](const QString& why) {
            answer({500, failure(why)});
        });
}

std::optional<LocalHostServer::Reply> LocalHostServer::loginRefusedUpFront(const LoginAttempt& a) {
    for (FailedAttemptThrottle* t : loginThrottles(a))
        if (t->isLocked()) {
            auditRefusal(a.username, a.deviceId, a.address, QStringLiteral("Throttled"));
            return Reply{401, failure(QStringLiteral("Host rejected login. ") + t->lockMessage())};
        }
    return std::nullopt;
}

QList<FailedAttemptThrottle*> LocalHostServer::loginThrottles(const LoginAttempt& a) {
    FailedAttemptThrottle& all = throttle(QStringLiteral("all"), kGlobalFailures, kGlobalLockSeconds);
    FailedAttemptThrottle& fromAddress =
        throttle(QStringLiteral("address:") + a.address, kAddressFailures, kAddressLockSeconds);
    FailedAttemptThrottle& fromDevice =
        throttle(QStringLiteral("device:") + a.deviceId, kDeviceFailures, kDeviceLockSeconds);
    return {&fromDevice, &fromAddress, &all};
}

LocalHostServer::Reply LocalHostServer::finishLogin(const LoginAttempt& a) {
    // Locked meanwhile (by an attempt from another address): refused as well.
    if (auto refused = loginRefusedUpFront(a)) return std::move(*refused);
    const QList<FailedAttemptThrottle*> throttles = loginThrottles(a);
    const Result<User> checked = authenticateLocalNetworkUser(deps_.users, a.username, a.password, a.pin);
    if (!checked.isSuccess() || !checked.data()) {
        for (FailedAttemptThrottle* t : throttles) t->recordFailure();
        const QString message =
            checked.message().isEmpty() ? QStringLiteral("Host rejected login.") : checked.message();
        auditRefusal(a.username, a.deviceId, a.address, message);
        return {401, failure(message)};
    }
    throttles.at(0)->recordSuccess();
    throttles.at(1)->recordSuccess();
    closeRefusalBurst(a.address);
    const User& user = *checked.data();
    const QJsonObject& body = a.body;

    QJsonObject remembered = body;
    remembered.insert(QStringLiteral("username"), user.username);
    remembered.insert(QStringLiteral("role"), user.role);
    rememberDevice(remembered, DeviceSource::Session);

    const auto opened = sessions_.open(user.username, user.id, user.role, a.deviceId, keptText(body, "device_name"));
    if (opened.conflict) {
        Ordered o = P::reply(false);
        o["code"] = "ACCOUNT_ALREADY_ACTIVE";
        o["message"] = s(opened.message);
        emit changed();
        return {409, o};
    }
    emit changed();
    Ordered o = P::reply(true);
    o["user"] = publicUserMap(user);
    o["session"] = Ordered{{"session_token", s(opened.token)}, {"expires_at", s(opened.expiresAt)}};
    // The terminal code this device numbers its sales under, when it holds
    // one here: codes are handed out when a device registers as a counter
    // (POST /local/terminals/register, after its first sign-in), never by a
    // sign-in alone.
    if (access_.db && !a.deviceId.isEmpty()) {
        try {
            if (const auto t =
                    issuedTerminalCode(*access_.db, access_.deviceId ? access_.deviceId() : QString(), a.deviceId,
                                       keptText(body, "device_name"), isoTimestamp(deps_.clock.nowDateTime())))
                o["terminal"] = Ordered{{"branch_code", s(t->branchCode)}, {"terminal_code", s(t->terminalCode)}};
        } catch (const std::exception& e) {
            qCWarning(lcSync).noquote() << "The signing-in device's terminal code was not read:" << errorText(e);
        }
    }
    return {200, o};
}

LocalHostServer::Reply LocalHostServer::registerCounter(const QHttpServerRequest& request, const LocalSession& caller) {
    // Only a session of someone who sells makes its device a counter (not a
    // kitchen or order display), so no two terminals of the shop issue one
    // number.
    const QString role = RoleRegistry::normalize(caller.role);
    const bool sells = role == QLatin1String("owner") || role == QLatin1String("admin") ||
                       (access_.may && access_.may(caller.userId, caller.role, QStringLiteral("sales.complete")));
    if (!sells)
        return {403, failure(QStringLiteral("Only an account that sells can register this device as a counter."))};
    if (!access_.db || caller.deviceId.trimmed().isEmpty())
        return {503, failure(QStringLiteral("The local host cannot register counters yet."))};
    const QJsonObject body = P::readBody(request.body());
    const AssignedTerminal t =
        assignTerminalCode(*access_.db, access_.deviceId ? access_.deviceId() : QString(), caller.deviceId,
                           keptText(body, "device_name"), isoTimestamp(deps_.clock.nowDateTime()));
    emit changed();
    Ordered o = P::reply(true);
    o["terminal"] = Ordered{{"branch_code", s(t.branchCode)}, {"terminal_code", s(t.terminalCode)}};
    return {200, o};
}

LocalHostServer::Reply LocalHostServer::heartbeat(const QHttpServerRequest& request) {
    const QJsonObject body = P::readBody(request.body());
    const QString username = bodyText(body, "username").toLower();
    const auto expires = sessions_.heartbeat(username, keptText(body, "device_id"), bodyText(body, "session_token"));
    if (!expires) {
        emit changed();
        return {401, failure(P::kSessionInvalid)};
    }
    for (const auto& session : sessions_.sessions())
        if (session.username.trimmed().toLower() == username) {
            QJsonObject record{{QStringLiteral("device_id"), session.deviceId},
                               {QStringLiteral("device_name"), session.deviceName},
                               {QStringLiteral("username"), session.username},
                               {QStringLiteral("role"), session.role}};
            rememberDevice(record, DeviceSource::Session);
            break;
        }
    emit changed();
    Ordered o = P::reply(true);
    o["expires_at"] = s(*expires);
    return {200, o};
}

LocalHostServer::Reply LocalHostServer::logout(const QHttpServerRequest& request) {
    const QJsonObject body = P::readBody(request.body());
    sessions_.logout(bodyText(body, "username"), keptText(body, "device_id"), bodyText(body, "session_token"));
    emit changed();
    return {200, P::reply(true)};
}

LocalHostServer::Reply LocalHostServer::forceLogout(const QHttpServerRequest& request, const LocalSession& caller) {
    const QString role = RoleRegistry::normalize(caller.role);
    if (role != QLatin1String("owner") && role != QLatin1String("admin"))
        return {403, failure(QStringLiteral("Only an owner or administrator can force a logout."))};
    const QJsonObject body = P::readBody(request.body());
    const bool ended = forceLogoutSession(bodyText(body, "device_id"), bodyText(body, "username"));
    Ordered o = P::reply(ended);
    if (!ended) o["message"] = "No session of that user on that device.";
    o["sessions"] = activeSessions();
    return {200, o};
}

}  // namespace qpos
