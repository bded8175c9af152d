/*
 * Runs a small HTTP server on a port the system picks and answers from the test's own event loop,
 * so replies go out only while that loop runs. Each request is copied into a Request, recorded,
 * and passed to the current handler, whose Reply decides whether the answer goes out at once,
 * later, in part or not at all. Responders that must outlive the callback are held by the object.
 */
#include "support/loopback_backend.h"

#include <stdexcept>

#include "services/sync/sync_context.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace qpos::test {

namespace {

QByteArray methodText(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

}  // namespace

// A body that is not a JSON object, or is empty, gives an empty object.
QJsonObject LoopbackBackend::Request::json() const { return QJsonDocument::fromJson(body).object(); }

LoopbackBackend::Reply LoopbackBackend::Reply::json(int status, const QJsonObject& object) {
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), {}, false};
}

LoopbackBackend::LoopbackBackend(const QHostAddress& address) : address_(address) {
    // The first matching route wins, so adding the same method and path again does not replace the
    // earlier reply. Routes are looked up only here: after setHandler() they no longer count.
    handler_ = [this](const Request& r) {
        for (const auto& [key, reply] : routes_)
            if (key == QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path) return reply;
        // `mid(1)` drops the leading slash, so "/api/x" is reported as "api/x".
        return Reply::json(
            404, {{QStringLiteral("message"), QStringLiteral("The route %1 could not be found.").arg(r.path.mid(1))}});
    };
    // No route is registered on the server itself, so the missing handler receives every request.
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        Request r{methodText(request.method()),           request.url().path(),    request.value("authorization"),
                  request.value("content-type"),          request.value("accept"), request.body(),
                  request.url().query(QUrl::FullyEncoded)};
        // Recorded before the handler runs, so a handler that looks at requests() finds the
        // current one last.
        requests_ << r;
        const Reply reply = handler_(r);
        if (reply.silent) {
            silent_ << std::make_shared<QHttpServerResponder>(std::move(responder));
            return;
        }
        if (reply.delayMs > 0) {
            // A responder can be moved but not copied, so a shared pointer carries it into the
            // timer's lambda. With the server as context, the timer does not fire once the server
            // is gone.
            auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
            QTimer::singleShot(reply.delayMs, &server_, [this, held, reply] { answer(*held, reply); });
            return;
        }
        answer(responder, reply);
    });
    // Port 0 asks the system for a free port; a failed listen gives 0, which isListening() reports
    // as false.
    port_ = server_.listen(address_, 0);
}

void LoopbackBackend::answer(QHttpServerResponder& responder, const Reply& reply) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    bool typed = false;
    for (const auto& [key, value] : reply.headers) {
        responder.writeHeader(key, value);
        // Header names ignore case, so "content-type" from the test also keeps the JSON default
        // from being added.
        typed = typed || key.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!typed) responder.writeHeader("Content-Type", "application/json");
    if (reply.stallAfterHeaders) {
        // With a trickle the announced length is 1073741824 bytes instead of the body's own, so
        // the added spaces do not complete the response.
        const qsizetype whole = reply.trickleMs > 0 ? 1 << 30 : reply.body.size();
        responder.writeHeader("Content-Length", QByteArray::number(whole));
        responder.writeBody(reply.body.left(reply.body.size() / 2));
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        silent_ << held;
        if (reply.trickleMs > 0) {
            auto trickle = std::make_shared<QTimer>();
            QTcpSocket* socket = held->socket();
            // The socket is the connection's context, so the timer stops writing once the socket
            // is destroyed.
            QObject::connect(trickle.get(), &QTimer::timeout, socket, [socket] { socket->write(" "); });
            trickle->start(reply.trickleMs);
            trickles_ << trickle;
        }
        return;
    }
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

LoopbackBackend::~LoopbackBackend() = default;

QString LoopbackBackend::endpoint() const {
    const QString host = address_.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address_.toString() + QLatin1Char(']')
                             : address_.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port_);
}

void LoopbackBackend::requireOwnEndpoint(const QString& stored) const {
    const QString used = SyncContextReader::usableEndpoint(stored);
    // Listening is checked as well because endpoint() still builds a text, with port 0, when the
    // listen failed.
    if (!isListening() || used != endpoint())
        throw std::logic_error(QStringLiteral("the backend client would send to \"%1\", not the loopback backend %2")
                                   .arg(used, endpoint())
                                   .toStdString());
}

void LoopbackBackend::route(const QByteArray& method, const QString& path, Reply reply) {
    routes_ << std::pair{QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(reply)};
}

quint16 LoopbackBackend::closedPort(const QHostAddress& address) {
    QTcpServer probe;
    probe.listen(address, 0);
    // Read before closing, as a closed server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace qpos::test
