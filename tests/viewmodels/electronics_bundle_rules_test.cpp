/*
 * Checks the rules behind the bundle editor: which products can be components, how typed rows
 * become component lines, what the summary shows and what stops a save. A form is made from a
 * stored bundle or from nothing, edited as text, and turned by build into either a product or an
 * error. The expected costs come from one small catalogue, which the tests share through
 * bundleCatalogue. The last test covers the tile that shows a bundle in the list.
 */
#include "viewmodels/electronics_bundle_rules.h"

#include <gtest/gtest.h>

using namespace qpos;
namespace br = qpos::bundle_rules;

namespace {

// Returned as set, old, fan, cpu, which is not name order, so sorting has something to do. Tests
// pick products by position, so a new entry belongs at the end.
QList<Product> bundleCatalogue() {
    Product cpu{.id = "cpu", .name = "CPU Ryzen", .sku = "CPU-1", .costPrice = 1500, .stockQty = 7};
    // A stock of 3.6 shows that labels round to a whole number: 4.
    Product fan{.id = "fan", .name = "case fan", .costPrice = 250, .stockQty = 3.6};
    Product old{.id = "old", .name = "Old GPU", .costPrice = 900};
    // Inactive but still used by the set below, which gives the editor a component that is no
    // longer offered.
    old.isActive = false;
    Product set{.id = "set", .name = "Gaming Set", .sku = "SET-1", .sellingPrice = 5000};
    set.productType = "combo";
    set.isActive = false;
    // These add up to a cost of 2 x 1500 + 1.5 x 900 = 4350.
    set.comboComponents = {
        ProductComboComponent{
            .componentProductId = "cpu", .qtyUsed = 2, .componentName = "CPU Ryzen", .componentCost = 1500},
        ProductComboComponent{
            .componentProductId = "old", .qtyUsed = 1.5, .componentName = "Old GPU", .componentCost = 900}};
    return {set, old, fan, cpu};
}

// A valid new bundle apart from the rows passed in. The spaces around the code are there to show
// that it is trimmed.
br::Form formWith(QList<br::Row> rows, const char* price = "3500") {
    br::Form f = br::Form::of(std::nullopt);
    f.name = "Starter Kit";
    f.code = " KIT-1 ";
    f.price = price;
    f.rows = std::move(rows);
    return f;
}

}  // namespace

TEST(ElectronicsBundleRules, CandidatesAreActiveNonBundlesByNameAndBundlesAreAllCombos) {
    const auto all = bundleCatalogue();
    QStringList names;
    for (const auto& p : br::candidates(all)) names << p.name;
    // The sort ignores case: by plain character codes "CPU Ryzen" would come before "case fan".
    EXPECT_EQ(names, (QStringList{"case fan", "CPU Ryzen"}));
    ASSERT_EQ(br::bundles(all).size(), 1);
    EXPECT_EQ(br::bundles(all).first().id, "set") << "an inactive bundle is still listed";
    EXPECT_EQ(br::candidateLabel(all.at(3)), "CPU Ryzen | CPU-1 | stock 7");
    // A product without a SKU drops that part of the label, separator included.
    EXPECT_EQ(br::candidateLabel(all.at(2)), "case fan | stock 4");
}

