/*
 * Checks the plain functions and value types behind the coffee screens: recipe rows and their
 * cost, metric and alert tiles, layout by width, the ingredient and stock dialogs, and the report
 * rows. Input goes in as literal structs and comes back as display text or as records ready to
 * save, so no database, signal or widget is involved. Three small builders supply the shared
 * ingredients and product, and expected costs follow from their unit prices. Many tests walk a
 * table of cases and print the failing input, so a new rule is usually one more row. Money, units
 * and blank or unreadable text are pinned to exact strings.
 */
#include <gtest/gtest.h>

#include <limits>

#include "viewmodels/coffee_screen_rules.h"

using namespace qpos;
using namespace qpos::coffee_screen;

namespace {

// The unit cost of 2 applies to one gram, the stock unit, so 18 grams cost 36. The cost
// expectations below depend on this price.
CoffeeIngredient beans() {
    return {.id = "beans", .name = "Beans", .unit = "grams", .unitCost = 2, .stockUnit = "grams"};
}
// At 0.1 per ml, one cup costing 24 means that the conversion counts a cup as 240 ml.
CoffeeIngredient milk() { return {.id = "milk", .name = "Milk", .unit = "ml", .unitCost = 0.1, .stockUnit = "ml"}; }

// The options are untidy on purpose for these checks: " Large " and "Large" must collapse into
// one, and the blank one must vanish. The group keys use the trimmed spelling, which is how a
// label finds its "Size" prefix.
Product latte(double price = 120) {
    Product p{.id = "latte", .name = "Latte", .sellingPrice = price};
    p.isCoffeeItem = true;
    p.hasVariants = true;
    p.variantOptions = {" Large ", "Small", "", "Large"};
    p.variantGroups.insert("Large", "Size");
    p.variantGroups.insert("Small", "Size");
    return p;
}

}  // namespace

TEST(CoffeeRecipeRowsTest, EffectiveUnitTakesTheCustomTextOnlyWhenCustomAndNotBlank) {
    // Leftover custom text beside a preset unit is ignored, as in "ml" with "g". When "custom" is
    // chosen and the text is blank, the word "custom" itself comes back, so the result is not
    // empty.
    const struct {
        QString unit, custom, expected;
    } cases[] = {{"ml", "g", "ml"}, {"custom", " g ", "g"}, {"custom", "  ", "custom"}, {"g", "", "g"}};
    for (const auto& c : cases)
        EXPECT_EQ((RecipeRow{.unit = c.unit, .customUnit = c.custom}.effectiveUnit()), c.expected)
            << c.unit.toStdString();
}

TEST(CoffeeRecipeRowsTest, RowCostConvertsToTheCostingUnitAndUnreadableQuantitiesCostNothing) {
    const QList<CoffeeIngredient> list{beans(), milk()};
    // A quantity is first converted to the unit the price is quoted in: 0.018 kg becomes 18 grams,
    // times 2 gives 36. Text that is not a number costs 0 instead of raising an error, so a
    // half-typed row still leaves the sheet usable.
    const struct {
        RecipeRow row;
        double cost;
    } cases[] = {
        {{.ingredientId = "beans", .quantityText = "18", .unit = "grams"}, 36},
        {{.ingredientId = "beans", .quantityText = " 0.018 ", .unit = "kg"}, 36},
        {{.ingredientId = "milk", .quantityText = "1", .unit = "cup"}, 24},
        {{.ingredientId = "beans", .quantityText = "abc", .unit = "grams"}, 0},
        {{.ingredientId = "beans", .quantityText = "0", .unit = "grams"}, 0},
        {{.ingredientId = "gone", .quantityText = "3", .unit = ""}, 6},          // first ingredient, its unit
        {{.ingredientId = "beans", .quantityText = "5", .unit = "custom"}, 10},  // "custom" converts to nothing
        {{.ingredientId = "beans", .quantityText = "10", .unit = "ml"}, 20},     // not convertible: unchanged
    };
    // A tolerance is used because unit conversion multiplies decimals such as 0.018 that have no
    // exact binary form.
    for (const auto& c : cases) EXPECT_NEAR(rowCost(c.row, list), c.cost, 1e-9) << c.row.quantityText.toStdString();
    // An unknown ingredient id falls back to the first ingredient, but an empty list has no first
    // one, so the cost must be 0.
    EXPECT_DOUBLE_EQ(rowCost({.quantityText = "1"}, {}), 0);
}

