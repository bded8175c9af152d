#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/store_settings.h"
#include "platform/bluetooth_scanner.h"
#include "viewmodels/thermal_printer_link_rules.h"

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;

namespace qpos {

class AppTextField;
class BluetoothPrinterService;
class PrinterStatus;
class StatusBadge;

// The printer setup's "Thermal Receipt Printer" section: the ESC/POS printer
// the text printouts go to, a Bluetooth printer chosen from a scan or a
// network printer by host and port, with a test print through it. A test
// page that prints stores the link at once; a failed one leaves the stored
// link as it was and says why. The chip shows the last real outcome of
// reaching the printer (thermal_link::printerReady).
class ThermalPrinterCard : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        BluetoothPrinterService* printer = nullptr;
        PrinterStatus* status = nullptr;
        // Made on the first scan, so no Bluetooth stack is asked before.
        std::function<std::unique_ptr<BluetoothScanner>()> makeScanner{};
        // The settings as the screen's form stands (unsaved paper and store
        // details included); none before they are loaded.
        std::function<std::optional<StoreSettings>()> currentSettings{};
        // Stores a whole settings record (the link of a test page that printed).
        std::function<void(const StoreSettings&)> save{};
        std::function<QDateTime()> now{};
    };

    explicit ThermalPrinterCard(Dependencies deps, QWidget* parent = nullptr);
    ~ThermalPrinterCard() override;

    // Puts the stored link into the form.
    void load(const StoreSettings& stored);
    const thermal_link::LinkForm& form() const { return form_; }
    // `base` with the form's link when the form describes a usable one, else `base` unchanged.
    StoreSettings withChosenLink(const StoreSettings& base) const;

    void chooseKind(thermal_link::Kind kind);
    void startScan();
    void testPrint();
    bool isBusy() const { return busy_; }

protected:

private:
    void refresh();
    void chooseDevice(int row);
    // The answer of a test print: the link stored when it printed, else why not.
    void testPrinted(const StoreSettings& next, const thermal_link::LinkTarget& link, bool printed,
                     const QString& reason);

    Dependencies deps_;
    thermal_link::LinkForm form_;
    std::optional<StoreSettings> stored_;
    std::unique_ptr<BluetoothScanner> scanner_;
    QList<BluetoothDeviceInfo> devices_;
    bool scanStarted_ = false;
    bool scanning_ = false;
    QString scanFailure_;
    bool busy_ = false;

    StatusBadge* chip_ = nullptr;
    QLabel* currentLink_ = nullptr;
    QWidget* kindBox_ = nullptr;
    QAbstractButton* bluetoothButton_ = nullptr;
    QAbstractButton* networkButton_ = nullptr;
    QWidget* bluetoothBox_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QLabel* scanStatus_ = nullptr;
    QListWidget* deviceList_ = nullptr;
    QLabel* chosenDevice_ = nullptr;
    QWidget* networkBox_ = nullptr;
    AppTextField* hostField_ = nullptr;
    AppTextField* portField_ = nullptr;
    QPushButton* testButton_ = nullptr;
};

}  // namespace qpos
