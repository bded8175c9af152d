#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "services/escpos_builder.h"
#include "services/thermal_printer_service.h"
#include "support/fake_printing.h"
#include "support/qt_printers.h"

using namespace qpos;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

struct ThermalPrinter : ::testing::Test {
    test::FakePrinterLink link;
    BluetoothPrinterService service{{link}};
    void connectPrinter() { ASSERT_TRUE(service.connect(QStringLiteral("aa:bb:cc:dd:ee:ff"))); }
};

TEST_F(ThermalPrinter, SendsHeadingDividerAndPlainLineAsOneJob) {
    connectPrinter();
    ASSERT_TRUE(service.printLines(
        {QStringLiteral("SALES SUMMARY"), QStringLiteral("--------"), QStringLiteral("Total: PHP 120.00")},
        QStringLiteral("bluetooth"), QStringLiteral("58mm")));
    ASSERT_EQ(link.writes.size(), 1);
    QByteArray expected;
    expected += bytes({0x1B, '$', 0, 0, 0x1B, 'a', 0x31, 0x1B, 'E', 0x01, 0x1C, '.'}) + "SALES SUMMARY\n";
    expected += bytes({0x1B, '$', 0, 0, 0x1B, 'a', 0x30, 0x1B, 'E', 0x00, 0x1C, '.'}) + QByteArray(32, '-') + "\n";
    expected += bytes({0x1B, '$', 0, 0, 0x1C, '.'}) + "Total: PHP 120.00\n";
    expected += bytes({0x1B, 'd', 0x02}) + QByteArray(5, '\n') + bytes({0x1D, 'V', 0x30});
    EXPECT_EQ(link.writes.front(), expected);
}

TEST_F(ThermalPrinter, NonLatinTextFailsTheWholeJobWithNothingSent) {
    connectPrinter();
    EXPECT_FALSE(service.printLines({QStringLiteral("TOTAL"), QStringLiteral("Total: \u20B1120.00")},
                                    QStringLiteral("bluetooth"), QStringLiteral("58mm")));
    EXPECT_TRUE(link.writes.isEmpty());
    ASSERT_TRUE(service.lastError().has_value());
}

TEST_F(ThermalPrinter, BlankJobsAndUnconnectedOrUsbPrintersSendNothing) {
    EXPECT_FALSE(
        service.printLines({QStringLiteral("   "), QString()}, QStringLiteral("bluetooth"), QStringLiteral("58mm")));
    EXPECT_EQ(link.stateQuestions, 0);
    EXPECT_FALSE(service.printLines({QStringLiteral("A")}, QStringLiteral("bluetooth"), QStringLiteral("58mm")));
    connectPrinter();
    EXPECT_FALSE(service.printLines({QStringLiteral("A")}, QStringLiteral(" USB "), QStringLiteral("58mm")));
    EXPECT_TRUE(link.writes.isEmpty());
}

TEST(ThermalPrinterRules, HeadingsDividersAndPaper) {
    struct Case {
        const char* line;
        bool heading;
    };
    for (const Case& c :
         {Case{"SALES SUMMARY", true}, Case{"Item A x2", true}, Case{"Total: PHP 120.00", false},
          Case{"TOTAL DUE: PHP 120.00", true}, Case{"Grand total amount due today", false}, Case{"", false}})
        EXPECT_EQ(BluetoothPrinterService::_looksImportant(QString::fromUtf8(c.line)), c.heading) << c.line;
    EXPECT_TRUE(BluetoothPrinterService::_isDivider(QStringLiteral("--------")));
    EXPECT_TRUE(BluetoothPrinterService::_isDivider(QStringLiteral("- - - - -")));
    EXPECT_FALSE(BluetoothPrinterService::_isDivider(QStringLiteral("-------")));
    for (const char* paper : {"80MM", "A4", "50mm", "", "58mm"})
        EXPECT_EQ(BluetoothPrinterService::_paperSizeFromString(QString::fromUtf8(paper)), EscPosPaper::mm58) << paper;
    EXPECT_EQ(BluetoothPrinterService::_paperSizeFromString(QStringLiteral(" 80mm ")), EscPosPaper::mm80);
}

TEST_F(ThermalPrinter, LogoIsReducedToItsBoundsThenSentInStripesAndCachedByFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(600, 300, QImage::Format_RGB32);
    logo.fill(Qt::black);
    ASSERT_TRUE(logo.save(path));
    const auto reduced = BluetoothPrinterService::_loadReceiptLogo(path, QStringLiteral("small"), EscPosPaper::mm80);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->size(), QSize(164, 82));

    StoreSettings settings;
    settings.receiptLogoPath = path;
    settings.receiptLogoSize = QStringLiteral("small");
    const auto job = service.buildJob({QStringLiteral("HELLO")}, QStringLiteral("80mm"), settings, true);
    ASSERT_TRUE(job.has_value());
    const QByteArray stripeHead = bytes({0x1B, '*', 0x00, 0x20, 0x01});
    EXPECT_EQ(job->count(stripeHead), 19);
    EXPECT_TRUE(job->startsWith(bytes({0x1B, 'a', 0x31, 0x1C, '.', 0x1B, '3', 0x00})));
    service.buildJob({QStringLiteral("HELLO")}, QStringLiteral("80mm"), settings, true);
    EXPECT_EQ(service.logoDecodeCount(), 1);
}

TEST_F(ThermalPrinter, ConnectRulesAndMessages) {
    EXPECT_FALSE(service.connect(QStringLiteral("  ")));
    EXPECT_EQ(service.lastError(), std::optional<QString>(QStringLiteral("Invalid printer MAC address.")));

    link.nextConnect = LinkConnectOutcome::timedOut();
    EXPECT_FALSE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")));
    EXPECT_EQ(link.lastTimeoutMs, 10000);
    EXPECT_EQ(service.lastError(), std::optional<QString>(QStringLiteral(
                                       "Printer connection timed out. Turn the printer off and on, then try again.")));

    link.nextConnect = LinkConnectOutcome::connected();
    ASSERT_TRUE(service.connect(QStringLiteral(" aa:bb:cc:dd:ee:ff ")));
    EXPECT_EQ(service.connectedAddress(), std::optional<QString>(QStringLiteral("AA:BB:CC:DD:EE:FF")));
    const int attempts = static_cast<int>(link.connectAddresses.size());
    EXPECT_TRUE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")));
    EXPECT_EQ(link.connectAddresses.size(), attempts);
    EXPECT_TRUE(service.connect(QStringLiteral("11:22:33:44:55:66")));
    EXPECT_EQ(link.disconnects, 1);

    StoreSettings usb;
    usb.printerConnectionType = QStringLiteral("usb");
    usb.printerUsbVendorId = QStringLiteral("04b8");
    EXPECT_FALSE(service.hasConfiguredPrinter(usb));
}

}  // namespace
