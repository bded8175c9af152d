/*
 * Builds small documents from blocks and sections and checks how they are laid out and written. A
 * test adds sections to a Document, then either reads the laid-out pages and block heights
 * directly or has the Document produce PDF bytes, images or a print job and examines those. PDF
 * bytes are handed to command-line tools, so such a test asks for its tools first. Lengths are in
 * points, and a section height of 0 means a page that grows with its content.
 */
#include "utils/doc_layout/doc_layout.h"

#include <gtest/gtest.h>
#include <QPrinter>

#include "support/qt_printers.h"
#include "utils/doc_layout/barcode_symbol.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;
using namespace qpos::doc;

namespace {

// Wrapping, heights and the font names in the PDF depend on Liberation Sans, so it is made known
// to Qt before each test; once the family is registered, the call returns at once.
class DocLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureDocumentFont(); }
};

// Height 0 makes a roll page. The side margins of 10 leave 206.77 of the default width for the
// blocks.
Section rollSection(std::vector<BlockPtr> blocks, double width = 226.77) {
    return Section{width, 0, QMarginsF(10, 10, 10, 10), std::move(blocks)};
}

TEST_F(DocLayoutTest, PageSizesAreExactToTheHundredthOfAPointAndTheFilePassesQpdf) {
    // GTEST_SKIP inside the macro returns from the enclosing function, so it has to stand in the
    // test body itself, before the first check.
    QPOS_REQUIRE_TOOL("qpdf");
    struct Case {
        double w, h;
    };
    for (const Case c : {Case{226.77, 1020.47}, Case{141.73, 999.7}, Case{164.41, 99.6}, Case{595.28, 841.89}}) {
        Document d;
        d.addSection({c.w, c.h, QMarginsF(8, 8, 8, 8), {text(QStringLiteral("Total"))}});
        const QByteArray pdf = d.toPdf();
        ASSERT_EQ(test::mediaBoxes(pdf).size(), 1);
        // The tolerance is half a hundredth: a width rounded to whole points, 227 for 226.77, is
        // 0.23 off and fails.
        EXPECT_NEAR(test::mediaBoxes(pdf).first().width(), c.w, 0.005) << c.w;
        EXPECT_NEAR(test::mediaBoxes(pdf).first().height(), c.h, 0.005) << c.h;
        QString details;
        EXPECT_TRUE(test::qpdfCheckPasses(pdf, &details)) << details.toStdString();
    }
}

TEST_F(DocLayoutTest, ARollPageIsAsTallAsItsContentPlusMargins) {
    Document one, three;
    one.addSection(rollSection({space(100)}));
    three.addSection(rollSection({space(100), rule(1, 16), space(300)}));
    ASSERT_EQ(one.pageCount(), 1);
    // 100 of space plus margins of 10 above and below. The second document adds up to 100 + 16 +
    // 300 + 20 = 436, so the rule takes up its second argument.
    EXPECT_NEAR(one.pages()[0].size.height(), 120, 0.001);
    EXPECT_NEAR(three.pages()[0].size.height(), 436, 0.001);
    EXPECT_NEAR(three.pages()[0].size.width(), 226.77, 0.001);
}

