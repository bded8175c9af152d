/*
 * Checks the plain functions behind the product list, the label dialog and the price markup:
 * filters, selection, layout breakpoints, texts, code generation and number reading. They take
 * products, settings or sizes and return values, so the cases are mostly tables that set inputs on
 * both sides of a limit against the expected result. Nothing is loaded or stored, and no state
 * passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "models/store_settings.h"
#include "viewmodels/product_list_rules.h"

using namespace qpos;
namespace rules = qpos::product_list_rules;
namespace labels = qpos::product_label_rules;
namespace markup = qpos::product_markup_rules;

namespace {

// Ids run from "p0" and names from "Item 0", so a shorter list holds the same ids as the start of
// a longer one; the selection checks below rely on that.
QList<Product> numbered(int n) {
    QList<Product> list;
    for (int i = 0; i < n; ++i)
        list << Product{.id = QStringLiteral("p%1").arg(i), .name = QStringLiteral("Item %1").arg(i)};
    return list;
}

}  // namespace

TEST(ProductListRules, QuickFilters) {
    struct Case {
        const char* filter;
        Product product;
        bool wholesale;
        bool passes;
    };
    // Stock equal to the low level counts as low (3 of 3) while 3.5 does not, and inactive or
    // untracked products are left out. A barcode of spaces counts as none, even beside a SKU. The
    // wholesale filter needs both the flag and a minimum quantity above 0.
    const Case cases[] = {
        {"All", {.isActive = false}, false, true},
        {"Low Stock", {.stockQty = 3, .lowStockLevel = 3}, false, true},
        {"Low Stock", {.stockQty = 3.5, .lowStockLevel = 3}, false, false},
        {"Low Stock", {.stockQty = 2, .lowStockLevel = 3, .isActive = false}, false, false},
        {"Low Stock", {.stockQty = 2, .lowStockLevel = 3, .trackStockQuantity = false}, false, false},
        {"Out of Stock", {.stockQty = 0, .lowStockLevel = 5}, false, true},
        {"Out of Stock", {.stockQty = 0, .isActive = false}, false, false},
        {"No Barcode", {.barcode = "  ", .sku = "S1"}, false, true},
        {"No Barcode", {.barcode = "480"}, false, false},
        {"Wholesale", {.wholesalePrice = 5, .wholesaleMinQty = 2}, true, true},
        {"Wholesale", {.wholesalePrice = 5, .wholesaleMinQty = 2}, false, false},
        {"Wholesale", {.wholesalePrice = 5, .wholesaleMinQty = 0}, true, false},
        {"Inactive", {.isActive = false}, false, true},
        {"Inactive", {}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::passesQuickFilter(c.product, QString::fromUtf8(c.filter), c.wholesale), c.passes)
            << c.filter << " stock " << c.product.stockQty;
    // The wholesale filter is offered only when its flag is on, matching the way the filter itself
    // lets nothing through without it.
    EXPECT_EQ(rules::quickFilterLabels(false),
              (QStringList{"All", "Low Stock", "Out of Stock", "Expiring", "No Barcode", "Inactive"}));
    EXPECT_TRUE(rules::quickFilterLabels(true).contains("Wholesale"));
}

TEST(ProductListRules, LimitCountLineSelectionAndColumns) {
    const QList<Product> filtered = numbered(25);
    const QList<Product> shown = filtered.mid(0, 20);
    EXPECT_EQ(rules::countLine(shown.size(), filtered.size()), "Showing 20 of 25 products");
    EXPECT_EQ(rules::selectAll({}, shown).size(), 20);
    // Being fully selected is judged against the shown rows: p0 to p2 are only three of the
    // twenty.
    EXPECT_FALSE(rules::allSelected(rules::selectAll({}, numbered(3)), shown));
    EXPECT_TRUE(rules::allSelected(rules::selectAll({}, shown), shown));
    // A selected id without a product in the list, such as "gone", is passed over, so two ids give
    // one product.
    const QSet<QString> kept{"p1", "gone"};
    EXPECT_EQ(rules::selectedAmong(filtered, kept).size(), 1);

    // Each pair of neighbouring widths sits on both sides of a breakpoint: the wider one still
    // gets the extra column, so 1200, 768 and 520 are inclusive lower limits.
    const std::pair<int, int> columns[] = {{1200, 4}, {1199, 3}, {768, 3}, {767, 2}, {520, 2}, {519, 1}};
    for (auto [width, count] : columns) EXPECT_EQ(rules::gridColumns(width), count) << width;
    // For four columns 36 pixels come off the width first, which leaves 1164 / 4 = 291 for each
    // card.
    EXPECT_EQ(rules::gridCardWidth(1200, 4), (1200 - 36) / 4);
    const std::pair<int, int> lookups[] = {{500, 2}, {600, 3}, {950, 4}};
    for (auto [width, count] : lookups) EXPECT_EQ(rules::lookupGridColumns(width), count) << width;
    EXPECT_TRUE(rules::isWideLayout(600));
    EXPECT_FALSE(rules::isWideLayout(599));
    EXPECT_EQ(rules::categoryDropdownWidth(900), 260);
    EXPECT_EQ(rules::categoryDropdownWidth(899), 220);
    // The width is 390 in both calls, so the view mode alone makes the difference here.
    EXPECT_TRUE(rules::useFullRow(rules::ViewMode::compact, 390));
    EXPECT_FALSE(rules::useFullRow(rules::ViewMode::list, 390));
}

TEST(ProductListRules, TheHeaderActionsMoveIntoTheAppBarOnlyInAShortWideWindowWithRoom) {
    struct Case {
        int width, height, actions;
        bool inBar;
    };
    // The bar takes the actions from a width of 600, below a height of 700, and only if 220 pixels
    // stay free beside them: 700 - 480 is just enough, 700 - 481 is not. The 599 case would have
    // had room, so there the narrow width alone decides.
    const Case cases[] = {
        {800, 600, 500, true},                            // a small desktop window
        {1024, 699, 500, true},                           // just short
        {1024, 700, 500, false},                          // tall enough for the page's own header
        {1366, 768, 500, false}, {599, 500, 300, false},  // narrow: the narrow toolbar
        {700, 600, 481, false},                           // the actions would crowd the bar's title
        {700, 600, 480, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::headerActionsInAppBar(c.width, c.height, c.actions), c.inBar)
            << c.width << "x" << c.height << " " << c.actions;
}

// With the inventory centre strip: the actions stay beside it where it shows
// whole there, else they move into the app bar where they fit in it; a short
// window moves them as before.
TEST(ProductListRules, TheHeaderActionsMakeRoomForTheWholeStrip) {
    struct Case {
        int width, height, actions, strip;
        bool inBar;
    };
    // At 1445 the room beside the actions is 971, one pixel short of the strip, so they move
    // although the window is tall. The bar's own limit still holds: 481 actions in 700 leave 219
    // and stay put, 480 leave 220 and move. A strip of 0 asks for no room, and then only a short
    // window moves them.
    const Case cases[] = {
        {1920, 1080, 430, 972, false},  // room beside the strip
        {1446, 900, 430, 972, false},   // 1446 - 32 - 430 - 12 = 972: just whole
        {1445, 900, 430, 972, true},
        {1366, 768, 430, 972, true},
        {1024, 768, 510, 972, true},
        {700, 900, 481, 972, false},  // no room in the bar either: the strip scrolls
        {700, 900, 480, 972, true},
        {599, 900, 300, 972, false},  // narrow: the strip under the toggle
        {800, 600, 500, 0, true},     // short, as before
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::headerActionsInAppBar(c.width, c.height, c.actions, c.strip), c.inBar)
            << c.width << "x" << c.height << " " << c.actions << " " << c.strip;
}

TEST(ProductListRules, HowOneProductShows) {
    struct Case {
        Product product;
        const char* status;
        const char* badge;
    };
    // Inactive wins over the stock level in the status, but the badge still follows the stock, so
    // the last case shows "Inactive" with "Out of stock". Untracked stock reads as in stock and
    // has no badge.
    const Case cases[] = {
        {{.stockQty = 50, .trackStockQuantity = false}, "In Stock", ""},
        {{.stockQty = 0, .lowStockLevel = 5}, "Out of Stock", "Out of stock"},
        {{.stockQty = 3, .lowStockLevel = 3}, "Low Stock", "Low stock"},
        {{.stockQty = 3.5, .lowStockLevel = 3}, "In Stock", ""},
        {{.stockQty = 0, .isActive = false}, "Inactive", "Out of stock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules::cardStatus(c.product).text, c.status);
        EXPECT_EQ(rules::stockBadge(c.product), c.badge);
    }
    const Product blank{.name = "X", .brandName = "Acme"};
    EXPECT_EQ(rules::categoryChip(blank), "Uncategorized");
    // The chip fills in a word for a missing category, but the row line leaves the place before
    // the bar empty.
    EXPECT_EQ(rules::rowCategoryLine(blank), " | Acme");
    EXPECT_EQ(rules::codeLine({.barcode = "480", .sku = "A1"}), "SKU A1 · 480");
    // A barcode of spaces is treated as no code at all, and the narrow line below trims the spaces
    // around a real one.
    EXPECT_EQ(rules::codeLine({.barcode = " "}), "");
    EXPECT_EQ(rules::narrowStockLine({.barcode = " 480 ", .stockQty = 5}), "Stock 5 | pc | 480");
    const Product wholesale{.sellingPrice = 20, .wholesalePrice = 18, .wholesaleMinQty = 6, .stockQty = 2};
    EXPECT_EQ(rules::fullRowChips(wholesale, false), (QStringList{"Retail PHP 20.00", "Stock 2", "pc"}));
    // Turning wholesale on adds two chips to the three above; the product qualifies with a price
    // of 18 and a minimum of 6.
    EXPECT_EQ(rules::fullRowChips(wholesale, true).size(), 5);
    QStringList menu;
    // The entries' values are compared, not their captions, so rewording the menu does not break
    // this check.
    for (const auto& e : rules::rowMenu({.isActive = false})) menu << e.value;
    EXPECT_FALSE(menu.contains("deactivate"));
    EXPECT_EQ(rules::rowMenu({}).size(), 7);
}

TEST(ProductLabelRules, OptionsCopiesAndSettings) {
    // Readable copies are held to 1..999; what the typed-number reader cannot read is refused, never 1.
    const std::pair<const char*, std::optional<int>> copies[] = {{"0", 1},
                                                                 {"5000", 999},
                                                                 {"12", 12},
                                                                 {" 7 ", 7},
                                                                 {"1,000", 999},
                                                                 {"-5", std::nullopt},
                                                                 {"abc", std::nullopt},
                                                                 {"", std::nullopt},
                                                                 {"1.5", std::nullopt},
                                                                 {"1,5", std::nullopt},
                                                                 {"3x", std::nullopt}};
    // A comma passes as a thousands mark, so "1,000" reads as 1000 and is then held to 999, while
    // "1,5" is refused. The error text appears exactly when no number comes back, so both
    // functions must read the text alike.
    for (auto [text, n] : copies) {
        EXPECT_EQ(labels::copiesFromText(QString::fromUtf8(text)), n) << text;
        EXPECT_EQ(labels::copiesError(QString::fromUtf8(text)), n ? QString() : labels::kCopiesError) << text;
    }
    EXPECT_EQ(labels::summaryChips(3, 999), (QStringList{"3 product(s)", "999 copy each", "2997 total labels"}));
    // The limit of 20 is exclusive: 21 products warn, 20 do not, and with the first argument false
    // even 30 stay silent.
    EXPECT_TRUE(labels::showsFilteredWarning(true, 21));
    EXPECT_FALSE(labels::showsFilteredWarning(true, 20));
    EXPECT_FALSE(labels::showsFilteredWarning(false, 30));
    // Without settings, printing and generating are both allowed and the options are the defaults;
    // only a setting that is switched off forbids them.
    EXPECT_TRUE(labels::printingAllowed(std::nullopt));
    StoreSettings off;
    off.enableLabelPrinting = false;
    off.labelAutoGenerateBarcode = false;
    EXPECT_FALSE(labels::printingAllowed(off));
    EXPECT_FALSE(labels::autoGenerate(off));
    EXPECT_TRUE(labels::autoGenerate(std::nullopt));
    EXPECT_EQ(labels::startOptions(std::nullopt), ProductLabelOptions{});
}

TEST(ProductLabelRules, GeneratedCodesAreDistinctAndSkipKnownOnes) {
    // The first two products have no code, the third has only a SKU; the fourth, known but not
    // printed, holds a code that the generator would otherwise give out.
    const QList<Product> toPrint{{.id = "a", .name = "A"}, {.id = "b", .name = "B"}, {.id = "c", .sku = " S1 "}};
    const QList<Product> all = toPrint + QList<Product>{{.id = "z", .barcode = "qv1001"}};
    const auto plan = labels::planLabelCodes(toPrint, all, true, 100);
    ASSERT_EQ(plan.products.size(), 3);
    // A code is "QV", the given number and a counter from 0: with 100 the first is QV1000. The
    // next, QV1001, is already held by the known product as qv1001, so the counter moves on and
    // the second product gets QV1002.
    EXPECT_EQ(plan.products[0].barcode, "QV1000");
    EXPECT_EQ(plan.products[0].sku, "QV1000");
    EXPECT_EQ(plan.products[1].barcode, "QV1002") << "QV1001 is taken in another letter case";
    EXPECT_EQ(plan.products[2].sku, " S1 ") << "a product with a SKU keeps it";
    // These are positions in the planned list, not ids. Only products that were given a code are
    // listed, so the one with its own SKU is not written again.
    EXPECT_EQ(plan.toSave, (QList<int>{0, 1}));
    const auto two = labels::planLabelCodes({{.id = "a"}, {.id = "b"}}, {}, true, 1765000000000);
    EXPECT_EQ(two.products[0].barcode, "QV17650000000000");
    EXPECT_EQ(two.products[1].barcode, "QV17650000000001");
    // With generation off, products without a code drop out of the plan instead of being printed
    // bare. The third stays because a SKU is enough.
    const auto off = labels::planLabelCodes(toPrint, all, false, 100);
    EXPECT_EQ(off.products.size(), 1);
    EXPECT_TRUE(off.toSave.isEmpty());
}

TEST(ProductMarkupRules, PreviewScopeAndTexts) {
    const Product cola{.id = "c", .name = "Cola", .sellingPrice = 99.99};
    // 99.99 plus 10 percent is 109.989, shown as 109.99 with no rounding mode; nearest_1 takes the
    // same value to 110.00.
    EXPECT_EQ(markup::previewRows({cola}, "retail", "percentage", "none", 10).value(0).prices,
              "PHP 99.99 -> PHP 109.99");
    EXPECT_EQ(markup::previewRows({cola}, "retail", "percentage", "nearest_1", 10).value(0).prices,
              "PHP 99.99 -> PHP 110.00");
    EXPECT_EQ(markup::previewRows({cola}, "retail", "percentage", "none", 0).value(0).prices, "PHP 99.99 -> PHP 99.99");
    // The preview stops at 25 rows even though all 30 products are affected; the heading below
    // states both numbers.
    EXPECT_EQ(markup::previewRows(numbered(30), "retail", "fixed", "none", 1).size(), 25);
    EXPECT_EQ(markup::previewHeading(30, 25), "Preview (30 affected, showing first 25)");
    const QList<Product> selected{cola, {.id = "x", .isActive = false}, {.id = "y"}};
    // The inactive product is dropped although it was selected, so the count in the texts below is
    // 2, not 3.
    EXPECT_EQ(markup::affected(selected).size(), 2);
    EXPECT_EQ(markup::appliedText(2), "Markup applied to 2 product(s).");
    EXPECT_EQ(markup::confirmText(2),
              "This will update 2 active product price(s). Old transactions will not be changed.");
    EXPECT_EQ(markup::defaultTitle(QDate(2026, 3, 7)), "Price Markup 3/7");
    EXPECT_EQ(markup::initialScope(false), "filtered");
    EXPECT_EQ(markup::initialScope(true), "selected");
    // Text that cannot be read gives 0 here, where the copies reader gives no value. Since 0
    // cannot be applied, bad input leaves the markup blocked. A leading minus is kept, so a markup
    // can also lower prices.
    const std::pair<const char*, double> values[] = {{" 12.5 ", 12.5}, {"1,5", 0},      {"abc", 0}, {"", 0},
                                                     {"-3", -3},       {"1,250", 1250}, {"--3", 0}, {"-", 0}};
    for (auto [text, v] : values) EXPECT_EQ(markup::markupValue(QString::fromUtf8(text)), v) << text;
    // Each refusal breaks one condition: a value of 0, no affected products, and the last argument
    // set.
    EXPECT_FALSE(markup::canApply(2, 0, false));
    EXPECT_FALSE(markup::canApply(0, 5, false));
    EXPECT_FALSE(markup::canApply(2, 5, true));
    EXPECT_TRUE(markup::canApply(2, 5, false));
    EXPECT_EQ(markup::batchTitle({}), "Markup");
    // The batch arrives as a map of stored fields; a whole number still gets one decimal, so 10
    // shows as 10.0.
    EXPECT_EQ(markup::batchSubtitle({{"markup_type", "percentage"},
                                     {"markup_value", 10},
                                     {"affected_count", 2},
                                     {"created_at", "2026-12-15T10:00:00.000"}}),
              "percentage 10.0 • 2 products • 2026-12-15T10:00:00.000");
    // A missing new price counts as 0 and is shown, so the line keeps its shape.
    EXPECT_EQ(markup::itemPrices({{"old_price", 5}}), "PHP 5.00 -> PHP 0.00");
}
