#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSslServer>
#include <QString>
#include <optional>

namespace qpos {

// The limits a request to the local host must keep, checked on the bytes of
// its connection as they arrive, before the HTTP server reads them: what
// HTTP/1.1 refuses (another version, a repeated, negative or non-numeric
// Content-Length, a line that is not a header) answers 400; a head past its
// size or header count 431; a body past its route's limit 413, as soon as its
// Content-Length says so. A request body is sent with a Content-Length only:
// the clients never chunk one, so Transfer-Encoding is refused as well.
class LocalHostRequestGate {
public:
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaders = 64;
    // The sign-in, presence and reachability routes (no session needed).
    static constexpr qint64 kPublicBodyBytes = 16 * 1024;
    // A sale (with its lines and payment) or a cashier shift.
    static constexpr qint64 kRecordBodyBytes = 2 * 1024 * 1024;
    // Every other route.
    static constexpr qint64 kOtherBodyBytes = 256 * 1024;
    // How long a refused connection is still read (and its bytes dropped)
    // before it closes.
    static constexpr int kLingerMs = 1000;

    struct Refusal {
        int status = 400;
        QString message;
    };
    // The largest body a request to `path` may carry.
    static qint64 bodyLimit(const QString& method, const QString& path);

    // Takes the connection's next bytes; a refusal once they break a limit
    // (every later call then gives it again).
    std::optional<Refusal> feed(QByteArrayView bytes);

    // The answer written for a refusal before the connection closes.
    static QByteArray answer(const Refusal& refusal);

private:
    std::optional<Refusal> readHead(QByteArrayView head);

    QByteArray head_;
    qint64 bodyLeft_ = 0;
    std::optional<Refusal> refused_;
};

// The TLS listener of the local host: every connection it accepts is read
// through a LocalHostRequestGate first; a refused request is answered with its
// status, the rest of what the client sends is dropped, and the connection
// closes without the HTTP server seeing any of it.
class LocalHostGatedServer : public QSslServer {
public:
    explicit LocalHostGatedServer(QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

}  // namespace qpos
