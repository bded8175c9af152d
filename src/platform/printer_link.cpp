/*
 * Carries print jobs to a printer over Bluetooth or TCP without blocking: a connect or write
 * returns a future that is settled once. Callers connect first, then write; a write while not
 * connected answers false. Each attempt or pending write has a watch whose scope object is a child
 * of the socket and the context of the signal handlers and the timer, so ending the scope ends
 * them too. Success, errors, time-outs and the socket's destruction compete to settle the same
 * answer, and the first wins.
 */
#include "platform/printer_link.h"

#include <QBluetoothAddress>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QPointer>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/bluetooth_scanner.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

// Covers the draining of a whole job; progress on part of the bytes does not restart it.
constexpr int kWriteTimeoutMs = 10000;

// An answer of the link, given once; later attempts to settle it are ignored.
template <typename T>
class Pending {
public:
    Pending() { promise_.start(); }
    QFuture<T> future() { return promise_.future(); }
    bool settle(T value) {
        if (settled_) return false;
        // Marked before the promise finishes, because finish() can run a continuation at once, and
        // one that leads back here must find the answer already given.
        settled_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
        return true;
    }

private:
    QPromise<T> promise_;
    bool settled_ = false;
};

template <typename T>
QFuture<T> answered(T value) {
    // The future shares its state with the promise and outlives it. Settling before the return
    // matters, since a QPromise destroyed unfinished cancels its future.
    Pending<T> now;
    now.settle(std::move(value));
    return now.future();
}

// The watch over one attempt or write: a child of the socket holding the
// attempt's connections and time-out, so they all end with it. A socket
// destroyed first settles the answer with `gone`.
template <typename T>
struct Watch {
    std::shared_ptr<Pending<T>> pending = std::make_shared<Pending<T>>();
    QObject* scope;

    Watch(QObject* socket, T gone) : scope(new QObject(socket)) {
        // The handler holds its own reference to the answer, because the Watch itself is a local
        // that is gone long before the device replies. When the scope is deleted after a normal
        // answer this runs too, and settle() ignores it.
        QObject::connect(scope, &QObject::destroyed, [pending = pending, gone] { pending->settle(gone); });
    }
    // Settles the answer and ends the watch (later, never inside the
    // socket's own signal).
    auto settler() const {
        // Copies of this function can outlive the scope, so it is held by a QPointer that turns
        // null on deletion. Only the call that gave the answer schedules the deletion.
        return [pending = pending, scope = QPointer<QObject>(scope)](T value) {
            if (pending->settle(std::move(value)) && scope) scope->deleteLater();
        };
    }
};

// Writes everything and answers once the socket's buffer has drained; false
// when the link drops or the buffer does not drain in time.
template <typename Socket>
QFuture<bool> writeAll(Socket& socket, const QByteArray& bytes) {
    // A failed write returns -1 and a partial one a smaller count; both answer false at once,
    // without a watch.
    if (socket.write(bytes) != bytes.size()) return answered(false);
    if (socket.bytesToWrite() == 0) return answered(true);
    const Watch<bool> watch(&socket, false);
    const auto settle = watch.settler();
    Socket* s = &socket;
    QObject::connect(s, &Socket::bytesWritten, watch.scope, [s, settle] {
        // Large jobs drain in several steps, so each signal checks what is left. An empty buffer
        // means Qt has passed the bytes on, not that they are printed.
        if (s->bytesToWrite() == 0) settle(true);
    });
    QObject::connect(s, &Socket::stateChanged, watch.scope, [s, settle] {
        if (s->state() != std::remove_reference_t<Socket>::SocketState::ConnectedState) settle(false);
    });
    QTimer::singleShot(kWriteTimeoutMs, watch.scope, [settle] { settle(false); });
    return watch.pending->future();
}

// Ends a socket: aborted now, deleted once the event loop comes round (it may
// be in one of its own signals).
template <typename Socket>
void drop(std::unique_ptr<Socket>& socket) {
    if (!socket) return;
    Socket* gone = socket.release();
    // Disconnected before abort(), whose signals would otherwise reach the handlers of the
    // attempt. An answer still open is settled with the watch's `gone` value when the deferred
    // deletion takes the scope along.
    QObject::disconnect(gone, nullptr, nullptr, nullptr);
    gone->abort();
    gone->deleteLater();
}

class BluetoothPrinterLink : public PrinterLink {
public:
    ~BluetoothPrinterLink() override { drop(socket_); }

