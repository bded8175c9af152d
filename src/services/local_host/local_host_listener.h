#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <memory>

class QSslSocket;
class QTimer;

namespace qpos {

class LocalHostRequestGate;

// How much of the local host one connection, and one device (its source
// address), may hold. A shop's terminal opens one connection per call (a
// kitchen display keeps one between its polls) and finishes each within
// milliseconds; the limits leave it far more than that and keep one device
// from holding what the others need.
struct LocalHostConnectionLimits {
    // TLS handshakes in progress from one address; a connection past it is
    // closed at once.
    int handshakesPerAddress = 8;
    // Connections open from one address, whatever their state; past it,
    // closed at once.
    int connectionsPerAddress = 32;
    // Handshakes in progress from every address together; a connection past
    // it waits, accepted, for the next free turn.
    int handshakesInProgress = 64;
    // Connections open from every address together, waiting ones included;
    // past it, closed at once. Well under the 1,024 files a process usually
    // may hold, so the database, the logs and the media files always can
    // open.
    int openConnections = 512;
    // The TLS handshake, counted from its start.
    int handshakeMs = 5000;
    // A request head, counted from the connection for its first request and
    // from its first byte for a later one on the same connection.
    int headMs = 6000;
    // A request body: this, and one more second for each bodyBytesPerSecond
    // its length announces, counted from the end of its head.
    int bodyMs = 10000;
    qint64 bodyBytesPerSecond = 64 * 1024;
    // From a whole request to the first bytes of its answer.
    int answerMs = 60000;
    // A connection with no request in progress and nothing to send, quiet
    // for this long, is closed.
    int idleMs = 10000;
    // One whose answer waits for the client to read it, with no progress
    // for this long, is dropped.
    int stallMs = 60000;
    // After the system refused to accept (no file descriptor left), the
    // next try; any connection that closes meanwhile tries at once.
    int acceptRetryMs = 200;
    // The queue of connections the system keeps until they are accepted.
    int listenBacklog = 128;
};

// The TLS listener of the local host. Each connection it accepts is counted
// for its source address; its handshake runs under the limits above and
// then every request is read through a LocalHostRequestGate before the HTTP
// server (bound to this listener) reads it: a refused request is answered
// with its status, the rest of what the client sends is dropped, and the
// connection closes. A head or body that does not arrive in time is answered
// 408 and the connection closed; an idle one is closed. Accepting never
// stops for good: a handshake that ends or times out starts the next waiting
// one, and a refused accept is tried again.
class LocalHostListener : public QTcpServer {
public:
    explicit LocalHostListener(LocalHostConnectionLimits limits = {}, QObject* parent = nullptr);
    ~LocalHostListener() override;

    void setSslConfiguration(const QSslConfiguration& configuration) { tls_ = configuration; }
    // Listens with the limits' backlog.
    bool listenOn(const QHostAddress& address, quint16 port);

    struct Counts {
        int open = 0;                // connections open, in any state
        int handshakes = 0;          // in their TLS handshake
        int waiting = 0;             // accepted, waiting for a handshake turn
        quint64 refused = 0;         // closed at once, over a limit
        quint64 expired = 0;         // closed for a deadline (handshake, head, body, idle)
        quint64 acceptFailures = 0;  // accepts the system refused
    };
    Counts counts() const;
    int openFrom(const QString& address) const;

    // An address as the limits count it (an IPv4-mapped one as plain IPv4).
    static QString addressKey(const QHostAddress& address);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    struct PerAddress {
        int open = 0;
        int handshakes = 0;
    };
    void beginHandshake(QSslSocket* socket, Connection& c);
    void startWaiting();
    void encrypted(QSslSocket* socket);
    void received(QSslSocket* socket);
    void wrote(QSslSocket* socket, bool answer);
    void arm(QSslSocket* socket, Connection& c);
    void expire(QSslSocket* socket);
    void closeWithin(QSslSocket* socket, int lingerMs);
    void forget(QObject* socket);
    void acceptRefused();
    void scheduleRetry();
    void retryAccepting();

    LocalHostConnectionLimits limits_;
    QSslConfiguration tls_;
    QHash<QObject*, std::shared_ptr<Connection>> connections_;
    QHash<QString, PerAddress> perAddress_;
    QList<QSslSocket*> waiting_;
    int handshakes_ = 0;
    quint64 refused_ = 0;
    quint64 expired_ = 0;
    quint64 acceptFailures_ = 0;
    bool acceptPaused_ = false;
    bool acceptFailing_ = false;  // since the last accept that worked
    bool retrying_ = false;
};

}  // namespace qpos
