#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace qpos {

// A Bluetooth device seen by a scan.
struct BluetoothDeviceInfo {
    QString name;     // as the device announces it; may be empty
    QString address;  // "AA:BB:CC:DD:EE:FF"

    bool operator==(const BluetoothDeviceInfo&) const = default;
};

// Finds the Bluetooth printers in reach, for the printer setup to choose
// from. A scan runs on the event loop: deviceFound for each device (once per
// address), then finished, or failed with a sentence for the user (no
// adapter, Bluetooth switched off, ...). Printers are paired by the
// operating system; a scan only lists what is in reach.
class BluetoothScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BluetoothScanner() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isScanning() const = 0;

signals:
    void deviceFound(const qpos::BluetoothDeviceInfo& device);
    void finished();
    void failed(const QString& reason);
};

inline const QString kNoBluetoothAdapter = QStringLiteral("No Bluetooth adapter is available on this computer.");

// Whether this computer has a Bluetooth adapter the system reports.
bool bluetoothAdapterPresent();

// The scanner of this platform (Qt Bluetooth's device discovery); without an
// adapter its scans fail at once with kNoBluetoothAdapter.
std::unique_ptr<BluetoothScanner> createPlatformBluetoothScanner();

}  // namespace qpos
