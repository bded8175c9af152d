/*
 * Wraps Qt's discovery agent behind the BluetoothScanner interface. Each start() drops the earlier
 * scan, forgets the addresses seen and, if there is an adapter, creates a fresh agent whose
 * signals are turned into deviceFound, finished and failed. The set of seen addresses lasts for
 * one scan, so a new scan reports the same devices again.
 */
#include "platform/bluetooth_scanner.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QSet>
#include <QTimer>

namespace qpos {

bool bluetoothAdapterPresent() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

namespace {

class QtBluetoothScanner : public BluetoothScanner {
public:
    void start() override {
        // Cuts off the earlier agent first, so its late results cannot enter the set cleared next.
        stop();
        seen_.clear();
        if (!bluetoothAdapterPresent()) {
            // Reported from the event loop, as a real scan's answer would be.
            QTimer::singleShot(0, this, [this] { emit failed(kNoBluetoothAdapter); });
            return;
        }
        agent_ = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
        agent_->setLowEnergyDiscoveryTimeout(8000);
        connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo& info) {
                    // Upper case gives each address one spelling, both for the duplicate check and
                    // for the listener.
                    const QString address = info.address().toString().toUpper();
                    if (address.isEmpty() || seen_.contains(address)) return;
                    seen_.insert(address);
                    emit deviceFound({info.name().trimmed(), address});
                });
        connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { emit finished(); });
        connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                    switch (error) {
                    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
                        emit failed(QStringLiteral("Bluetooth is switched off. Switch it on and scan again."));
                        break;
                    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
                        emit failed(kNoBluetoothAdapter);
                        break;
                    // The agent still exists here, because stop() disconnects this handler before
                    // releasing it.
                    default: emit failed(agent_->errorString());
                    }
                });
        // Receipt printers speak classic Bluetooth (the serial port profile).
        agent_->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    }
    void stop() override {
        if (agent_) {
            // Disconnecting comes first so that nothing emitted while stopping is passed on: a
            // scan ended by stop() reports neither finished nor failed.
            agent_->disconnect(this);
            agent_->stop();
            agent_.reset();
        }
    }
    // The agent is kept after a scan ends by itself, so its presence alone does not mean scanning.
    bool isScanning() const override { return agent_ && agent_->isActive(); }

private:
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent_;
    QSet<QString> seen_;
};

}  // namespace

std::unique_ptr<BluetoothScanner> createPlatformBluetoothScanner() { return std::make_unique<QtBluetoothScanner>(); }

}  // namespace qpos
