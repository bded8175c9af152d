#include "services/local_host/local_host_http.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

#include "services/local_host/local_host_certificate.h"
#include "utils/log_categories.h"

namespace qpos {

QString LocalHostHttp::baseUrl(const QString& host, int port) {
    const QHostAddress address(host);
    const QString h =
        address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("https://%1:%2").arg(h).arg(port);
}

// The connections kept open for later requests, each used by the thread it
// was made on only (a socket lives on its thread). A kept connection is
// listed while it is unused; one that the host closes, sends anything on, or
// that stays unused for kKeptIdleMs, leaves the list and is deleted.
struct LocalHostHttp::KeptConnections {
    struct Entry {
        QString key;
        QThread* thread = nullptr;
        QSslSocket* socket = nullptr;
        QString fingerprint;
    };
    std::mutex mutex;
    QList<Entry> idle;

    // The unused connection for this key on this thread, taken off the list.
    std::optional<Entry> take(const QString& key) {
        std::lock_guard lock(mutex);
        for (qsizetype i = 0; i < idle.size(); ++i)
            if (idle.at(i).key == key && idle.at(i).thread == QThread::currentThread()) return idle.takeAt(i);
        return std::nullopt;
    }
    // True when the socket was still listed (and is no more).
    bool forget(QSslSocket* socket) {
        std::lock_guard lock(mutex);
        for (qsizetype i = 0; i < idle.size(); ++i)
            if (idle.at(i).socket == socket) {
                idle.removeAt(i);
                return true;
            }
        return false;
    }
};

LocalHostHttp::LocalHostHttp() : kept_(std::make_shared<KeptConnections>()) {}

LocalHostHttp::~LocalHostHttp() {
    std::lock_guard lock(kept_->mutex);
    for (const auto& entry : std::as_const(kept_->idle)) entry.socket->deleteLater();
    kept_->idle.clear();
}

int LocalHostHttp::keptConnections() const {
    std::lock_guard lock(kept_->mutex);
    return int(kept_->idle.size());
}

namespace {

QString keptKey(const QString& host, int port, const QString& pin) {
    return host + QLatin1Char('\n') + QString::number(port) + QLatin1Char('\n') + pin;
}

// Lists a connection whose exchange ended whole as kept, watched until it is
// taken again: the guard (a child of the socket) holds the watching, so
// taking the connection deletes the guard and ends it.
void keepConnection(const std::shared_ptr<LocalHostHttp::KeptConnections>& kept, std::unique_ptr<QSslSocket> owned,
                    const QString& key, const QString& fingerprint) {
    QSslSocket* socket = owned.release();
    socket->setParent(nullptr);
    auto* guard = new QObject(socket);
    guard->setObjectName(QStringLiteral("kept"));
    auto* idle = new QTimer(guard);
    idle->setSingleShot(true);
    const std::weak_ptr<LocalHostHttp::KeptConnections> list = kept;
    auto drop = [list, socket] {
        if (const auto held = list.lock()) held->forget(socket);
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(idle, &QTimer::timeout, guard, drop);
    QObject::connect(socket, &QAbstractSocket::disconnected, guard, drop);
    QObject::connect(socket, &QSslSocket::readyRead, guard, drop);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, guard, drop);
    {
        std::lock_guard lock(kept->mutex);
        // One kept connection per key and thread: a second one is not needed.
        for (const auto& entry : std::as_const(kept->idle))
            if (entry.key == key && entry.thread == QThread::currentThread()) {
                delete guard;
                socket->abort();
                socket->deleteLater();
                return;
            }
        kept->idle.append({key, QThread::currentThread(), socket, fingerprint});
    }
    idle->start(LocalHostHttp::kKeptIdleMs);
}

// One request on its own TLS connection. The request is written only after
// the handshake, once the host's certificate matched the pin, so nothing
// (no password, no PIN, no token) ever reaches another host.
struct Exchange {
    // The decrypted bytes the socket holds while a sink has no room. Its TLS
    // reading copies what waits on the connection, up to this much, into a
    // buffer of its own each time: kept well under the heap's limit of what
    // it keeps free at its top (heap_limits.h), that buffer is memory the
    // heap kept, not pages taken from the system and given back every read.
    static constexpr qint64 kSinkReadBuffer = 128 * 1024;
    static constexpr int kSinkRetryMs = 2;