TEST_F(DocLayoutTest, LongTextWrapsAndContinuesOnFurtherPagesOfTheSameSize) {
    QPOS_REQUIRE_TOOL("pdftotext");
    QStringList words;
    for (int i = 0; i < 600; ++i) words << QStringLiteral("word%1").arg(i);
    Document d;
    d.addSection(
        {226.77, 300, QMarginsF(8, 8, 8, 8), {text(QStringLiteral("Reason")), text(words.join(QLatin1Char(' ')))}});
    // The 600 words are a single block, so this many pages means the block itself was split, not
    // just moved to the next page.
    ASSERT_GT(d.pageCount(), 3);
    for (const LaidOutPage& p : d.pages()) {
        EXPECT_EQ(p.size, QSizeF(226.77, 300));
        double bottom = 0;
        // Finds the lowest edge of the pieces on the page. It may reach 284, the page height less
        // both 8 pt margins, with 1e-6 left for rounding.
        for (const PagePlacement& pl : p.placements) bottom = std::max(bottom, pl.y + pl.piece->height);
        EXPECT_LE(bottom, 300 - 16 + 1e-6);
    }
    const QByteArray pdf = d.toPdf();
    EXPECT_EQ(test::pdfPageCount(pdf), d.pageCount());
    const QString all = test::pdfText(pdf);
    EXPECT_TRUE(all.contains(QStringLiteral("word0 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("word599")));
}

// The rows of a table over a page boundary, with and without the repeated header.
TEST_F(DocLayoutTest, TableHeaderRepeatsOnNewPagesOnlyWhenAsked) {
    QPOS_REQUIRE_TOOL("pdftotext");
    for (bool repeat : {true, false}) {
        DocTable t;
        t.columns = {{3}, {1, Align::right}};
        t.header = {text(QStringLiteral("Item Header")), text(QStringLiteral("Qty"))};
        for (int i = 0; i < 120; ++i)
            t.rows.push_back({text(QStringLiteral("Row %1").arg(i)), text(QStringLiteral("1"))});
        t.repeatHeader = repeat;
        Document d;
        d.addSection({595.28, 841.89, QMarginsF(32, 32, 32, 32), {table(std::move(t))}});
        ASSERT_GE(d.pageCount(), 3);
        // From here to the end of the loop body this string hides the text() builder, so cells and
        // blocks have to be made above it.
        const QString text = test::pdfText(d.toPdf());
        EXPECT_EQ(text.count(QStringLiteral("Item Header")), repeat ? d.pageCount() : 1) << repeat;
        EXPECT_TRUE(text.contains(QStringLiteral("Row 119")));
    }
}

TEST_F(DocLayoutTest, TextIsEmbeddedInLiberationSansAndKeepsNonAsciiLetters) {
    QPOS_REQUIRE_TOOL("pdftotext");
    Document d;
    d.addSection(
        rollSection({text(QStringLiteral("Niño Señor Café")), text(QStringLiteral("Bold"), TextStyle{9, true})}));
    const QByteArray pdf = d.toPdf();
    // The name is searched in the raw bytes, so it must stand outside compressed streams. The
    // accented letters need more: the file must let pdftotext map glyphs back to characters.
    EXPECT_TRUE(pdf.contains("LiberationSans"));
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Niño Señor Café")));
}

TEST_F(DocLayoutTest, EmbeddedFontSubsetsCarryTheSixLetterTagInTheirNames) {
    QPOS_REQUIRE_TOOL("pdffonts");
    QPOS_REQUIRE_TOOL("qpdf");
    Document d;
    d.addSection(
        rollSection({text(QStringLiteral("Niño Señor Café")), text(QStringLiteral("Bold"), TextStyle{9, true})}));
    d.addSection({595.28, 841.89, QMarginsF(36, 36, 36, 36), {text(QStringLiteral("Second page"))}});
    const QByteArray pdf = d.toPdf(QStringLiteral("Fonts"));
    const QList<test::PdfFont> fonts = test::pdfFonts(pdf);
    // One subset for the regular and one for the bold face at least; an empty list would pass the
    // loop below without a single check.
    ASSERT_GE(fonts.size(), 2);
    static const QRegularExpression tagged(QStringLiteral("^[A-Z]{6}\\+LiberationSans"));
    for (const test::PdfFont& f : fonts) {
        EXPECT_TRUE(f.embedded) << f.name.toStdString();
        EXPECT_TRUE(f.subset) << f.name.toStdString();
        EXPECT_TRUE(tagged.match(f.name).hasMatch()) << f.name.toStdString();
    }
    // The rewritten file still reads cleanly, pages and text intact.
    QString details;
    EXPECT_TRUE(test::qpdfCheckPasses(pdf, &details)) << details.toStdString();
    EXPECT_EQ(test::pdfPageCount(pdf), 2);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Niño Señor Café")));
    // value(0) gives an invalid size when no page is listed, so the check fails instead of reading
    // past the end of the list.
    EXPECT_NEAR(test::pdfinfoPageSizes(pdf).value(0).width(), 226.77, 0.005);
}

TEST_F(DocLayoutTest, LabelAndWholeValueNeverBreaksTheValue) {
    QPOS_REQUIRE_TOOL("pdftotext");
    struct Case {
        double width;     // page width, 10 pt margins
        bool sideBySide;  // label and value on one line
    };
    const QString number = QStringLiteral("SI-MAIN-001-0000042");
    // The margins leave 206.77, 144.41, 100 and 50 for the content. Only the first holds label and
    // value on one line; in the last the value must still come out as one word within 50 pt.
    for (const Case& c : {Case{226.77, true}, Case{164.41, false}, Case{120, false}, Case{70, false}}) {
        Document d;
        d.addSection(rollSection({labelWholeValue(QStringLiteral("Invoice Number"), number, TextStyle{9})}, c.width));
        const QByteArray pdf = d.toPdf();
        const QList<test::PdfWord> words = test::pdfWords(pdf);
        int whole = 0;
        double numberTop = -1, labelTop = -1, numberRight = 0;
        for (const test::PdfWord& w : words) {
            if (w.text == number) {
                ++whole;
                numberTop = w.yMin;
                numberRight = w.xMax;
            }
            if (w.text == QStringLiteral("Invoice")) labelTop = w.yMin;
            // A broken value would show up as a piece such as "SI-MAIN-", which the number
            // contains without being equal to it.
            EXPECT_TRUE(w.text == number || !number.contains(w.text)) << c.width << ": " << w.text.toStdString();
        }
        EXPECT_EQ(whole, 1) << c.width;
        EXPECT_EQ(std::abs(numberTop - labelTop) < 2, c.sideBySide) << c.width;
        EXPECT_LE(numberRight, c.width - 10 + 0.5) << c.width;
    }
}

TEST_F(DocLayoutTest, TextBreaksAtUnderscoresBeforeBreakingInsideAWord) {
    QPOS_REQUIRE_TOOL("pdftotext");
    Document d;
    // The 90 pt between the margins have to force a break: the list below accepts runs of whole
    // parts between underscores, but not the unbroken name.
    d.addSection(rollSection({text(QStringLiteral("Action BACKUP_RESTORED_FROM_FILE done"), TextStyle{9})}, 110));
    QStringList words;
    for (const test::PdfWord& w : test::pdfWords(d.toPdf())) words << w.text;
    for (const QString& w : words)
        EXPECT_TRUE(QStringList({"Action", "BACKUP_", "RESTORED_", "FROM_", "FILE", "BACKUP_RESTORED_",
                                 "RESTORED_FROM_", "FROM_FILE", "RESTORED_FROM_FILE", "BACKUP_RESTORED_FROM_", "done"})
                        .contains(w))
            << w.toStdString();
    // Joined without spaces, the words give the source text back, so a break neither loses a
    // character nor adds a hyphen.
    EXPECT_EQ(words.join(QString()).remove(QLatin1Char(' ')), QStringLiteral("ActionBACKUP_RESTORED_FROM_FILEdone"));
}

TEST_F(DocLayoutTest, RowGivesFlexCellsTheRestAndRightAlignsValues) {
    QPOS_REQUIRE_TOOL("pdftotext");
    Document d;
    d.addSection(rollSection({row({{text(QStringLiteral("Subtotal")), 1},
                                   {space(0, 8)},
                                   {text(QStringLiteral("PHP 1,234.50"), TextStyle{}, Align::right), 1}})}));
    // contains() on a list compares whole lines, so label and value must share one line; pdfLines
    // has shrunk the wide gap to one space.
    EXPECT_TRUE(test::pdfLines(d.toPdf()).contains(QStringLiteral("Subtotal PHP 1,234.50")));
}

TEST_F(DocLayoutTest, ANaturalValueWiderThanTheRowWrapsInsideThePage) {
    QPOS_REQUIRE_TOOL("pdftotext");
    const QString longValue = QStringLiteral("Maria Clara de los Santos y Ibarra, Officer in Charge");
    auto r =
        row({{text(QStringLiteral("Approved By")), 1}, {space(0, 8)}, {text(longValue, TextStyle{}, Align::right)}});
    // The value has no flex share and would take its natural width. At 210, about the content
    // width of the page below, it has to wrap, while at 2000 it fits on one line.
    EXPECT_GT(r->height(210), r->height(2000) * 1.5);
    Document d;
    d.addSection({226.77, 0, QMarginsF(8, 8, 8, 8), {r}});
    EXPECT_TRUE(test::pdfLines(d.toPdf()).join(QLatin1Char(' ')).contains(QStringLiteral("Officer in Charge")));
}

TEST_F(DocLayoutTest, MaxLinesCutsTheLastLineWithAnEllipsis) {
    QPOS_REQUIRE_TOOL("pdftotext");
    auto t = text(QStringLiteral("a very long product name that wraps over many many lines of a small label"),
                  TextStyle{7, true}, Align::center, 2);
    // The last argument allows two lines. Width 60 would need more, so the height stops at twice
    // the single line measured at 1000.
    EXPECT_NEAR(t->height(60), 2 * t->height(1000), 1e-6);
    Document d;
    d.addSection({80, 0, QMarginsF(10, 10, 10, 10), {t}});
    const QStringList lines = test::pdfLines(d.toPdf());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("a very")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("...")));
}

TEST_F(DocLayoutTest, PrintsOnAPrinterPageByPage) {
    QPOS_REQUIRE_TOOL("qpdf");
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    Document d;
    d.addSection({226.77, 0, QMarginsF(10, 10, 10, 10), {text(QStringLiteral("First roll"))}});
    d.addSection({595.28, 841.89, QMarginsF(32, 32, 32, 32), {text(QStringLiteral("Then A4"))}});
    d.print(printer);
    // The printer object still exists here, so print() must have finished the file by the time it
    // returns.
    QFile f(printer.outputFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_EQ(test::pdfPageCount(pdf), 2);
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("First roll")));
    EXPECT_TRUE(text.contains(QStringLiteral("Then A4")));
}

