#include "services/local_host/local_host_listener.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

#include "services/local_host/local_host_request_gate.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// How long a connection being closed may take to say goodbye (its last
// answer written, the client's close read) before it is dropped.
constexpr int kGoodbyeMs = 1000;

qint64 unsent(const QSslSocket& socket) { return socket.bytesToWrite() + socket.encryptedBytesToWrite(); }

}  // namespace

// One accepted connection. Waiting and Handshake come before the HTTP server
// has it; then it reads a request (Reading), waits for its answer to start
// (Answering), and between requests is Quiet; Closing once it is told to go.
struct LocalHostListener::Connection {
    enum class Phase { Waiting, Handshake, Reading, Answering, Quiet, Closing };
    QString address;
    Phase phase = Phase::Waiting;
    QDeadlineTimer until;      // the phase's deadline (Quiet: see quietSince)
    QDeadlineTimer firstHead;  // the first request's head, from the handshake's start
    bool readingBody = false;
    bool refused = false;      // answered by the gate; what still comes is dropped
    quint64 answered = 0;      // requests whose answers have begun
    QElapsedTimer quietSince;  // the last bytes either way
    LocalHostRequestGate gate;
    QTimer* timer = nullptr;
};

LocalHostListener::LocalHostListener(LocalHostConnectionLimits limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
    // Connections are counted and limited here; the queue Qt keeps for the
    // HTTP server is emptied as soon as a connection enters it.
    setMaxPendingConnections(limits_.openConnections);
    setListenBacklogSize(limits_.listenBacklog);
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { acceptRefused(); });
}

LocalHostListener::~LocalHostListener() {
    // The sockets go with this object (its children); nothing is left to count.
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) it.key()->disconnect(this);
}

bool LocalHostListener::listenOn(const QHostAddress& address, quint16 port) { return listen(address, port); }

QString LocalHostListener::addressKey(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : address.toString();
}

LocalHostListener::Counts LocalHostListener::counts() const {
    return Counts{static_cast<int>(connections_.size()),
                  handshakes_,
                  static_cast<int>(waiting_.size()),
                  refused_,
                  expired_,
                  acceptFailures_};
}

int LocalHostListener::openFrom(const QString& address) const { return perAddress_.value(address).open; }