    explicit Exchange(std::unique_ptr<QSslSocket> connection)
        : owned(std::move(connection)), socket(*owned), hooks(new QObject(owned.get())) {}

    std::unique_ptr<QSslSocket> owned;
    QSslSocket& socket;
    // The context of this exchange's connections to the socket: deleted when
    // the socket is kept for a later exchange.
    QObject* hooks;
    QTimer limit;
    QTimer retry;  // asks a full sink again
    QByteArray request;
    QString pin;
    qint64 maxBodyBytes = 0;
    int idleMs = 0;   // restart the time-out on every read
    int replyMs = 0;  // when set, the time-out restarts once the request is written
    std::shared_ptr<LocalHostBodySink> sink;
    bool toSink = false;  // decided by the status line
    bool cutBySink = false;
    bool decodeJson = true;
    // Keeping the connection: where, under which key, and whether this
    // exchange took a kept one (then `retry` sends the request again on a
    // new connection when the host closed it before answering).
    std::shared_ptr<LocalHostHttp::KeptConnections> kept;
    QString keptKey;
    bool reused = false;
    bool hostCloses = false;  // the answer's head said "Connection: close"
    std::function<void(QPromise<LocalHostAnswer>&&)> sendAgain;
    bool done = false;
    bool closed = false;  // the host closed the connection (bytes may still wait)
    LocalHostAnswer answer;
    QPromise<LocalHostAnswer> promise;
    // Holds the exchange while its connection is open.
    std::shared_ptr<Exchange> self;

    // What arrived and is not taken yet: the head, then the raw body. `at`
    // is where the untaken bytes start, so a large body stays linear.
    QByteArray received;
    qsizetype at = 0;
    bool headDone = false;
    int code = 0;
    qint64 length = -1;
    bool chunked = false;
    enum class Chunk { Size, Data, DataEnd, Trailer, End } chunk = Chunk::Size;
    qint64 chunkLeft = 0;
    QByteArray body;
    qint64 bodySize = 0;

    // Whether the connection can carry another request once this answer is read.
    bool reusable() const {
        return kept && answer.status != 0 && !closed && !hostCloses && !toSink && !cutBySink && !answer.tooLarge &&
               (chunked || length >= 0) && untaken() == 0 && socket.bytesAvailable() == 0 &&
               socket.state() == QAbstractSocket::ConnectedState && socket.isEncrypted();
    }

    void finish() {
        if (done) return;
        done = true;
        limit.stop();
        retry.stop();
        // Every sink hears the end once; only a 2xx reply's body went to it.
        if (sink) sink->finish(toSink && answer.status != 0 && !cutBySink);
        promise.addResult(answer);
        promise.finish();
        if (reusable()) {
            delete hooks;
            hooks = nullptr;
            keepConnection(kept, std::move(owned), keptKey, answer.fingerprint);
        } else {
            socket.abort();
        }
        // Released on the next turn of the event loop, outside the socket's signals.
        if (self) QTimer::singleShot(0, [hold = std::move(self)] {});
    }

    void fail(AppError::Transport transport) {
        if (done) return;
        // A kept connection the host closed before it answered anything: the
        // request goes once more, on a new connection, for the same promise.
        if (reused && sendAgain && !headDone && received.isEmpty() && !answer.pinRefused &&
            transport != AppError::Transport::Timeout) {
            done = true;
            limit.stop();
            retry.stop();
            socket.abort();
            auto again = std::move(sendAgain);
            again(std::move(promise));
            if (self) QTimer::singleShot(0, [hold = std::move(self)] {});
            return;
        }
        answer.status = 0;
        answer.transport = transport;
        finish();
    }

