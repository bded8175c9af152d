/*
 * Turns shift records into the closing report and checks the printed result. One complete shift
 * and one nearly empty one are built; the page size is read from the laid-out document, while
 * labels and figures are read back as text from the finished PDF. That text needs pdftotext, so
 * those checks are skipped on machines that lack it.
 */
#include "services/documents/shift_report_pdf_service.h"

#include <gtest/gtest.h>

#include "services/documents/document_support.h"
#include "utils/doc_layout/pdf_tools.h"
#include "utils/iso_time.h"

using namespace qpos;

namespace {

// Builds a closed shift whose stored sums disagree with its parts, so a report that merely copied
// expectedCash or differenceAmount would print 1.00 and 99.00 and fail. Non-cash sales of 800 must
// stay out of the drawer sum, or Expected would read 4,450.00.
CashierShift sampleShift() {
    CashierShift s;
    s.id = QStringLiteral("shift-1");
    s.cashierName = QStringLiteral("Ana Cruz");
    s.deviceName = QStringLiteral("Front Counter");
    s.status = QStringLiteral("closed");
    s.openingCash = 1000;
    s.cashSalesTotal = 2500.25;
    s.nonCashSalesTotal = 800;
    s.cashInTotal = 300;
    s.cashOutTotal = 150.25;
    s.expectedCash = 1;  // stale: the report works it out again
    s.closingCash = 3600;
    s.differenceAmount = 99;  // stale as well
    s.transactionCount = 42;
    s.openedAt = isoTimestamp(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    s.closedAt = isoTimestamp(QDateTime(QDate(2026, 3, 2), QTime(16, 5)));
    // Whitespace alone counts as no note and must drop the whole row, while the padded closing
    // note must print trimmed.
    s.openingNotes = QStringLiteral("   ");
    s.closingNotes = QStringLiteral("  Counted twice ");
    return s;
}

}  // namespace

TEST(ShiftReportPdf, OneRollPageWhoseCashLinesAddUp) {
    test::ensureDocumentFont();
    const doc::Document d = ShiftReportPdfService::document(sampleShift());
    ASSERT_EQ(d.pageCount(), 1);
    EXPECT_NEAR(d.pages().front().size.width(), documents::kRoll80, 0.01);

    // Placed after the page checks so that these still run without the tool.
    if (!test::hasTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    const QStringList lines = test::pdfLines(ShiftReportPdfService::buildShiftReportPdf(sampleShift()));
    // Long labels and values wrap inside their 82 pt column: the label's
    // first line sits beside the value.
    const QString all = lines.join(QLatin1Char(' '));
    // 1000 + 2500.25 + 300 - 150.25 = 3650; counted 3600 is 50 short.
    for (const char* want : {"QUORVEL POS",
                             "SHIFT CLOSING REPORT",
                             "Cashier Ana Cruz",
                             "Device Front Counter",
                             "Status CLOSED",
                             "Opened Mar 02, 2026 08:00 AM",
                             "Closed Mar 02, 2026 04:05 PM",
                             "Duration 8h 5m",
                             "Opening Cash PHP 1,000.00",
                             "Cash Sales PHP 2,500.25",
                             "Non-Cash PHP 800.00",
                             "Cash In PHP 300.00",
                             "Cash Out PHP 150.25",
                             "Expected PHP 3,650.00",
                             "Actual Cash PHP 3,600.00",
                             "Short / Over -PHP 50.00",
                             "Transactions 42",
                             "Closing Notes Counted twice",
                             "Prepared by cashier",
                             "Signature"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
    }
    EXPECT_FALSE(all.contains(QStringLiteral("Opening Notes")));
}

TEST(ShiftReportPdf, MissingValuesPrintDashesAndZero) {
    test::ensureDocumentFont();
    if (!test::hasTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    // Status, names, sales and closing fields keep their defaults. Expected is then the opening
    // 500 alone, and Short / Over must stay 0.00 for the uncounted drawer instead of 0 - 500 =
    // -500.00.
    CashierShift open;
    open.id = QStringLiteral("s2");
    // Text that cannot be parsed prints as a dash, like the unset closing time, and the duration
    // falls back to zero.
    open.openedAt = QStringLiteral("not a time");
    open.openingCash = 500;
    const QString all = test::pdfLines(ShiftReportPdfService::buildShiftReportPdf(open)).join(QLatin1Char(' '));
    for (const char* want : {"Cashier -", "Device -", "Status OPEN", "Opened -", "Closed -", "Duration 0h 0m",
                             "Expected PHP 500.00", "Actual Cash PHP 0.00", "Short / Over PHP 0.00"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
    }
}
