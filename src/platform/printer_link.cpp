#include "platform/printer_link.h"

#include <QBluetoothAddress>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <optional>
#include <type_traits>

#include "platform/bluetooth_scanner.h"
#include "utils/log_categories.h"

namespace qpos {

namespace {

constexpr int kWriteTimeoutMs = 10000;

// Runs the event loop until `done` holds or `timeoutMs` pass; true when it
// holds. It is asked at each `signal` and every 50 ms, so a state passed on
// the way (host lookup, connecting) never ends the wait early.
template <typename Sender, typename Signal>
bool waitFor(Sender* sender, Signal signal, int timeoutMs, const std::function<bool()>& done) {
    if (done()) return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done()) loop.quit();
    };
    QObject::connect(sender, signal, &loop, check);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(50);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return done();
}

// Writes everything and waits until the socket's buffer has drained.
template <typename Socket>
bool writeAll(Socket& socket, const QByteArray& bytes) {
    if (socket.write(bytes) != bytes.size()) return false;
    const auto drained = [&socket] { return socket.bytesToWrite() == 0; };
    for (int waited = 0; !drained() && waited < kWriteTimeoutMs; waited += 100) {
        if (socket.state() != std::remove_reference_t<Socket>::SocketState::ConnectedState) return false;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &Socket::bytesWritten, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return drained();
}

class BluetoothPrinterLink : public PrinterLink {
public:
    LinkConnectOutcome connectTo(const QString& address, int timeoutMs) override {
        const QBluetoothAddress device(address);
        if (device.isNull()) return LinkConnectOutcome::failed(QStringLiteral("Invalid printer MAC address."));
        if (!bluetoothAdapterPresent()) return LinkConnectOutcome::failed(kNoBluetoothAdapter);
        socket_ = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
        QString error;
        QObject::connect(socket_.get(), &QBluetoothSocket::errorOccurred, socket_.get(),
                         [&error, s = socket_.get()](QBluetoothSocket::SocketError) {
                             error = s->errorString().isEmpty() ? QStringLiteral("Bluetooth error") : s->errorString();
                         });
        socket_->connectToService(device, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
        auto* s = socket_.get();
        const bool answered = waitFor(s, &QBluetoothSocket::stateChanged, timeoutMs, [s, &error] {
            return s->state() == QBluetoothSocket::SocketState::ConnectedState || !error.isEmpty();
        });
        if (s->state() == QBluetoothSocket::SocketState::ConnectedState) return LinkConnectOutcome::connected();
        const bool wasError = !error.isEmpty();
        socket_->abort();
        socket_.reset();
        if (!answered) return LinkConnectOutcome::timedOut();
        return wasError ? LinkConnectOutcome::refused() : LinkConnectOutcome::failed(QStringLiteral("no answer"));
    }
    bool isConnected() const override {
        return socket_ && socket_->state() == QBluetoothSocket::SocketState::ConnectedState;
    }
    bool write(const QByteArray& bytes) override {
        if (!isConnected()) return false;
        return writeAll(*socket_, bytes);
    }
    bool disconnectLink() override {
        if (socket_) {
            socket_->disconnectFromService();
            socket_.reset();
        }
        return true;
    }

private:
    std::unique_ptr<QBluetoothSocket> socket_;
};

class NetworkPrinterLink : public PrinterLink {
public:
    LinkConnectOutcome connectTo(const QString& address, int timeoutMs) override {
        const HostPort target = parseHostPort(address);
        if (target.host.isEmpty() || target.port == 0)
            return LinkConnectOutcome::failed(QStringLiteral("Invalid printer address."));
        socket_ = std::make_unique<QTcpSocket>();
        std::optional<QAbstractSocket::SocketError> error;
        QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, socket_.get(),
                         [&error](QAbstractSocket::SocketError e) { error = e; });
        socket_->connectToHost(target.host, target.port);
        // Waits in a local event loop, not in waitForConnected: the window
        // keeps painting while a printer that is off lets the time run out.
        auto* s = socket_.get();
        const bool answered = waitFor(s, &QAbstractSocket::stateChanged, timeoutMs, [s, &error] {
            return s->state() == QAbstractSocket::ConnectedState || error.has_value();
        });
        if (s->state() == QAbstractSocket::ConnectedState) return LinkConnectOutcome::connected();
        socket_->abort();
        socket_.reset();
        if (!answered || error == QAbstractSocket::SocketTimeoutError) return LinkConnectOutcome::timedOut();
        if (error == QAbstractSocket::ConnectionRefusedError) return LinkConnectOutcome::refused();
        return LinkConnectOutcome::failed(QStringLiteral("Printer network connection failed."));
    }
    bool isConnected() const override { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
    bool write(const QByteArray& bytes) override {
        if (!isConnected()) return false;
        return writeAll(*socket_, bytes);
    }
    bool disconnectLink() override {
        if (socket_) {
            socket_->disconnectFromHost();
            socket_.reset();
        }
        return true;
    }

private:
    std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace

std::unique_ptr<PrinterLink> createBluetoothPrinterLink() { return std::make_unique<BluetoothPrinterLink>(); }
std::unique_ptr<PrinterLink> createNetworkPrinterLink() { return std::make_unique<NetworkPrinterLink>(); }

HostPort parseHostPort(const QString& address, quint16 defaultPort) {
    const QString text = address.trimmed();
    HostPort out;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return {};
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
    if (portText.isNull()) {
        out.port = defaultPort;
    } else {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        out.port = ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
    }
    return out;
}

}  // namespace qpos
