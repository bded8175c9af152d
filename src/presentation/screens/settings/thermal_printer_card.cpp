/*
 * Builds the thermal printer section and keeps one form of the chosen link, which the type
 * buttons, the scan list and the host and port fields write into. Choosing, scanning and testing
 * change that state and then call refresh(), which derives labels, visibility and enabled states
 * from it. A test print runs from testPrint() through the connect and print answers to
 * testPrinted(), which hands a link that printed to the save callback. The line with the current
 * link stays hidden until load() or a printed test page gives stored settings.
 */
#include "presentation/screens/settings/thermal_printer_card.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "presentation/shell/app_shell.h"
#include "services/printer_status.h"
#include "services/thermal_printer_service.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/section_card.h"
#include "widgets/surface.h"
#include "widgets/text_style.h"
#include "widgets/theme_context.h"

namespace qpos {

namespace tl = thermal_link;

namespace {

// A null role leaves the property unset, as for the current-link line, which gets its own bold
// font instead.
QLabel* textLabel(const QString& text, const char* role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (role) l->setProperty("role", QString::fromLatin1(role));
    return l;
}

}  // namespace

ThermalPrinterCard::ThermalPrinterCard(Dependencies deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("thermalPrinterCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    chip_ = new StatusBadge("printer-alert", tl::kMissing, StatusTone::pending, this);
    chip_->setObjectName(QStringLiteral("thermalStatusChip"));
    auto* card = new SectionCard(tl::kSectionTitle, body, chip_, false, false, this);
    card->setObjectName(QStringLiteral("thermalSectionCard"));
    outer->addWidget(card);

    v->addWidget(textLabel(tl::kSectionText, "muted", body));
    currentLink_ = textLabel(QString(), nullptr, body);
    currentLink_->setObjectName(QStringLiteral("thermalCurrentLink"));
    QFont strong = currentLink_->font();
    strong.setWeight(QFont::DemiBold);
    currentLink_->setFont(strong);
    v->addWidget(currentLink_);

    // Bluetooth or network.
    kindBox_ = new QWidget(body);
    kindBox_->setObjectName(QStringLiteral("thermalKindBox"));
    auto* kh = new QHBoxLayout(kindBox_);
    kh->setContentsMargins(0, 0, 0, 0);
    kh->setSpacing(8);
    // The group is exclusive by Qt's default, so one button being checked unchecks the other.
    auto* group = new QButtonGroup(kindBox_);
    auto segment = [&](const QString& text, const QString& objectName, tl::Kind kind) {
        auto* b = new QPushButton(text, kindBox_);
        b->setObjectName(objectName);
        b->setCheckable(true);
        setSegmentButton(b);
        group->addButton(b);
        kh->addWidget(b, 1);
        // setChecked() does not emit clicked, so refresh() can check a button without choosing the
        // kind again.
        connect(b, &QPushButton::clicked, this, [this, kind] { chooseKind(kind); });
        return b;
    };
    bluetoothButton_ = segment(tl::kBluetoothLabel, QStringLiteral("thermalBluetoothButton"), tl::Kind::bluetooth);
    networkButton_ = segment(tl::kNetworkLabel, QStringLiteral("thermalNetworkButton"), tl::Kind::network);
    v->addWidget(kindBox_);

    // Bluetooth: scan and choose.
    bluetoothBox_ = new QWidget(body);
    bluetoothBox_->setObjectName(QStringLiteral("thermalBluetoothBox"));
    auto* bv = new QVBoxLayout(bluetoothBox_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(8);
    auto* scanRow = new QHBoxLayout;
    scanRow->setSpacing(12);
    scanButton_ = new QPushButton(tl::kScanLabel, bluetoothBox_);
    scanButton_->setObjectName(QStringLiteral("thermalScanButton"));
    scanButton_->setProperty("variant", QStringLiteral("outlined"));
    scanButton_->setMinimumHeight(40);
    connect(scanButton_, &QPushButton::clicked, this, &ThermalPrinterCard::startScan);
    scanRow->addWidget(scanButton_, 0, Qt::AlignVCenter);
    scanStatus_ = textLabel(QString(), "caption", bluetoothBox_);
    scanStatus_->setObjectName(QStringLiteral("thermalScanStatus"));
    scanRow->addWidget(scanStatus_, 1, Qt::AlignVCenter);
    bv->addLayout(scanRow);
    deviceList_ = new QListWidget(bluetoothBox_);
    deviceList_->setObjectName(QStringLiteral("thermalDeviceList"));
    deviceList_->setMinimumHeight(120);
    deviceList_->setMaximumHeight(200);
    // Follows the current row, so moving through the list with the keyboard chooses a device just
    // as a click does.
    connect(deviceList_, &QListWidget::currentRowChanged, this, &ThermalPrinterCard::chooseDevice);
    bv->addWidget(deviceList_);
    chosenDevice_ = textLabel(QString(), "body", bluetoothBox_);
    chosenDevice_->setObjectName(QStringLiteral("thermalChosenDevice"));
    bv->addWidget(chosenDevice_);
    v->addWidget(bluetoothBox_);

    // Network: host and port.
    networkBox_ = new QWidget(body);
    networkBox_->setObjectName(QStringLiteral("thermalNetworkBox"));
    auto* nv = new QVBoxLayout(networkBox_);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(6);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    hostField_ = new AppTextField(tl::kHostLabel,
                                  {.hint = QStringLiteral("192.168.1.50"),
                                   .keyboard = KeyboardType::url,
                                   .validator = [](const QString& text) { return tl::hostError(text); },
                                   .name = QStringLiteral("thermalHostField")},
                                  networkBox_);
    portField_ = new AppTextField(tl::kPortLabel,
                                  {.hint = QString::number(tl::kDefaultPort),
                                   .keyboard = KeyboardType::number,
                                   .validator = [](const QString& text) { return tl::portError(text); },
                                   .name = QStringLiteral("thermalPortField")},
                                  networkBox_);
    fields->addWidget(hostField_, 3, Qt::AlignTop);
    fields->addWidget(portField_, 1, Qt::AlignTop);
    nv->addLayout(fields);
    nv->addWidget(textLabel(tl::kNetworkHint, "caption", networkBox_));
    // The text goes into the form on each change, valid or not. It is validated here only while an
    // error is showing: a half-typed host is not marked wrong early, but a shown message is
    // checked again with each edit.
    connect(hostField_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.host = text;
        if (!hostField_->errorText().isEmpty()) hostField_->validate();
    });
    connect(portField_, &AppTextField::textChanged, this, [this](const QString& text) {
        form_.port = text;
        if (!portField_->errorText().isEmpty()) portField_->validate();
    });
    v->addWidget(networkBox_);

    testButton_ = new QPushButton(tl::kTestPrintLabel, body);
    testButton_->setObjectName(QStringLiteral("thermalTestPrintButton"));
    testButton_->setMinimumHeight(44);
    connect(testButton_, &QPushButton::clicked, this, &ThermalPrinterCard::testPrint);
    v->addWidget(testButton_, 0, Qt::AlignLeft);

    // Connected last, because refresh() uses the widgets above without null checks and must not
    // run before they exist.
    if (deps_.status) connect(deps_.status, &PrinterStatus::changed, this, &ThermalPrinterCard::refresh);
    // The status chip paints in the theme's ready or pending colour.
    onThemeChanged(this, [this] { refresh(); });
    refresh();
}

// scanner_ is null when no scan was ever asked for; otherwise it is told to stop whether or not
// one is running.
ThermalPrinterCard::~ThermalPrinterCard() {
    if (scanner_) scanner_->stop();
}

// Replaces the whole form, so edits of the link that were not stored are dropped. Devices already
// found stay listed.
void ThermalPrinterCard::load(const StoreSettings& stored) {
    stored_ = stored;
    form_ = tl::LinkForm::fromSettings(stored);
    {
        // form_ already holds these values. With the signals let through, the handlers would write
        // them back and could validate a field whose old error is cleared just below.
        const QSignalBlocker b1(hostField_), b2(portField_);
        hostField_->setText(form_.host);
        portField_->setText(form_.port);
    }
    hostField_->clearError();
    portField_->clearError();
    refresh();
}

// Takes the link as the form now stands, tested or not, and stores nothing itself.
StoreSettings ThermalPrinterCard::withChosenLink(const StoreSettings& base) const {
    const auto link = tl::target(form_);
    return link ? tl::withLink(base, *link) : base;
}

// Only the kind changes. The Bluetooth address, host and port stay in the form, so switching there
// and back loses none of them.
void ThermalPrinterCard::chooseKind(tl::Kind kind) {
    form_.kind = kind;
    refresh();
}

// One button starts and stops: a call while scanning_ is set ends the scan and keeps the devices
// found so far. The scanner is made once and reused, so its signals are connected only when it is
// made; connecting them on each scan would run the handlers several times.
void ThermalPrinterCard::startScan() {
    if (!scanner_) {
        if (!deps_.makeScanner) return;
        scanner_ = deps_.makeScanner();
        if (!scanner_) return;
        connect(scanner_.get(), &BluetoothScanner::deviceFound, this, [this](const BluetoothDeviceInfo& device) {
            // A device equal to one already listed is skipped. devices_ and the list must grow
            // together, since chooseDevice() uses the row as an index: the third new device is row
            // 2 and devices_[2].
            if (devices_.contains(device)) return;
            devices_ << device;
            deviceList_->addItem(tl::deviceLabel(device));
            refresh();
        });
        connect(scanner_.get(), &BluetoothScanner::finished, this, [this] {
            scanning_ = false;
            refresh();
        });
        connect(scanner_.get(), &BluetoothScanner::failed, this, [this](const QString& reason) {
            scanning_ = false;
            scanFailure_ = reason;
            refresh();
        });
    }
    if (scanning_) {
        scanner_->stop();
        scanning_ = false;
        refresh();
        return;
    }
    // A new scan starts from an empty list, but the device in form_ is left alone, so an earlier
    // choice outlives the rescan.
    devices_.clear();
    {
        // Clearing can change the current row, and that is not a choice by the user.
        const QSignalBlocker block(deviceList_);
        deviceList_->clear();
    }
    scanFailure_.clear();
    // Stays true from the first scan on, so the status text can tell "not scanned yet" from a scan
    // that found nothing.
    scanStarted_ = true;
    scanning_ = true;
    refresh();
    // A scanner may answer at once (no adapter), so the state is set first.
    scanner_->start();
}

// Choosing a device also sets the kind to Bluetooth. A row of -1, which Qt sends when no row is
// current, leaves the form as it was.
void ThermalPrinterCard::chooseDevice(int row) {
    if (row < 0 || row >= devices_.size()) return;
    form_.kind = tl::Kind::bluetooth;
    form_.bluetoothAddress = devices_.at(row).address;
    form_.bluetoothName = devices_.at(row).name;
    refresh();
}

// Tests the link in the form, not the stored one. busy_ is set before connecting and cleared in
// testPrinted(), so a second call in between does nothing.
void ThermalPrinterCard::testPrint() {
    if (busy_ || !deps_.printer) return;
    if (form_.kind == tl::Kind::network) {
        // The host result is kept first so that both fields are validated: with a bad host and a
        // bad port, both show their message in one go.
        const bool hostOk = hostField_->validate();
        if (!portField_->validate() || !hostOk) return;
    }
    // target() is dereferenced below without a check, which relies on linkError() naming an error
    // for a form that gives no link.
    if (const QString error = tl::linkError(form_); !error.isEmpty()) return AppMessenger::showMessage(error, true);
    // The callback wins over stored_ when it is set, so the page is printed with the paper size as
    // the screen now shows it. If the callback gives none, the test ends quietly without falling
    // back to stored_.
    const std::optional<StoreSettings> current = deps_.currentSettings ? deps_.currentSettings() : stored_;
    if (!current) return;
    const tl::LinkTarget link = *tl::target(form_);
    const StoreSettings next = tl::withLink(*current, link);
    busy_ = true;
    refresh();
    // Connecting answers later (up to the service's time-out); a card gone by
    // then drops the answer.
    BluetoothPrinterService* printer = deps_.printer;
    const QDateTime now = deps_.now ? deps_.now() : QDateTime::currentDateTime();
    // Made before connecting, so the page carries the link and time of the click however late the
    // printer answers.
    const QStringList lines = tl::testPageLines(next, link, now);
    // Holds copies of the settings and the link: the form may be edited while the printer answers,
    // and what gets stored must be what was tested.
    const auto finish = [this, printer, next, link](bool printed) {
        testPrinted(next, link, printed, printer->lastError().value_or(QStringLiteral("The printer did not answer.")));
    };
    // A failed connect skips the printing but ends in the same finish, so busy_ is cleared there
    // too.
    printer->connectFromSettings(next).then(this, [this, printer, next, lines, finish](bool connected) {
        if (!connected) return finish(false);
        printer->printLines(lines, next.printerConnectionType, next.printerPaperSize).then(this, finish);
    });
}

void ThermalPrinterCard::testPrinted(const StoreSettings& next, const tl::LinkTarget& link, bool printed,
                                     const QString& reason) {
    busy_ = false;
    if (printed) {
        if (deps_.save)
            runGuarded(
                QStringLiteral("Thermal printer link save"), [this, next] { deps_.save(next); }, FailureMode::CrashLog);
        // Follows the tested link even without a save callback, so the current-link line and the
        // chip use it at once. On failure stored_ is untouched and the form keeps the link for
        // another try.
        stored_ = next;
        AppMessenger::showMessage(tl::testPrintedMessage(link));
    } else {
        AppMessenger::showMessage(tl::testFailedMessage(reason), true);
    }
    refresh();
}

// Reads the fields and changes none of them, so it may be called as often as needed once the
// widgets exist.
void ThermalPrinterCard::refresh() {
    const bool bluetooth = form_.kind == tl::Kind::bluetooth;
    {
        // Qt ignores unchecking the checked button of an exclusive group, so on a change to
        // network the first call does nothing and the second one unchecks Bluetooth.
        const QSignalBlocker b1(bluetoothButton_), b2(networkButton_);
        bluetoothButton_->setChecked(bluetooth);
        networkButton_->setChecked(!bluetooth);
    }
    bluetoothBox_->setVisible(bluetooth);
    networkBox_->setVisible(!bluetooth);

    currentLink_->setText(stored_ ? tl::currentLinkText(*stored_) : QString());
    currentLink_->setVisible(stored_.has_value());
    // Judged from the stored settings, not the form: editing the link does not turn the chip.
    // Without a status service the last outcome counts as none.
    const bool ready = tl::printerReady(deps_.status ? deps_.status->lastOk() : std::nullopt, stored_);
    chip_->setIcon(ready ? "printer" : "printer-alert");
    chip_->setLabel(ready ? tl::kReady : tl::kMissing);
    chip_->setTone(ready ? StatusTone::ready : StatusTone::pending);

    scanButton_->setText(scanning_ ? tl::kStopScanLabel : tl::kScanLabel);
    // Left enabled during a scan, because the button then stops it.
    scanButton_->setEnabled(!busy_ && deps_.makeScanner != nullptr);
    const QString status = tl::scanStatusText(scanStarted_, scanning_, int(devices_.size()), scanFailure_);
    scanStatus_->setText(status);
    scanStatus_->setVisible(!status.isEmpty());
    deviceList_->setVisible(!devices_.isEmpty());
    // Tidied for display only; form_ keeps the address as the scan gave it. " aa:bb" would show as
    // "AA:BB".
    const QString address = form_.bluetoothAddress.trimmed().toUpper();
    chosenDevice_->setText(
        address.isEmpty() ? QString() : QStringLiteral("Chosen: ") + tl::deviceLabel({form_.bluetoothName, address}));
    chosenDevice_->setVisible(!address.isEmpty());

    // The same two conditions that testPrint() checks on entry.
    testButton_->setEnabled(!busy_ && deps_.printer != nullptr);
    testButton_->setText(busy_ ? tl::kTestingLabel : tl::kTestPrintLabel);
}

}  // namespace qpos