TEST(CoffeeRecipeRowsTest, ChipsShowCostSellingProfitAndMargin) {
    const QList<CoffeeIngredient> list{beans()};
    // The second row has an unreadable quantity and adds nothing, so the total stays 15 x 2 = 30
    // for each price below.
    const QList<RecipeRow> rows{{.ingredientId = "beans", .quantityText = "15", .unit = "grams"},
                                {.ingredientId = "beans", .quantityText = "x", .unit = "grams"}};
    // Margin is profit over price: (120 - 30) / 120 is 75%, and (20 - 30) / 20 is -50%. A price of
    // 0 has no such ratio and shows 0.0%, while the profit still shows the loss. The minus sign
    // stands before the currency code.
    const struct {
        double price;
        QString profit, margin;
    } cases[] = {{120, "PHP 90.00", "75.0%"}, {0, "-PHP 30.00", "0.0%"}, {20, "-PHP 10.00", "-50.0%"}};
    for (const auto& c : cases) {
        const Product p = latte(c.price);
        const CostSummary s = costSummary(rows, list, &p);
        EXPECT_EQ(s.costText, "PHP 30.00");
        EXPECT_EQ(s.profitText, c.profit);
        EXPECT_EQ(s.marginText, c.margin);
    }
}

TEST(CoffeeRecipeRowsTest, TargetsListTheBaseThenOptionsThenAKeptVariantUnderOptions) {
    // The empty string stands for the base product and comes first. The optional second argument
    // is the variant a row already holds: it is trimmed, then appended just when the product no
    // longer offers it, so " Small " adds nothing and " Iced " adds one entry.
    const Product p = latte();
    EXPECT_EQ(recipeTargetOptions(p), (QStringList{"", "Large", "Small"}));
    EXPECT_EQ(recipeTargetOptions(p, " Small "), (QStringList{"", "Large", "Small"}));
    EXPECT_EQ(recipeTargetOptions(p, " Iced "), (QStringList{"", "Large", "Small", "Iced"}));
    // The prefix is the option's group. An option without a group, such as the kept "Iced", falls
    // back to "Options".
    EXPECT_EQ(targetLabel(p, ""), "Base Product");
    EXPECT_EQ(targetLabel(p, "Large"), "Size: Large");
    EXPECT_EQ(targetLabel(p, "Iced"), "Options: Iced");
}

TEST(CoffeeRecipeRowsTest, StoredRowsBecomeSheetRowsAndAnEmptyRecipeOneDefaultRow) {
    // Milk stands first here because the default row for an empty recipe takes its ingredient and
    // unit from the head of this list.
    const QList<CoffeeIngredient> list{milk(), beans()};
    // The stored unit "g" is not one of the sheet's preset choices, so it has to travel as
    // "custom" plus the text "g". "ml" is a preset and needs no custom text.
    const QList<CoffeeRecipeItem> stored{
        {.id = "r1", .ingredientId = "beans", .unit = "g", .quantityPerUnit = 18, .variantName = "Large", .notes = "n"},
        {.id = "r2", .ingredientId = "milk", .unit = "ml", .quantityPerUnit = 0.25}};
    const QList<RecipeRow> rows = rowsFromRecipe(stored, list);
    ASSERT_EQ(rows.size(), 2);
    // The whole row is compared, so a field lost on the way from storage shows up here. The
    // quantity 18 is written "18.0", while 0.25 below keeps its two decimals.
    EXPECT_EQ(rows[0], (RecipeRow{.id = "r1",
                                  .ingredientId = "beans",
                                  .quantityText = "18.0",
                                  .unit = "custom",
                                  .customUnit = "g",
                                  .variantName = "Large",
                                  .notes = "n"}));
    EXPECT_EQ(rows[1].unit, "ml");
    EXPECT_EQ(rows[1].customUnit, "");
    EXPECT_EQ(rows[1].quantityText, "0.25");
    // An empty recipe still opens with one row to fill in: the first ingredient, quantity 1, in
    // that ingredient's unit.
    EXPECT_EQ(rowsFromRecipe({}, list),
              (QList<RecipeRow>{{.ingredientId = "milk", .quantityText = "1", .unit = "ml"}}));
}

