/*
 * Checks the stock report page from its inputs to its outputs. Small product and ingredient lists
 * go through buildPage or buildRows, and the resulting rows are exported as CSV, printed, or
 * counted for a printout. A scripted file chooser and fake printers stand in for the user and the
 * devices, so the tests can assert both the message returned and what reached the device. Expected
 * counts depend on the stock levels set in the two list helpers, so changing those levels changes
 * many numbers below.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/printer_link.h"
#include "services/thermal_printer_service.h"
#include "support/escpos_decoder.h"
#include "support/fake_printing.h"
#include "viewmodels/stock_report.h"
#include "viewmodels/stock_report_actions.h"

using namespace qpos;
using namespace qpos::stock_report;

namespace {

// Stock equals the index and the low level is 3, so Item 0 is out of stock, Items 1 to 3 are low
// and later ones are available. Even indexes are Snacks, odd ones Drinks.
QList<Product> products(int n) {
    QList<Product> out;
    for (int i = 0; i < n; ++i) {
        Product p{.id = QStringLiteral("p%1").arg(i),
                  .name = QStringLiteral("Item %1").arg(i),
                  .stockQty = double(i),
                  .lowStockLevel = 3};
        p.categoryName = i % 2 ? "Drinks" : "Snacks";
        out << p;
    }
    return out;
}

// The two numbers are stock and low level, the last value is whether the ingredient is active.
// Milk is low, Syrup is out, Beans and Cocoa are available, and Old Mix is inactive so that tests
// can see it dropped.
QList<Ingredient> ingredients() {
    return {{"i1", "Beans", "g", 900, 100, true},
            {"i2", "Milk", "ml", 50, 100, true},
            {"i3", "Syrup", "ml", 0, 10, true},
            {"i4", "Cocoa", "g", 10, 5, true},
            {"i5", "Old Mix", "g", 10, 5, false}};
}

// Answers with a preset path and records each request as title|name|extension. While answer is
// unset it acts like a user who cancels.
class Chooser : public SaveFileChooser {
public:
    std::optional<QString> chooseSavePath(const QString& title, const QString& name, const QString& ext) override {
        asked << title + "|" + name + "|" + ext;
        return answer;
    }
    std::optional<QString> answer;
    QStringList asked;
};

}  // namespace

TEST(StockReportPage, OneItemLimitCutsTheGridTheReportAndTheLowStockList) {
    const QList<Product> all = products(25);
    const QList<Product> low = filterProducts(all, "", "All").mid(0, 4);
    // The inputs hold pointers to these lists, so both must outlive the buildPage calls. itemLimit
    // is left at its default, which the checks below show to be 20.
    PageInputs in{.products = &all, .ingredients = ingredients(), .lowStock = &low};
    Page page = buildPage(in);
    EXPECT_EQ(page.filtered.size(), 25);
    EXPECT_EQ(page.shown.size(), 20);
    EXPECT_EQ(page.overview.totalProducts, 25);
    EXPECT_EQ(page.reportTotal, 29);  // 25 products and the 4 active ingredients
    EXPECT_EQ(page.reportRows.size(), 20);
    // Product rows come before ingredient rows, so with 25 products a cut at 20 leaves no room for
    // an ingredient.
    for (const Row& r : page.reportRows) EXPECT_EQ(r.section, kProductSection);
    EXPECT_EQ(page.lowStock.size(), 4);

    // No limit means every row: 25 products at 0 to 24, then Beans 25, Milk 26, Syrup 27 and Cocoa
    // 28.
    in.itemLimit = std::nullopt;
    page = buildPage(in);
    EXPECT_EQ(page.reportRows.size(), 29);
    EXPECT_EQ(page.reportRows.last().category, "Coffee Shop");
    EXPECT_EQ(page.reportRows.last().name, "Cocoa");        // the inactive mix is left out
    EXPECT_EQ(page.reportRows.at(26).status, "Low Stock");  // Milk: 50 against 100
}

TEST(StockReportPage, SearchAndCategoryRulesForProductsAndIngredients) {
    QList<Product> all = products(3);
    all[1].sku = "XABC-1";
    // The search is trimmed and ignores case, and it also looks in the SKU: "  abc " finds XABC-1
    // although the name is Item 1.
    PageInputs in{.products = &all, .search = "  abc ", .itemLimit = std::nullopt, .ingredients = ingredients()};
    Page page = buildPage(in);
    ASSERT_EQ(page.filtered.size(), 1);
    EXPECT_EQ(page.filtered.first().id, "p1");
    EXPECT_EQ(page.reportTotal, 1);  // no ingredient name holds "abc"

    // A search of blanks counts as no search, so only the category narrows the list here, to Items
    // 0 and 2.
    in.search = "   ";
    in.category = "Snacks";
    page = buildPage(in);
    EXPECT_EQ(page.filtered.size(), 2);
    EXPECT_EQ(page.reportTotal, 2);  // any category but "All" drops the ingredients
    // The options come from the whole product list, not the filtered one, so Drinks can still be
    // picked while Snacks is selected.
    EXPECT_EQ(page.categoryOptions, (QStringList{"All", "Drinks", "Snacks"}));

    in.category = "All";
    in.filter = Filter::out;
    page = buildPage(in);
    ASSERT_EQ(page.reportTotal, 2);  // Item 0 and Syrup
    EXPECT_EQ(page.reportRows.at(1).name, "Syrup");
}

TEST(StockReportActions, CsvExportWritesTheRowsShownOrReportsWhyNot) {
    QTemporaryDir dir;
    const QList<Row> rows = buildRows(Filter::all, products(3), {});
    Chooser chooser;
    // A cancelled dialog gives no message at all, which differs from a failed export.
    EXPECT_FALSE(exportCsv(chooser, rows, Range::today, QDate(2025, 1, 6)).has_value());  // cancelled
    EXPECT_EQ(chooser.asked, QStringList{"Save Inventory Report|inventory_report_2025-01-06.csv|csv"});

    chooser.answer = dir.filePath("report.csv");
    EXPECT_EQ(exportCsv(chooser, rows, Range::today, QDate(2025, 1, 6)), "Inventory report exported.");
    QFile file(*chooser.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold exactly the bytes csv() builds, so any text conversion or added line end
    // while writing would fail here.
    EXPECT_EQ(file.readAll(), csv(rows, Range::today));

    // A content URI is not an ordinary file path, yet it must be reported as exported and not as a
    // failed write.
    chooser.answer = "content://com.android.providers/document/7";
    EXPECT_EQ(exportCsv(chooser, rows, Range::today, QDate(2025, 1, 6)), "Inventory report exported.");

    // The parent folder does not exist, so the write fails. Only the prefix is checked because the
    // reason after it may vary.
    chooser.answer = dir.filePath("missing/folder/report.csv");
    const auto failed = exportCsv(chooser, rows, Range::today, QDate(2025, 1, 6));
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->startsWith("Export failed: ")) << failed->toStdString();
}

TEST(StockReportActions, PrintGoesToTheReceiptPrinterWhenConnectedElseTheOfficePrinter) {
    const QList<Row> rows = buildRows(Filter::all, products(3), {});
    const QDateTime now(QDate(2025, 1, 6), QTime(9, 0));
    test::FakePrintService office;
    // Missing settings are reported first, even though an office printer is available.
    EXPECT_EQ(printReport(std::nullopt, rows, Range::today, now, {nullptr, &office}).result(), "Settings not loaded yet.");
    StoreSettings settings;
    EXPECT_EQ(printReport(settings, rows, Range::today, now, {}).result(), "Connect printer first in Settings.");

    EXPECT_EQ(printReport(settings, rows, Range::today, now, {nullptr, &office}).result(), "Inventory report printed.");
    EXPECT_EQ(office.jobNames, QStringList{"Inventory Report"});
    EXPECT_EQ(office.pageCounts, QList<int>{1});
    // Makes the fake refuse the job, which must show up as a failure message.
    office.answer = false;
    EXPECT_EQ(printReport(settings, rows, Range::today, now, {nullptr, &office}).result(), "Print failed.");

    test::FakePrinterLink link;
    BluetoothPrinterService receipt({link});
    settings.printerConnectionType = "bluetooth";
    settings.printerMacAddress = "AA:BB:CC:DD:EE:FF";
    // The settings alone do not select the receipt printer; it has to be connected before
    // printReport is called.
    ASSERT_TRUE(receipt.connect(settings.printerMacAddress).result());
    // Drops the names of the earlier office jobs, so an empty list afterwards proves that this
    // report went only to the receipt printer.
    office.jobNames.clear();
    EXPECT_EQ(printReport(settings, rows, Range::today, now, {&receipt, &office}).result(), "Inventory report printed.");
    EXPECT_TRUE(office.jobNames.isEmpty());
    ASSERT_EQ(link.writes.size(), 1);
    // The 38-character row wraps at a word on the 32-column roll.
    const QStringList printed = test::decodeEscPos(link.writes.first()).texts();
    // The text up to "(Low" fills the 32 columns exactly, so "Stock)" must be the next printed
    // line. indexOf gives -1 when the line is absent, which the assertion catches.
    const qsizetype at = printed.indexOf("Item 2: 2 pc | In 0 | Out 0 (Low");
    ASSERT_GE(at, 0) << printed.join('|').toStdString();
    EXPECT_EQ(printed.value(at + 1), "Stock)");
}

TEST(StockReportActions, PrintoutCarriesTheRowsAndTheirCounts) {
    const QList<Row> rows = buildRows(Filter::all, products(5), {}, ingredients(), {});
    const StockReportPrintout p = printout("", Range::weekly, QDateTime(QDate(2025, 1, 6), QTime(9, 0)), rows);
    EXPECT_EQ(p.periodLabel, "This Week");
    // Five products and the four active ingredients make nine rows. Item 4 lies above its low
    // level of 3 and enters neither count.
    EXPECT_EQ(p.rows.size(), 9);
    EXPECT_EQ(p.outCount, 2);  // Item 0 and Syrup
    EXPECT_EQ(p.lowCount, 4);  // Items 1 to 3 and Milk
}
