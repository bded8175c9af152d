/*
 * Runs the shop's HTTPS host for other terminals and displays, and is also the client that calls
 * such a host elsewhere. Incoming requests enter handle: sign-ins go through login and a worker,
 * the others through route, which answers a few open paths and then demands a session. Throttles,
 * refusal bursts, the device registry and the sessions are state shared by these paths. Outgoing
 * calls with a session are built by sessionRequest and sent by sendToPinnedHost, and runBulk sends
 * pending sales and shifts one by one. setDataAccess must supply the repositories before pending
 * records can be sent.
 */
#include "services/local_host/kds_local_network_service.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "local_db/app_database.h"
#include "models/role_registry.h"
#include "models/store_settings.h"
#include "repositories/audit_recorder.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/failed_attempt_throttle.h"
#include "services/offline_compliance_service.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_listener.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host/local_host_terminal_codes.h"
#include "services/local_host/local_network_auth.h"
#include "services/privileged_pin_verifier.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/credentials.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "utils/service_support.h"
#include "utils/worker.h"

namespace qpos {

namespace P = LocalHostProtocol;
using Ordered = P::Ordered;

namespace {

std::string s(const QString& text) { return text.toStdString(); }

// The names are upper case because handle and route compare them with literals such as "GET"; a
// method outside the list becomes UNKNOWN.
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
// Login, heartbeat and logout all cut the device id this way, so an id longer than 120 characters
// is compared in the same shortened form each time.
QString keptText(const QJsonObject& body, const char* key) { return bodyText(body, key).left(kMaxKeptText); }

// An IPv4 client can show up as an IPv4-mapped IPv6 address on a socket that serves both. It is
// turned into the plain dotted form, so one client has one throttle key and one refusal burst
// whichever way it is reported.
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
    // The comparison with 128 narrows isLetterOrNumber, which accepts letters of other scripts
    // too, to plain ASCII.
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
    // A host in brackets is an IPv6 literal, written as [address]:8443. The name is what stands
    // between the brackets and the port what follows the colon after them; a name that does not
    // parse as IPv6 is dropped.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0) {
            name = host.mid(1, close - 1);
            if (host.mid(close + 1).startsWith(QLatin1Char(':'))) portText = host.mid(close + 2);
            if (QHostAddress(name).protocol() != QAbstractSocket::IPv6Protocol) name.clear();
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means name:port. A header without a port, or an IPv6 address without
        // brackets, leaves the name empty and so falls through to the connection's own address.
        name = host.section(QLatin1Char(':'), 0, 0);
        portText = host.section(QLatin1Char(':'), 1);
        if (!isPlainHostName(name)) name.clear();
    }
    bool portOk = false;
    // On a host listening on 8443, a header that ends in :9000 is passed over for the connection's
    // address. Unreadable port text converts to 0, so portOk is tested as well as the number.
    if (!name.isEmpty() && portText.toUInt(&portOk) == port && portOk) return LocalHostHttp::baseUrl(name, port);
    QHostAddress local = socket->localAddress();
    bool v4 = false;
    const quint32 ip = local.toIPv4Address(&v4);
    if (v4) local = QHostAddress(ip);
    // An unset or wildcard address is nothing a client could connect to, so the base stays empty.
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
// Reaching this many keys makes throttle() drop the ones that are not locked before it adds
// another.
constexpr int kMaxThrottleKeys = 1024;
// Credential checks on the workers at a time, one per address.
constexpr int kMaxChecksInFlight = 8;
const QString kCheckBusy = QStringLiteral("Host rejected login. Another sign-in from this address is being checked.");
// Refused sign-ins from one address less than this apart are one burst: one
// audit row with their count, written once the burst is over.
constexpr int kRefusalBurstSeconds = 60;
constexpr int kMaxRefusalBursts = 256;

}  // namespace

KdsLocalNetworkService::KdsLocalNetworkService(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), sessions_(deps_.clock) {
    if (!deps_.localIp) deps_.localIp = &KdsLocalNetworkService::getLocalIpAddress;
    refusalFlush_.setInterval(kRefusalBurstSeconds * 1000);
    connect(&refusalFlush_, &QTimer::timeout, this, &KdsLocalNetworkService::closeQuietRefusalBursts);
    // The data routes call this for the base address when they need it instead of getting a fixed
    // text, because hostIp_ and port_ change with each start. Without a known address the loopback
    // address stands in.
    data_ = std::make_unique<LocalHostDataRoutes>(LocalHostDataAccess{}, deps_.clock, [this] {
        const QString ip = hostIp_.trimmed();
        return LocalHostHttp::baseUrl(ip.isEmpty() ? QStringLiteral("127.0.0.1") : ip, port_);
    });
}

// The sessions are attached again just when the database differs, so passing new callbacks over
// the same database leaves them as they are.
void KdsLocalNetworkService::setDataAccess(LocalHostDataAccess access) {
    // The sessions live in this database from now on: a restart keeps them.
    if (access.db != access_.db) sessions_.attach(access.db);
    // The copy has to come before the move below, which may leave the parameter emptied.
    access_ = access;
    data_->setAccess(std::move(access));
}

// Writes the refusals still being counted, which would be lost with the object. The audit recorder
// in deps_ therefore has to outlive this service.
KdsLocalNetworkService::~KdsLocalNetworkService() { closeRefusalBursts(); }

// Applying unchanged settings again does not disturb a running host, since startHost returns at
// once for the port it already holds.
void KdsLocalNetworkService::applySettings(const StoreSettings& settings) {
    if (localHostWanted(settings))
        startHost(settings.kdsPort);
    else
        stopHost();
}

// The certificate is loaded once and kept, so a restart on another port shows clients the same
// fingerprint they pinned. A blank identity folder gives false, and startHost then ends without a
// host.
bool KdsLocalNetworkService::ensureIdentity() {
    if (identity_) return true;
    if (deps_.identityFolder.trimmed().isEmpty()) return false;
    identity_ = LocalHostCertificate::loadOrCreate(deps_.identityFolder);
    if (!identity_) return false;
    fingerprint_ = LocalHostCertificate::fingerprint(identity_->certificate);
    return true;
}

