#include "services/local_host/local_host_http.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "services/local_host/local_host_certificate.h"
#include "utils/log_categories.h"

namespace qpos {

QString LocalHostHttp::baseUrl(const QString& host, int port) {
    const QHostAddress address(host);
    const QString h =
        address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("https://%1:%2").arg(h).arg(port);
}

namespace {

// One request on its own TLS connection. The request is written only after
// the handshake, once the host's certificate matched the pin, so nothing
// (no password, no PIN, no token) ever reaches another host.
struct Exchange {
    QSslSocket socket;
    QTimer limit;
    QByteArray request;
    QString pin;
    qint64 maxBodyBytes = 0;
    int idleMs = 0;   // restart the time-out on every read
    int replyMs = 0;  // when set, the time-out restarts once the request is written
    QByteArray received;
    bool answered = false;  // a status line arrived
    bool done = false;
    LocalHostAnswer answer;
    QPromise<LocalHostAnswer> promise;
    // Holds the exchange while its connection is open.
    std::shared_ptr<Exchange> self;

    void finish() {
        if (done) return;
        done = true;
        limit.stop();
        promise.addResult(answer);
        promise.finish();
        socket.abort();
        // Released on the next turn of the event loop, outside the socket's signals.
        if (self) QTimer::singleShot(0, [hold = std::move(self)] {});
    }

    void fail(AppError::Transport transport) {
        answer.status = 0;
        answer.transport = transport;
        finish();
    }

    // The head is parsed once, when it is complete; the body is only
    // measured until it is all there, so a large download stays linear.
    qsizetype headEnd = -1;
    qint64 length = -1;
    int code = 0;

    // Parses what arrived; true once the whole reply is there.
    bool parse(bool closed) {
        if (headEnd < 0) {
            headEnd = received.indexOf("\r\n\r\n");
            if (headEnd < 0) return false;
            const QList<QByteArray> lines = received.left(headEnd).split('\n');
            const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
            bool ok = false;
            code = status.value(1).toInt(&ok);
            if (!ok || !status.value(0).startsWith("HTTP/")) code = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                if (name == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
                if (name == "content-type")
                    answer.contentType = line.mid(colon + 1).split(';').value(0).trimmed().toLower();
            }
        }
        if (code == 0) return false;
        const qint64 bodySize = received.size() - headEnd - 4;
        if (length >= 0 && bodySize < length) return false;
        if (length < 0 && !closed) return false;
        answer.status = code;
        answer.body = received.mid(headEnd + 4, length >= 0 ? length : -1);
        received.clear();
        return true;
    }

    void read(bool closed) {
        if (done) return;
        received += socket.readAll();
        if (idleMs > 0) limit.start(idleMs);
        if (maxBodyBytes > 0) {
            const qsizetype end = headEnd >= 0 ? headEnd : received.indexOf("\r\n\r\n");
            if (end >= 0 && received.size() - end - 4 > maxBodyBytes) {
                answer.tooLarge = true;
                fail(AppError::Transport::ConnectionClosed);
                return;
            }
        }
        if (parse(closed)) {
            decode();
            finish();
        } else if (closed) {
            fail(AppError::Transport::ConnectionClosed);
        }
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

QFuture<LocalHostAnswer> LocalHostHttp::send(const Request& r) const {
    auto x = std::make_shared<Exchange>();
    x->promise.start();
    QFuture<LocalHostAnswer> future = x->promise.future();

    QString path = r.path.trimmed();
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    const QString host = r.host.trimmed();
    const QUrl url(baseUrl(host, r.port) + QLatin1Char('/') + path, QUrl::StrictMode);
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty() || r.port <= 0 || r.port > 65535) {
        x->fail(AppError::Transport::HostLookup);
        return future;
    }
    QByteArray head = r.method + ' ' + url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) head += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    head += " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toUtf8() + ':' + QByteArray::number(r.port) +
            "\r\nAccept: application/json\r\nConnection: close\r\n";
    if (r.jsonBody) head += "Content-Type: application/json; charset=utf-8\r\n";
    for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
    const QByteArray body = r.jsonBody.value_or(QByteArray());
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    x->request = head + body;
    x->pin = r.pin.trimmed().toLower();
    x->maxBodyBytes = r.maxBodyBytes;
    x->idleMs = r.idleTimeout ? r.timeoutMs : 0;
    x->replyMs = r.connectTimeoutMs > 0 ? r.timeoutMs : 0;

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The host's certificate is self-signed: the pin below is the check.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    x->socket.setSslConfiguration(config);
    Exchange* raw = x.get();
    QObject::connect(&x->socket, &QSslSocket::encrypted, &x->socket, [raw] {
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
    QObject::connect(&x->socket, &QSslSocket::readyRead, &x->socket, [raw] { raw->read(false); });
    QObject::connect(&x->socket, &QAbstractSocket::disconnected, &x->socket, [raw] { raw->read(true); });
    QObject::connect(&x->socket, &QAbstractSocket::errorOccurred, &x->socket,
                     [raw](QAbstractSocket::SocketError error) {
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
    QObject::connect(&x->limit, &QTimer::timeout, &x->socket, [raw] { raw->fail(AppError::Transport::Timeout); });
    x->limit.start(r.connectTimeoutMs > 0 ? r.connectTimeoutMs : r.timeoutMs);
    x->socket.connectToHostEncrypted(host, static_cast<quint16>(r.port));
    x->self = x;
    return future;
}

LocalHostAnswer LocalHostHttp::sendAndWait(const Request& request) const {
    QFuture<LocalHostAnswer> future = send(request);
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<LocalHostAnswer> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return future.result();
}

}  // namespace qpos
