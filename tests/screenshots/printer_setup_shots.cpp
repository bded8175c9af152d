/*
 * Drives one printer settings screen per window size through five states and saves a picture of
 * each. The sample store settings are saved to the repository first, then loaded by the view model
 * that both screens share. Printing and Bluetooth are served by test doubles, so no device is
 * needed. The steps within a round build on each other: scrolling needs a finished layout, and a
 * device can be chosen only after the scan has filled the list.
 */
#include "printer_setup_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/settings/printer_setup_screen.h"
#include "services/local_host_control.h"
#include "services/printer_status.h"
#include "services/thermal_printer_service.h"
#include "support/event_loop.h"
#include "support/fake_bluetooth_scanner.h"
#include "support/fake_printing.h"
#include "support/settings_env.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

namespace {

// Resizes and shows the widget, then runs queued calls and pending events before grabbing it, so
// that changes made just before the call are in the picture. Calling it again on a visible screen
// only refreshes it.
void grabShot(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

void renderPrinterSetupShots(const QString& folder, const QString& suffix) {
    test::SettingsEnv env;
    StoreSettings s = env.repository.getSettings();
    s.storeName = QStringLiteral("Corner Store");
    s.printerPaperSize = QStringLiteral("80mm");
    s.receiptTemplate = QStringLiteral("premium");
    s.openCashDrawerAfterPrint = true;
    s.enableLabelPrinting = true;
    // Saving has to come before loadSettings() below, which is what brings these values into the
    // view model.
    env.repository.saveSettings(s);
    NoLocalHostControl host;
    SettingsViewModel settings(env.repository, host);
    settings.loadSettings();
    test::FakePrintService printer;
    CashDrawerSettings policy{true, true, false, true};
    test::FakePrinterLink bluetoothLink;
    // The thermal service and the screen get the same status object. It and the services are
    // declared outside the loop because the screens hold plain pointers to them.
    PrinterStatus status;
    BluetoothPrinterService thermal{{bluetoothLink, nullptr, nullptr, &status}};

    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        PrinterSetupScreen::Dependencies deps;
        deps.settings = &settings;
        deps.print = &printer;
        deps.can = [](const QString&) { return true; };
        deps.isAdmin = [] { return true; };
        // The policy is handed out as a copy and saving does nothing, so both sizes start from the
        // same drawer policy.
        deps.loadDrawerPolicy = [&] { return policy; };
        deps.saveDrawerPolicy = [](const CashDrawerSettings&) {};
        deps.recordDrawerEvent = [](const QString&, const QString&, const QString&, const QString&) {};
        deps.thermalPrinter = &thermal;
        deps.printerStatus = &status;
        deps.bluetoothScanner = [] {
            auto scanner = std::make_unique<test::FakeBluetoothScanner>();
            // The third device has no name, so the list also meets one that is known only by its
            // address.
            scanner->devices = {{QStringLiteral("XP-58 Receipt Printer"), QStringLiteral("00:11:22:33:44:55")},
                                {QStringLiteral("MTP-II"), QStringLiteral("66:55:44:33:22:11")},
                                {QString(), QStringLiteral("12:34:56:78:9A:BC")}};
            return scanner;
        };
        PrinterSetupScreen screen(std::move(deps));
        const QString base = QStringLiteral("printer-setup-%1x%2").arg(size.width()).arg(size.height());
        grabShot(screen, folder, base + suffix, size);
        // findChild() matches the object name and gives null for an unknown one. The results are
        // used directly, so the names here must follow those set in the screen.
        auto* drawerTest = screen.findChild<QPushButton*>(QStringLiteral("printerTestDrawerButton"));
        screen.findChild<QScrollArea*>(QStringLiteral("printerSetupScroll"))->ensureWidgetVisible(drawerTest, 0, 40);
        grabShot(screen, folder, base + QStringLiteral("-drawer") + suffix, size);
        screen.findChild<QPushButton*>(QStringLiteral("printerLabelGroupHeader"))->click();
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("printerSetupScroll"));
        // Opening the group changes the height of the page. The events are handled first so that
        // the scroll below works with the new positions.
        QCoreApplication::processEvents();
        auto* labelHeader = screen.findChild<QWidget*>(QStringLiteral("printerLabelGroupHeader"));
        scroll->ensureWidgetVisible(labelHeader, 0, 10);
        grabShot(screen, folder, base + QStringLiteral("-labels") + suffix, size);
        screen.findChild<QPushButton*>(QStringLiteral("printerLabelGroupHeader"))->click();

        // The thermal printer: a scan with one printer chosen, then a network printer.
        screen.findChild<QPushButton*>(QStringLiteral("thermalScanButton"))->click();
        test::drainQueuedCalls();
        // The queued calls above deliver the scan result; on a list that is still empty, choosing
        // row 0 would select nothing.
        screen.findChild<QListWidget*>(QStringLiteral("thermalDeviceList"))->setCurrentRow(0);
        QCoreApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabShot(screen, folder, base + QStringLiteral("-thermal-bluetooth") + suffix, size);
        screen.thermalCard()->chooseKind(thermal_link::Kind::network);
        screen.findChild<QLineEdit*>(QStringLiteral("thermalHostInput"))->setText(QStringLiteral("192.168.1.50"));
        QCoreApplication::processEvents();
        // The maximum is read again because switching to a network printer can change the height
        // of the page.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        grabShot(screen, folder, base + QStringLiteral("-thermal-network") + suffix, size);
    }
}