// A host on another port is taken down before the new one is tried, so a failed move leaves no
// host running. port_ takes the port the listener reports, which is the real one when 0 was asked
// for. Apart from the early return, changed() is emitted on success and failure alike.
void KdsLocalNetworkService::startHost(int port) {
    if (server_ && running_ && port == port_) return;
    if (server_) {
        server_.reset();
        running_ = false;
        hostIp_.clear();
    }
    bool ok = port >= 0 && port <= 65535 && ensureIdentity();
    if (ok) {
        // Built in a local pointer and moved into server_ once it listens: on failure the block's
        // end deletes the server together with the listener it owns.
        auto server = std::make_unique<QHttpServer>();
        // No routes are registered with Qt's server, so every request it reads counts as missing
        // and reaches handle, which does the dispatching.
        server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
        // Every connection is held to the connection limits, and every
        // request passes the request limits before the server reads it.
        auto* listener = new LocalHostListener(deps_.connectionLimits, server.get());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity_->certificate);
        tls.setPrivateKey(identity_->key);
        // Clients are not asked for a certificate; they identify themselves with the session token
        // that route checks.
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

LocalHostListener::Counts KdsLocalNetworkService::connectionCounts() const {
    return listener_ ? listener_->counts() : LocalHostListener::Counts{};
}

void KdsLocalNetworkService::stopHost() {
    // Dropping the server closes its listener and every open connection.
    server_.reset();
    // Writes the refusals counted so far to the audit now rather than at the next tick of the
    // flush timer.
    closeRefusalBursts();
    running_ = false;
    hostIp_ = QString(QLatin1String(""));
    emit changed();
}

// Returns the first IPv4 address found on an interface that is up, passing over loopback and
// link-local ones. With several adapters the order in which Qt lists them decides; without a
// network the result is empty.
QString KdsLocalNetworkService::getLocalIpAddress() {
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

Ordered KdsLocalNetworkService::connectedDevices() const {
    Ordered out = Ordered::array();
    for (const auto& [id, record] : devices_) out.push_back(record);
    return out;
}

// Keeps one record per device id, for display in the device list. The source decides what is
// believed: a session may set user and role and replace an earlier record, while an introduction
// can add an unknown device but not alter a known one.
void KdsLocalNetworkService::rememberDevice(const QJsonObject& body, DeviceSource source) {
    QString id = keptText(body, "device_id");
    const QString name = keptText(body, "device_name");
    // Two devices named Tablet that send no id become, for example, Tablet-1 and Tablet-2 instead
    // of sharing one record.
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
        // The times are compared as text, which relies on isoTimestamp writing them all in one
        // form that sorts by time.
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < devices_.size(); ++i)
            if (devices_.at(i).second.value("last_seen_at", std::string()) <
                devices_.at(oldest).second.value("last_seen_at", std::string()))
                oldest = i;
        devices_.removeAt(oldest);
    }
    devices_.append({id, std::move(record)});
}

// Checks no role itself: forceLogout and forceLogoutSessionAs do that before they call it. When no
// session matched it returns false and emits nothing.
bool KdsLocalNetworkService::forceLogoutSession(const QString& deviceId, const QString& username) {
    if (!sessions_.forceLogout(deviceId, username)) return false;
    emit changed();
    return true;
}

KdsLocalNetworkService::ForceLogout KdsLocalNetworkService::forceLogoutSessionAs(const QString& actorRole,
                                                                                 const QString& deviceId,
                                                                                 const QString& username) {
    if (!isOwnerOrAdminRole(actorRole)) return ForceLogout::refused;
    return forceLogoutSession(deviceId, username) ? ForceLogout::changed : ForceLogout::unchanged;
}

