#pragma once
// A loopback backend for the benchmarks: a small HTTP responder on 127.0.0.2
// that answers every request at once.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

namespace qpos::bench {

// Answers every request with the same JSON body as soon as it has arrived,
// or delayMs later (never, when negative).
class InstantBackend {
public:
    explicit InstantBackend(QByteArray body = QByteArrayLiteral("{\"success\":true}"), int delayMs = 0)
        : body_(std::move(body)), delayMs_(delayMs) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length) return;
                    ++requests;
                    if (delayMs_ < 0) return;
                    QTimer::singleShot(delayMs_, socket, [this, socket] {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: " +
                            QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                        socket->disconnectFromHost();
                    });
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.2:%1").arg(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_;
    int delayMs_;
};

}  // namespace qpos::bench