TEST(CoffeeRecipeRowsTest, SavedItemsKeepACustomUnitAndCarryTheRowCost) {
    const QList<CoffeeIngredient> list{beans()};
    const Product p = latte();
    // Starts from a stored recipe so that the full round trip is covered: "g" becomes a custom
    // unit in the sheet and must be saved as "g" again, not as the word "custom".
    const auto rows = rowsFromRecipe({{.id = "r1", .ingredientId = "beans", .unit = "g", .quantityPerUnit = 18}}, list);
    // The appended row covers the weak input: an unreadable quantity is saved as 0, a blank custom
    // unit stays "custom", and the variant name loses its spaces. The row is still returned, so
    // the result has as many items as the sheet has rows.
    const auto items = itemsToSave(
        rows +
            QList<RecipeRow>{
                {.ingredientId = "beans", .quantityText = "abc", .unit = "custom", .variantName = " Large "}},
        list, p);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, "r1");
    EXPECT_EQ(items[0].unit, "g");
    EXPECT_DOUBLE_EQ(items[0].quantityPerUnit, 18);
    // 18 grams at 2 each. The cost is worked out at save time from the ingredient list that was
    // passed in, and stored with the item.
    EXPECT_DOUBLE_EQ(items[0].computedCost, 36);
    EXPECT_EQ(items[0].recipeName, "Latte recipe");
    EXPECT_EQ(items[0].productId, "latte");
    EXPECT_EQ(items[1].unit, "custom");
    EXPECT_DOUBLE_EQ(items[1].quantityPerUnit, 0);  // the repository drops it
    EXPECT_EQ(items[1].variantName, "Large");
}

TEST(CoffeeRecipeRowsTest, OnlyActiveCoffeeItemsAreBuilderProducts) {
    // Tea does not set the coffee flag and the old latte is switched off, so each fails one of the
    // two conditions.
    Product tea{.id = "tea", .name = "Tea"};
    Product old = latte();
    old.id = "old";
    old.isActive = false;
    const auto products = coffeeProducts({tea, latte(), old});
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products[0].id, "latte");
    // An id that is not in the list falls back to the first product, so a stale selection still
    // shows something. An empty list gives a null pointer, which callers must check before using
    // it.
    EXPECT_EQ(shownProduct(products, "missing")->id, "latte");
    EXPECT_EQ(shownProduct({}, "x"), nullptr);
}

TEST(CoffeeScreenRulesTest, LowNeedsTrackingAndAStockAtOrBelowTheLevel) {
    // The comparison includes the level itself: 5 against 5 is low and 5.01 is not. A stock of 0
    // with a level of 0 is low too, and turning tracking off wins over the figures.
    const struct {
        bool track;
        double stock, level;
        bool low;
    } cases[] = {{true, 5, 5, true}, {true, 5.01, 5, false}, {true, 0, 0, true}, {false, 0, 5, false}};
    for (const auto& c : cases) {
        CoffeeIngredient i{.stockQty = c.stock, .lowStockLevel = c.level, .trackStock = c.track};
        EXPECT_EQ(isLow(i), c.low) << c.stock << " " << c.level;
    }
}

TEST(CoffeeScreenRulesTest, MetricTilesFollowTheDayAndThePlaceholderStandsInForNoIngredients) {
    // The report carries the day's usage while the ingredient list decides which tiles exist. With
    // no ingredients, a single placeholder follows the sales and order tiles, even though the
    // report has a usage row.
    CoffeeUsageReport report{.totalSales = 150, .orderCount = 3};
    report.ingredientUsage = {{.ingredientName = "BEANS", .unit = "g", .quantityUsed = 36, .stockQty = 964}};
    EXPECT_EQ(metricTiles(report, {}),
              (QList<MetricTile>{{"cash-multiple", "Sales", "PHP 150.00", ""},
                                 {"receipt", "Orders", "3", ""},
                                 {"package-variant", "Ingredients", "0", "Add supplies to track usage"}}));
    // Beans pairs with the report's "BEANS" despite the different case. Its tile then takes usage
    // 36 and stock 964 from the report instead of its own 10, but keeps its own unit spelling "G".
    // Milk has no usage row and shows 0 with its own stock of 2.5.
    const QList<CoffeeIngredient> list{{.name = "Beans", .unit = "G", .stockQty = 10},
                                       {.name = "Milk", .unit = "ml", .stockQty = 2.5},
                                       {.name = "Sugar", .unit = "grams", .stockQty = 1}};
    const auto tiles = metricTiles(report, list);
    // Sales and orders, then one tile for each of the three ingredients.
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_EQ(tiles[2], (MetricTile{"scale", "Beans", "36 G", "Stock 964 G"}));
    EXPECT_EQ(tiles[3], (MetricTile{"water", "Milk", "0 ml", "Stock 2.5 ml"}));
    // Wrapping the expected name in a std::string makes this a comparison of text even if the icon
    // is held as a plain character pointer.
    EXPECT_EQ(tiles[4].icon, std::string("coffee"));
}

