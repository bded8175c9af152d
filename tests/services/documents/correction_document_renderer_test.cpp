/*
 * Checks the refund and void slips by rendering them to PDF and reading back text lines and page
 * sizes. A test pairs a record map, which holds the correction's own details, with a sale that
 * supplies the original total. The default renderer serves most of the checks, while the paper
 * test makes one renderer for each paper size. The text lines put a label and its value together,
 * so expectations are written as "Label value".
 */
#include "services/documents/correction_document_renderer.h"

#include <gtest/gtest.h>

#include "services/documents/document_samples.h"
#include "utils/app_formatters.h"
#include "utils/doc_layout/pdf_tools.h"

using namespace qpos;

namespace {

// Holds the sample sale and refund record that the tests vary, along with a default renderer that
// lays out on an 80 mm roll.
class CorrectionDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureDocumentFont(); }
    // Replaces just the grand total: the single sample item still adds up to 25.50, so a printed
    // amount that matches the argument must come from grandTotal and not from the items.
    static TransactionBundle sale(double total) {
        TransactionBundle b = test::sampleSale(1);
        b.transaction.grandTotal = total;
        return b;
    }
    static QVariantMap refund(double amount) {
        return {{"refund_reference", "RF-2025-0001"},
                {"invoice_number", "SI-MAIN-001-0000042"},
                {"refund_amount", amount},
                {"refund_method", "Cash"},
                {"reason", "Damaged item"},
                {"approved_by", "Manager Mae"},
                {"cashier_name", "Ana Cruz"},
                {"terminal_id", "T-01"},
                {"refunded_at", "2025-02-03T10:00:00.000"}};
    }
    CorrectionDocumentRenderer renderer;
};

TEST_F(CorrectionDocumentTest, RefundShowsTheRemainingAmountNeverBelowZero) {
    QPOS_REQUIRE_TOOL("pdftotext");
    struct Case {
        double total, refunded;
        const char* remaining;
    };
    // The remaining amount is the sale total less the refund, floored at zero: 100 - 250 is -150
    // and prints as 0.00. In doubles 0.3 - 0.1 falls just under 0.2, so that case needs the
    // rounding to two decimals to read 0.20.
    for (const Case& c : {Case{1000, 150, "Remaining PHP 850.00"}, Case{1000, 1000, "Remaining PHP 0.00"},
                          Case{0.3, 0.1, "Remaining PHP 0.20"}, Case{100, 250, "Remaining PHP 0.00"}}) {
        const QStringList lines = test::pdfLines(renderer.renderRefund(refund(c.refunded), sale(c.total)));
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.remaining))) << c.remaining;
        EXPECT_TRUE(lines.contains(QStringLiteral("Refund Amount ") + AppFormatters::currency(c.refunded)));
    }
    const QStringList lines = test::pdfLines(renderer.renderRefund(refund(150), sale(1000)));
    EXPECT_EQ(lines.value(0), QStringLiteral("REFUNDED"));
    EXPECT_EQ(lines.value(1), QStringLiteral("REFUND DOCUMENT"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Refund Reference RF-2025-0001")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Refund Method Cash")));
    // The closing sentence wraps on the roll.
    EXPECT_TRUE(
        lines.join(QLatin1Char(' ')).contains(QStringLiteral("Correction documents are traceable and audit logged.")));
}

