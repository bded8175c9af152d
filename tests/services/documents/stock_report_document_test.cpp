/*
 * Builds stock report printouts of growing size and checks that each one lays out on A4, takes a
 * plausible number of pages and can be written as a PDF.
 */
#include <gtest/gtest.h>

#include "services/documents/stock_report_document.h"

using namespace qpos;

namespace {

// Rows are filled by position, so reordering the fields of the row type would shift these values.
StockReportPrintout printoutOf(int products, int ingredients) {
    StockReportPrintout p;
    p.storeName = "Sari-Sari Central";
    p.periodLabel = "Today";
    p.printedAt = QDateTime(QDate(2025, 1, 6), QTime(9, 0));
    for (int i = 0; i < products; ++i)
        p.rows.append(
            {"Product", QStringLiteral("Item %1").arg(i), "Snacks", "pc", 4, 5, "Low Stock", true, false, 1, 2});
    for (int i = 0; i < ingredients; ++i)
        p.rows.append({"Coffee Ingredient", QStringLiteral("Beans %1").arg(i), "Coffee Shop", "g", 900, 100,
                       "Available", false, false, 0, 0});
    return p;
}

}  // namespace

TEST(StockReportDocument, IsA4AndFlowsOverPagesAsTheRowsGrow) {
    struct Case {
        int products;
        int ingredients;
        int minPages;
        int maxPages;
    };
    // An empty report still needs one page and 24 rows must fit on one; the range for 500 is loose
    // enough to survive small changes of row height.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{20, 4, 1, 1}, Case{500, 0, 5, 40}}) {
        const doc::Document d = StockReportDocument::build(printoutOf(c.products, c.ingredients));
        ASSERT_GE(d.pageCount(), c.minPages) << c.products;
        EXPECT_LE(d.pageCount(), c.maxPages) << c.products;
        EXPECT_NEAR(d.pages().front().size.width(), 595.28, 0.01);
        EXPECT_NEAR(d.pages().front().size.height(), 841.89, 0.01);
        EXPECT_TRUE(d.toPdf("Inventory Report").startsWith("%PDF"));
    }
}