TEST_F(DocLayoutTest, BarcodesDecodeToTheValueTheyCarry) {
    QPOS_REQUIRE_TOOL("zbarimg");
    QPOS_REQUIRE_TOOL("pdftoppm");
    struct Case {
        int symbology;
        QString data;
        double w, h;
    };
    for (const Case& c : {Case{BarcodeSymbol::kCode128, QStringLiteral("4800016644290"), 180, 40},
                          Case{BarcodeSymbol::kCode128, QStringLiteral("ABC-1"), 120, 30},
                          Case{BarcodeSymbol::kQrCode, QStringLiteral("SI-MAIN-001-0000042"), 100, 100}}) {
        Document d;
        d.addSection({260, 0, QMarginsF(20, 20, 20, 20), {barcode(c.symbology, c.data, c.w, c.h)}});
        // Exactly one symbol has to be read from the page, rendered at 600 dpi. The raw output
        // does not name the symbology, so only the data is compared.
        EXPECT_EQ(test::decodeBarcodes(d.toPdf()), QStringList{c.data}) << c.data.toStdString();
    }
}

// Failure to encode is reported as an invalid symbol, here for empty data and for 201 characters
// in Code 128.
TEST_F(DocLayoutTest, DataTheSymbologyCannotEncodeDrawsNothing) {
    EXPECT_FALSE(BarcodeSymbol::encode(BarcodeSymbol::kCode128, QString()).isValid());
    EXPECT_FALSE(
        BarcodeSymbol::encode(BarcodeSymbol::kCode128, QString(200, QLatin1Char('9')) + QStringLiteral("x")).isValid());
    EXPECT_TRUE(BarcodeSymbol::encode(BarcodeSymbol::kQrCode, QStringLiteral("x")).isTwoDimensional());
}