TEST_F(CorrectionDocumentTest, VoidShowsTheOriginalAmountAndDashesForMissingPeople) {
    QPOS_REQUIRE_TOOL("pdftotext");
    // The terminal and cashier keys are left out, and those rows print a dash. An approver of
    // spaces counts as present, and a time that cannot be read as a date is printed unchanged.
    const QVariantMap v{{"void_reference", "VD-1"},
                        {"invoice_number", "SI-1"},
                        {"reason", "Wrong item"},
                        {"approved_by", "   "},
                        {"voided_at", "yesterday"}};
    const QStringList lines = test::pdfLines(renderer.renderVoid(v, sale(1234.5)));
    EXPECT_EQ(lines.value(0), QStringLiteral("VOIDED"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Original Amount PHP 1,234.50")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Terminal -")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Cashier -")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Approved By")));  // spaces only are printed as they are
    EXPECT_FALSE(lines.contains(QStringLiteral("Approved By -")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Date / Time yesterday")));
    // A void slip has no rows for a remaining amount or a refund method.
    for (const QString& l : lines) {
        EXPECT_FALSE(l.startsWith(QStringLiteral("Remaining")));
        EXPECT_FALSE(l.startsWith(QStringLiteral("Refund Method")));
    }
}

TEST_F(CorrectionDocumentTest, TimesAreShownInLocalTime) {
    const QDateTime utc(QDate(2025, 2, 3), QTime(1, 0), Qt::UTC);
    // The expected text goes through toLocalTime as well, so this holds in whatever time zone the
    // test runs. The next string has no zone mark and is read as local time already, so its result
    // can be a fixed text.
    EXPECT_EQ(CorrectionDocumentRenderer::displayTime(QStringLiteral("2025-02-03T01:00:00Z")),
              AppFormatters::dateTime(utc.toLocalTime()));
    EXPECT_EQ(CorrectionDocumentRenderer::displayTime(QStringLiteral("2025-02-03T09:05:00.000")),
              QStringLiteral("Feb 03, 2025 09:05 AM"));
    EXPECT_EQ(CorrectionDocumentRenderer::displayTime(QStringLiteral("n/a")), QStringLiteral("n/a"));
}

TEST_F(CorrectionDocumentTest, LongReasonContinuesOnFurther360mmPages) {
    QPOS_REQUIRE_TOOL("qpdf");
    QVariantMap r = refund(10);
    // A sentence of 55 characters repeated 60 times gives 3300 characters, more than one page of
    // the roll can hold.
    r[QStringLiteral("reason")] =
        QStringLiteral("The customer returned the item because it was damaged. ").repeated(60);
    const QByteArray pdf = renderer.renderRefund(r, sale(100));
    const QList<QSizeF> boxes = test::mediaBoxes(pdf);
    ASSERT_GE(boxes.size(), 2);
    // Each page keeps the full roll size, the last one included: 80 * 72 / 25.4 is 226.77 points
    // and 360 * 72 / 25.4 is 1020.47.
    for (const QSizeF& b : boxes) {
        EXPECT_NEAR(b.width(), 226.77, 0.005);
        EXPECT_NEAR(b.height(), 1020.47, 0.005);
    }
    EXPECT_TRUE(test::qpdfCheckPasses(pdf));
    EXPECT_EQ(test::pdfPageCount(pdf), boxes.size());
}

}  // namespace

namespace {

// The first page's width and height in points, as pdfinfo reads them.
QSizeF pageSize(const QByteArray& pdf) {
    QTemporaryDir dir;
    const test::ToolRun r = test::runTool(QStringLiteral("pdfinfo"), {test::writePdf(dir, pdf)});
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto m = size.match(QString::fromUtf8(r.out));
    // Without a match the result is an invalid size with a width of -1, so a failed pdfinfo run
    // fails the width check.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace

// The slip takes the printer's paper: a 58 mm roll prints on 58 mm (as the
// receipts do), A4 on A4; the terminal's code stands on one line beside its label.
TEST_F(CorrectionDocumentTest, TheSlipTakesThePaperOfThePrinterAndTheTerminalCodeKeepsOneLine) {
    QPOS_REQUIRE_TOOL("pdfinfo");
    QPOS_REQUIRE_TOOL("pdftotext");
    struct Case {
        InvoicePaperSize paper;
        double widthMm;
    };
    // The thermal58 page is expected at 57 mm, or 161.57 points. The tolerance of one point is
    // tight enough to tell it from 58 mm, which would be 164.41.
    for (const Case& c : {Case{InvoicePaperSize::thermal58, 57}, Case{InvoicePaperSize::thermal80, 80},
                          Case{InvoicePaperSize::a4, 210}}) {
        const CorrectionDocumentRenderer paperRenderer(c.paper);
        QVariantMap r = refund(50);
        // With both keys in the record, the short terminal_code is printed in place of the long
        // identifier, which would not fit beside its label on a narrow roll.
        r.insert("terminal_id", "5f0c1d2e-8a7b-4c3d-9e8f-0a1b2c3d4e5f");
        r.insert("terminal_code", "MAIN-001");
        const QByteArray pdf = paperRenderer.renderRefund(r, sale(100));
        EXPECT_NEAR(pageSize(pdf).width(), c.widthMm * 72.0 / 25.4, 1.0) << c.widthMm;
        const QStringList lines = test::pdfLines(pdf);
        EXPECT_TRUE(lines.contains(QStringLiteral("Terminal MAIN-001"))) << lines.join(" | ").toStdString();
    }
}
