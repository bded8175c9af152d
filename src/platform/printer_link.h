#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>

namespace qpos {

// The outcome of one connection attempt of a printer link.
struct LinkConnectOutcome {
    enum class Kind { connected, refused, timedOut, failed };
    Kind kind = Kind::failed;
    QString error;  // the link's own words for `failed`

    bool ok() const { return kind == Kind::connected; }
    static LinkConnectOutcome connected() { return {Kind::connected, {}}; }
    static LinkConnectOutcome refused() { return {Kind::refused, {}}; }
    static LinkConnectOutcome timedOut() { return {Kind::timedOut, {}}; }
    static LinkConnectOutcome failed(QString error) { return {Kind::failed, std::move(error)}; }
};

// A byte link to a thermal printer. Nothing waits on the link: a connection
// attempt and a write answer through their futures, on the thread that asked
// (the event loop's, where the link lives), once the device answered or the
// time ran out; the window keeps working meanwhile. One write carries one
// whole job, so two jobs never interleave.
class PrinterLink {
public:
    virtual ~PrinterLink() = default;
    // A new attempt replaces one still under way (that one answers `failed`).
    virtual QFuture<LinkConnectOutcome> connectTo(const QString& address, int timeoutMs) = 0;
    virtual bool isConnected() const = 0;
    // True once every byte was handed to the device.
    virtual QFuture<bool> write(const QByteArray& bytes) = 0;
    virtual bool disconnectLink() = 0;
};

// Bluetooth RFCOMM to the printer's Serial Port Profile service; the address
// is the printer's MAC address ("AA:BB:CC:DD:EE:FF").
std::unique_ptr<PrinterLink> createBluetoothPrinterLink();

// A raw TCP socket to a network printer; the address is "host" or
// "host:port", the port 9100 when none is given.
std::unique_ptr<PrinterLink> createNetworkPrinterLink();

// Splits "host:port" (IPv6 in brackets: "[::1]:9100"); the port is
// `defaultPort` when absent, 0 when it is not a number from 1 to 65535.
struct HostPort {
    QString host;
    quint16 port = 0;
};
HostPort parseHostPort(const QString& address, quint16 defaultPort = 9100);

}  // namespace qpos
