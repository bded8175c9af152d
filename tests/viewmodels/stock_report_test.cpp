/*
 * Checks the stock report's pure functions one at a time: date windows, row status and filters,
 * CSV text, overview totals, printed lines, and search with category options. Each test builds its
 * few products in place and passes fixed dates, so results do not depend on the clock. A product's
 * tracking flag, stock and low level together decide its status, and the filters have to agree
 * with that status.
 */
#include <gtest/gtest.h>

#include "viewmodels/stock_report.h"

using namespace qpos;
using namespace qpos::stock_report;

TEST(StockReport, PeriodWindows) {
    struct Case {
        Range range;
        QDateTime now;
        QDateTime start;
        QDateTime end;
    };
    // A Sunday in December tests two edges at once: the week starts on Monday the 14th and still
    // includes this day, and the month ends in the next year. A valid date with an empty time
    // means midnight, so each window ends at the midnight after its last day.
    const QDateTime sunday(QDate(2026, 12, 20), QTime(15, 0));
    for (const Case& c :
         {Case{Range::today, sunday, QDateTime(QDate(2026, 12, 20), {}), QDateTime(QDate(2026, 12, 21), {})},
          Case{Range::yesterday, sunday, QDateTime(QDate(2026, 12, 19), {}), QDateTime(QDate(2026, 12, 20), {})},
          Case{Range::weekly, sunday, QDateTime(QDate(2026, 12, 14), {}), QDateTime(QDate(2026, 12, 21), {})},
          Case{Range::monthly, sunday, QDateTime(QDate(2026, 12, 1), {}), QDateTime(QDate(2027, 1, 1), {})}}) {
        const DateWindow w = windowFor(c.range, c.now);
        EXPECT_EQ(w.start, c.start.addSecs(0));
        EXPECT_EQ(w.end, c.end);
    }
}

TEST(StockReport, StatusesAndFilters) {
    struct Case {
        bool tracked;
        double stock;
        QString status;
        bool inLow;
        bool inOut;
    };
    // Stock equal to the low level already counts as low. Zero stock passes the out filter but not
    // the low one, and an untracked product passes neither, even at zero.
    for (const Case& c : {Case{true, 5, "Low Stock", true, false}, Case{true, 0, "Out of Stock", false, true},
                          Case{false, 0, "Not Tracked", false, false}, Case{true, 9, "Available", false, false}}) {
        Product p{.id = "p", .name = "P", .stockQty = c.stock, .lowStockLevel = 5};
        p.trackStockQuantity = c.tracked;
        EXPECT_EQ(productRow(p, {}).status, c.status);
        EXPECT_EQ(buildRows(Filter::low, {p}, {}).size(), c.inLow ? 1 : 0);
        EXPECT_EQ(buildRows(Filter::out, {p}, {}).size(), c.inOut ? 1 : 0);
    }
}

TEST(StockReport, CsvQuotesEveryCellAndGuardsFormulas) {
    // A spreadsheet would run a cell that starts with an equals sign, so the export puts an
    // apostrophe before it. Quotes inside a cell are doubled.
    Product p{.id = "p", .name = "=HYPERLINK(\"x\")", .unit = "pc", .stockQty = 2.5, .lowStockLevel = 1};
    const QByteArray bytes = csv(buildRows(Filter::all, {p}, {{"p", {3, 1}}}), Range::weekly);
    const QList<QByteArray> lines = bytes.split('\n');
    // Exactly two parts, header and row, also means that no line break follows the last row.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\"This Week Stock In\",\"This Week Stock Out\""));
    EXPECT_EQ(
        lines[1],
        "\"Product\",\"'=HYPERLINK(\"\"x\"\")\",\"Uncategorized\",\"pc\",\"2.5\",\"3\",\"1\",\"1\",\"Available\"");
    EXPECT_FALSE(bytes.endsWith('\n'));
}

TEST(StockReport, OverviewCountsOutOfStockAsLowAndValuesUntracked) {
    Product out{.id = "a", .name = "A", .stockQty = 0, .lowStockLevel = 5};
    Product untracked{.id = "b", .name = "B", .costPrice = 10, .stockQty = 4};
    untracked.trackStockQuantity = false;
    const Overview o = overview({out, untracked});
    // The overview differs from the low filter: the product with zero stock is counted in both
    // totals. The untracked one is in neither, but its 4 units at cost 10 still give the value of
    // 40.
    EXPECT_EQ(o.lowStock, 1);
    EXPECT_EQ(o.outOfStock, 1);
    EXPECT_DOUBLE_EQ(o.stockValue, 40);
}

TEST(StockReport, PrintoutWithoutStoreName) {
    const QStringList lines = printLines({}, Range::today, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), {});
    // Without a store name the report title takes its place, so it appears on both the first and
    // second line.
    EXPECT_EQ(lines[0], "Inventory Report");
    EXPECT_EQ(lines[1], "Inventory Report");
    EXPECT_EQ(lines.last(), "Out: 0");
}

TEST(StockReport, SearchAndCategories) {
    Product sku{.id = "a", .name = "Cola", .sku = "XABC-1"};
    Product blank{.id = "b", .name = "Tea", .categoryName = "  "};
    EXPECT_TRUE(productPasses(sku, "abc", "All"));
    EXPECT_TRUE(productPasses(sku, "   ", "All"));
    EXPECT_TRUE(productPasses(blank, "", "Uncategorized"));
    // The blank name in the list and Tea's blank category both become Uncategorized, which is
    // offered once.
    EXPECT_EQ(categoryOptions({"Drinks", " "}, {sku, blank}), (QStringList{"All", "Drinks", "Uncategorized"}));
}
