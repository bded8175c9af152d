/*
 * Checks how stored printer settings become an editable form and return to settings, working on
 * plain values only. LinkForm::fromSettings reads the settings, linkError judges the form, and
 * target turns an accepted form into a LinkTarget that withLink writes into settings again; the
 * second test runs that whole circle. The other tests cover the texts built from the same data,
 * the lines of the test page, and the ready state, where the last print outcome comes before the
 * settings.
 */
#include "viewmodels/thermal_printer_link_rules.h"

#include <gtest/gtest.h>

using namespace qpos;
namespace tl = qpos::thermal_link;

namespace {

// The address argument carries either a Bluetooth address or "host:port", since both kinds share
// printerMacAddress and only the type tells them apart.
StoreSettings storedLink(const char* type, const char* address, const char* name = "") {
    StoreSettings s;
    s.printerConnectionType = QString::fromUtf8(type);
    s.printerMacAddress = QString::fromUtf8(address);
    s.printerName = QString::fromUtf8(name);
    return s;
}

// Host and port stay separate texts exactly as typed, so blanks, letters and out-of-range numbers
// reach the rules unparsed.
tl::LinkForm networkForm(const char* host, const char* port) {
    tl::LinkForm f;
    f.kind = tl::Kind::network;
    f.host = QString::fromUtf8(host);
    f.port = QString::fromUtf8(port);
    return f;
}

// Leaves kind unset: the rows that expect a "bluetooth" link hold only while a new LinkForm starts
// out as Bluetooth.
tl::LinkForm bluetoothForm(const char* address, const char* name = "") {
    tl::LinkForm f;
    f.bluetoothAddress = QString::fromUtf8(address);
    f.bluetoothName = QString::fromUtf8(name);
    return f;
}

}  // namespace

// Reading is lenient where typing is strict: a stored port of 99999 quietly becomes 9100 here,
// while a typed 65536 is refused in the next test.
TEST(ThermalLinkRules, StoredLinkFillsTheForm) {
    struct Case {
        StoreSettings settings;
        tl::Kind kind;
        const char* host;
        const char* port;
        const char* mac;
        const char* name;
    };
    for (const Case& c : {
             Case{storedLink("network", "192.168.1.50:9100"), tl::Kind::network, "192.168.1.50", "9100", "", ""},
             Case{storedLink(" Network ", "printer.lan"), tl::Kind::network, "printer.lan", "9100", "", ""},
             Case{storedLink("network", "[fe80::1]:6001"), tl::Kind::network, "fe80::1", "6001", "", ""},
             Case{storedLink("network", "10.0.0.9:99999"), tl::Kind::network, "10.0.0.9", "9100", "", ""},
             Case{storedLink("bluetooth", " aa:bb:cc:dd:ee:ff ", " XP-58 "), tl::Kind::bluetooth, "", "9100",
                  "AA:BB:CC:DD:EE:FF", "XP-58"},
             Case{storedLink("usb", ""), tl::Kind::bluetooth, "", "9100", "", ""},
         }) {
        const tl::LinkForm f = tl::LinkForm::fromSettings(c.settings);
        SCOPED_TRACE(c.settings.printerConnectionType.toStdString() + " " + c.settings.printerMacAddress.toStdString());
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.host, QString::fromUtf8(c.host));
        EXPECT_EQ(f.port, QString::fromUtf8(c.port));
        EXPECT_EQ(f.bluetoothAddress, QString::fromUtf8(c.mac));
        EXPECT_EQ(f.bluetoothName, QString::fromUtf8(c.name));
    }
}

