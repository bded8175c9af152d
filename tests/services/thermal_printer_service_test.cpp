/*
 * Checks what a receipt printer would receive by handing lines to the Bluetooth service and
 * examining the resulting bytes. printLines goes all the way to a fake link that records writes,
 * while buildJob returns the byte stream without a connection having been made. The first test
 * compares bytes literally; later ones pass the stream to decodeEscPos and look at its events,
 * lines, images and unknown commands. The decoder has a test of its own because the others rest on
 * its reading. The status test adds a PrinterStatus to the service and follows its outcomes step
 * by step, so its order matters.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "services/escpos_builder.h"
#include "services/printer_status.h"
#include "services/thermal_printer_service.h"
#include "support/escpos_decoder.h"
#include "support/fake_printing.h"
#include "support/qt_printers.h"
#include "viewmodels/stock_report.h"

using namespace qpos;

namespace {

// Takes ints so that control codes, values above 0x7F and characters such as '@' can stand in one
// list. QByteArray keeps its own length, so the zeros in a command like ESC $ 0 0 survive where a
// C string would end at them.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// link comes before service because members are built in declaration order and destroyed in
// reverse, and the service is built from the link. Googletest makes a new fixture for each test,
// so recorded writes and counters start afresh.
struct ThermalPrinter : ::testing::Test {
    test::FakePrinterLink link;
    BluetoothPrinterService service{{link}};
    // result() waits for the future to finish. The ASSERT returns from this helper alone, so after
    // a failed connection the calling test still goes on to its next line.
    void connectPrinter() { ASSERT_TRUE(service.connect(QStringLiteral("aa:bb:cc:dd:ee:ff")).result()); }
};

TEST_F(ThermalPrinter, SendsHeadingDividerAndPlainLineAsOneJob) {
    connectPrinter();
    ASSERT_TRUE(service.printLines(
        {QStringLiteral("SALES SUMMARY"), QStringLiteral("--------"), QStringLiteral("Total: PHP 120.00")},
        QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    // The whole receipt must go out as one write rather than one per line; front() below also
    // relies on there being one.
    ASSERT_EQ(link.writes.size(), 1);
    // ESC @ resets the printer, so ESC t 2, which picks the code page, has to follow it or the
    // reset would undo the choice.
    QByteArray expected = bytes({0x1B, '@', 0x1B, 't', 0x02});
    // A heading is set up in full: ESC $ 0 0 returns to the left edge, ESC a '1' centres, ESC E 1
    // turns bold on and FS . leaves the two-byte character mode.
    expected += bytes({0x1B, '$', 0, 0, 0x1B, 'a', 0x31, 0x1B, 'E', 0x01, 0x1C, '.'}) + "SALES SUMMARY\n";
    // The eight dashes given are redrawn as 32, the full 58 mm width, and centring and bold are
    // switched off again.
    expected += bytes({0x1B, '$', 0, 0, 0x1B, 'a', 0x30, 0x1B, 'E', 0x00, 0x1C, '.'}) + QByteArray(32, '-') + "\n";
    // Alignment and bold are already right after the divider, so this line carries the position
    // and character mode commands alone.
    expected += bytes({0x1B, '$', 0, 0, 0x1C, '.'}) + "Total: PHP 120.00\n";
    // The closing sequence feeds two lines with ESC d 2, adds five line feeds and cuts with GS V
    // '0'.
    expected += bytes({0x1B, 'd', 0x02}) + QByteArray(5, '\n') + bytes({0x1D, 'V', 0x30});
    EXPECT_EQ(link.writes.front(), expected);
}

TEST_F(ThermalPrinter, EveryJobInitialisesAndDeclaresItsCodePageBeforeAnyText) {
    // Two widths with the logo flag off and on make four jobs; none of them may put anything ahead
    // of the two set-up commands.
    for (const char* paper : {"58mm", "80mm"}) {
        for (bool logo : {false, true}) {
            const auto job =
                service.buildJob({QStringLiteral("Niña")}, QString::fromLatin1(paper), StoreSettings{}, logo);
            ASSERT_TRUE(job.has_value());
            const test::EscPosJob printed = test::decodeEscPos(*job);
            // Stops here before events[0] and events[1] are read from a list too short for them.
            ASSERT_GE(printed.events.size(), 3);
            EXPECT_EQ(printed.events[0], QStringLiteral("init")) << paper;
            EXPECT_EQ(printed.events[1], QStringLiteral("codepage 2")) << paper;
            // value(0) yields an empty string when nothing was printed, which fails the comparison
            // instead of reading past the list.
            EXPECT_EQ(printed.texts().value(0), QStringLiteral("Niña"));
        }
    }
}

TEST_F(ThermalPrinter, TextPrintsInTheDeclaredPageWithPlainFallbacks) {
    connectPrinter();
    struct Case {
        const char* sent;
        const char* printed;
    };
    for (const Case& c : {Case{"Niña Ñandú", "Niña Ñandú"}, Case{"Crème brûlée ¿Sí?", "Crème brûlée ¿Sí?"},
                          Case{"Total: \u20B1120.00", "Total: P120.00"}, Case{"Őrség kő", "Orség ko"},
                          Case{"Juan\u2019s \u201CBest\u201D \u2013 10\u2026", "Juan's \"Best\" - 10..."},
                          Case{"日本 tea", "?? tea"}, Case{"Smile \U0001F600!", "Smile ?!"}}) {
        // The link gathers writes from all the cases; without clearing it, the second pass would
        // find two and fail the size check.
        link.writes.clear();
        ASSERT_TRUE(service.printLines({QStringLiteral("Item: ") + QString::fromUtf8(c.sent)},
                                       QStringLiteral("bluetooth"), QStringLiteral("80mm")).result())
            << c.sent;
        ASSERT_EQ(link.writes.size(), 1);
        const test::EscPosJob printed = test::decodeEscPos(link.writes.front());
        EXPECT_EQ(printed.texts().value(0), QStringLiteral("Item: ") + QString::fromUtf8(c.printed)) << c.sent;
        // A sequence the decoder cannot name lands in unknown, so a character encoded into a stray
        // command would show here.
        EXPECT_TRUE(printed.unknown.isEmpty()) << printed.unknown.join(QLatin1Char('|')).toStdString();
    }
}

// The control bytes must go while the printable bytes around them stay as text. Tracing the start
// of the name, "Coke", ESC, "p", NUL, 0x19, 0xFA becomes "Cokepú": the pulse command has lost its
// lead byte and is now a harmless letter. The literal holding "Cut" is split in two because a hex
// escape takes in following hex digits, and the C would otherwise join \x05.
TEST_F(ThermalPrinter, ControlBytesInDataNeverReachThePrinter) {
    // A product name holding ESC p 0 (drawer pulse), GS V (cut), ESC @ and
    // stray controls, as a CSV import or a synced record may carry.
    const QString name = QStringLiteral("Coke\x1Bp\x00\x19\xFA Zero") + QChar(0) + QStringLiteral("\x1DV\x41\x03") +
                         QStringLiteral(
                             "\x1B@\x10\x14\x01\x00\x05"
                             u"Cut\x7F\x08\x0BHere\tNow");
    const auto job =
        service.buildJob({QStringLiteral("RECEIPT"), name, QStringLiteral("Notes: a\nb\rc")}, QStringLiteral("58mm"));
    ASSERT_TRUE(job.has_value());
    const test::EscPosJob printed = test::decodeEscPos(*job);
    EXPECT_EQ(printed.drawerPulses, 0);
    // The one cut is the job's own at the end. The GS V in the name has lost its GS, leaving "VA"
    // as text.
    EXPECT_EQ(printed.cuts, 1);
    EXPECT_EQ(printed.events.count(QStringLiteral("init")), 1);
    EXPECT_TRUE(printed.unknown.isEmpty()) << printed.unknown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(printed.events.last(), QStringLiteral("cut"));
    // Joined with spaces so that a phrase wrapped at a space would still be found.
    const QString all = printed.texts().join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Cokep\u00FA Zero"))) << all.toStdString();
    // DEL, backspace and vertical tab vanish without leaving a gap, while the tab turns into a
    // space.
    EXPECT_TRUE(all.contains(QStringLiteral("CutHere Now"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Notes: a b c"))) << all.toStdString();
}

TEST_F(ThermalPrinter, LinesWrapAtWordsToThePaperWidth) {
    // Longer than either paper width, so this word has to be cut on both.
    const QString longWord = QString(60, QLatin1Char('W'));
    // The last entry is exactly 48 characters. It fits one 80 mm line, but on 58 mm it breaks
    // before REFERENCE, which gives the style check below a heading in two pieces.
    const QStringList lines{
        QStringLiteral("Total: PHP 120.00"),
        QStringLiteral("Customer: Maria Clara de los Santos y Ibarra of Barangay San Isidro Labrador"),
        QStringLiteral("Ref: ") + longWord,
        QStringLiteral("PAID IN FULL BY GCASH WITH REFERENCE NUMBER 0001"),
    };
    for (const auto& [paper, columns] : {std::pair{"58mm", 32}, std::pair{"80mm", 48}}) {
        const auto job = service.buildJob(lines, QString::fromLatin1(paper));
        ASSERT_TRUE(job.has_value());
        const test::EscPosJob printed = test::decodeEscPos(*job);
        QStringList words;
        for (const test::EscPosLine& line : printed.lines) {
            EXPECT_LE(line.text.size(), columns) << paper << " " << line.text.toStdString();
            words += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        QStringList expected;
        for (const QString& l : lines) expected += l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only the word longer than a line is cut; every other word prints whole.
        const QString joined = words.join(QLatin1Char(' '));
        // Once means the last word of the long line was neither dropped nor printed again at a
        // wrap.
        EXPECT_EQ(joined.count(QStringLiteral("Labrador")), 1);
        for (const QString& w : expected)
            if (w.size() <= columns) EXPECT_TRUE(words.contains(w)) << paper << " " << w.toStdString();
        // Adds up the pieces made of W alone, so "WITH" does not count. The sum must return to 60:
        // 32 + 28 on 58 mm and 48 + 12 on 80 mm.
        qsizetype dots = 0;
        for (const QString& w : words)
            if (w.count(QLatin1Char('W')) == w.size()) dots += w.size();
        EXPECT_EQ(dots, 60) << paper;
        // A piece as wide as the paper shows that the long word starts on a new line after "Ref:"
        // instead of filling up the rest of that one.
        EXPECT_TRUE(words.contains(QString(columns, QLatin1Char('W')))) << paper;
        // Wrapped pieces of a heading keep its style.
        for (const test::EscPosLine& line : printed.lines)
            if (line.text.startsWith(QStringLiteral("PAID")) || line.text.contains(QStringLiteral("0001")))
                EXPECT_TRUE(line.centred && line.bold) << line.text.toStdString();
    }
}

TEST(ThermalWrap, WrapRule) {
    struct Case {
        const char* line;
        int columns;
        QStringList expected;
    };
    // A line may fill the width exactly: "alpha beta" is 10 of 10. Leading spaces are repeated on
    // continuation lines and count towards the width, so "  words here" fills 12. A word that is
    // too long first closes the current line, then is cut into full pieces: "to", "abcdef",
    // "ghij".
    for (const Case& c :
         {Case{"short", 10, {"short"}}, Case{"alpha beta gamma", 10, {"alpha beta", "gamma"}},
          Case{"  indented words here", 12, {"  indented", "  words here"}},
          Case{"abcdefghijklmnop", 6, {"abcdef", "ghijkl", "mnop"}}, Case{"to abcdefghij", 6, {"to", "abcdef", "ghij"}},
          Case{"exactly ten", 11, {"exactly ten"}}}) {
        EXPECT_EQ(EscPosBuilder::wrap(QString::fromLatin1(c.line), c.columns), c.expected) << c.line;
    }
}

TEST_F(ThermalPrinter, StockReportLinesWrapInsteadOfBreakingMidWord) {
    stock_report::Row row;
    row.section = stock_report::kProductSection;
    row.name = QStringLiteral("Century Tuna Flakes in Oil Hot and Spicy");
    row.unit = QStringLiteral("cans");
    row.stock = 125;
    row.stockIn = 48;
    row.stockOut = 12;
    row.status = QStringLiteral("In Stock");
    // A fixed time and a single row give the same report lines on each run.
    const QStringList lines = stock_report::printLines(QStringLiteral("Aling Nena Store"), stock_report::Range::today,
                                                       QDateTime(QDate(2026, 1, 2), QTime(8, 0)), {row});
    const auto job = service.buildJob(lines, QStringLiteral("58mm"));
    ASSERT_TRUE(job.has_value());
    const test::EscPosJob printed = test::decodeEscPos(*job);
    QStringList words;
    for (const test::EscPosLine& line : printed.lines) {
        EXPECT_LE(line.text.size(), 32) << line.text.toStdString();
        words += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // Splits without skipping empty parts, unlike the loop above, so a double space in the
    // printable line would give an empty word and fail the check.
    for (const QString& w : stock_report::printableLine(row).split(QLatin1Char(' ')))
        EXPECT_TRUE(words.contains(w)) << w.toStdString();
}

TEST_F(ThermalPrinter, BlankJobsAndUnconnectedOrUsbPrintersSendNothing) {
    // Asked before any connection is made. The count of zero after it shows that blank lines are
    // turned down before the link is even asked for its state.
    EXPECT_FALSE(
        service.printLines({QStringLiteral("   "), QString()}, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    EXPECT_EQ(link.stateQuestions, 0);
    EXPECT_FALSE(service.printLines({QStringLiteral("A")}, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    connectPrinter();
    // The printer is connected by now, so the refusal comes from the connection type, which is
    // recognised despite its spaces and capitals.
    EXPECT_FALSE(service.printLines({QStringLiteral("A")}, QStringLiteral(" USB "), QStringLiteral("58mm")).result());
    EXPECT_TRUE(link.writes.isEmpty());
}

TEST(ThermalPrinterRules, HeadingsDividersAndPaper) {
    struct Case {
        const char* line;
        bool heading;
    };
    // Upper case text is a heading even with a colon in it, and so is a short mixed-case line
    // without one. Mixed case with a colon, or running to 28 characters as the "Grand total" line
    // does, is ordinary text.
    for (const Case& c :
         {Case{"SALES SUMMARY", true}, Case{"Item A x2", true}, Case{"Total: PHP 120.00", false},
          Case{"TOTAL DUE: PHP 120.00", true}, Case{"Grand total amount due today", false}, Case{"", false}})
        EXPECT_EQ(BluetoothPrinterService::_looksImportant(QString::fromUtf8(c.line)), c.heading) << c.line;
    // Spaces between dashes count towards the length: the second string has five dashes but nine
    // characters and passes, while seven unbroken dashes fall short.
    EXPECT_TRUE(BluetoothPrinterService::_isDivider(QStringLiteral("--------")));
    EXPECT_TRUE(BluetoothPrinterService::_isDivider(QStringLiteral("- - - - -")));
    EXPECT_FALSE(BluetoothPrinterService::_isDivider(QStringLiteral("-------")));
    // Anything not recognised falls back to the narrow paper. "80MM" is among these because case
    // matters, although spaces around "80mm" do not.
    for (const char* paper : {"80MM", "A4", "50mm", "", "58mm"})
        EXPECT_EQ(BluetoothPrinterService::_paperSizeFromString(QString::fromUtf8(paper)), EscPosPaper::mm58) << paper;
    EXPECT_EQ(BluetoothPrinterService::_paperSizeFromString(QStringLiteral(" 80mm ")), EscPosPaper::mm80);
}

TEST_F(ThermalPrinter, LogoIsReducedToItsBoundsAndPrintsAtItsTrueAspectRatio) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(600, 300, QImage::Format_RGB32);
    logo.fill(Qt::black);
    ASSERT_TRUE(logo.save(path));
    const auto reduced = BluetoothPrinterService::_loadReceiptLogo(path, QStringLiteral("small"), EscPosPaper::mm80);
    ASSERT_TRUE(reduced.has_value());
    // 600 x 300 shrinks to 164 x 82, so the two-to-one shape survives the reduction.
    EXPECT_EQ(reduced->size(), QSize(164, 82));

    StoreSettings settings;
    settings.receiptLogoPath = path;
    settings.receiptLogoSize = QStringLiteral("small");
    // The printed raster is scaled separately from the reduced image: 288 x 144 dots on 80 mm and
    // 192 x 96 on 58 mm.
    for (const auto& [paper, dots] : {std::pair{"80mm", 288}, std::pair{"58mm", 192}}) {
        const auto job = service.buildJob({QStringLiteral("HELLO")}, QString::fromLatin1(paper), settings, true);
        ASSERT_TRUE(job.has_value());
        const test::EscPosJob printed = test::decodeEscPos(*job);
        ASSERT_EQ(printed.images.size(), 1) << paper;
        const test::EscPosImage& image = printed.images.front();
        EXPECT_EQ(image.widthDots, dots);
        EXPECT_EQ(image.heightDots, dots / 2);
        EXPECT_NEAR(image.printedAspect(), 0.5, 0.01) << image.command.toStdString();
        EXPECT_EQ(printed.texts().value(1), QStringLiteral("HELLO"));
        EXPECT_TRUE(printed.unknown.isEmpty()) << printed.unknown.join(QLatin1Char('|')).toStdString();
    }
    // This repeats the 80 mm job. Two decodes, one per paper width, must have served all three
    // jobs; the direct static call above is not in this service's count.
    service.buildJob({QStringLiteral("HELLO")}, QStringLiteral("80mm"), settings, true);
    EXPECT_EQ(service.logoDecodeCount(), 2);
}

TEST(EscPosDecoder, ReadsTheOldSingleDensityLogoAsTallerThanItIs) {
    // The decoder's own check: an 8-dot single-density image (ESC * 0)
    // prints each dot 2 wide and 3 high, so a square of dots prints 1.5
    // times taller than wide; Latin-1 text without ESC t reads in PC437.
    QByteArray job = bytes({0x1B, '*', 0x00, 8, 0}) + QByteArray(8, '\xFF') + "\n";
    // The literal is split after \xF1 because the letter a is a hex digit and would be read as
    // part of the escape.
    job += QByteArray(
        "Ni\xF1"
        "a\n");
    const test::EscPosJob printed = test::decodeEscPos(job);
    ASSERT_EQ(printed.images.size(), 1);
    // Eight columns of 2 make 16 wide and eight dots of 3 make 24 high, and 24 / 16 is 1.5.
    EXPECT_NEAR(printed.images.front().printedAspect(), 1.5, 1e-9);
    EXPECT_EQ(printed.texts().value(0), QStringLiteral("Ni\u00B1a"));
}

TEST_F(ThermalPrinter, ConnectRulesAndMessages) {
    EXPECT_FALSE(service.connect(QStringLiteral("  ")).result());
    EXPECT_EQ(service.lastError(), std::optional<QString>(QStringLiteral("Invalid printer MAC address.")));

    // The fake link answers the next attempt with this outcome, so no real waiting takes place.
    link.nextConnect = LinkConnectOutcome::timedOut();
    EXPECT_FALSE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")).result());
    EXPECT_EQ(link.lastTimeoutMs, 10000);
    EXPECT_EQ(service.lastError(), std::optional<QString>(QStringLiteral(
                                       "Printer connection timed out. Turn the printer off and on, then try again.")));

    link.nextConnect = LinkConnectOutcome::connected();
    // The address is trimmed and put in upper case before it is kept, which is what lets the next
    // call recognise the same printer.
    ASSERT_TRUE(service.connect(QStringLiteral(" aa:bb:cc:dd:ee:ff ")).result());
    EXPECT_EQ(service.connectedAddress(), std::optional<QString>(QStringLiteral("AA:BB:CC:DD:EE:FF")));
    // Remembered so the repeated connect can be shown to succeed without a new attempt on the
    // link.
    const int attempts = static_cast<int>(link.connectAddresses.size());
    EXPECT_TRUE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")).result());
    EXPECT_EQ(link.connectAddresses.size(), attempts);
    // Changing to another printer drops the current connection first. The total of one also shows
    // that the earlier failures caused no disconnect.
    EXPECT_TRUE(service.connect(QStringLiteral("11:22:33:44:55:66")).result());
    EXPECT_EQ(link.disconnects, 1);

    StoreSettings usb;
    usb.printerConnectionType = QStringLiteral("usb");
    usb.printerUsbVendorId = QStringLiteral("04b8");
    EXPECT_FALSE(service.hasConfiguredPrinter(usb));
}

// The status keeps the last real outcome of reaching the printer, from any caller.
TEST(ThermalPrinterStatus, RecordsEveryConnectionAndJobOutcome) {
    // Builds its own service instead of using the fixture, which passes no status. link and status
    // come first so that they outlive the service holding them.
    test::FakePrinterLink link;
    PrinterStatus status;
    int changes = 0;
    QObject::connect(&status, &PrinterStatus::changed, [&] { ++changes; });
    BluetoothPrinterService service{{link, nullptr, nullptr, &status}};
    const QStringList lines{QStringLiteral("TEST")};
    // Empty until something has been tried, which is different from false: an empty optional does
    // not compare equal to false below.
    EXPECT_FALSE(status.lastOk().has_value());

    link.nextConnect = LinkConnectOutcome::refused();
    EXPECT_FALSE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")).result());
    EXPECT_EQ(status.lastOk(), false);
    EXPECT_EQ(status.last()->error, BluetoothPrinterService::kRefused);

    link.nextConnect = LinkConnectOutcome::connected();
    EXPECT_TRUE(service.connect(QStringLiteral("AA:BB:CC:DD:EE:FF")).result());
    EXPECT_EQ(status.lastOk(), true);
    // A successful job reports the same outcome as the connect before it, so the count stays at
    // two: refused, then connected.
    EXPECT_TRUE(service.printLines(lines, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    EXPECT_EQ(changes, 2);  // the same outcome again is no change

    // Nothing to print says nothing about the printer.
    EXPECT_FALSE(service.printLines({QStringLiteral("  ")}, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    EXPECT_EQ(status.lastOk(), true);

    link.writeSucceeds = false;
    EXPECT_FALSE(service.printLines(lines, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    EXPECT_EQ(status.lastOk(), false);
    // Writes are allowed again here, so the next failure can come from the lost connection alone.
    link.connected = false;
    link.writeSucceeds = true;
    EXPECT_FALSE(service.printLines(lines, QStringLiteral("bluetooth"), QStringLiteral("58mm")).result());
    EXPECT_EQ(status.last()->error, "Printer is not connected.");
    // Returns its answer directly rather than through a future, yet records its failure in the
    // same status.
    EXPECT_FALSE(service.connectUsb());
    EXPECT_EQ(status.last()->error, BluetoothPrinterService::kUsbUnsupported);
}

}  // namespace
