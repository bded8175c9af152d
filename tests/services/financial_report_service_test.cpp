/*
 * Checks the two export forms of a financial report, CSV text and PDF bytes, both built by static
 * functions from a report filled in by hand. The CSV is compared row by row as exact text. The PDF
 * is only checked for its file mark and page size.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "models/financial_report.h"
#include "services/financial_report_service.h"

using namespace qpos;

TEST(FinancialReportService, CsvHasTheHeaderAndOneQuotedRowPerCashier) {
    FinancialReport report;
    // A report without cashiers gives the header alone, with no line break after it.
    EXPECT_EQ(FinancialReportService::buildCsv(report),
              "Cashier Name,Role,Transaction Count,Items Sold,Gross Sales,Discounts,Net Sales,COGS/Puhunan,"
              "Gross Profit/Ginansya,Cash Sales,Non-cash Sales,Open Shifts,Closed Shifts");
    // Designated initializers must follow the order in which the struct declares its fields, while
    // the CSV columns follow the header, so the counts come earlier in the row.
    report.cashiers = {CashierProfitRow{.cashierName = "Cruz, Ana \"A\"",
                                        .role = "cashier",
                                        .grossSales = 1234.5,
                                        .discounts = 0.005,
                                        .netSales = 1234.495,
                                        .cashSales = 1000,
                                        .nonCashSales = 234.495,
                                        .costOfGoods = 1300,
                                        .grossProfit = -65.505,
                                        .transactionCount = 3,
                                        .itemsSold = 2.5,
                                        .openShifts = 1,
                                        .closedShifts = 2},
                       CashierProfitRow{.cashierName = "=HYPERLINK(1)", .role = " ", .itemsSold = 1}};
    const QByteArray csv = FinancialReportService::buildCsv(report);
    const QStringList rows = QString::fromUtf8(csv).split(u'\n');
    ASSERT_EQ(rows.size(), 3);
    // Commas and quotes in the name force quoting, with inner quotes doubled. Half cents round
    // away from zero: 0.005 becomes 0.01 and -65.505 becomes -65.51. Items sold keeps its fraction
    // and is not padded to two decimals.
    EXPECT_EQ(rows[1], "\"Cruz, Ana \"\"A\"\"\",cashier,3,2.5,1234.50,0.01,1234.50,1300.00,-65.51,1000.00,234.50,1,2");
    // A name a spreadsheet would run as a formula stays text.
    EXPECT_EQ(rows[2], "'=HYPERLINK(1),User,0,1,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0,0");
    EXPECT_FALSE(csv.endsWith('\n'));
}

TEST(FinancialReportService, PdfIsAnA4Document) {
    FinancialReport report;
    report.cashiers = {CashierProfitRow{.cashierName = "Carla"}};
    const QByteArray pdf = FinancialReportService::buildPdf("Today", "Owner", report, "  Shop  ",
                                                            QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // A4 is 210 by 297 mm, which at 72 points per inch is 595.28 by 841.89. The search runs on raw
    // bytes, so the size must appear uncompressed in the file.
    EXPECT_TRUE(pdf.contains("595.28 841.89"));
}