void LocalHostListener::incomingConnection(qintptr descriptor) {
    acceptFailing_ = false;
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = addressKey(socket->peerAddress());
    const PerAddress from = perAddress_.value(address);
    if (from.open >= limits_.connectionsPerAddress || from.handshakes >= limits_.handshakesPerAddress ||
        connections_.size() >= limits_.openConnections) {
        // Closed before anything is read or kept: the device's other
        // connections, and every other device's, go on as they were.
        ++refused_;
        socket->abort();
        delete socket;
        return;
    }
    auto c = std::make_shared<Connection>();
    c->address = address;
    c->until = QDeadlineTimer(limits_.headMs);
    c->timer = new QTimer(socket);
    c->timer->setSingleShot(true);
    connect(c->timer, &QTimer::timeout, this, [this, socket] { expire(socket); });
    connections_.insert(socket, c);
    perAddress_[address].open += 1;
    socket->setSslConfiguration(tls_);
    // The gate reads each request before the HTTP server does: it connects
    // to the socket later, once the handshake is done.
    connect(socket, &QIODevice::readyRead, this, [this, socket] { received(socket); });
    // The answer's own bytes end Answering; any bytes on the wire (the
    // handshake's and TLS's own too) are traffic.
    connect(socket, &QIODevice::bytesWritten, this, [this, socket] { wrote(socket, true); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { wrote(socket, false); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { encrypted(socket); });
    // Before the HTTP server has it, a connection that fails or closes is
    // this listener's to delete; after, the server deletes it once closed.
    const auto lost = [this, socket] {
        const auto it = connections_.constFind(socket);
        if (it == connections_.cend()) return;
        const Connection::Phase phase = it.value()->phase;
        if (phase == Connection::Phase::Waiting || phase == Connection::Phase::Handshake) {
            socket->abort();
            socket->deleteLater();
        }
    };
    connect(socket, &QAbstractSocket::errorOccurred, this, lost);
    connect(socket, &QAbstractSocket::disconnected, this, lost);
    connect(socket, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    if (handshakes_ < limits_.handshakesInProgress && waiting_.isEmpty())
        beginHandshake(socket, *c);
    else
        waiting_.append(socket);
    arm(socket, *c);
}

void LocalHostListener::beginHandshake(QSslSocket* socket, Connection& c) {
    c.phase = Connection::Phase::Handshake;
    c.until = QDeadlineTimer(limits_.handshakeMs);
    c.firstHead = QDeadlineTimer(limits_.headMs);
    ++handshakes_;
    perAddress_[c.address].handshakes += 1;
    socket->startServerEncryption();
}

void LocalHostListener::startWaiting() {
    while (handshakes_ < limits_.handshakesInProgress && !waiting_.isEmpty()) {
        QSslSocket* next = waiting_.takeFirst();
        const auto it = connections_.constFind(next);
        if (it == connections_.cend()) continue;
        beginHandshake(next, *it.value());
        arm(next, *it.value());
    }
}

void LocalHostListener::encrypted(QSslSocket* socket) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend()) return;
    Connection& c = *it.value();
    if (c.phase != Connection::Phase::Handshake) return;
    --handshakes_;
    perAddress_[c.address].handshakes -= 1;
    c.phase = Connection::Phase::Reading;
    c.until = c.firstHead;
    c.quietSince.start();
    arm(socket, c);
    addPendingConnection(socket);
    startWaiting();
}

void LocalHostListener::received(QSslSocket* socket) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend()) return;
    Connection& c = *it.value();
    // Before the handshake the bytes are the client's TLS records.
    if (c.phase == Connection::Phase::Waiting || c.phase == Connection::Phase::Handshake) return;
    c.quietSince.restart();
    if (c.refused || c.phase == Connection::Phase::Closing) {
        socket->readAll();
        return;
    }
    if (const auto refusal = c.gate.feed(socket->peek(socket->bytesAvailable()))) {
        c.refused = true;
        socket->readAll();
        socket->write(LocalHostRequestGate::answer(*refusal));
        // What the client still sends is read and dropped for a moment
        // before the connection closes: closing on unread bytes would reset
        // it, and the client could lose the answer.
        closeWithin(socket, LocalHostRequestGate::kLingerMs);
        return;
    }
    if (c.gate.requestsRead() > c.answered) {
        if (c.phase != Connection::Phase::Answering) {
            c.phase = Connection::Phase::Answering;
            c.until = QDeadlineTimer(limits_.answerMs);
        }
    } else if (c.gate.readingHead()) {
        if (c.phase != Connection::Phase::Reading || c.readingBody) {
            c.phase = Connection::Phase::Reading;
            c.readingBody = false;
            c.until = QDeadlineTimer(limits_.headMs);
        }
    } else if (c.gate.bodyLeft() > 0 && !c.readingBody) {
        c.phase = Connection::Phase::Reading;
        c.readingBody = true;
        c.until =
            QDeadlineTimer(limits_.bodyMs + c.gate.bodyLeft() * 1000 / std::max<qint64>(1, limits_.bodyBytesPerSecond));
    }
    arm(socket, c);
}

void LocalHostListener::wrote(QSslSocket* socket, bool answer) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend()) return;
    Connection& c = *it.value();
    if (c.phase == Connection::Phase::Waiting || c.phase == Connection::Phase::Handshake ||
        c.phase == Connection::Phase::Closing)
        return;
    c.quietSince.restart();
    if (answer && c.phase == Connection::Phase::Answering) {
        c.answered = c.gate.requestsRead();
        c.readingBody = false;
        c.phase = Connection::Phase::Quiet;
    }
    if (c.phase == Connection::Phase::Quiet) arm(socket, c);
}

void LocalHostListener::arm(QSslSocket* socket, Connection& c) {
    qint64 ms = 0;
    if (c.phase == Connection::Phase::Quiet) {
        const qint64 allowed = unsent(*socket) > 0 ? limits_.stallMs : limits_.idleMs;
        ms = allowed - c.quietSince.elapsed();
    } else {
        ms = c.until.remainingTime();
    }
    c.timer->start(static_cast<int>(std::clamp<qint64>(ms, 0, 24LL * 3600 * 1000)));
}