TEST(ThermalLinkRules, FormsAreRefusedOrGiveTheStoredLink) {
    struct Case {
        tl::LinkForm form;
        // Empty means the form is accepted; link then holds the type, the address and the name to
        // show, in that order.
        QString error;
        tl::LinkTarget link;  // when no error
    };
    const QString choose = tl::kChooseBluetooth;
    for (const Case& c : {
             // The port " 9,100 " loses its blanks and comma and becomes 9100. An IPv6 host gains
             // brackets, so that the colon before the port stays distinct from its own. A host
             // that already holds a port, a scheme or a blank is refused, and so is "1:2:zz",
             // which has colons but is no IPv6 address. Ports run from 1 to 65535, so 0 and 65536
             // mark the two edges. A Bluetooth device without a name takes its address as the
             // name.
             Case{networkForm("192.168.1.50", "9100"), {}, {"network", "192.168.1.50:9100", "192.168.1.50:9100"}},
             Case{networkForm(" printer.lan ", " 9,100 "), {}, {"network", "printer.lan:9100", "printer.lan:9100"}},
             Case{networkForm("fe80::1", "6001"), {}, {"network", "[fe80::1]:6001", "[fe80::1]:6001"}},
             Case{networkForm("", "9100"), tl::kHostMissing, {}},
             Case{networkForm("   ", "9100"), tl::kHostMissing, {}},
             Case{networkForm("front printer", "9100"), tl::kHostInvalid, {}},
             Case{networkForm("10.0.0.5:9100", "9100"), tl::kHostInvalid, {}},
             Case{networkForm("http://10.0.0.5", "9100"), tl::kHostInvalid, {}},
             Case{networkForm("1:2:zz", "9100"), tl::kHostInvalid, {}},
             Case{networkForm("10.0.0.5", ""), tl::kPortInvalid, {}},
             Case{networkForm("10.0.0.5", "abc"), tl::kPortInvalid, {}},
             Case{networkForm("10.0.0.5", "0"), tl::kPortInvalid, {}},
             Case{networkForm("10.0.0.5", "65536"), tl::kPortInvalid, {}},
             Case{networkForm("10.0.0.5", "-1"), tl::kPortInvalid, {}},
             Case{networkForm("10.0.0.5", "91.5"), tl::kPortInvalid, {}},
             Case{bluetoothForm("aa:bb:cc:dd:ee:ff", " XP-58 "), {}, {"bluetooth", "AA:BB:CC:DD:EE:FF", "XP-58"}},
             Case{bluetoothForm("00:11:22:33:44:55"), {}, {"bluetooth", "00:11:22:33:44:55", "00:11:22:33:44:55"}},
             Case{bluetoothForm(""), choose, {}},
             Case{bluetoothForm("00:11:22:33:44"), choose, {}},
             Case{bluetoothForm("printer"), choose, {}},
         }) {
        SCOPED_TRACE(c.form.host.toStdString() + "|" + c.form.port.toStdString() + "|" +
                     c.form.bluetoothAddress.toStdString());
        EXPECT_EQ(tl::linkError(c.form), c.error);
        const auto link = tl::target(c.form);
        // A link exists exactly when there is no error, so the two functions can't disagree about
        // a form.
        ASSERT_EQ(link.has_value(), c.error.isEmpty());
        if (link) {
            EXPECT_EQ(*link, c.link);
            // What is stored reads back as the same link.
            StoreSettings base;
            // Stands for the settings that have nothing to do with the link, which withLink must
            // carry over.
            base.storeName = QStringLiteral("Kept");
            const StoreSettings s = tl::withLink(base, *link);
            EXPECT_EQ(s.storeName, "Kept");
            // Brackets added for "fe80::1" have to come off again on reading, and a name that was
            // filled from the address has to survive, or the two links would differ.
            EXPECT_EQ(tl::target(tl::LinkForm::fromSettings(s)), link);
        }
    }
}

