#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace qpos::test {

// A loopback stand-in for the store's cloud backend, scripted by each test:
// every request is recorded and answered by the test's handler. It listens
// on 127.0.0.2 by default, a loopback address the endpoint cleaning keeps
// (127.0.0.1 would be replaced by the cloud endpoint).
class LoopbackBackend {
public:
    struct Request {
        QByteArray method;
        QString path;  // with a leading "/"
        QByteArray authorization;
        QByteArray contentType;
        QByteArray accept;
        QByteArray body;
        QString query;  // as sent, without the "?"
        QJsonObject json() const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool silent = false;  // accept the request and never answer
        // Send the status line, the headers (with the Content-Length of the
        // whole body) and the body's first half, then stall: for ever, or
        // with one more space every `trickleMs` when that is above 0.
        bool stallAfterHeaders = false;
        int trickleMs = 0;
        // Answer this long after the request arrived (0: at once).
        int delayMs = 0;
        static Reply json(int status, const QJsonObject& object);
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackBackend(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.2")));
    ~LoopbackBackend();

    bool isListening() const { return port_ != 0; }
    // "http://<address>:<port>" (an IPv6 address in brackets).
    QString endpoint() const;
    // Throws unless the endpoint the client takes from `stored` (cleaned as
    // the backend client cleans it) is this server: a fixture calls it before
    // anything is sent, so no request of a test can leave for another host.
    void requireOwnEndpoint(const QString& stored) const;
    // Every request after this is answered by `handler` (by default 404).
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // A handler answering by "<METHOD> <path>"; anything else gets 404
    // {"message":"The route <path> could not be found."}.
    void route(const QByteArray& method, const QString& path, Reply reply);

    const QList<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    // A port on this address that nothing listens on.
    static quint16 closedPort(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.2")));

private:
    void answer(QHttpServerResponder& responder, const Reply& reply);

    QHttpServer server_;
    QHostAddress address_;
    quint16 port_ = 0;
    Handler handler_;
    QList<std::pair<QString, Reply>> routes_;
    QList<Request> requests_;
    QList<std::shared_ptr<QHttpServerResponder>> silent_;
    QList<std::shared_ptr<QTimer>> trickles_;
};

}  // namespace qpos::test