    QFuture<LinkConnectOutcome> connectTo(const QString& address, int timeoutMs) override {
        const QBluetoothAddress device(address);
        if (device.isNull()) return answered(LinkConnectOutcome::failed(QStringLiteral("Invalid printer MAC address.")));
        if (!bluetoothAdapterPresent()) return answered(LinkConnectOutcome::failed(kNoBluetoothAdapter));
        // Dropped only after both checks, so an invalid address or a missing adapter leaves the
        // current connection as it was.
        drop(socket_);
        socket_ = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
        QBluetoothSocket* s = socket_.get();
        const Watch<LinkConnectOutcome> watch(s, LinkConnectOutcome::failed(QStringLiteral("no answer")));
        const auto settle = watch.settler();
        const auto fail = [this, s, settle](LinkConnectOutcome outcome) {
            settle(std::move(outcome));
            // A replaced attempt can still time out before its socket is deleted; comparing with s
            // then keeps it from dropping the newer socket.
            if (socket_.get() == s) drop(socket_);
        };
        // Unlike the TCP link, this one reports each socket error as refused, whatever its cause.
        QObject::connect(s, &QBluetoothSocket::errorOccurred, watch.scope,
                         [fail](QBluetoothSocket::SocketError) { fail(LinkConnectOutcome::refused()); });
        QObject::connect(s, &QBluetoothSocket::stateChanged, watch.scope, [s, settle] {
            if (s->state() == QBluetoothSocket::SocketState::ConnectedState) settle(LinkConnectOutcome::connected());
        });
        // A successful connection deletes the scope and this timer with it, so the time-out does
        // not later drop a working socket.
        QTimer::singleShot(timeoutMs, watch.scope, [fail] { fail(LinkConnectOutcome::timedOut()); });
        // Called last, so the handlers are in place for a failure signalled during the call
        // itself. The socket is still valid then, because drop() defers its deletion.
        s->connectToService(device, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
        return watch.pending->future();
    }
    bool isConnected() const override {
        return socket_ && socket_->state() == QBluetoothSocket::SocketState::ConnectedState;
    }
    QFuture<bool> write(const QByteArray& bytes) override {
        if (!isConnected()) return answered(false);
        return writeAll(*socket_, bytes);
    }
    bool disconnectLink() override {
        if (socket_) {
            socket_->disconnectFromService();
            drop(socket_);
        }
        return true;
    }

private:
    std::unique_ptr<QBluetoothSocket> socket_;
};

class NetworkPrinterLink : public PrinterLink {
public:
    ~NetworkPrinterLink() override { drop(socket_); }

    QFuture<LinkConnectOutcome> connectTo(const QString& address, int timeoutMs) override {
        const HostPort target = parseHostPort(address);
        // parseHostPort() signals a malformed address through an empty host or port 0, and either
        // one stops here before the current socket is touched.
        if (target.host.isEmpty() || target.port == 0)
            return answered(LinkConnectOutcome::failed(QStringLiteral("Invalid printer address.")));
        drop(socket_);
        socket_ = std::make_unique<QTcpSocket>();
        QTcpSocket* s = socket_.get();
        const Watch<LinkConnectOutcome> watch(s, LinkConnectOutcome::failed(QStringLiteral("no answer")));
        const auto settle = watch.settler();
        const auto fail = [this, s, settle](LinkConnectOutcome outcome) {
            settle(std::move(outcome));
            if (socket_.get() == s) drop(socket_);
        };
        QObject::connect(s, &QAbstractSocket::errorOccurred, watch.scope, [fail](QAbstractSocket::SocketError e) {
            // Qt's own time-out can come before the timer below; both give the same outcome.
            if (e == QAbstractSocket::SocketTimeoutError) return fail(LinkConnectOutcome::timedOut());
            if (e == QAbstractSocket::ConnectionRefusedError) return fail(LinkConnectOutcome::refused());
            fail(LinkConnectOutcome::failed(QStringLiteral("Printer network connection failed.")));
        });
        // A state passed on the way (host lookup, connecting) is no answer yet.
        QObject::connect(s, &QAbstractSocket::connected, watch.scope,
                         [settle] { settle(LinkConnectOutcome::connected()); });
        QTimer::singleShot(timeoutMs, watch.scope, [fail] { fail(LinkConnectOutcome::timedOut()); });
        s->connectToHost(target.host, target.port);
        return watch.pending->future();
    }
    bool isConnected() const override { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
    QFuture<bool> write(const QByteArray& bytes) override {
        if (!isConnected()) return answered(false);
        return writeAll(*socket_, bytes);
    }
    bool disconnectLink() override {
        if (socket_) {
            socket_->disconnectFromHost();
            drop(socket_);
        }
        return true;
    }

private:
    std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace

std::unique_ptr<PrinterLink> createBluetoothPrinterLink() { return std::make_unique<BluetoothPrinterLink>(); }
std::unique_ptr<PrinterLink> createNetworkPrinterLink() { return std::make_unique<NetworkPrinterLink>(); }

// Tells three forms apart: brackets, exactly one colon, and the rest taken whole as the host. A
// bare IPv6 address has several colons, so it falls into the last form and gets the default port.
HostPort parseHostPort(const QString& address, quint16 defaultPort) {
    const QString text = address.trimmed();
    HostPort out;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return {};
        // For "[::1]:9100" the closing bracket is at index 4, so the host is the 3 characters
        // "::1" and the rest is ":9100".
        out.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return {};
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const int colon = text.indexOf(QLatin1Char(':'));
        out.host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        out.host = text;
    }
    // Null means no colon was seen. A trailing colon, as in "printer:", leaves an empty but
    // non-null text, which fails to parse and gives port 0 instead of the default.
    if (portText.isNull()) {
        out.port = defaultPort;
    } else {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // Checked before narrowing: 70000 fits a uint but would wrap to 4464 as a quint16.
        out.port = ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
    }
    return out;
}

}  // namespace qpos
