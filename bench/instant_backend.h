#pragma once
// A loopback backend for the benchmarks: a small HTTP responder on 127.0.0.2
// that answers every request at once. It serves from a thread of its own, so
// what a benchmark measures on its event loop is the client's work alone.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>

#include "services/sync/sync_context.h"

namespace qpos::bench {

// Answers every request with the same JSON body as soon as it has arrived,
// or delayMs later (never, when negative).
class InstantBackend {
public:
    explicit InstantBackend(QByteArray body = QByteArrayLiteral("{\"success\":true}"), int delayMs = 0)
        : answer_("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body),
          delayMs_(delayMs) {
        anchor_ = new QObject;
        anchor_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(anchor_, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~InstantBackend() {
        QMetaObject::invokeMethod(anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        anchor_->deleteLater();
        thread_.quit();
        thread_.wait();
    }
    InstantBackend(const InstantBackend&) = delete;
    InstantBackend& operator=(const InstantBackend&) = delete;

    QString endpoint() const { return QStringLiteral("http://127.0.0.2:%1").arg(port_); }
    // Stops the bench unless the endpoint the client takes from `stored`
    // (cleaned as the backend client cleans it) is this server: called
    // before anything is sent, so no bench pushes toward another host.
    void requireOwnEndpoint(const QString& stored) const {
        const QString used = SyncContextReader::usableEndpoint(stored);
        if (port_ == 0 || used != endpoint())
            qFatal("the backend client would send to \"%s\", not the bench backend %s", qPrintable(used),
                   qPrintable(endpoint()));
    }
    // Requests received in full so far.
    std::atomic<int> requests{0};

private:
    void listen() {
        server_ = new QTcpServer;
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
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
                    QTimer::singleShot(delayMs_, socket, [this, socket] { sendAnswer(socket); });
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_->listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        port_ = server_->serverPort();
    }

    // The answer goes out in slices as the socket drains.
    void sendAnswer(QTcpSocket* socket) {
        auto offset = std::make_shared<qsizetype>(0);
        auto next = [this, socket, offset] {
            if (*offset >= answer_.size() || socket->bytesToWrite() > kSlice) return;
            const qsizetype n = std::min<qsizetype>(kSlice, answer_.size() - *offset);
            socket->write(answer_.constData() + *offset, n);
            *offset += n;
            // Closing waits for what is still queued.
            if (*offset >= answer_.size()) socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, next);
        next();
    }

    static constexpr qsizetype kSlice = 256 * 1024;
    const QByteArray answer_;
    const int delayMs_;
    QThread thread_;
    QObject* anchor_ = nullptr;
    QTcpServer* server_ = nullptr;  // lives on thread_
    quint16 port_ = 0;
};

}  // namespace qpos::bench