TEST(CoffeeScreenRulesTest, GridAndAlertColumnsFollowTheWidth) {
    // Widths sit on both sides of the breakpoints 900 and 560. The tile count limits the columns
    // as well: at 1200, ten tiles get 5 columns and three tiles get 3. Zero tiles still give 1
    // column, so a caller can divide by the result.
    const struct {
        int width, tiles, columns;
    } grid[] = {{1200, 10, 5}, {1200, 3, 3}, {900, 0, 1}, {899, 10, 2},
                {700, 10, 2},  {560, 3, 2},  {559, 3, 1}, {500, 10, 1}};
    for (const auto& c : grid) EXPECT_EQ(metricColumns(c.width, c.tiles), c.columns) << c.width << " " << c.tiles;
    // The breakpoints belong to the wider side: 960 already has three columns and 620 already has
    // two.
    const struct { int width, columns; } alerts[] = {{960, 3}, {959, 2}, {620, 2}, {619, 1}};
    for (const auto& c : alerts) EXPECT_EQ(alertColumns(c.width), c.columns) << c.width;
    // The list becomes a table from 760 upwards and still has icon rows at 560. The narrowest form
    // is checked at 500 only, so these rows do not fix its exact edge.
    const struct {
        int width;
        ListForm form;
    } lists[] = {{800, ListForm::table},    {760, ListForm::table},    {759, ListForm::iconRows},
                 {700, ListForm::iconRows}, {560, ListForm::iconRows}, {500, ListForm::menuRows}};
    for (const auto& c : lists) EXPECT_EQ(ingredientListForm(c.width), c.form) << c.width;
}

TEST(CoffeeScreenRulesTest, AlertTilesCountLowIngredientsRecipesAndSoldLines) {
    CoffeeUsageReport report;
    // Reduces the tiles to their titles so that order, count and wording are checked in one
    // comparison. Accents are checked separately.
    auto titles = [](const QList<AlertTile>& tiles) {
        QStringList out;
        for (const auto& t : tiles) out << t.title;
        return out;
    };
    // With nothing to report, the three tiles remain and change their wording and accent, so the
    // layout can count on three in both states.
    const auto none = alertTiles(report, {});
    EXPECT_EQ(titles(none),
              (QStringList{"Ingredients are above alert level", "No recipes mapped yet", "No coffee orders yet"}));
    EXPECT_EQ(none[0].accent, Accent::green);
    EXPECT_EQ(none[1].accent, Accent::amber);
    EXPECT_EQ(none[2].accent, Accent::slate);
    report.lowStockIngredients = {{.name = "Milk"}};
    // The numbers in the titles are the lengths of the lists passed in: one low ingredient, one
    // costing and two report lines.
    report.items = {{.productName = "Latte"}, {.productName = "Latte"}};
    const auto some = alertTiles(report, {{.productName = "Latte"}});
    EXPECT_EQ(titles(some),
              (QStringList{"1 low ingredient alerts", "1 coffee recipes mapped", "2 drink types sold today"}));
    EXPECT_EQ(some[0].accent, Accent::amber);
    EXPECT_EQ(some[1].accent, Accent::sky);
    EXPECT_EQ(some[2].accent, Accent::green);
}