    void succeed() {
        answer.status = code;
        answer.streamed = toSink;
        if (!toSink) {
            answer.body = std::move(body);
            if (decodeJson) decode();
        }
        finish();
    }

    qsizetype untaken() const { return received.size() - at; }
    // The buffer keeps its room from read to read.
    void take(qsizetype n) {
        at += n;
        if (at == received.size()) {
            received.resize(0);
            at = 0;
        } else if (at > 1024 * 1024) {
            received.remove(0, at);
            at = 0;
        }
    }

    // Some of the body, decoded; false once the exchange ended (too large).
    bool deliver(const char* data, qint64 size) {
        if (size <= 0) return true;
        bodySize += size;
        if (maxBodyBytes > 0 && bodySize > maxBodyBytes) {
            answer.tooLarge = true;
            fail(AppError::Transport::ConnectionClosed);
            return false;
        }
        if (toSink)
            sink->write(data, size);
        else
            body.append(data, size);
        return true;
    }

    // The head, once it is all there; false while it is not.
    bool parseHead() {
        const qsizetype end = received.indexOf("\r\n\r\n", at);
        if (end < 0) return false;
        const QList<QByteArray> lines = received.mid(at, end - at).split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        code = status.value(1).toInt(&ok);
        if (!ok || !status.value(0).startsWith("HTTP/")) code = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            if (name == "transfer-encoding") chunked = value.toLower().contains("chunked");
            if (name == "content-type") answer.contentType = value.split(';').value(0).trimmed().toLower();
            if (name == "connection") hostCloses = value.toLower().contains("close");
        }
        take(end + 4 - at);
        headDone = true;
        toSink = sink && code >= 200 && code < 300;
        return true;
    }

    // Decodes the chunked body taken so far; true once its last chunk came.
    // A malformed frame fails the exchange.
    bool decodeChunks() {
        while (!done) {
            switch (chunk) {
            case Chunk::Size:
            case Chunk::Trailer: {
                const qsizetype eol = received.indexOf("\r\n", at);
                if (eol < 0) {
                    if (untaken() > 4096) fail(AppError::Transport::Socket);
                    return false;
                }
                const QByteArray line = received.mid(at, eol - at);
                take(eol + 2 - at);
                if (chunk == Chunk::Trailer) {
                    if (line.isEmpty()) chunk = Chunk::End;
                    continue;
                }
                bool ok = false;
                const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    fail(AppError::Transport::Socket);
                    return false;
                }
                chunkLeft = size;
                chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
                continue;
            }
            case Chunk::Data: {
                const qint64 n = std::min<qint64>(chunkLeft, untaken());
                if (n == 0) return false;
                if (!deliver(received.constData() + at, n)) return false;
                take(n);
                chunkLeft -= n;
                if (chunkLeft == 0) chunk = Chunk::DataEnd;
                continue;
            }
            case Chunk::DataEnd:
                if (untaken() < 2) return false;
                if (received.at(at) != '\r' || received.at(at + 1) != '\n') {
                    fail(AppError::Transport::Socket);
                    return false;
                }
                take(2);
                chunk = Chunk::Size;
                continue;
            case Chunk::End: return true;
            }
        }
        return false;
    }