// Finds the throttle of a key or creates it. The limits count just at creation, so a key has to be
// asked for with the same numbers each time.
FailedAttemptThrottle& KdsLocalNetworkService::throttle(const QString& key, int maxFailures, int lockSeconds) {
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

// Adds the refusal to its address's burst instead of writing an audit row for each. User, device
// and reason are overwritten, so the row shows the latest attempt next to the count. Quiet time
// runs from the last refusal: one attempt every 30 seconds keeps a single burst open.
void KdsLocalNetworkService::auditRefusal(const QString& username, const QString& deviceId, const QString& address,
                                          const QString& reason) {
    qCInfo(lcAuth).noquote() << "Local host sign-in refused from" << address;
    const QDateTime now = deps_.clock.nowDateTime();
    // Done before the lookup, so a refusal 90 seconds after the previous one from that address
    // starts a new burst rather than joining the old one.
    closeQuietRefusalBursts();
    auto it = refusalBursts_.find(address);
    if (it == refusalBursts_.end()) {
        // At the limit the first burst in the container's order is written early to make room for
        // this address.
        if (refusalBursts_.size() >= kMaxRefusalBursts) closeRefusalBurst(refusalBursts_.begin().key());
        // The count starts at 0 because the lines below, shared with an existing burst, add this
        // refusal.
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

// Runs on each timer tick and on each refusal. With a tick every 60 seconds and 60 seconds of
// quiet required, a burst's row is written between 60 and about 120 seconds after its last
// refusal.
void KdsLocalNetworkService::closeQuietRefusalBursts() {
    const QDateTime now = deps_.clock.nowDateTime();
    // The addresses are collected first because closeRefusalBurst erases from the map this loop
    // walks.
    QStringList quiet;
    for (auto it = refusalBursts_.cbegin(); it != refusalBursts_.cend(); ++it)
        if (it.value().lastAt.secsTo(now) >= kRefusalBurstSeconds) quiet << it.key();
    for (const QString& address : quiet) closeRefusalBurst(address);
    // The timer rests while nothing is being counted; auditRefusal starts it again.
    if (refusalBursts_.isEmpty()) refusalFlush_.stop();
}

// The address is taken by value on purpose: callers pass a key that lives inside the entry erased
// here, and a reference would dangle before it is written as the reference number.
void KdsLocalNetworkService::closeRefusalBurst(QString address) {
    const auto it = refusalBursts_.find(address);
    if (it == refusalBursts_.end()) return;
    // Copied and erased before the audit is written, so a failing write cannot leave the burst
    // behind to be written twice or keep closeRefusalBursts looping.
    const RefusalBurst burst = it.value();
    refusalBursts_.erase(it);
    if (!deps_.audit) return;
    try {
        AuditRecordOptions o;
        o.userName = burst.username.isEmpty() ? QStringLiteral("Unknown") : burst.username;
        o.deviceId = burst.deviceId;
        o.referenceNumber = address;
        // One refusal keeps its reason as it is; seven give, for example, "Throttled (7 refused
        // sign-ins)".
        o.reason = burst.count == 1 ? burst.reason
                                    : QStringLiteral("%1 (%2 refused sign-ins)").arg(burst.reason).arg(burst.count);
        o.afterValue = QVariantMap{{QStringLiteral("refusals"), burst.count},
                                   {QStringLiteral("first_at"), isoTimestamp(burst.firstAt)},
                                   {QStringLiteral("last_at"), isoTimestamp(burst.lastAt)}};
        o.status = QStringLiteral("failed");
        o.securityEvent = true;
        deps_.audit->record(QStringLiteral("LOCAL_HOST_LOGIN_FAILED"), QStringLiteral("security"), o);
    } catch (const std::exception& e) {
        // The failure stays in the log: a sign-in must still get its answer, and the destructor
        // also comes through here, where an exception must not escape.
        qCWarning(lcAuth).noquote() << "Audit of a refused local host sign-in failed:" << errorText(e);
    }
}

void KdsLocalNetworkService::closeRefusalBursts() {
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
    // The streamer is a child of the socket and deletes itself when the body ends or the client
    // disconnects, so it has to be created with new. It owns the source for that time.
    BodyStreamer(QTcpSocket* socket, std::unique_ptr<QIODevice> source, bool chunked)
        : QObject(socket), socket_(socket), source_(std::move(source)), chunked_(chunked) {
        connect(socket, &QIODevice::bytesWritten, this, &BodyStreamer::pump);
        // pending() also counts encrypted bytes, which leave later than the plain ones, so their
        // signal is needed to wake the pump once they have drained.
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
            // An empty read can mean three things. An open source at its end is finished; a closed
            // one, or a file that gives nothing before its end, has failed; an open sequential
            // source short of its end is just not ready yet.
            ended = source.isOpen() && source.atEnd();
            failed = !ended && (!source.isOpen() || !source.isSequential());
            return {};
        }
        if (!chunked) return chunk;
        // Chunked coding puts the size in hexadecimal before the data: a full piece of 65536 bytes
        // goes out as 10000, a line break, the bytes and a line break. A size of 0 would end the
        // body, which is why empty pieces return earlier.
        return QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    void pump() {
        // deleteLater does not delete at once, so signals can still arrive after the end; done_
        // keeps them from reading on or writing a second end mark.
        if (!socket_ || done_) return;
        // Fills up to 256 KiB waiting to go out. With 200 KiB pending one more piece of 64 KiB is
        // read, which makes 264, and the loop then stops until the socket reports progress.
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

// Sends the head and the first piece through the responder and leaves the rest to a BodyStreamer.
// The status line is written before the source is read, so a source that fails at once can no
// longer change the status, and the connection is dropped instead.
void KdsLocalNetworkService::streamBody(QHttpServerResponder&& responder, std::unique_ptr<QIODevice> stream,
                                        const QByteArray& contentType, int status) {
    QTcpSocket* socket = responder.socket();
    // A sequential source has no size to announce, so it goes out in chunks. Otherwise the length
    // counts from the current position: 1000 bytes opened at position 200 announce 800.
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
    // A sequential source that ended without data needs just the closing chunk as its body. A
    // source that gave data is not known to have ended until a further read comes back empty, so
    // the streamer takes over even for a short file.
    responder.writeBody(ended && chunked ? QByteArrayLiteral("0\r\n\r\n") : first);
    if (ended || !socket) return;
    (new BodyStreamer(socket, std::move(stream), chunked))->pump();
}

// A sign-in is split off because its answer comes later, from a worker; the other requests are
// passed to respond before this returns.
void KdsLocalNetworkService::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const QString method = QString::fromLatin1(methodText(request.method()));
    const QString path = request.url().path();
    qCDebug(lcSync).noquote() << "LocalHost " + method + QLatin1Char(' ') + path;
    if (method == QLatin1String("POST") && path == QLatin1String("/local/auth/login")) {
        login(request, std::move(responder));
        return;
    }
    // Read from the socket while the responder is still here; the next line moves it away.
    const QString mediaBase = mediaBaseOf(request, responder.socket());
    respond(std::move(responder), guarded([&] { return route(request, method, path, mediaBase); }));
}

// Turns an exception into an error reply so that the client still gets an answer; login wraps
// finishLogin in it as well. AppError is caught first, because the general handler would lose its
// status.
KdsLocalNetworkService::Reply KdsLocalNetworkService::guarded(const std::function<Reply()>& answer) {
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

KdsLocalNetworkService::Reply KdsLocalNetworkService::replyOfError(const AppError& e) {
    // A request the protocol refuses answers its own status and plain words;
    // anything else is the host's fault.
    const int status = e.httpStatus();
    // An error with status 404 is answered as 404 with its own message, while one with no client
    // error status, or with 502, ends up as 500 below.
    if (status >= 400 && status < 500) return {status, failure(e.message())};
    // The host's own database: its words stay in the host's log.
    if (e.isDatabaseFailure()) {
        qCWarning(lcSync).noquote() << "LocalHost request failed in the database:" << errorDetail(e);
        return {500, failure(QStringLiteral("The host could not finish the request. ") + e.message())};
    }
    return {500, failure(errorText(e))};
}

// A reply holds its content in one of four forms, tried in this order: a stream, finished JSON
// text, an empty body, and last the ordered body, which is encoded here. A stream therefore wins
// over anything else that is set.
void KdsLocalNetworkService::respond(QHttpServerResponder&& responder, Reply reply) {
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

// Needs no session, so a device can test the address and port before it has joined.
KdsLocalNetworkService::Reply KdsLocalNetworkService::ping() const {
    Ordered o = P::reply(true);
    o["host_ip"] = s(hostIp_);
    o["port"] = port_;
    o["service"] = s(P::kService);
    return {200, o};
}

// The order of the checks is the access rule. Paths above the authorize call are open or check the
// session themselves; everything below has a known caller. An unknown path without a session is
// therefore answered 401, not 404. Those further down check the role on their own where they need
// one.
KdsLocalNetworkService::Reply KdsLocalNetworkService::route(const QHttpServerRequest& request, const QString& method,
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
    // Heartbeat and logout carry user, device and token in the body and leave the check to the
    // session store, so they come before the header check.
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
    // No value means the data routes do not know the path and the search goes on below. A value is
    // final, even when it is a refusal.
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
    // Callers with a session are told the method and path that arrived and the routes there are,
    // which helps to spot a mistyped path.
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
void KdsLocalNetworkService::login(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    LoginAttempt attempt;
    attempt.address = sourceAddress(request);
    try {
        const QJsonObject body = P::readBody(request.body());
        attempt.username = P::requestSafe(body.value(QLatin1String("username")));
        // A password sent as a JSON string is used exactly as it came; other JSON types are turned
        // into text by requestSafe, as username and PIN are.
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
    // A locked device, address or host is turned away here, before a worker spends time on
    // deriving anything.
    if (auto refused = loginRefusedUpFront(attempt)) {
        respond(std::move(responder), std::move(*refused));
        return;
    }
    // A second sign-in from an address still being checked gets 429, and so does a ninth check
    // over all addresses. Either goes into the audit but does not count as a failure in the
    // throttles.
    if (checksInFlight_.contains(attempt.address) || checksInFlight_.size() >= kMaxChecksInFlight) {
        auditRefusal(attempt.username, attempt.deviceId, attempt.address, kCheckBusy);
        respond(std::move(responder), {429, failure(kCheckBusy)});
        return;
    }
    // With a PIN in the request the plan is made for the PIN, even when username and password came
    // along.
    const bool byPin = !attempt.pin.trimmed().isEmpty();
    // Stays empty when neither a PIN nor a complete pair of username and password was sent; the
    // attempt goes on, and finishLogin gives the answer.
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
    // The responder can be moved but not copied, while the two callbacks below each hold a copy of
    // the answer function, so it is shared through a pointer. The QPointer turns null if the
    // socket goes away in the meantime.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> socket = held->socket();
    // Read on this thread so that the worker gets plain copies and touches no member of the
    // service.
    const int iterations = deps_.users.hasher().writeIterations();
    const QString entry = byPin ? attempt.pin : attempt.password;
    auto answer = [this, held, socket, address = attempt.address](Reply reply) {
        // Released before anything else and even when the client has gone; otherwise the address
        // would stay marked as busy and could not sign in again.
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
            // Back on the event loop, withHasher puts the prepared derivations in place for the
            // length of finishLogin, so the credential check there can use them instead of
            // deriving again.
            answer(guarded([&] { return deps_.users.withHasher(*ready, [&] { return finishLogin(attempt); }); }));
        },
        [answer](const QString& why) {
            // A failed job has to go through the same answer function, which also frees the
            // address.
            answer({500, failure(why)});
        });
}

// Looks at device, address and whole host in that order, and the first locked one supplies the
// message. It runs twice per attempt, once before the worker and once after it.
std::optional<KdsLocalNetworkService::Reply> KdsLocalNetworkService::loginRefusedUpFront(const LoginAttempt& a) {
    for (FailedAttemptThrottle* t : loginThrottles(a))
        if (t->isLocked()) {
            // The refusal goes into the audit burst but is not recorded as another failure in the
            // throttles.
            auditRefusal(a.username, a.deviceId, a.address, QStringLiteral("Throttled"));
            return Reply{401, failure(QStringLiteral("Host rejected login. ") + t->lockMessage())};
        }
    return std::nullopt;
}

// finishLogin depends on the order of this list: positions 0 and 1 are the device and the address,
// position 2 the whole host.
QList<FailedAttemptThrottle*> KdsLocalNetworkService::loginThrottles(const LoginAttempt& a) {
    FailedAttemptThrottle& all = throttle(QStringLiteral("all"), kGlobalFailures, kGlobalLockSeconds);
    FailedAttemptThrottle& fromAddress =
        throttle(QStringLiteral("address:") + a.address, kAddressFailures, kAddressLockSeconds);
    // Attempts that send no device id all share one key, and with it one count.
    FailedAttemptThrottle& fromDevice =
        throttle(QStringLiteral("device:") + a.deviceId, kDeviceFailures, kDeviceLockSeconds);
    return {&fromDevice, &fromAddress, &all};
}

// Completes the sign-in on the event loop: throttles again, credentials, device registry, session,
// terminal code. A right password for an account that cannot open a session here still clears the
// device and address throttles and updates the registry, but is answered 409.
KdsLocalNetworkService::Reply KdsLocalNetworkService::finishLogin(const LoginAttempt& a) {
    // Locked meanwhile (by an attempt from another address): refused as well.
    if (auto refused = loginRefusedUpFront(a)) return std::move(*refused);
    const QList<FailedAttemptThrottle*> throttles = loginThrottles(a);
    const Result<User> checked = authenticateLocalNetworkUser(deps_.users, a.username, a.password, a.pin);
    if (!checked.isSuccess() || !checked.data()) {
        // One wrong PIN counts against the device, the address and the host. After five from one
        // device, the device is locked while its address stands at five of ten.
        for (FailedAttemptThrottle* t : throttles) t->recordFailure();
        const QString message =
            checked.message().isEmpty() ? QStringLiteral("Host rejected login.") : checked.message();
        auditRefusal(a.username, a.deviceId, a.address, message);
        return {401, failure(message)};
    }
    // The count for the whole host is left alone, so one good sign-in does not wipe out failures
    // that came from elsewhere.
    throttles.at(0)->recordSuccess();
    throttles.at(1)->recordSuccess();
    // Ends the count at the successful sign-in, so refusals that come after it start a row of
    // their own.
    closeRefusalBurst(a.address);
    const User& user = *checked.data();
    const QJsonObject& body = a.body;

    // Username and role in the body are the client's claims. They are replaced by the checked
    // user's values, because a record from a session is stored as given.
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
        // The session is already open at this point, so a failure here is just logged and the
        // sign-in succeeds without a terminal in its reply.
        try {
            if (const auto t = issuedTerminalCode(*access_.db, access_.deviceId ? access_.deviceId() : QString(),
                                                  a.deviceId, keptText(body, "device_name"),
                                                  isoTimestamp(deps_.clock.nowDateTime())))
                o["terminal"] = Ordered{{"branch_code", s(t->branchCode)}, {"terminal_code", s(t->terminalCode)}};
        } catch (const std::exception& e) {
            qCWarning(lcSync).noquote() << "The signing-in device's terminal code was not read:" << errorText(e);
        }
    }
    return {200, o};
}

KdsLocalNetworkService::Reply KdsLocalNetworkService::registerCounter(const QHttpServerRequest& request,
                                                                      const LocalSession& caller) {
    // Only a session of someone who sells makes its device a counter (not a
    // kitchen or order display), so no two terminals of the shop issue one
    // number.
    const QString role = RoleRegistry::normalize(caller.role);
    // Owners and admins pass without a question; other roles need the sales.complete permission,
    // and without a permission callback they are refused.
    const bool sells = role == QLatin1String("owner") || role == QLatin1String("admin") ||
                       (access_.may && access_.may(caller.userId, caller.role, QStringLiteral("sales.complete")));
    if (!sells) return {403, failure(QStringLiteral("Only an account that sells can register this device as a counter."))};
    if (!access_.db || caller.deviceId.trimmed().isEmpty())
        return {503, failure(QStringLiteral("The local host cannot register counters yet."))};
    const QJsonObject body = P::readBody(request.body());
    // The code goes to the device of the caller's session. The body supplies the name but has no
    // say in which device is registered.
    const AssignedTerminal t =
        assignTerminalCode(*access_.db, access_.deviceId ? access_.deviceId() : QString(), caller.deviceId,
                           keptText(body, "device_name"), isoTimestamp(deps_.clock.nowDateTime()));
    emit changed();
    Ordered o = P::reply(true);
    o["terminal"] = Ordered{{"branch_code", s(t.branchCode)}, {"terminal_code", s(t.terminalCode)}};
    return {200, o};
}

// Extends the session and marks the device as seen. The registry record is built from the stored
// session, not from the body, so name and role are those of the sign-in. A rejected heartbeat also
// emits changed(), so that views of the sessions refresh.
KdsLocalNetworkService::Reply KdsLocalNetworkService::heartbeat(const QHttpServerRequest& request) {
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

// Answers success whether or not a session matched, so a client can repeat its logout without
// getting an error.
KdsLocalNetworkService::Reply KdsLocalNetworkService::logout(const QHttpServerRequest& request) {
    const QJsonObject body = P::readBody(request.body());
    sessions_.logout(bodyText(body, "username"), keptText(body, "device_id"), bodyText(body, "session_token"));
    emit changed();
    return {200, P::reply(true)};
}

// A session that was not found is still answered with 200, with success false and a message. The
// current sessions go along in both cases, so the caller can refresh its list from the reply.
KdsLocalNetworkService::Reply KdsLocalNetworkService::forceLogout(const QHttpServerRequest& request,
                                                                  const LocalSession& caller) {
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

// ---- calls to another terminal's host

QFuture<KdsLocalNetworkService::Reachability> KdsLocalNetworkService::pingHost(const QString& host, int port) const {
    if (!deps_.http) return QtFuture::makeReadyFuture(Reachability{});
    // No pin is set, so this works before the device has joined. The fingerprint of the
    // certificate that answered is returned for the caller to use.
    LocalHostHttp::Request r;
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("kds/ping");
    return deps_.http->send(r).then([](const LocalHostAnswer& a) {
        return Reachability{a.answered() && a.status < 400, a.fingerprint};
    });
}

QFuture<bool> KdsLocalNetworkService::isHostAuthAvailable(const QString& host, int port, const QString& pin) const {
    if (!deps_.http || pin.trimmed().isEmpty()) return QtFuture::makeReadyFuture(false);
    LocalHostHttp::Request r;
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("local/auth/status");
    r.pin = pin;
    return deps_.http->send(r).then([](const LocalHostAnswer& a) {
        // Errors and replies that are not JSON count as unavailable. JSON other than an object
        // counts as available, and an object does when auth_available or success is true.
        if (!a.answered() || a.status > 399 || !a.bodyIsJson) return false;
        if (!a.bodyIsObject) return true;
        if (a.object.value(QLatin1String("auth_available")).toBool(false)) return true;
        return a.object.value(QLatin1String("success")).toBool(false);
    });
}

// Introduces this device to a host before any sign-in. The role sent is a request; the host
// records it without granting it. A refusal gives false rather than a failed future.
QFuture<bool> KdsLocalNetworkService::connectToHost(const QString& deviceId, const QString& deviceName,
                                                    const QString& host, int port, const QString& pin) const {
    if (!deps_.http || pin.trimmed().isEmpty()) return QtFuture::makeReadyFuture(false);
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = host;
    r.port = port;
    r.path = QStringLiteral("local/devices/connect");
    r.pin = pin;
    r.jsonBody =
        P::encode(Ordered{{"device_id", s(deviceId)}, {"device_name", s(deviceName)}, {"requested_role", "cashier"}});
    return deps_.http->send(r).then([](const LocalHostAnswer& a) { return a.answered() && a.status < 400; });
}

// ---- data calls to the joined host

namespace {

const QString kHostUnreachable = QStringLiteral("Host unreachable. Check Wi-Fi, Host IP, and port.");
const QString kHostNotTrusted =
    QStringLiteral("The Local Host's certificate has changed. Join the Local Host again on this device.");
const QString kHostNotJoined = QStringLiteral("This device has not joined a Local Host. Join the Local Host first.");

// The failure of a data call that got no answer.
AppError noAnswer(const LocalHostAnswer& a) {
    // A changed certificate gets words of its own, because checking the network would not help:
    // the device has to join again.
    if (a.pinRefused) return AppError::transport(AppError::Transport::Socket, kHostNotTrusted);
    // A kind of None would describe no failure at all, so Socket stands in for it.
    const AppError::Transport t = a.transport == AppError::Transport::None ? AppError::Transport::Socket : a.transport;
    return AppError::transport(t, kHostUnreachable);
}

}  // namespace

// Built anew for each call, so fingerprint, token and device id are the ones in force at that
// moment. A blank token or device id leaves its header out, and the host then decides; without a
// fingerprint sendToPinnedHost sends nothing.
LocalHostHttp::Request KdsLocalNetworkService::sessionRequest(const QByteArray& method, const QString& host, int port,
                                                              const QString& path) const {
    LocalHostHttp::Request r;
    r.method = method;
    r.host = host.trimmed();
    r.port = port;
    r.path = path;
    r.timeoutMs = deps_.requestTimeoutMs;
    if (deps_.session) {
        r.pin = LocalHostSignIn::pinnedFingerprint(*deps_.session);
        const QString token = deps_.session->getBackendSessionToken().value_or(QString()).trimmed();
        if (!token.isEmpty()) r.headers << std::pair{P::kSessionHeader, token.toUtf8()};
        const QString device = deps_.session->getOrCreateDeviceId().trimmed();
        if (!device.isEmpty()) r.headers << std::pair{P::kDeviceHeader, device.toUtf8()};
    }
    return r;
}

// Calls that carry a session go through here, so no token leaves for a host whose certificate was
// not pinned. The HTTP client is not checked again: callers must have made sure that deps_.http is
// set.
QFuture<LocalHostAnswer> KdsLocalNetworkService::sendToPinnedHost(const LocalHostHttp::Request& request) const {
    if (request.pin.trimmed().isEmpty())
        return QtFuture::makeExceptionalFuture<LocalHostAnswer>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostNotJoined)));
    return deps_.http->send(request);
}

QFuture<QList<TransactionBundle>> KdsLocalNetworkService::fetchRemoteOrders(const QString& host, int port) const {
    if (!deps_.http || !deps_.session)
        return QtFuture::makeExceptionalFuture<QList<TransactionBundle>>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
    // The continuation holds the clock and not the service, so the clock has to live until the
    // answer arrives.
    const Clock* clock = &deps_.clock;
    return sendToPinnedHost(sessionRequest("GET", host, port, QStringLiteral("kds/orders")))
        .then([clock](const LocalHostAnswer& a) {
            if (a.pinRefused || !a.answered()) throw noAnswer(a);
            // A refused session is not an empty kitchen: the board must say so and
            // ask for a sign-in instead of showing no orders.
            if (a.status == 401 || a.status == 403)
                throw AppError::http(QStringLiteral("The host did not accept this display's session."), a.status);
            if (!a.bodyIsObject)
                throw AppError::format(QStringLiteral("The host's kitchen orders are not a JSON object."));
            QList<TransactionBundle> out;
            // An object without "orders" gives an empty list, while "orders" of another type is an
            // error. Entries that are not objects are passed over.
            if (!a.object.contains(QLatin1String("orders"))) return out;
            const QJsonValue orders = a.object.value(QLatin1String("orders"));
            if (!orders.isArray()) throw AppError::format(QStringLiteral("The host's kitchen orders are not a list."));
            for (const QJsonValue& v : orders.toArray())
                if (v.isObject()) out.append(TransactionBundle::fromMap(v.toObject().toVariantMap(), clock));
            return out;
        });
}

QFuture<void> KdsLocalNetworkService::updateRemoteKitchenStatus(const QString& host, int port, const QString& status,
                                                                const QString& transactionId) const {
    if (!deps_.http || !deps_.session)
        return QtFuture::makeExceptionalFuture<void>(
            std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("kds/status"));
    // The body names the sale by its transaction id, and the host's path does the change; this
    // terminal stores nothing itself.
    r.jsonBody = P::encode(Ordered{{"transaction_id", s(transactionId)}, {"status", s(status)}});
    return sendToPinnedHost(r).then([](const LocalHostAnswer& a) {
        if (a.pinRefused || !a.answered()) throw noAnswer(a);
        if (a.status > 399) throw AppError::http(QStringLiteral("Unable to update remote kitchen status"), a.status);
    });
}

// ---- sales and shifts sent to the joined host

namespace {

QFuture<void> notConfigured() {
    return QtFuture::makeExceptionalFuture<void>(
        std::make_exception_ptr(AppError::transport(AppError::Transport::NotConfigured, kHostUnreachable)));
}

// A send the host answered; a refusal fails with `refused`.
void requireAccepted(const LocalHostAnswer& a, const QString& refused) {
    // Tested first, because the status says nothing when no answer came or the certificate was
    // refused.
    if (a.pinRefused || !a.answered()) throw noAnswer(a);
    if (a.status > 399) throw AppError::http(refused, a.status);
}

// An unset value becomes JSON null rather than an empty text or 0, so a shift that is not closed
// yet differs from one closed with 0 in the drawer.
Ordered nullable(const std::optional<QString>& text) { return text ? Ordered(s(*text)) : Ordered(nullptr); }
Ordered nullable(const std::optional<double>& number) { return number ? Ordered(*number) : Ordered(nullptr); }

// One record of a bulk send on its way: the answer to wait for and what to
// do once the host accepted it.
struct Sending {
    QFuture<void> answer;
    std::function<void()> accepted;
    // A 409 of the host: the record is kept as a conflict (none: a failure).
    std::function<void(const QString& message)> conflicted = {};
};

// A bulk send: the records one after another, each started once the last
// one was answered.
struct BulkSend {
    int count = 0;
    int index = 0;
    // The send of record i; none skips it (a record that is gone).
    std::function<std::optional<Sending>(int)> send;
    const char* what = "";
    LocalHostSendReport report;
    QPromise<LocalHostSendReport> promise;
};

void countFailure(LocalHostSendReport& report, const QString& message) {
    // Tested before the count goes up, so the message kept is that of the first failure.
    if (report.failed == 0) report.firstFailure = message;
    ++report.failed;
}

// Starts one send and returns; its continuation calls this again for the next record, so the event
// loop stays free between records. The loop itself goes round just for records with nothing to
// wait for: skipped ones and ones that threw before sending. Once the index reaches the count, the
// report is delivered. The shared pointer in the continuation keeps the run alive.
void runBulk(QObject* context, const std::shared_ptr<BulkSend>& run) {
    while (run->index < run->count) {
        // Moved on before the send, so a record that throws is not tried again within this run.
        const int i = run->index++;
        std::optional<Sending> sending;
        try {
            sending = run->send(i);
        } catch (const std::exception& e) {
            qCDebug(lcSync).noquote() << QStringLiteral("Local host %1 send failed: ").arg(QLatin1String(run->what)) +
                                             errorText(e);
            countFailure(run->report, errorText(e));
            continue;
        }
        if (!sending) continue;
        // Taking the finished future as parameter makes the continuation run after a failed send
        // too. The context brings it back to that object's thread, where the repositories are
        // used.
        sending->answer.then(context, [context, run, accepted = std::move(sending->accepted),
                                       conflicted = std::move(sending->conflicted)](QFuture<void> done) {
            try {
                done.waitForFinished();  // rethrows the send's failure
                // Inside the try block on purpose: if storing the result fails, the record counts
                // as failed although the host took it.
                accepted();
                ++run->report.sent;
            } catch (const std::exception& e) {
                const QString message = errorText(e);
                const auto* error = dynamic_cast<const AppError*>(&e);
                if (error && error->httpStatus() == 409 && conflicted) {
                    // The host's own words, without the kind of error before them.
                    const QString said = error->message();
                    qCInfo(lcSync).noquote() << QStringLiteral("Local host %1 conflict: ").arg(QLatin1String(run->what)) +
                                                    said;
                    try {
                        // The conflict has to be stored before it is counted. If storing it
                        // throws, the record is reported as a failure instead. Either way the run
                        // goes on with the next record.
                        conflicted(said);
                        if (run->report.conflicts == 0) run->report.firstConflict = said;
                        ++run->report.conflicts;
                    } catch (const std::exception& stored) {
                        countFailure(run->report, errorText(stored));
                    }
                    runBulk(context, run);
                    return;
                }
                qCDebug(lcSync).noquote()
                    << QStringLiteral("Local host %1 send failed: ").arg(QLatin1String(run->what)) + message;
                countFailure(run->report, message);
                // A refused session refuses every later record too: the run
                // ends and the terminal asks for a sign-in.
                if (error && error->httpStatus() == 401) {
                    // With ten records, two sent and the third refused, the index is already 3:
                    // countFailure has added 1 and this line adds 7 for the rest, so failed is 8.
                    run->report.failed += run->count - run->index;
                    run->report.sessionRefused = true;
                    run->report.firstFailure = QString::fromLatin1(LocalHostProtocol::kSessionRefusedByHost);
                    run->index = run->count;
                }
                // A host that stopped answering would let every later record
                // wait out its own time-out: the run ends, the rest unsent.
                if (error && error->isTransportFailure()) {
                    run->report.failed += run->count - run->index;
                    run->report.hostStopped = true;
                    // With the index at the count, the call below skips the loop and delivers the
                    // report.
                    run->index = run->count;
                }
            }
            runBulk(context, run);
        });
        return;
    }
    run->promise.addResult(run->report);
    run->promise.finish();
}

QFuture<LocalHostSendReport> startBulk(QObject* context, std::shared_ptr<BulkSend> run) {
    // The promise has to be started before a result can be added. With no records to send, runBulk
    // delivers the report within this call.
    run->promise.start();
    QFuture<LocalHostSendReport> future = run->promise.future();
    runBulk(context, run);
    return future;
}

// The kind of sync conflict a sale the host refused as it is waits under.
constexpr const char* kHostSaleConflict = kHostSaleConflictType;

// Sale id to the host's words, for every sale with an unresolved conflict.
QHash<QString, QString> heldSaleConflicts(AppDatabase& db) {
    QHash<QString, QString> held;
    for (const QVariantMap& row :
         db.rawQuery(QStringLiteral("SELECT source_id, details FROM sync_conflicts WHERE conflict_type = ? AND "
                                    "status = 'pending' ORDER BY created_at, rowid"),
                     {QString::fromLatin1(kHostSaleConflict)})) {
        const QString id = readText(row.value(QStringLiteral("source_id"))).trimmed();
        // The rows come oldest first, so a sale with several pending conflicts keeps the words of
        // the earliest.
        if (!held.contains(id)) held.insert(id, readText(row.value(QStringLiteral("details"))));
    }
    return held;
}

// The insert selects its own values under a NOT EXISTS test, so a sale that already has a pending
// conflict gets no second row and keeps the first message. A conflict whose status is no longer
// pending does not stand in the way of a new one. Type and sale id are bound twice, once as values
// and once for the test.
void holdSaleConflict(AppDatabase& db, const PosTransaction& sale, const QString& message, const Clock& clock) {
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO sync_conflicts (id, conflict_type, source_table, source_id, "
                                  "reference_number, details, status, resolution_notes, created_at, resolved_at) "
                                  "SELECT ?, ?, 'transactions', ?, ?, ?, 'pending', '', ?, '' WHERE NOT EXISTS "
                                  "(SELECT 1 FROM sync_conflicts WHERE conflict_type = ? AND source_id = ? AND "
                                  "status = 'pending')"),
                   {newUuidV4(), QString::fromLatin1(kHostSaleConflict), sale.id, sale.invoiceNumber, message,
                    isoTimestamp(clock.nowDateTime()), QString::fromLatin1(kHostSaleConflict), sale.id});
    });
}

QFuture<LocalHostSendReport> noSalesAccess() {
    return QtFuture::makeExceptionalFuture<LocalHostSendReport>(std::make_exception_ptr(
        AppError::state(QStringLiteral("Sales and shifts cannot be sent from this terminal."))));
}

}  // namespace

QFuture<void> KdsLocalNetworkService::submitRemoteTransaction(const TransactionBundle& bundle, const QString& host,
                                                              int port) const {
    if (!deps_.http || !deps_.session) return notConfigured();
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("local/transactions"));
    QJsonObject body = QJsonObject::fromVariantMap(bundle.toMap());
    // The sale's refunds and void go with it, so the host's copy counts
    // what this terminal counts.
    if (access_.db) {
        // Each pair is a key of the body and the table it is filled from. The table names are
        // fixed here, which is why they can be put into the SQL text; the sale id is bound. A key
        // without rows is left out.
        for (const auto& [key, table] : {std::pair{"refunds", "refund_transactions"}, std::pair{"voids", "void_transactions"}}) {
            QJsonArray rows;
            try {
                for (const QVariantMap& row :
                     access_.db->rawQuery(QStringLiteral("SELECT * FROM %1 WHERE sale_id = ? ORDER BY rowid")
                                              .arg(QLatin1String(table)),
                                          {bundle.transaction.id}))
                    rows.append(QJsonObject::fromVariantMap(row));
            } catch (const std::exception&) {
                // A terminal that never corrected a sale has no such table yet.
            }
            if (!rows.isEmpty()) body.insert(QLatin1String(key), rows);
        }
    }
    r.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return sendToPinnedHost(r).then([](const LocalHostAnswer& a) {
        // A sale the host cannot take as it is carries the host's own words.
        if (a.status == 409) {
            // Dealt with ahead of requireAccepted, which would put the general text in place of
            // the host's words. The 409 is kept as the status because runBulk recognises a
            // conflict by it.
            const QString said = a.object.value(QLatin1String("message")).toString().trimmed();
            throw AppError::http(said.isEmpty() ? QStringLiteral("The host refused this sale as a conflict.") : said,
                                 409);
        }
        requireAccepted(a, QStringLiteral("Unable to send transaction to local host"));
    });
}

// Closing cash, closing time, both notes and the expected hours can be unset and then go out as
// null; the other fields are sent with the value they hold.
QByteArray KdsLocalNetworkService::shiftBody(const CashierShift& shift) {
    Ordered o = Ordered::object();
    o["id"] = s(shift.id);
    o["cashier_user_id"] = s(shift.cashierUserId);
    o["cashier_name"] = s(shift.cashierName);
    o["device_id"] = s(shift.deviceId);
    o["device_name"] = s(shift.deviceName);
    o["opening_cash"] = shift.openingCash;
    o["closing_cash"] = nullable(shift.closingCash);
    o["expected_cash"] = shift.expectedCash;
    o["cash_sales_total"] = shift.cashSalesTotal;
    o["non_cash_sales_total"] = shift.nonCashSalesTotal;
    o["cash_in_total"] = shift.cashInTotal;
    o["cash_out_total"] = shift.cashOutTotal;
    o["transaction_count"] = shift.transactionCount;
    o["difference_amount"] = shift.differenceAmount;
    o["status"] = s(shift.status);
    o["opened_at"] = s(shift.openedAt);
    o["closed_at"] = nullable(shift.closedAt);
    o["opening_notes"] = nullable(shift.openingNotes);
    o["closing_notes"] = nullable(shift.closingNotes);
    o["sync_status"] = s(shift.syncStatus);
    o["created_at"] = s(shift.createdAt);
    o["updated_at"] = s(shift.updatedAt);
    o["expected_hours"] = nullable(shift.expectedHours);
    return P::encode(o);
}

// A 409 gets no wording of its own here: like any status from 400 up, it fails with the general
// message.
QFuture<void> KdsLocalNetworkService::submitRemoteShift(const CashierShift& shift, const QString& host,
                                                        int port) const {
    if (!deps_.http || !deps_.session) return notConfigured();
    LocalHostHttp::Request r = sessionRequest("POST", host, port, QStringLiteral("local/cashier-shifts"));
    r.jsonBody = shiftBody(shift);
    return sendToPinnedHost(r).then(
        [](const LocalHostAnswer& a) { requireAccepted(a, QStringLiteral("Unable to send shift to local host")); });
}

// Sends the unsynced sales one after another. Sales already held as conflicts are taken out
// beforehand but still counted in the report, so a run with nothing to send can come back with
// conflicts above 0.
QFuture<LocalHostSendReport> KdsLocalNetworkService::submitPendingTransactionsToHost(const QString& host, int port) {
    if (!access_.db || !access_.transactions) return noSalesAccess();
    TransactionRepository* sales = access_.transactions;
    // Backend sync on: the sales stay pending for the backend push.
    const QList<QVariantMap> settings = access_.db->query(
        QStringLiteral("settings"), {QStringLiteral("enable_backend_sync")}, {}, {}, QStringLiteral("rowid"), 1);
    // Without a settings row backend sync counts as off, and sales are then marked synced as soon
    // as the host has accepted them.
    const bool backendSync =
        !settings.isEmpty() && flagBit(settings.first().value(QStringLiteral("enable_backend_sync"))) == 1;
    auto run = std::make_shared<BulkSend>();
    AppDatabase* db = access_.db;
    // A sale the host answered as a conflict waits for its resolution here
    // instead of going up again every minute; it is still counted.
    QStringList ids;
    const QHash<QString, QString> held = heldSaleConflicts(*db);
    for (const QString& id : sales->getUnsyncedTransactionIds()) {
        const auto conflict = held.constFind(id.trimmed());
        if (conflict == held.constEnd()) {
            ids << id;
            continue;
        }
        if (run->report.conflicts == 0) run->report.firstConflict = *conflict;
        ++run->report.conflicts;
    }
    run->count = static_cast<int>(ids.size());
    run->what = "sale";
    const Clock* clock = &deps_.clock;
    // The function holds the ids and pointers to the repository and database, not the sales
    // themselves, so those two must outlive the run.
    run->send = [this, sales, db, clock, ids, host, port, backendSync](int i) -> std::optional<Sending> {
        const QString id = ids.at(i).trimmed();
        if (id.isEmpty()) return std::nullopt;
        // Read as it is now, one at a time: a long backlog is never held whole.
        const std::optional<TransactionBundle> bundle = sales->getTransactionBundle(id);
        if (!bundle) return std::nullopt;
        // Kept as it was sent, so that marking it synced refers to the version the host accepted
        // and not to one changed in the meantime.
        const PosTransaction sent = bundle->transaction;
        return Sending{submitRemoteTransaction(*bundle, host, port),
                       [sales, sent, backendSync] {
                           if (!backendSync) sales->markTransactionSynced(sent);
                       },
                       [db, clock, sent](const QString& message) { holdSaleConflict(*db, sent, message, *clock); }};
    };
    return startBulk(this, std::move(run));
}

// Works like the sales run, except that no conflict handler is set, so a 409 for a shift counts as
// a failure.
QFuture<LocalHostSendReport> KdsLocalNetworkService::submitPendingShiftsToHost(const QString& host, int port) {
    if (!access_.shifts) return noSalesAccess();
    CashierShiftRepository* shifts = access_.shifts;
    // Listed once at the start; a shift that becomes pending during the run waits for the next
    // one.
    const QList<CashierShift> pending = shifts->getPendingShifts();
    auto run = std::make_shared<BulkSend>();
    run->count = static_cast<int>(pending.size());
    run->what = "shift";
    run->send = [this, shifts, pending, host, port](int i) -> std::optional<Sending> {
        // An open shift of this terminal is recounted, then sent as stored.
        shifts->refreshShiftTotals(pending.at(i));
        // Read again after the recount, because the copy in the list still has the old totals. A
        // shift that is gone by now is skipped.
        const std::optional<CashierShift> shift = shifts->getStoredShift(pending.at(i).id);
        if (!shift) return std::nullopt;
        const CashierShift sent = *shift;
        return Sending{submitRemoteShift(sent, host, port), [shifts, sent] { shifts->markShiftSynced(sent); }};
    };
    return startBulk(this, std::move(run));
}

}  // namespace qpos