TEST(ElectronicsBundleRules, SelectedComponentsKeepTheFirstRowOfAProductAndSkipEmptyRows) {
    const auto candidates = br::candidates(bundleCatalogue());
    struct Case {
        QList<br::Row> rows;
        QStringList lines;  // product x quantity
        QString error;
    };
    // A repeated product keeps its first quantity, cpu x2, and the 5 is not added. An empty or
    // zero quantity or an empty product skips the row silently, as does a product that is not a
    // candidate. Text that cannot be read sets the error, but later rows are still collected, so
    // fan x1 survives after "abc".
    const Case cases[] = {
        {{{"cpu", "2"}, {"fan", "1"}}, {"cpu x2", "fan x1"}, {}},
        {{{"cpu", "2"}, {"cpu", "5"}}, {"cpu x2"}, {}},
        {{{"cpu", "0"}, {"", "3"}, {"fan", ""}}, {}, {}},
        {{{"fan", "1.5"}}, {"fan x1.5"}, {}},
        {{{"cpu", "1,5"}}, {}, br::kBadQuantity},
        {{{"cpu", "abc"}, {"fan", "1"}}, {"fan x1"}, br::kBadQuantity},
        {{{"ghost", "1"}}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto s = br::selectedComponents(formWith(c.rows), candidates, "now");
        QStringList lines;
        for (const auto& l : s.lines) lines << l.componentProductId + " x" + QString::number(l.qtyUsed);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(s.error, c.error);
    }
}

TEST(ElectronicsBundleRules, TheSummaryAndTheSaveChecks) {
    const auto candidates = br::candidates(bundleCatalogue());
    // The cost is 2 x 1500 + 250 = 3250, and the price of 3500 leaves a margin of 250.
    const auto preview = br::preview(formWith({{"cpu", "2"}, {"fan", "1"}}), candidates);
    EXPECT_EQ(preview.costLine(), "Cost 3250.00");
    EXPECT_EQ(preview.marginLine(), "Margin 250.00");
    // The summary does not refuse a price it cannot read but counts it as 0, hence 0 - 3000.
    // Refusing is left to build.
    EXPECT_EQ(br::preview(formWith({{"cpu", "2"}}, "abc"), candidates).marginLine(), "Margin -3000.00");

    struct Case {
        const char* name;
        QList<br::Row> rows;
        const char* price;
        QString error;
    };
    // An empty price is reported as missing, like 0, while "1,5" is reported as unreadable.
    // "1,000" passes, so a comma is accepted when it groups thousands. A sole component with
    // quantity 0 leaves no line and counts as having none.
    const Case cases[] = {
        {" ", {{"cpu", "1"}}, "100", br::kNameRequired},
        {"Kit", {{"cpu", "0"}}, "100", br::kNeedComponent},
        {"Kit", {{"cpu", "1"}}, "0", br::kPriceRequired},
        {"Kit", {{"cpu", "1"}}, "", br::kPriceRequired},
        {"Kit", {{"cpu", "1"}}, "1,5", br::kBadPrice},
        {"Kit", {{"cpu", "x"}}, "100", br::kBadQuantity},
        {"Kit", {{"cpu", "1"}}, "1,000", {}},
        {"Kit", {{"cpu", "1"}}, "100", {}},  // below cost: still saved
    };
    for (const Case& c : cases) {
        br::Form f = formWith(c.rows, c.price);
        f.name = c.name;
        const auto out = br::build(f, candidates, "now");
        EXPECT_EQ(out.error, c.error) << c.name << "/" << c.price;
        // A caller can rely on getting a product exactly when the error is empty.
        EXPECT_EQ(out.product.has_value(), c.error.isEmpty());
    }
}

TEST(ElectronicsBundleRules, ABuiltBundleIsAnActiveComboWhoseCodeIsSkuAndBarcode) {
    const auto all = bundleCatalogue();
    const auto candidates = br::candidates(all);
    const auto out = br::build(formWith({{"cpu", "2"}, {"fan", "1"}}), candidates, "2026-12-16T09:00:00.000");
    ASSERT_TRUE(out.product);
    const Product& p = *out.product;
    // The bundle and its components leave build without ids; the given time is stamped on the new
    // components.
    EXPECT_TRUE(p.id.isEmpty());
    EXPECT_EQ(p.sku, "KIT-1");
    EXPECT_EQ(p.barcode, "KIT-1");
    EXPECT_EQ(p.categoryName, "Bundles");
    EXPECT_EQ(p.unit, "set");
    EXPECT_EQ(p.productType, "combo");
    EXPECT_DOUBLE_EQ(p.costPrice, 3250);
    EXPECT_DOUBLE_EQ(p.sellingPrice, 3500);
    ASSERT_EQ(p.comboComponents.size(), 2);
    EXPECT_EQ(p.comboComponents.first().createdAt, "2026-12-16T09:00:00.000");
    EXPECT_TRUE(p.comboComponents.first().id.isEmpty());

    // Editing the inactive bundle: active again, barcode replaced by the code,
    // the component no longer offered kept as stored.
    Product stored = all.first();
    stored.barcode = "OLD-BAR";
    // Set so that the reset shows: a bundle is saved with a stock of 0, whatever was stored.
    stored.stockQty = 9;
    br::Form f = br::Form::of(stored);
    EXPECT_EQ(f.title(), "Edit Bundle");
    EXPECT_EQ(f.price, "5000.00");
    ASSERT_EQ(f.rows.size(), 2);
    EXPECT_EQ(f.rows.at(0).quantity, "2");
    // Whole quantities open without decimals, others with two.
    EXPECT_EQ(f.rows.at(1).quantity, "1.50");
    EXPECT_TRUE(br::isUnavailable(f.rows.at(1), candidates));
    EXPECT_FALSE(br::isUnavailable(f.rows.at(0), candidates));
    EXPECT_EQ(br::unavailableLabel(f.rows.at(1)), "Old GPU (unavailable)");
    const auto edited = br::build(f, candidates, "now");
    ASSERT_TRUE(edited.product);
    EXPECT_EQ(edited.product->id, "set");
    EXPECT_TRUE(edited.product->isActive);
    EXPECT_EQ(edited.product->barcode, "SET-1");
    EXPECT_DOUBLE_EQ(edited.product->stockQty, 0);
    ASSERT_EQ(edited.product->comboComponents.size(), 2);
    EXPECT_EQ(edited.product->comboComponents.at(1), stored.comboComponents.at(1)) << "kept unchanged";
    // The cpu line gives 2 x 1500, and the unavailable GPU is still counted at its stored cost,
    // 1.5 x 900.
    EXPECT_DOUBLE_EQ(edited.product->costPrice, 3000 + 1350);
    // Removing the unavailable row drops it.
    f.rows.removeAt(1);
    EXPECT_EQ(br::build(f, candidates, "now").product->comboComponents.size(), 1);
}

// With costs hidden the margin line goes as well, since price minus margin would reveal the cost:
// 5000 - 650 = 4350.
TEST(ElectronicsBundleRules, TheTileShowsCostAndMarginOnlyToUsersWhoSeeCosts) {
    Product set = bundleCatalogue().first();
    set.stockQty = 3;
    EXPECT_EQ(br::tileOf(set, true).subtitle,
              "SKU SET-1\nAvailable 3\nCost 4350.00\nPrice 5000.00\nMargin 650.00\n2 x CPU Ryzen | 1.50 x Old GPU");
    EXPECT_EQ(br::tileOf(set, false).subtitle, "SKU SET-1\nAvailable 3\nPrice 5000.00\n2 x CPU Ryzen | 1.50 x Old GPU");
    // An empty SKU removes its line, while an empty component list is replaced by a text.
    set.comboComponents.clear();
    set.sku.clear();
    EXPECT_EQ(br::tileOf(set, false).subtitle, "Available 3\nPrice 5000.00\nNo components configured");
    EXPECT_EQ(br::quantityText(2), "2");
    EXPECT_EQ(br::quantityText(1.5), "1.50");
    // A new form opens with one row ready to fill, at quantity 1.
    EXPECT_EQ(br::Form::of(std::nullopt).rows.size(), 1);
    EXPECT_EQ(br::Form::of(std::nullopt).rows.first().quantity, "1");
    EXPECT_EQ(br::Form::of(std::nullopt).title(), "Create Bundle");
}
