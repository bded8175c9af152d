#pragma once

#include <QList>
#include <QString>
#include <QTimer>

#include "platform/bluetooth_scanner.h"

namespace qpos::test {

// A Bluetooth scanner that reports the devices it is given from the event
// loop, then finishes, or fails with `failure` when that is set.
class FakeBluetoothScanner : public BluetoothScanner {
public:
    void start() override {
        ++starts;
        scanning = true;
        QTimer::singleShot(0, this, [this] {
            if (!scanning) return;
            if (!failure.isEmpty()) {
                scanning = false;
                emit failed(failure);
                return;
            }
            for (const BluetoothDeviceInfo& d : devices) emit deviceFound(d);
            if (finishes) {
                scanning = false;
                emit finished();
            }
        });
    }
    void stop() override { scanning = false; }
    bool isScanning() const override { return scanning; }

    QList<BluetoothDeviceInfo> devices;
    QString failure;
    bool finishes = true;
    bool scanning = false;
    int starts = 0;
};

}  // namespace qpos::test
