#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace qpos::test {

// A scripted local host for client tests: HTTPS on 127.0.0.1 with a fresh
// self-signed certificate, every request recorded and answered by the
// test's handler (by default 404).
class TlsLocalHost {
public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray body;
        QByteArray deviceHeader;
        QByteArray sessionHeader;
        QJsonObject json() const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        static Reply json(int status, const QByteArray& text) { return {status, text}; }
    };
    using Handler = std::function<Reply(const Request&)>;

    TlsLocalHost();

    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString fingerprint() const { return fingerprint_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const QList<Request>& requests() const { return requests_; }

private:
    QHttpServer server_;
    quint16 port_ = 0;
    QString fingerprint_;
    Handler handler_;
    QList<Request> requests_;
};

}  // namespace qpos::test
