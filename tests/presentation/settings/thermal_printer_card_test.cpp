/*
 * Clicks and types through the thermal printer controls, found by object name, and checks the
 * results: the bytes a printer receives, the stored settings, the message bar and the status chip.
 * Network jobs travel over real TCP to a loopback server, while Bluetooth jobs go to a fake link
 * that records connects and writes. The service and the screen are given the same PrinterStatus,
 * which the tests also read directly. Starting settings must be in place before build(), and
 * build() must run before a widget is looked up. Network results need the event loop to turn, so
 * those tests wait for them; fake Bluetooth prints are checked right after the click.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/printer_link.h"
#include "presentation/shell/app_shell.h"
#include "services/printer_status.h"
#include "services/thermal_printer_service.h"
#include "support/escpos_decoder.h"
#include "support/event_loop.h"
#include "support/fake_bluetooth_scanner.h"
#include "support/fake_printing.h"
#include "support/message_bar.h"
#include "support/printer_setup_fixture.h"
#include "widgets/switch_button.h"

using namespace qpos;
namespace tl = qpos::thermal_link;

namespace {

// A network receipt printer on loopback: keeps every byte each connection sent.
class LoopbackReceiptPrinter {
public:
    LoopbackReceiptPrinter() {
        // With no port given, the system picks a free one, so port() means something only after
        // this call.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes connections until none is pending, so several that arrive together are all
            // counted and read.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                // TCP may split a job into several chunks, so each read is appended. All
                // connections share the one buffer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
            }
        });
    }
    QString port() const { return QString::number(server.serverPort()); }
    // A job is whole once its cut (GS V) arrived.
    bool hasWholeJob() const { return received.contains(QByteArray("\x1D\x56", 2)); }

    QTcpServer server;
    QByteArray received;
    int connections = 0;
};

// A port on loopback nobody listens on.
QString closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QString::number(port);
}

class ThermalPrinterCardTest : public ::testing::Test, protected test::PrinterSetupFixture {
protected:
    // Bluetooth with neither address nor name is the unconfigured state, in which the chip starts
    // as "Printer Missing". The 58mm paper is what later gives the 32 columns on the test page.
    void SetUp() override {
        storeSettings([](StoreSettings& s) {
            s.printerPaperSize = QStringLiteral("58mm");
            s.printerConnectionType = QStringLiteral("bluetooth");
            s.printerMacAddress.clear();
            s.printerName.clear();
        });
    }
    void build() {
        PrinterSetupScreen::Dependencies deps = dependencies();
        deps.thermalPrinter = &thermal;
        deps.printerStatus = &status;
        // Makes a new fake scanner on each call and reads scanDevices and scanFailure at that
        // moment, so a test must set them before it clicks the scan button.
        deps.bluetoothScanner = [this]() -> std::unique_ptr<BluetoothScanner> {
            auto scanner = std::make_unique<test::FakeBluetoothScanner>();
            scanner->devices = scanDevices;
            scanner->failure = scanFailure;
            return scanner;
        };
        // A fixed clock keeps whatever the screen takes from it the same on each run.
        deps.now = [] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30)); };
        open(std::move(deps));
    }
    // Selects the network kind first, then fills both fields. It neither tests nor saves; the
    // caller clicks the button for that.
    void typeNetwork(const QString& address, const QString& port) {
        child<QPushButton>("thermalNetworkButton")->click();
        child<QLineEdit>("thermalHostInput")->setText(address);
        child<QLineEdit>("thermalPortInput")->setText(port);
    }
    QString chip() { return child<StatusBadge>("thermalStatusChip")->label(); }

    test::FakePrinterLink bluetoothLink;
    std::unique_ptr<PrinterLink> networkLink = createNetworkPrinterLink();
    PrinterStatus status;
    // Built from the links and the status above, so it must stay declared after them: members are
    // constructed in declaration order and destroyed in reverse.
    BluetoothPrinterService thermal{{bluetoothLink, networkLink.get(), nullptr, &status}};
    QList<BluetoothDeviceInfo> scanDevices;
    QString scanFailure;
};

// A refused test print says why and shows "Printer Missing"; the same printer
// answering later prints the test page over TCP, stores the link and clears it.
TEST_F(ThermalPrinterCardTest, NetworkTestPrintReachesThePrinterAndTheChipFollowsTheOutcome) {
    build();
    EXPECT_EQ(child<QLabel>("thermalCurrentLink")->text(), "No thermal printer chosen yet.");
    EXPECT_EQ(chip(), "Printer Missing");

    typeNetwork(QStringLiteral("127.0.0.1"), closedLoopbackPort());
    child<QPushButton>("thermalTestPrintButton")->click();
    // The printer answers later; the window goes on meanwhile.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::messageBarText() == tl::testFailedMessage(BluetoothPrinterService::kRefused); }));
    // The optional now holds false, a failed try, which differs from the empty value it has while
    // nothing was tried.
    EXPECT_EQ(status.lastOk(), false);
    EXPECT_EQ(chip(), "Printer Missing");
    EXPECT_TRUE(stored().printerMacAddress.isEmpty());  // a failed test stores nothing

    LoopbackReceiptPrinter printer;
    // Only the port changes; the host typed before the refused attempt is still in its field.
    child<QLineEdit>("thermalPortInput")->setText(printer.port());
    child<QPushButton>("thermalTestPrintButton")->click();
    const QString address = QStringLiteral("127.0.0.1:") + printer.port();
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::messageBarText() == tl::testPrintedMessage({"network", address, address}); }));
    // Client and server share this thread's event loop, so the success message can appear before
    // the server has read the last bytes.
    ASSERT_TRUE(test::waitUntil([&] { return printer.hasWholeJob(); }));
    // The refused attempt came before this server listened, so only the second click counts here.
    EXPECT_EQ(printer.connections, 1);

    const test::EscPosJob job = test::decodeEscPos(printer.received);
    // value(0) yields an empty string when there are no events, so an empty job fails the check
    // instead of reading out of range.
    EXPECT_EQ(job.events.value(0), "init");
    EXPECT_EQ(job.cuts, 1);
    EXPECT_TRUE(job.unknown.isEmpty()) << job.unknown.join('|').toStdString();
    const QStringList texts = job.texts();
    EXPECT_EQ(texts.value(0), "PRINTER TEST");
    EXPECT_EQ(texts.value(1), "Corner Store");
    EXPECT_TRUE(texts.contains("Address: " + address)) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Paper: 58mm, 32 columns"));
    for (const QString& line : texts) EXPECT_LE(line.size(), 32) << line.toStdString();
    // Stops the test here if nothing was decoded, since front() on an empty list is undefined.
    ASSERT_FALSE(job.lines.isEmpty());
    EXPECT_TRUE(job.lines.front().bold && job.lines.front().centred);

    EXPECT_EQ(stored().printerConnectionType, "network");
    EXPECT_EQ(stored().printerMacAddress, address);
    EXPECT_EQ(status.lastOk(), true);
    EXPECT_EQ(chip(), "Printer Ready");
    EXPECT_EQ(child<QLabel>("thermalCurrentLink")->text(), "Printing to the network printer at " + address + ".");

    // The stored link is what the other printouts now use.
    ASSERT_TRUE(thermal.isConnectedForSettings(stored()));
    // hasWholeJob() searches the whole buffer, so the cut of the test page would otherwise pass
    // for the end of the next job.
    printer.received.clear();
    QFuture<bool> sent =
        thermal.printLines({QStringLiteral("TODAY SALES")}, stored().printerConnectionType, stored().printerPaperSize);
    // Turns the event loop until the job is done. Calling result() earlier would block this
    // thread, which the loopback server needs too.
    ASSERT_TRUE(test::waitUntil([&] { return sent.isFinished(); }));
    ASSERT_TRUE(sent.result());
    ASSERT_TRUE(test::waitUntil([&] { return printer.hasWholeJob(); }));
    EXPECT_EQ(test::decodeEscPos(printer.received).texts().value(0), "TODAY SALES");
}

TEST_F(ThermalPrinterCardTest, HostAndPortAreRefusedUnderTheirFieldsAndNothingIsSent) {
    build();
    // An empty hostError or portError means that no message may show under that field.
    struct Case {
        const char* host;
        const char* port;
        const char* hostError;
        const char* portError;
    };
    // The cases hold bare pointers into these arrays, so the arrays must outlive the loop.
    const QByteArray missing = tl::kHostMissing.toUtf8(), invalid = tl::kHostInvalid.toUtf8(),
                     port = tl::kPortInvalid.toUtf8();
    // The rows cover an empty host, a port typed into the host field, a port that is no number,
    // 70000 as a port above the limit of 65535, and a host with a space plus an empty port, where
    // both errors must show at once.
    for (const Case& c :
         {Case{"", "9100", missing.constData(), ""}, Case{"10.0.0.5:9100", "9100", invalid.constData(), ""},
          Case{"10.0.0.5", "abc", "", port.constData()}, Case{"10.0.0.5", "70000", "", port.constData()},
          Case{"front printer", "", invalid.constData(), port.constData()}}) {
        SCOPED_TRACE(std::string(c.host) + "|" + c.port);
        typeNetwork(QString::fromUtf8(c.host), QString::fromUtf8(c.port));
        child<QPushButton>("thermalTestPrintButton")->click();
        // A hidden label may still hold old text, so hidden counts as empty. The rows share one
        // screen, so the third row also proves that the host error of the second has gone.
        EXPECT_EQ(child<QLabel>("thermalHostError")->isHidden() ? QString() : child<QLabel>("thermalHostError")->text(),
                  QString::fromUtf8(c.hostError));
        EXPECT_EQ(child<QLabel>("thermalPortError")->isHidden() ? QString() : child<QLabel>("thermalPortError")->text(),
                  QString::fromUtf8(c.portError));
    }
    EXPECT_FALSE(status.lastOk().has_value());  // nothing was tried
    EXPECT_TRUE(stored().printerMacAddress.isEmpty());

    // A usable link goes with the common save even untested.
    typeNetwork(QStringLiteral("printer.lan"), QStringLiteral("9100"));
    child<QPushButton>("printerSaveButton")->click();
    EXPECT_EQ(stored().printerConnectionType, "network");
    // Host and port are joined with a colon in the same setting that holds a Bluetooth address.
    EXPECT_EQ(stored().printerMacAddress, "printer.lan:9100");
}

TEST_F(ThermalPrinterCardTest, BluetoothPrinterIsScannedChosenAndTestPrinted) {
    scanDevices = {{"Headphones", "11:22:33:44:55:66"}, {"XP-58", "00:11:22:33:44:55"}, {"", "66:55:44:33:22:11"}};
    build();
    // With no device chosen yet, the click must only show a hint and open no connection.
    child<QPushButton>("thermalTestPrintButton")->click();
    EXPECT_EQ(test::messageBarText(), tl::kChooseBluetooth);
    EXPECT_TRUE(bluetoothLink.connectAddresses.isEmpty());

    child<QPushButton>("thermalScanButton")->click();
    // Checked before the event loop turns again, so the scan must not deliver its result within
    // the click itself.
    EXPECT_EQ(child<QLabel>("thermalScanStatus")->text(), "Scanning for Bluetooth printers...");
    auto* list = child<QListWidget>("thermalDeviceList");
    // Every device found is listed, headphones included. The one without a name gets a placeholder
    // followed by its address.
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 3; }));
    EXPECT_EQ(child<QLabel>("thermalScanStatus")->text(), "3 device(s) found. Choose your printer.");
    EXPECT_EQ(list->item(2)->text(), "Unnamed device (66:55:44:33:22:11)");
    // Rows count from 0, so this picks XP-58.
    list->setCurrentRow(1);
    EXPECT_EQ(child<QLabel>("thermalChosenDevice")->text(), "Chosen: XP-58 (00:11:22:33:44:55)");

    child<QPushButton>("thermalTestPrintButton")->click();
    // The list holds exactly one address, as the earlier click without a chosen device added none.
    EXPECT_EQ(bluetoothLink.connectAddresses, QStringList{"00:11:22:33:44:55"});
    ASSERT_EQ(bluetoothLink.writes.size(), 1);
    const QStringList texts = test::decodeEscPos(bluetoothLink.writes.front()).texts();
    EXPECT_TRUE(texts.contains("Printer: XP-58")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Address: 00:11:22:33:44:55"));
    EXPECT_EQ(stored().printerConnectionType, "bluetooth");
    EXPECT_EQ(stored().printerMacAddress, "00:11:22:33:44:55");
    EXPECT_EQ(stored().printerName, "XP-58");
    EXPECT_EQ(chip(), "Printer Ready");

    // A printer that stops taking jobs turns the chip back to missing.
    bluetoothLink.writeSucceeds = false;
    child<QPushButton>("thermalTestPrintButton")->click();
    EXPECT_EQ(test::messageBarText(), tl::testFailedMessage("The printer did not take the job."));
    EXPECT_EQ(chip(), "Printer Missing");
}

TEST_F(ThermalPrinterCardTest, WithoutAnAdapterTheScanSaysSoAndTheNetworkStillWorks) {
    scanFailure = kNoBluetoothAdapter;
    build();
    child<QPushButton>("thermalScanButton")->click();
    ASSERT_TRUE(test::waitUntil([&] {
        return child<QLabel>("thermalScanStatus")->text() == "No Bluetooth adapter is available on this computer.";
    }));
    EXPECT_FALSE(child<QListWidget>("thermalDeviceList")->isVisible());
    // After a failed scan the button carries its starting label again.
    EXPECT_EQ(child<QPushButton>("thermalScanButton")->text(), tl::kScanLabel);

    LoopbackReceiptPrinter printer;
    typeNetwork(QStringLiteral("127.0.0.1"), printer.port());
    child<QPushButton>("thermalTestPrintButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return printer.hasWholeJob(); }));
    EXPECT_EQ(chip(), "Printer Ready");
}

TEST_F(ThermalPrinterCardTest, TheStoredLinkIsShownWhenTheScreenOpens) {
    StoreSettings s = stored();
    s.printerConnectionType = QStringLiteral("network");
    s.printerMacAddress = QStringLiteral("192.168.1.50:6001");
    // Saved through the repository, so the settings object must load again before build() for the
    // screen to open with this link.
    env.repository.saveSettings(s);
    settings.loadSettings();
    build();
    EXPECT_TRUE(child<QPushButton>("thermalNetworkButton")->isChecked());
    EXPECT_EQ(child<QLineEdit>("thermalHostInput")->text(), "192.168.1.50");
    EXPECT_EQ(child<QLineEdit>("thermalPortInput")->text(), "6001");
    EXPECT_FALSE(child<QWidget>("thermalBluetoothBox")->isVisible());
    // Configured and not tried yet: the chip goes by the settings.
    EXPECT_EQ(chip(), "Printer Ready");
    // A switch flipped elsewhere keeps the link as stored.
    child<SwitchButton>("printerAutoPrintSwitch")->click();
    EXPECT_EQ(stored().printerMacAddress, "192.168.1.50:6001");
}

}  // namespace