    // Takes what the socket holds, as far as a sink has room, and ends the
    // exchange once the reply is whole or the connection is gone.
    void pump() {
        while (!done) {
            qint64 allowance = -1;
            if (toSink) {
                allowance = sink->room();
                if (allowance < 0) {
                    cutBySink = true;
                    succeed();  // the sink has what it wants
                    return;
                }
                if (allowance == 0) {
                    if (!retry.isActive()) retry.start(kSinkRetryMs);
                    return;
                }
            }
            // Read straight into what is not taken yet, no more than the
            // socket holds (a sink's room runs to megabytes): a buffer of
            // its own for each read would be fresh memory every time.
            const qint64 wanted =
                allowance < 0 ? socket.bytesAvailable() : std::min(allowance, socket.bytesAvailable());
            qint64 got = 0;
            if (wanted > 0) {
                const qsizetype had = received.size();
                received.resize(had + wanted);
                got = std::max<qint64>(socket.read(received.data() + had, wanted), 0);
                received.resize(had + got);
            }
            if (got > 0 && idleMs > 0) limit.start(idleMs);
            if (!headDone && !parseHead()) {
                if (closed && socket.bytesAvailable() == 0) fail(AppError::Transport::ConnectionClosed);
                return;
            }
            if (code == 0) {
                fail(AppError::Transport::ConnectionClosed);
                return;
            }
            bool whole = false;
            if (chunked) {
                whole = decodeChunks();
            } else {
                const qint64 n = length >= 0 ? std::min<qint64>(length - bodySize, untaken()) : untaken();
                if (!deliver(received.constData() + at, n)) return;
                take(n);
                whole = length >= 0 && bodySize >= length;
            }
            if (done) return;
            const bool drained = socket.bytesAvailable() == 0;
            if (!whole && closed && drained) {
                // Without a length or chunks the body runs to the close.
                if (length < 0 && !chunked)
                    whole = true;
                else {
                    fail(AppError::Transport::ConnectionClosed);
                    return;
                }
            }
            if (whole) {
                succeed();
                return;
            }
            if (got == 0 && drained) return;
        }
    }

    void read(bool closedNow) {
        if (done) return;
        closed = closed || closedNow;
        pump();
    }

    void decode() {
        if (answer.body.trimmed().isEmpty()) {
            answer.bodyIsJson = true;
            answer.bodyIsObject = true;
            return;
        }
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parse);
        answer.bodyIsJson = parse.error == QJsonParseError::NoError;
        answer.bodyIsObject = answer.bodyIsJson && doc.isObject();
        if (answer.bodyIsObject) answer.object = doc.object();
    }
};

}  // namespace

namespace {

void startExchange(const LocalHostHttp::Request& r, const std::shared_ptr<LocalHostHttp::KeptConnections>& kept,
                   QPromise<LocalHostAnswer>&& promise, bool mayReuse) {
    QString path = r.path.trimmed();
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    const QString host = r.host.trimmed();
    const QString pin = r.pin.trimmed().toLower();
    const QString key = keptKey(host, r.port, pin);
    std::optional<LocalHostHttp::KeptConnections::Entry> reuse;
    if (r.keepConnection && mayReuse) reuse = kept->take(key);
    std::unique_ptr<QSslSocket> connection;
    if (reuse) {
        // Its watching ends; it is this exchange's from now on.
        delete reuse->socket->findChild<QObject*>(QStringLiteral("kept"), Qt::FindDirectChildrenOnly);
        connection.reset(reuse->socket);
        if (connection->state() != QAbstractSocket::ConnectedState || !connection->isEncrypted() ||
            connection->bytesAvailable() > 0) {
            connection.reset();
            reuse.reset();
        }
    }
    auto x = std::make_shared<Exchange>(connection ? std::move(connection) : std::make_unique<QSslSocket>());
    x->promise = std::move(promise);

    const QUrl url(LocalHostHttp::baseUrl(host, r.port) + QLatin1Char('/') + path, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty() || r.port <= 0 || r.port > 65535) {
        x->fail(AppError::Transport::HostLookup);
        return;
    }
    QByteArray head = r.method + ' ' + url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) head += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    head += " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toUtf8() + ':' + QByteArray::number(r.port) +
            "\r\nAccept: application/json\r\nConnection: " + (r.keepConnection ? "keep-alive" : "close") + "\r\n";
    if (r.jsonBody) head += "Content-Type: application/json; charset=utf-8\r\n";
    for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
    const QByteArray body = r.jsonBody.value_or(QByteArray());
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    x->request = head + body;
    x->pin = pin;
    x->maxBodyBytes = r.maxBodyBytes;
    x->idleMs = r.idleTimeout ? r.timeoutMs : 0;
    x->replyMs = r.connectTimeoutMs > 0 ? r.timeoutMs : 0;
    x->sink = r.sink;
    x->decodeJson = r.decodeJson;
    if (r.keepConnection) {
        x->kept = kept;
        x->keptKey = key;
    }
    if (reuse) {
        x->reused = true;
        x->answer.fingerprint = reuse->fingerprint;
        x->sendAgain = [r, kept](QPromise<LocalHostAnswer>&& same) { startExchange(r, kept, std::move(same), false); };
    }