TEST(CoffeeIngredientDialogRulesTest, StartingValuesForAddingAndEditing) {
    // A null pointer means adding. The same draft type serves editing, and its title and stock
    // label depend on which way it was started.
    const IngredientDraft add = ingredientDraft(nullptr);
    EXPECT_EQ(add.title(), "Add Ingredient");
    EXPECT_EQ(add.stockLabel(), "Starting Stock (grams)");
    EXPECT_EQ(add.saveLabel(), "Save");
    // Each odd value exercises a fallback: "box" is not a preset unit and becomes custom text, the
    // category "weird" turns into "coffee", and the blank purchase unit takes the stock unit.
    const CoffeeIngredient box{.id = "b",
                               .name = "Lids",
                               .unit = "box",
                               .stockQty = 12,
                               .category = "weird",
                               .purchaseQuantity = 2.5,
                               .purchaseUnit = "",
                               .purchaseCost = 100};
    IngredientDraft edit = ingredientDraft(&box);
    EXPECT_EQ(edit.title(), "Edit Ingredient");
    EXPECT_EQ(edit.category, "coffee");
    EXPECT_EQ(edit.stockUnitChoice, "custom");
    EXPECT_EQ(edit.customUnit, "box");
    EXPECT_EQ(edit.purchaseUnit, "box");
    EXPECT_EQ(edit.purchaseUnitChoice(), "custom");
    EXPECT_EQ(edit.purchaseQuantityText, "2.5");
    // Whole numbers are written without decimals here, unlike the recipe sheet, which shows 18 as
    // "18.0".
    EXPECT_EQ(edit.stockText, "12");
    EXPECT_EQ(edit.stockLabel(), "Current Stock (box)");
    EXPECT_EQ(edit.lowStockLabel(), "Low Stock Alert (box)");
}

TEST(CoffeeIngredientDialogRulesTest, ChoosingAStockUnitCarriesItToThePurchaseUnitExceptCustom) {
    IngredientDraft d = ingredientDraft(nullptr);
    // Picking a preset stock unit overwrites the purchase unit too. Picking "custom" leaves it
    // alone, since at that moment there may be no custom text to carry over, and so "ml" survives
    // the next call.
    d.chooseStockUnit("ml");
    EXPECT_EQ(d.purchaseUnit, "ml");
    d.chooseStockUnit("custom");
    EXPECT_EQ(d.purchaseUnit, "ml");
    // Until custom text is typed the label shows the word "custom"; after that it shows the
    // trimmed text.
    EXPECT_EQ(d.displayUnit(), "custom");
    d.customUnit = " box ";
    EXPECT_EQ(d.displayUnit(), "box");
}

TEST(CoffeeIngredientDialogRulesTest, ANameOnlyIngredientGetsTheDefaults) {
    IngredientDraft d = ingredientDraft(nullptr);
    d.name = "  Beans ";
    // The time is handed in as text and ends up unchanged in updatedAt, so the function needs no
    // clock. The id stays empty for a new ingredient.
    const IngredientSave s = buildIngredient(d, "2025-03-04T09:30:00.000");
    ASSERT_TRUE(s.ingredient.has_value());
    const CoffeeIngredient& i = *s.ingredient;
    EXPECT_EQ(i.id, "");
    EXPECT_EQ(i.name, "Beans");
    EXPECT_EQ(i.category, "coffee");
    EXPECT_EQ(i.unit, "grams");
    EXPECT_EQ(i.stockUnit, "grams");
    EXPECT_DOUBLE_EQ(i.purchaseQuantity, 1);
    EXPECT_EQ(i.purchaseUnit, "kg");
    EXPECT_DOUBLE_EQ(i.purchaseCost, 0);
    EXPECT_TRUE(i.trackStock);
    EXPECT_DOUBLE_EQ(i.stockQty, 0);
    EXPECT_DOUBLE_EQ(i.lowStockLevel, 0);
    EXPECT_TRUE(i.isActive);
    EXPECT_EQ(i.updatedAt, "2025-03-04T09:30:00.000");
}

TEST(CoffeeIngredientDialogRulesTest, UnreadableOrNegativeNumbersAreRefusedUnderTheirFields) {
    // The whole text has to be a number: "12abc" and the comma in "1,5" are refused, not cut
    // short. Not being a number and being negative give different messages, each naming the
    // field's label.
    const struct {
        const char* field;
        QString text;
        QString message;
    } cases[] = {
        {"cost", "abc", "Enter a number for Purchase Cost."},     {"cost", "-5", "Purchase Cost cannot be negative."},
        {"qty", "1,5", "Enter a number for Purchase Qty."},       {"low", "-1", "Low Stock Alert cannot be negative."},
        {"stock", "12abc", "Enter a number for Starting Stock."}, {"stock", "-2", "Starting Stock cannot be negative."},
    };
    for (const auto& c : cases) {
        IngredientDraft d = ingredientDraft(nullptr);
        // The name is filled in so that the bad number is the sole reason for refusal.
        d.name = "Beans";
        const std::string f = c.field;
        // Picks the draft field to spoil. The matching chain below picks the error slot, so a new
        // field needs a branch in both or it falls through to the stock field.
        QString* text = f == "cost"  ? &d.purchaseCostText
                        : f == "qty" ? &d.purchaseQuantityText
                        : f == "low" ? &d.lowStockText
                                     : &d.stockText;
        *text = c.text;
        const IngredientSave s = buildIngredient(d, "now");
        EXPECT_FALSE(s.ingredient.has_value()) << f;
        const QString shown = f == "cost"  ? s.errors.purchaseCost
                              : f == "qty" ? s.errors.purchaseQuantity
                              : f == "low" ? s.errors.lowStock
                                           : s.errors.stock;
        EXPECT_EQ(shown, c.message) << f;
    }
}