void LocalHostListener::expire(QSslSocket* socket) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend()) return;
    Connection& c = *it.value();
    switch (c.phase) {
    case Connection::Phase::Waiting:
    case Connection::Phase::Handshake:
        ++expired_;
        socket->abort();
        socket->deleteLater();
        return;
    case Connection::Phase::Reading:
        ++expired_;
        c.refused = true;
        socket->write(LocalHostRequestGate::answer(
            {408, c.readingBody ? QStringLiteral("The request body did not arrive in time.")
                                : QStringLiteral("The request did not arrive in time.")}));
        closeWithin(socket, 0);
        return;
    case Connection::Phase::Answering:
        ++expired_;
        closeWithin(socket, 0);
        return;
    case Connection::Phase::Quiet: {
        // Traffic since the timer was set moves the deadline on.
        const qint64 allowed = unsent(*socket) > 0 ? limits_.stallMs : limits_.idleMs;
        if (c.quietSince.elapsed() < allowed) {
            arm(socket, c);
            return;
        }
        ++expired_;
        closeWithin(socket, 0);
        return;
    }
    case Connection::Phase::Closing:
        socket->abort();
        socket->deleteLater();
        return;
    }
}

void LocalHostListener::closeWithin(QSslSocket* socket, int lingerMs) {
    const auto it = connections_.constFind(socket);
    if (it == connections_.cend()) return;
    Connection& c = *it.value();
    c.phase = Connection::Phase::Closing;
    c.until = QDeadlineTimer(lingerMs + kGoodbyeMs);
    arm(socket, c);
    if (lingerMs <= 0)
        socket->disconnectFromHost();
    else
        QTimer::singleShot(lingerMs, socket, [socket] { socket->disconnectFromHost(); });
}

void LocalHostListener::forget(QObject* gone) {
    // Called from the socket's destructor: the pointer is only looked up.
    const auto it = connections_.find(gone);
    if (it == connections_.end()) return;
    const std::shared_ptr<Connection> c = it.value();
    connections_.erase(it);
    const auto from = perAddress_.find(c->address);
    if (from != perAddress_.end()) {
        from->open -= 1;
        if (c->phase == Connection::Phase::Handshake) from->handshakes -= 1;
        if (from->open <= 0) perAddress_.erase(from);
    }
    if (c->phase == Connection::Phase::Handshake) --handshakes_;
    if (c->phase == Connection::Phase::Waiting)
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [gone](QSslSocket* s) { return static_cast<QObject*>(s) == gone; }),
                       waiting_.end());
    startWaiting();
    // A descriptor is free again: accepting goes on at once.
    if (acceptPaused_) retryAccepting();
}

void LocalHostListener::acceptRefused() {
    // Met while retrying: retryAccepting decides.
    if (retrying_) {
        acceptPaused_ = true;
        return;
    }
    // Qt stops accepting after a refused accept (most often no file
    // descriptor left); it is tried again shortly, or as soon as a
    // connection closes.
    ++acceptFailures_;
    if (!acceptFailing_)
        qCWarning(lcSync).noquote() << "The local host could not accept a connection:" << errorString();
    acceptFailing_ = true;
    scheduleRetry();
}

void LocalHostListener::scheduleRetry() {
    acceptPaused_ = true;
    QTimer::singleShot(limits_.acceptRetryMs, this, [this] {
        if (acceptPaused_) retryAccepting();
    });
}

void LocalHostListener::retryAccepting() {
    // Qt's socket engine keeps the first error it met: after a refused
    // accept, the "nothing more to accept" that ends every later round reads
    // as that refusal and stops accepting again. A wait of no time that
    // finds nothing waiting clears it; connections found waiting are taken.
    retrying_ = true;
    acceptPaused_ = false;
    bool timedOut = false;
    for (int round = 0; round < 4 && !timedOut; ++round)
        if (!waitForNewConnection(0, &timedOut)) break;
    retrying_ = false;
    if (timedOut) {
        acceptPaused_ = false;
        resumeAccepting();
    } else if (acceptPaused_) {
        scheduleRetry();
    } else {
        resumeAccepting();
    }
}

}  // namespace qpos