TEST(ThermalLinkRules, TextsForTheUser) {
    EXPECT_EQ(tl::deviceLabel({"XP-58", "00:11:22:33:44:55"}), "XP-58 (00:11:22:33:44:55)");
    // A name of blanks counts as no name.
    EXPECT_EQ(tl::deviceLabel({" ", "00:11:22:33:44:55"}), "Unnamed device (00:11:22:33:44:55)");

    // The type alone is no choice: without an address the printer counts as not chosen.
    EXPECT_EQ(tl::currentLinkText(storedLink("bluetooth", "")), "No thermal printer chosen yet.");
    EXPECT_EQ(tl::currentLinkText(storedLink("network", "10.0.0.5:9100")),
              "Printing to the network printer at 10.0.0.5:9100.");
    EXPECT_EQ(tl::currentLinkText(storedLink("bluetooth", "aa:bb:cc:dd:ee:ff", "XP-58")),
              "Printing to the Bluetooth printer XP-58 (AA:BB:CC:DD:EE:FF).");
    // The name equals the address apart from capitals, as happens when a nameless device is
    // stored, so the address is shown once instead of twice.
    EXPECT_EQ(tl::currentLinkText(storedLink("bluetooth", "AA:BB:CC:DD:EE:FF", "aa:bb:cc:dd:ee:ff")),
              "Printing to the Bluetooth printer AA:BB:CC:DD:EE:FF.");
    EXPECT_TRUE(tl::currentLinkText(storedLink("usb", "")).startsWith("Set to a USB printer"));

    struct Scan {
        bool started, scanning;
        int found;
        const char* failure;
        const char* text;
    };
    // The rows run through one scan: nothing before the start, a count while devices come in, then
    // the result. A failure text takes the place of the "No Bluetooth devices found" advice when
    // the count is 0.
    for (const Scan& c : {Scan{false, false, 0, "", ""}, Scan{true, true, 0, "", "Scanning for Bluetooth printers..."},
                          Scan{true, true, 2, "", "Scanning... 2 device(s) found."},
                          Scan{true, false, 3, "", "3 device(s) found. Choose your printer."},
                          Scan{true, false, 0, "",
                               "No Bluetooth devices found. Turn the printer on, pair it with this computer, then "
                               "scan again."},
                          Scan{true, false, 0, "No Bluetooth adapter is available on this computer.",
                               "No Bluetooth adapter is available on this computer."}})
        EXPECT_EQ(tl::scanStatusText(c.started, c.scanning, c.found, QString::fromUtf8(c.failure)),
                  QString::fromUtf8(c.text));
}

TEST(ThermalLinkRules, TestPageNamesTheLinkAndThePaper) {
    StoreSettings s;
    s.storeName = QStringLiteral("  Corner Store ");
    s.printerPaperSize = QStringLiteral("80mm");
    const tl::LinkTarget link{"network", "10.0.0.5:9100", "10.0.0.5:9100"};
    const QStringList lines = tl::testPageLines(s, link, QDateTime(QDate(2026, 12, 16), QTime(9, 5)));
    // value() gives an empty string for an index past the end, so a page that is too short fails
    // the comparison instead of stopping the program.
    EXPECT_EQ(lines.value(0), "PRINTER TEST");
    EXPECT_EQ(lines.value(1), "Corner Store");
    EXPECT_TRUE(lines.contains("Link: network"));
    EXPECT_TRUE(lines.contains("Address: 10.0.0.5:9100"));
    EXPECT_TRUE(lines.contains("Paper: 80mm, 48 columns"));
    s.printerPaperSize = QStringLiteral("58mm");
    s.storeName.clear();
    const QStringList narrow =
        tl::testPageLines(s, {"bluetooth", "AA:BB:CC:DD:EE:FF", "XP-58"}, QDateTime::currentDateTime());
    // A cleared store name leaves an empty second line; the lines after it don't move up.
    EXPECT_EQ(narrow.value(1), "");
    EXPECT_TRUE(narrow.contains("Printer: XP-58"));
    EXPECT_TRUE(narrow.contains("Link: Bluetooth"));
    EXPECT_TRUE(narrow.contains("Address: AA:BB:CC:DD:EE:FF"));
    EXPECT_TRUE(narrow.contains("Paper: 58mm, 32 columns"));
    EXPECT_EQ(tl::testFailedMessage("Printer is not connected."), "Test print failed: Printer is not connected.");
}

TEST(ThermalLinkRules, ChipFollowsTheLastRealOutcome) {
    const StoreSettings configured = storedLink("network", "10.0.0.5:9100");
    const StoreSettings none = storedLink("bluetooth", "");
    struct Case {
        // Three states: no print tried yet, last print failed, last print worked.
        std::optional<bool> last;
        std::optional<StoreSettings> settings;
        bool ready;
    };
    // Settings count only while there is no outcome. After a failure a configured printer is not
    // ready, and after a success even settings without an address are. Missing settings with no
    // outcome mean not ready.
    for (const Case& c : {Case{std::nullopt, configured, true}, Case{std::nullopt, none, false},
                          Case{std::nullopt, std::nullopt, false}, Case{false, configured, false},
                          Case{true, none, true}, Case{true, configured, true}})
        EXPECT_EQ(tl::printerReady(c.last, c.settings), c.ready);
}