TEST(CoffeeIngredientDialogRulesTest, RequiredFieldsAndTrackingOff) {
    IngredientDraft d = ingredientDraft(nullptr);
    d.chooseStockUnit("custom");
    // Both missing fields are reported in one pass, so the check does not stop at the first error.
    IngredientSave s = buildIngredient(d, "now");
    EXPECT_EQ(s.errors.name, "Ingredient name is required.");
    EXPECT_EQ(s.errors.customUnit, "Custom unit is required.");
    d.name = "Cups";
    d.customUnit = "sleeve";
    // "custom" as a purchase unit means the same custom text as the stock unit, so it is saved as
    // "sleeve".
    d.purchaseUnit = "custom";
    d.trackStock = false;
    d.stockText = "-4";  // hidden while tracking is off
    d.lowStockText = "9";
    // With tracking off the two stock texts are not checked and both are saved as 0. That is why
    // "-4" raises no error here although it is refused while tracking is on.
    s = buildIngredient(d, "now");
    ASSERT_TRUE(s.ingredient.has_value());
    EXPECT_EQ(s.ingredient->purchaseUnit, "sleeve");
    EXPECT_DOUBLE_EQ(s.ingredient->stockQty, 0);
    EXPECT_DOUBLE_EQ(s.ingredient->lowStockLevel, 0);
}

TEST(CoffeeIngredientDialogRulesTest, OneBranchTakesTheTypedStockAndSeveralKeepTheirOwn) {
    // Tracking is left at its default here, and the typed figures are applied, so the default must
    // be on. The untracked copy further down switches it off explicitly.
    const CoffeeIngredient typed{.stockQty = 25, .lowStockLevel = 4};
    const QVariantMap main{{"branch_id", "MAIN"}, {"quantity", 10.0}, {"low_stock_level", 1.0}, {"is_active", 1}};
    // With one branch the typed stock and alert level replace 10 and 1 by 25 and 4, and the other
    // keys of the row pass through.
    const auto one = carryTypedStock({main}, typed);
    EXPECT_DOUBLE_EQ(one[0]["quantity"].toDouble(), 25);
    EXPECT_DOUBLE_EQ(one[0]["low_stock_level"].toDouble(), 4);
    EXPECT_EQ(one[0]["branch_id"], "MAIN");
    // With two branches a single typed figure does not say how to split itself, so each row keeps
    // its own 10.
    const auto two = carryTypedStock({main, main}, typed);
    EXPECT_DOUBLE_EQ(two[0]["quantity"].toDouble(), 10);
    CoffeeIngredient untracked = typed;
    untracked.trackStock = false;
    EXPECT_DOUBLE_EQ(carryTypedStock({main}, untracked)[0]["quantity"].toDouble(), 10);
    EXPECT_TRUE(carryTypedStock({}, typed).isEmpty());
}

