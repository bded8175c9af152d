/*
 * Covers the fallbacks used when coffee ingredient, recipe and costing records are read from rows
 * and written back. A row passes through fromMap, which fills missing units, derives a unit cost
 * and reads flags; toMap then writes blank units as the main unit and flags as 0 or 1. Reading a
 * written ingredient map must give an equal record, so the two directions have to change together.
 */
#include <gtest/gtest.h>

#include "models/coffee_ingredient.h"
#include "models/coffee_usage_report.h"

using namespace qpos;

// The unit is looked for in unit, then stock_unit, then base_unit, and ends at pcs. Null counts as
// absent, but an empty text is a value and stops the search.
TEST(CoffeeIngredientRecord, UnitFallsBackOnlyWhenAbsent) {
    const struct {
        const char* name;
        QVariantMap row;
        const char* unit;
    } cases[] = {
        {"unit absent, stock unit", {{"id", "i1"}, {"stock_unit", "ml"}, {"base_unit", "grams"}}, "ml"},
        {"unit null, base unit", {{"id", "i1"}, {"unit", QVariant()}, {"base_unit", "grams"}}, "grams"},
        {"unit empty stays", {{"id", "i1"}, {"unit", ""}, {"stock_unit", "ml"}}, ""},
        {"no unit columns", {{"id", "i1"}}, "pcs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoffeeIngredient i = CoffeeIngredient::fromMap(c.row);
        EXPECT_EQ(i.unit, c.unit);
    }
    // The purchase, base and stock units default to the unit found.
    const CoffeeIngredient i = CoffeeIngredient::fromMap({{"id", "i1"}, {"unit", "g"}});
    EXPECT_EQ(i.purchaseUnit, "g");
    EXPECT_EQ(i.baseUnit, "g");
    EXPECT_EQ(i.stockUnit, "g");
    EXPECT_EQ(i.category, "other");
    EXPECT_EQ(i.name, "");
    EXPECT_EQ(i.costingUnit(), "g");
}

// A stored cost above 0 wins; otherwise the cost is purchase cost over purchase quantity, as in
// 500 / 4 = 125. A quantity of 0 gives 0 instead of a division.
TEST(CoffeeIngredientRecord, UnitCostFallsBackToThePurchasePrice) {
    const struct {
        QVariant unitCost, purchaseCost, purchaseQuantity;
        double expected;
    } cases[] = {
        {0, 500, 1, 500},  // whatever the purchase unit
        {QVariant(), 500, 4, 125},
        {-2, 500, 4, 125},
        {"0.5", 500, 4, 0.5},  // a stored cost is kept
        {0, 500, 0, 0},
        {"abc", " 90 ", "3", 30},  // texts parse, unreadable is 0
    };
    // Each case buys in kg and uses grams, so a conversion would show: 500 for 1 kg stays 500, not
    // 0.5.
    for (const auto& c : cases) {
        const CoffeeIngredient i = CoffeeIngredient::fromMap({{"id", "i"},
                                                              {"unit_cost", c.unitCost},
                                                              {"purchase_cost", c.purchaseCost},
                                                              {"purchase_quantity", c.purchaseQuantity},
                                                              {"purchase_unit", "kg"},
                                                              {"unit", "grams"}});
        EXPECT_DOUBLE_EQ(i.unitCost, c.expected) << c.unitCost.toString().toStdString();
    }
}

// Text is trimmed and compared without case, and a number is true when it is not 0. An empty text
// is present and so reads false, unlike an absent column.
TEST(CoffeeIngredientRecord, FlagsReadTrueWhenAbsentAndOnlyForKnownTrueWords) {
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {{QVariant(), true}, {"Yes", true}, {2, true},    {" TRUE ", true}, {"1", true}, {true, true},
                 {"no", false},      {0, false},    {"0", false}, {"on", false},    {"", false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QVariantMap row{{"id", "i"}};
        if (c.value.isValid()) row.insert("track_stock", c.value);
        EXPECT_EQ(CoffeeIngredient::fromMap(row).trackStock, c.expected);
        if (c.value.isValid()) row.insert("enabled", c.value);
        EXPECT_EQ(CoffeeRecipeItem::fromMap(row).enabled, c.expected);
    }
}

TEST(CoffeeIngredientRecord, ToMapWritesBlankUnitsAsTheUnitAndFlagsAsBits) {
    CoffeeIngredient i{.id = "i1", .name = "Milk", .unit = "ml", .stockQty = 3, .stockUnit = "  "};
    i.trackStock = false;
    const QVariantMap m = i.toMap();
    // Blank covers both an empty unit and one of spaces only, and costingUnit below skips a blank
    // stock unit in the same way.
    EXPECT_EQ(m.value("stock_unit"), "ml");
    EXPECT_EQ(m.value("purchase_unit"), "ml");
    EXPECT_EQ(m.value("base_unit"), "ml");
    EXPECT_EQ(m.value("track_stock"), 0);
    EXPECT_EQ(m.value("is_active"), 1);
    EXPECT_EQ(i.costingUnit(), "ml");
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(QStringList(m.keys()),
              (QStringList{"base_unit", "category", "created_at", "id", "is_active", "low_stock_level", "name", "notes",
                           "purchase_cost", "purchase_quantity", "purchase_unit", "stock_qty", "stock_unit",
                           "track_stock", "unit", "unit_cost", "updated_at"}));
    // A stock unit is written as typed, untrimmed; the row reads back equal.
    i.stockUnit = " grams";
    // These must be filled first: left blank they would be written as ml, and the record read back
    // would no longer equal this one.
    i.purchaseUnit = i.baseUnit = "ml";
    EXPECT_EQ(i.toMap().value("stock_unit"), " grams");
    EXPECT_EQ(CoffeeIngredient::fromMap(i.toMap()), i);
}

TEST(CoffeeIngredientRecord, RecipeRowMapCarriesNeitherNameNorTimes) {
    const CoffeeRecipeItem r = CoffeeRecipeItem::fromMap({{"id", "r1"},
                                                          {"product_id", "p1"},
                                                          {"ingredient_id", "i1"},
                                                          {"ingredient_name", "Beans"},
                                                          {"quantity_per_unit", "18"},
                                                          {"computed_cost", 9},
                                                          {"created_at", "x"}});
    EXPECT_EQ(r.ingredientName, "Beans");
    EXPECT_DOUBLE_EQ(r.quantityPerUnit, 18);
    EXPECT_TRUE(r.enabled);
    // The ingredient name is read from a row but not written, so a record rebuilt from this map
    // has lost it.
    EXPECT_EQ(QStringList(r.toMap().keys()),
              (QStringList{"computed_cost", "enabled", "id", "ingredient_id", "notes", "product_id",
                           "quantity_per_unit", "recipe_name", "unit", "variant_name"}));
    EXPECT_EQ(r.toMap().value("enabled"), 1);
}

TEST(CoffeeIngredientRecord, MarginIsOfThePriceAndZeroWithoutOne) {
    // Margin is (price - cost) / price in percent: 120 and 30 give 75, and a cost above the price
    // goes negative. A price of 0 or less gives 0, which avoids the division.
    const struct {
        double price, cost, margin;
    } cases[] = {{120, 0, 100}, {120, 30, 75}, {0, 30, 0}, {0, 0, 0}, {100, 150, -50}, {-5, 1, 0}};
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ((CoffeeProductCosting{.sellingPrice = c.price, .totalCost = c.cost}.marginPercent()), c.margin)
            << c.price << " " << c.cost;
}