    Exchange* raw = x.get();
    QObject* hooks = x->hooks;
    if (!reuse) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The host's certificate is self-signed: the pin below is the check.
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        x->socket.setSslConfiguration(config);
        // A sink that falls behind holds the reading back: the socket then keeps
        // a bounded buffer and the host waits on the connection.
        if (x->sink) x->socket.setReadBufferSize(Exchange::kSinkReadBuffer);
        QObject::connect(&x->socket, &QSslSocket::encrypted, hooks, [raw] {
            raw->answer.fingerprint = LocalHostCertificate::fingerprint(raw->socket.peerCertificate());
            if (raw->answer.fingerprint.isEmpty() || (!raw->pin.isEmpty() && raw->answer.fingerprint != raw->pin)) {
                raw->answer.pinRefused = true;
                qCDebug(lcSync).noquote() << "[local host] certificate refused";
                raw->fail(AppError::Transport::Socket);
                return;
            }
            if (raw->replyMs > 0) raw->limit.start(raw->replyMs);
            raw->socket.write(raw->request);
        });
    }
    QObject::connect(&x->socket, &QSslSocket::readyRead, hooks, [raw] { raw->read(false); });
    QObject::connect(&x->socket, &QAbstractSocket::disconnected, hooks, [raw] { raw->read(true); });
    QObject::connect(&x->socket, &QAbstractSocket::errorOccurred, hooks, [raw](QAbstractSocket::SocketError error) {
        if (raw->done) return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            raw->read(true);
            return;
        }
        using T = AppError::Transport;
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError: raw->fail(T::ConnectionRefused); break;
        case QAbstractSocket::HostNotFoundError: raw->fail(T::HostLookup); break;
        case QAbstractSocket::SocketTimeoutError: raw->fail(T::Timeout); break;
        case QAbstractSocket::NetworkError: raw->fail(T::NetworkUnreachable); break;
        default: raw->fail(T::Socket); break;
        }
    });
    x->limit.setSingleShot(true);
    // A coarse timer may fire up to 5% early; a time-out is never shorter than asked.
    x->limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&x->limit, &QTimer::timeout, hooks, [raw] { raw->fail(AppError::Transport::Timeout); });
    x->retry.setSingleShot(true);
    QObject::connect(&x->retry, &QTimer::timeout, hooks, [raw] { raw->pump(); });
    x->self = x;
    if (reuse) {
        // The pin was checked when this connection was made.
        x->limit.start(r.timeoutMs);
        x->socket.write(x->request);
        return;
    }
    x->limit.start(r.connectTimeoutMs > 0 ? r.connectTimeoutMs : r.timeoutMs);
    x->socket.connectToHostEncrypted(host, static_cast<quint16>(r.port));
}

}  // namespace

QFuture<LocalHostAnswer> LocalHostHttp::send(const Request& r) const {
    QPromise<LocalHostAnswer> promise;
    promise.start();
    QFuture<LocalHostAnswer> future = promise.future();
    startExchange(r, kept_, std::move(promise), true);
    return future;
}

}  // namespace qpos