TEST(CoffeeIngredientDialogRulesTest, StockDialogReadsItsQuantityAndNote) {
    // Blank text counts as a quantity of 0, which is accepted, while "abc" and negatives are
    // refused with a message and no update. A blank note gets a standard text; any other note is
    // trimmed.
    const struct {
        QString text, note;
        std::optional<double> quantity;
        QString finalNote, message;
    } cases[] = {
        {"12.5", "", 12.5, "Coffee stock update", ""},
        {" 3 ", " Delivery ", 3, "Delivery", ""},
        {"", "x", 0, "x", ""},
        {"-3", "", std::nullopt, "", "The quantity cannot be negative: choose Stock Out to take stock away."},
        {"abc", "", std::nullopt, "", "Enter a valid quantity."},
    };
    for (const auto& c : cases) {
        const StockUpdateCheck r = readStockUpdate("stock_in", c.text, c.note);
        EXPECT_EQ(r.message, c.message) << c.text.toStdString();
        // This has to be a fatal check: the lines below read both optionals, and reading an empty
        // one is undefined.
        ASSERT_EQ(r.update.has_value(), c.quantity.has_value()) << c.text.toStdString();
        if (!r.update) continue;
        EXPECT_DOUBLE_EQ(r.update->quantity, *c.quantity);
        EXPECT_EQ(r.update->note, c.finalNote);
        EXPECT_EQ(r.update->code, "stock_in");
    }
    // An adjustment sets the stock to the number entered, whereas the other movement adds or
    // removes it, hence the different label.
    EXPECT_EQ(stockQuantityLabel("adjustment", "ml"), "Final stock (ml)");
    EXPECT_EQ(stockQuantityLabel("stock_out", "ml"), "Quantity (ml)");
}

TEST(CoffeeReportRulesTest, CostingRowsShowTheBadgeAndTheMargin) {
    // The badge is the margin rounded to a whole number and held within 0 to 99, while the text is
    // neither rounded to whole numbers nor limited. So 12.5 gives 13, -20 gives 0, and both 99.5
    // and 100 give 99. A price of 0 counts as a margin of 0.
    const struct {
        double price, cost;
        int badge;
        QString margin;
    } cases[] = {{100, 35, 65, "65.0%"}, {50, 60, 0, "-20.0%"}, {1000, 3, 99, "99.7%"}, {0, 10, 0, "0.0%"},
                 {40, 0, 99, "100.0%"},  {200, 1, 99, "99.5%"}, {8, 7, 13, "12.5%"}};
    for (const auto& c : cases) {
        const CoffeeProductCosting costing{.productName = "Latte", .sellingPrice = c.price, .totalCost = c.cost};
        EXPECT_EQ(marginBadge(costing.marginPercent()), c.badge) << c.price << " " << c.cost;
        EXPECT_EQ(marginText(costing.marginPercent()), c.margin) << c.price << " " << c.cost;
    }
    // Converting a NaN to an integer is undefined in C++, and NaN fails ordinary range
    // comparisons, so it needs its own answer of 0.
    EXPECT_EQ(marginBadge(std::numeric_limits<double>::quiet_NaN()), 0);
    // The material count is the length of the items list, and profit is 100 - 35 = 65. The total
    // cost is taken as given, not summed from the items.
    const CoffeeProductCosting latte{
        .productName = "Latte", .sellingPrice = 100, .totalCost = 35, .items = {{.ingredientName = "Beans"}}};
    EXPECT_EQ(costingSubtitle(latte), "1 raw materials - Cost PHP 35.00 - Profit PHP 65.00");
}

TEST(CoffeeReportRulesTest, UsageRowsReadTheirFigures) {
    // Quantities drop needless zeros, so 500 is shown without decimals and 964.5 keeps one. Money
    // always has two in these rows.
    EXPECT_EQ(lowStockRow({.name = "Milk", .unit = "ml", .stockQty = 200, .lowStockLevel = 500}),
              (UsageRow{"Milk", "Alert at 500 ml", "200 ml"}));
    EXPECT_EQ(ingredientUsageRow({.ingredientName = "Beans", .unit = "g", .quantityUsed = 36, .stockQty = 964.5}),
              (UsageRow{"Beans", "Remaining 964.5 g", "36 g"}));
    EXPECT_EQ(menuUsageRow(
                  {.productName = "Latte", .quantity = 2, .sales = 240, .coffeeGrams = 36, .milkMl = 400, .cups = 2}),
              (UsageRow{"Latte", "2 sold - 36 g - 400 ml - 2 cups", "PHP 240.00"}));
    // Figures left unset read as 0 and are still listed, so the line keeps the same shape on a
    // quiet day.
    EXPECT_EQ(dailyRow({.dateLabel = "2025-03-04", .sales = 99.5, .coffeeGrams = 1.25}),
              (UsageRow{"2025-03-04", "1.25 g - 0 ml - 0 cups", "PHP 99.50"}));
    EXPECT_EQ(recipeDetailRow({.ingredientName = "Milk", .unit = "ml", .quantityPerUnit = 200, .computedCost = 20}),
              (UsageRow{"Milk", "200 ml", "PHP 20.00"}));
}
