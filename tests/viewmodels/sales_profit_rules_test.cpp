/*
 * Checks the rules that turn a financial report into the texts, table cells, file names and save
 * messages of the sales and profit report. The time, the permission check and the save dialog are
 * passed in, so the tests use fixed values and lambdas. Expected texts are written out in full: a
 * change of wording or number format in the rules has to be made here too. The saving test is the
 * one that writes to disk, in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "viewmodels/sales_profit_rules.h"

using namespace qpos;
namespace rules = qpos::sales_profit_rules;

TEST(SalesProfitRules, ChipsNoteAndExportsFollowTheReport) {
    // The figures fit together: 1200 less 50 is 1150, and less 700 is 450. No net profit is set,
    // yet its chip shows 450, the gross profit.
    FinancialReportSummary s{.grossSales = 1200,
                             .discounts = 50,
                             .netSales = 1150,
                             .costOfGoods = 700,
                             .grossProfit = 450,
                             .itemsSold = 12.5};
    const QList<rules::MetricChip> chips = rules::metricChips(s);
    // Chips are compared in order and with their third member, which is true for the gross profit
    // alone.
    const QList<rules::MetricChip> expected = {{"Gross Sales", "PHP 1,200.00"},
                                               {"Discounts", "PHP 50.00"},
                                               {"Net Sales", "PHP 1,150.00"},
                                               {"COGS / Puhunan", "PHP 700.00"},
                                               {"Gross Profit / Ginansya", "PHP 450.00", true},
                                               {"Net Profit", "PHP 450.00"},
                                               {"Items Sold", "12.5"}};
    EXPECT_EQ(chips, expected);

    EXPECT_EQ(rules::reportNote(s), "Expenses module is not yet enabled, so Net Profit currently equals Gross Profit.");
    // A single such line is enough to replace the expenses note; the two are not joined.
    s.fallbackCostLines = 1;
    EXPECT_EQ(rules::reportNote(s),
              "Some old items have no cost snapshot. Current product cost was used as fallback where available.");

    FinancialReport report;
    EXPECT_FALSE(rules::exportsEnabled(report, false));
    // One cashier row is enough to enable the exports, even with all its figures at their
    // defaults. The second argument, when true, disables them whatever the report holds.
    report.cashiers = {CashierProfitRow{}};
    EXPECT_TRUE(rules::exportsEnabled(report, false));
    EXPECT_FALSE(rules::exportsEnabled(report, true));
}

TEST(SalesProfitRules, TheSectionNeedsBothPermissions) {
    struct Case {
        QSet<QString> held;
        bool visible;
    } cases[] = {
        {{"financial.view_profit", "financial.view_cost"}, true},
        {{"financial.view_profit"}, false},
        {{"financial.view_cost"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const auto can = [&](const QString& key) { return c.held.contains(key); };
        EXPECT_EQ(rules::maySeeReport(can), c.visible) << c.held.size();
    }
    // With no permission check to ask, the report stays hidden.
    EXPECT_FALSE(rules::maySeeReport({}));
}

TEST(SalesProfitRules, FileNamesRangeLabelAndCashierCells) {
    // One minute before midnight: the file name must take the date as given, without moving to the
    // next day.
    const QDateTime now(QDate(2026, 12, 13), QTime(23, 59));
    EXPECT_EQ(rules::exportFileName(now, "csv"), "sales_profit_report_2026-12-13.csv");
    EXPECT_EQ(rules::exportFileName(now, "pdf"), "sales_profit_report_2026-12-13.pdf");

    const sales_history_rules::DayRange range{QDate(2026, 12, 1), QDate(2026, 12, 13)};
    // The range is spelled out just for "Custom" with a range present. Without one the word itself
    // remains, and "This Week" ignores the range passed with it.
    EXPECT_EQ(rules::dateRangeLabel("Custom", range), "Dec 01, 2026 - Dec 13, 2026");
    EXPECT_EQ(rules::dateRangeLabel("Custom", std::nullopt), "Custom");
    EXPECT_EQ(rules::dateRangeLabel("This Week", range), "This Week");

    EXPECT_FALSE(rules::needsWrite("content://com.android.providers/document/12"));
    EXPECT_TRUE(rules::needsWrite("/home/owner/report.csv"));

    // Nothing here sets the text of the second cell, which is expected as "User". The quantity
    // 1.25 appears without a currency or padding zeros.
    const CashierProfitRow row{.cashierName = "Carla",
                               .netSales = 1150,
                               .cashSales = 1000,
                               .nonCashSales = 150,
                               .costOfGoods = 700,
                               .grossProfit = 450,
                               .transactionCount = 4,
                               .itemsSold = 1.25,
                               .openShifts = 1,
                               .closedShifts = 3};
    EXPECT_EQ(rules::cashierCells(row), QStringList({"Carla", "User", "4", "1.25", "PHP 1,150.00", "PHP 700.00",
                                                     "PHP 450.00", "PHP 1,000.00", "PHP 150.00", "1 open / 3 closed"}));
    // Headings and cells pair up by position, so a column added to one list needs its partner in
    // the other.
    EXPECT_EQ(rules::cashierColumns().size(), rules::cashierCells(row).size());
}

TEST(SalesProfitRules, SavingWritesThePathOrReportsWhyNot) {
    QTemporaryDir dir;
    struct Case {
        // The path is what the dialog answers, with no value for a cancelled one. The last member
        // tells whether a file must exist at that path afterwards.
        std::optional<QString> path;
        std::optional<QString> message;
        bool written;
    } cases[] = {
        {std::nullopt, std::nullopt, false},  // cancelled: nothing at all
        {dir.filePath("r.csv"), QString("Sales & Profit CSV exported."), true},
        {QString("content://docs/1"), QString("Sales & Profit CSV exported."), false},  // the dialog wrote it
        {dir.filePath("missing/r.csv"), std::nullopt, false},                           // a failure, see below
    };
    for (const Case& c : cases) {
        QString suggested;
        // Plays the save dialog: it checks what it is offered and answers the case's path. The
        // suggested name is kept outside, so the check after the call also proves that the dialog
        // was asked.
        const auto choose = [&](const QString& title, const QString& name, const QString& ext) {
            EXPECT_EQ(title, "Export Sales & Profit Report");
            EXPECT_EQ(ext, "csv");
            suggested = name;
            return c.path;
        };
        const auto message = rules::saveReport(choose, "bytes", "sales_profit_report_2026-12-13.csv", "csv",
                                               "Sales & Profit CSV exported.");
        EXPECT_EQ(suggested, "sales_profit_report_2026-12-13.csv");
        // The folder "missing" is never created, so the file cannot be opened. Just the start of
        // the message is compared, since the reason after it may differ between systems.
        if (c.path && c.path->contains("missing")) {
            ASSERT_TRUE(message.has_value());
            EXPECT_TRUE(message->startsWith("Export failed: ")) << message->toStdString();
        } else {
            // Compares optionals, so a cancelled save must give no message at all, which is not
            // the same as an empty one.
            EXPECT_EQ(message, c.message);
        }
        if (c.path && !c.path->startsWith("content://")) EXPECT_EQ(QFile::exists(*c.path), c.written);
    }
}