TEST_F(DocLayoutTest, ADocumentWithoutPagesIsAValidEmptyPdf) {
    QPOS_REQUIRE_TOOL("qpdf");
    const QByteArray pdf = Document().toPdf();
    QString details;
    EXPECT_TRUE(test::qpdfCheckPasses(pdf, &details)) << details.toStdString();
    // pdfPageCount returns -1 when qpdf fails, so 0 means a file that was read and has no pages.
    EXPECT_EQ(test::pdfPageCount(pdf), 0);
}

TEST_F(DocLayoutTest, ImagesHaveThePageSizeAtTheRequestedResolution) {
    Document d;
    d.addSection({144, 72, QMarginsF(), {text(QStringLiteral("x"))}});
    d.addSection({72, 0, QMarginsF(), {space(36)}});
    // Pixels are points times dpi over 72: 144 x 72 pt at 144 dpi gives 288 x 144, and the roll
    // page of 72 x 36 gives 144 x 72.
    const QList<QImage> images = d.toImages(144);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].size(), QSize(288, 144));
    EXPECT_EQ(images[1].size(), QSize(144, 72));
    // Blank parts of a page come out opaque white, not transparent.
    EXPECT_EQ(images[1].pixelColor(10, 10), QColor(Qt::white));
}

}  // namespace
