/*
 * Checks the coffee usage report and the costing report against rows in a test database. The usage
 * cases write sales, sale lines and usage logs straight into their tables through CoffeeReportRig,
 * then ask for one day of March 2025 and compare whole result rows, so a shift in a single field
 * shows. The costing cases save products, ingredients and recipes through the fixture and its
 * repository, and one of them then changes stored costs with SQL to tell kept costs from fresh
 * ones. Each test or table case builds its own rig, so ids such as "s1" can be used again.
 */
#include <gtest/gtest.h>

#include "support/coffee_fixture.h"
#include "support/table_rows.h"

using namespace qpos;

namespace {

// Sales, their lines and the usage rows the sale path logs, written as
// stored rows so each case sets exactly the times and statuses it needs.
struct CoffeeReportRig : qpos::test::CoffeeFixture {
    // Numbers the log rows u1, u2 and so on across all sales of one rig, so two rows do not share
    // an id.
    int usageRows = 0;
    // Stores no amount on the sale: the money the report shows has to come from the lines.
    void sale(const QString& id, const QString& status, const QString& at) {
        test::insertRow(db().instance(), "transactions",
                        {{"id", id}, {"invoice_number", "SI-" + id}, {"status", status}, {"created_at", at}});
    }
    // The name stored here is "x" while the tests expect names like "Latte", which shows that the
    // report takes the product name from the usage log and not from the line.
    void line(const QString& id, const QString& saleId, double total) {
        test::insertRow(db().instance(), "transaction_items",
                        {{"id", id}, {"transaction_id", saleId}, {"product_name", "x"}, {"total", total}});
    }
    // Logs one ingredient of one line, so a line with three ingredients needs three calls that
    // repeat the same `qty`. `amount` is what the whole line used, not the amount per cup.
    void used(const QString& saleId, const QString& lineId, const QString& product, double qty,
              const QString& ingredientId, const QString& name, const QString& unit, double amount, const QString& at) {
        test::insertRow(db().instance(), "coffee_usage_logs",
                        {{"id", QString("u%1").arg(++usageRows)},
                         {"transaction_id", saleId},
                         {"transaction_item_id", lineId},
                         {"product_id", product},
                         {"product_name", product},
                         {"quantity", qty},
                         {"ingredient_id", ingredientId},
                         {"ingredient_name", name},
                         {"ingredient_unit", unit},
                         {"quantity_used", amount},
                         {"created_at", at}});
    }
    // One latte line: 18 g beans, 150 ml milk, 1 cup, line total `total`.
    void latte(const QString& saleId, const QString& status, const QString& at, double total, double cups = 1) {
        sale(saleId, status, at);
        // The id follows from the sale, so a sale can hold one latte; a further line needs its own
        // id, such as "s2-l2".
        const QString lineId = saleId + "-l1";
        line(lineId, saleId, total);
        // The three amounts grow with the cups but `total` does not: two cups log 36 g, 300 ml and
        // 2 pcs, and the caller passes the price for both.
        used(saleId, lineId, "Latte", cups, "beans", "Beans", "g", 18 * cups, at);
        used(saleId, lineId, "Latte", cups, "milk", "Milk", "ml", 150 * cups, at);
        used(saleId, lineId, "Latte", cups, "cup", "Cup", "pcs", cups, at);
    }
    // Runs the report from midnight to 23:59:59.999 of the given March day. The report is built
    // anew on each call, so a test can add rows between two calls.
    CoffeeUsageReport day(int d) {
        const QDate date(2025, 3, d);
        return repo.getReport(QDateTime(date, QTime(0, 0)), QDateTime(date, QTime(23, 59, 59, 999)));
    }
};

}  // namespace

// Sales and usage belong to the requested day, while the trend looks back over earlier days and
// the low list reads the present stock. An empty 4 March must therefore empty the first two and
// leave the others filled.
TEST(CoffeeUsageReportTest, ADayWithoutSalesKeepsTheTrendAndTheLowList) {
    CoffeeReportRig f;
    f.ingredient("beans", "Beans", "g", 5);
    // No WHERE is needed because beans is the sole ingredient of this case. A stock of 5 against a
    // level of 10 puts it on the low list.
    f.db().execute("UPDATE coffee_ingredients SET low_stock_level = 10");
    f.latte("s1", "completed", "2025-03-02T10:00:00.000", 120);
    f.latte("s0", "completed", "2025-02-20T10:00:00.000", 999);  // eight days before: outside the trend
    const CoffeeUsageReport r = f.day(4);
    EXPECT_DOUBLE_EQ(r.totalSales, 0);
    EXPECT_EQ(r.orderCount, 0);
    EXPECT_TRUE(r.items.isEmpty());
    EXPECT_TRUE(r.ingredientUsage.isEmpty());
    // Days without sales get no row of zeros, so the sale of 2 March is the single entry.
    ASSERT_EQ(r.dailyUsage.size(), 1);
    EXPECT_EQ(r.dailyUsage[0], (CoffeeDailyUsage{"2025-03-02", 120, 18, 150, 1}));
    ASSERT_EQ(r.lowStockIngredients.size(), 1);
    EXPECT_EQ(r.lowStockIngredients[0], (CoffeeIngredientStock{"Beans", "g", 5, 10}));
}

// The status is compared without regard to case or surrounding blanks, so " COMPLETED" counts and
// "open" does not. The usage rows exist in each case, so the status alone decides.
TEST(CoffeeUsageReportTest, OnlySalesThatReadCompletedCount) {
    const struct {
        const char* status;
        bool counts;
    } cases[] = {{"completed", true}, {"Completed ", true}, {" COMPLETED", true}, {"open", false},
                 {"voided", false},   {"refunded", false},  {"unpaid", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        CoffeeReportRig f;
        f.latte("s1", c.status, "2025-03-04T10:00:00.000", 120);
        const CoffeeUsageReport r = f.day(4);
        EXPECT_EQ(r.orderCount, c.counts ? 1 : 0);
        EXPECT_DOUBLE_EQ(r.totalSales, c.counts ? 120 : 0);
        // The trend has to apply the same status rule as the totals, or a voided sale would still
        // show there.
        EXPECT_EQ(r.dailyUsage.size(), c.counts ? 1 : 0);
    }
}

// Each latte has three usage rows but one line total. Summing the total per usage row would turn
// the first sale's 120 into 360, so the expected 420 is 120 + 240 + 60 with each line taken once.
TEST(CoffeeUsageReportTest, ALineCountsItsAmountOnceWhateverItsIngredients) {
    CoffeeReportRig f;
    f.ingredient("beans", "Beans", "g", 100);
    f.ingredient("milk", "Milk", "ml", 1000);
    f.latte("s1", "completed", "2025-03-04T09:00:00.000", 120);
    f.latte("s2", "completed", "2025-03-04T11:00:00.000", 240, 2);
    // A second line of s2, logged in "grams": counted in grams as a "g" row is.
    f.line("s2-l2", "s2", 60);
    // "beans2" has no ingredient row, so its name and unit can come from the log alone.
    f.used("s2", "s2-l2", "Espresso", 1, "beans2", "House Beans", "grams", 9, "2025-03-04T11:00:00.000");
    const CoffeeUsageReport r = f.day(4);
    EXPECT_DOUBLE_EQ(r.totalSales, 420);
    EXPECT_EQ(r.orderCount, 2);
    ASSERT_EQ(r.items.size(), 3);
    // Lines are not merged by product: the two latte lines stay apart. After the name come the
    // quantity, the line total, then grams, millilitres and pieces.
    EXPECT_EQ(r.items[0], (CoffeeUsageItem{"Latte", 2, 240, 36, 300, 2}));
    EXPECT_EQ(r.items[1], (CoffeeUsageItem{"Latte", 1, 120, 18, 150, 1}));
    EXPECT_EQ(r.items[2], (CoffeeUsageItem{"Espresso", 1, 60, 9, 0, 0}));
    ASSERT_EQ(r.dailyUsage.size(), 1);
    // The grams are 18 + 36 + 9 = 63, which includes the row logged in "grams"; milk is 150 + 300
    // = 450 and cups 1 + 2 = 3.
    EXPECT_EQ(r.dailyUsage[0], (CoffeeDailyUsage{"2025-03-04", 420, 63, 450, 3}));
    ASSERT_EQ(r.ingredientUsage.size(), 4);
    // Ingredients come with the largest amount first whatever their unit: 450, 54, 9, 3. The last
    // field is the stock.
    EXPECT_EQ(r.ingredientUsage[0], (CoffeeIngredientUsage{"Milk", "ml", 450, 1000}));
    EXPECT_EQ(r.ingredientUsage[1], (CoffeeIngredientUsage{"Beans", "g", 54, 100}));
    EXPECT_EQ(r.ingredientUsage[2], (CoffeeIngredientUsage{"House Beans", "grams", 9, 0}));  // no row: stock 0
    EXPECT_EQ(r.ingredientUsage[3], (CoffeeIngredientUsage{"Cup", "pcs", 3, 0}));
}

// The four totals differ so that a wrongly included sale can be told from the sum: 100 + 20 = 120
// is right, 127 would mean the next midnight slipped in and 123 the last millisecond of the day
// before.
TEST(CoffeeUsageReportTest, TheDayEndsAtTheLastMillisecond) {
    CoffeeReportRig f;
    f.latte("s1", "completed", "2025-03-04T23:59:59.000", 100);
    f.latte("s2", "completed", "2025-03-05T00:00:00.000", 7);
    f.latte("s3", "completed", "2025-03-04T00:00:00.000", 20);
    f.latte("s4", "completed", "2025-03-03T23:59:59.999", 3);
    EXPECT_DOUBLE_EQ(f.day(4).totalSales, 120);
    EXPECT_EQ(f.day(4).orderCount, 2);
    // The trend of the 5th holds the 5th and the six days before it, newest first.
    QStringList days;
    for (const auto& d : f.day(5).dailyUsage) days << d.dateLabel;
    EXPECT_EQ(days, (QStringList{"2025-03-05", "2025-03-04", "2025-03-03"}));
}

// The usage is read from the log, so deleting the ingredient must not change what a past day
// reports.
TEST(CoffeeUsageReportTest, ADeletedIngredientStaysInPastUsage) {
    CoffeeReportRig f;
    CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 100);
    f.latte("s1", "completed", "2025-03-04T10:00:00.000", 120);
    f.repo.deleteIngredient(beans);
    const auto usage = f.day(4).ingredientUsage;
    ASSERT_EQ(usage.size(), 3);
    // Beans is second because 150 ml of milk is the larger amount. Its stock still reads 100 after
    // the delete.
    EXPECT_EQ(usage[1], (CoffeeIngredientUsage{"Beans", "g", 18, 100}));
    // Rows logged without an ingredient are not counted.
    f.used("s1", "s1-l1", "Latte", 1, "", "", "g", 5, "2025-03-04T10:00:00.000");
    EXPECT_EQ(f.day(4).ingredientUsage.size(), 3);
}

// The costing lists products by name and adds up all rows of a recipe, variants included. A
// product without a recipe is still listed, with no items and a cost of 0.
TEST(CoffeeCostingReportTest, EveryActiveCoffeeProductWithItsCostAndMargin) {
    CoffeeReportRig f;
    f.coffeeProduct("latte", "Latte", 120);
    f.coffeeProduct("americano", "Americano", 90);  // no recipe
    f.coffeeProduct("water", "Water", 0);
    // Old Blend and Chips each differ from the listed products in one trailing flag, and neither
    // may appear, although Old Blend has a recipe too.
    f.coffeeProduct("old", "Old Blend", 50, true, false);
    f.coffeeProduct("chips", "Chips", 30, false);
    // One kg for 500 makes 0.5 per gram, so the 18 g in the recipe cost 9.
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans",
                                           .name = "Beans",
                                           .unit = "grams",
                                           .purchaseQuantity = 1,
                                           .purchaseUnit = "kg",
                                           .purchaseCost = 500});
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.ingredient("cup", "Cup", "pcs", 100, 4);
    // The two milk rows use different units: 0.15 liter is converted to 150 ml before costing, and
    // the Large row has no unit and counts in ml.
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18},
                       CoffeeRecipeItem{.ingredientId = "milk", .unit = "liter", .quantityPerUnit = 0.15},
                       CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 50, .variantName = "Large"}},
                      "latte");
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "cup", .quantityPerUnit = 1}}, "water");
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "cup", .quantityPerUnit = 1}}, "old");
    // A row stored without a cost is costed from the current unit cost.
    f.db().execute("UPDATE coffee_recipes SET computed_cost = 0 WHERE product_id = 'latte' AND unit = 'liter'");
    // Raising the price after the recipe was saved separates the two paths: the cleared row
    // becomes 150 x 0.2 = 30, while the Large row keeps its 50 x 0.1 = 5 instead of going to 10.
    f.db().execute("UPDATE coffee_ingredients SET unit_cost = 0.2 WHERE id = 'milk'");

    const auto costings = f.repo.getCostingReport();
    ASSERT_EQ(costings.size(), 3);
    EXPECT_EQ(costings[0].productName, "Americano");
    EXPECT_DOUBLE_EQ(costings[0].totalCost, 0);
    EXPECT_TRUE(costings[0].items.isEmpty());
    // With nothing to subtract, the whole price of 90 is margin.
    EXPECT_DOUBLE_EQ(costings[0].marginPercent(), 100);

    EXPECT_EQ(costings[1].productName, "Latte");
    ASSERT_EQ(costings[1].items.size(), 3);
    // By ingredient name: Beans 9; Milk 150 ml at 0.2 = 30 (recosted); Milk Large 5 (as stored).
    EXPECT_EQ(costings[1].items[0].ingredientName, "Beans");
    EXPECT_DOUBLE_EQ(costings[1].items[0].computedCost, 9);
    // Both rows are named Milk, so the test adds them up and does not depend on which comes first.
    double milkCosts = costings[1].items[1].computedCost + costings[1].items[2].computedCost;
    EXPECT_DOUBLE_EQ(milkCosts, 35);
    EXPECT_DOUBLE_EQ(costings[1].totalCost, 44);
    EXPECT_DOUBLE_EQ(costings[1].sellingPrice, 120);
    EXPECT_NEAR(costings[1].marginPercent(), (120.0 - 44) / 120 * 100, 1e-12);

    EXPECT_EQ(costings[2].productName, "Water");
    EXPECT_DOUBLE_EQ(costings[2].totalCost, 4);
    // Water sells at 0, so a percentage of the price cannot be worked out; the margin is 0
    // although the cup costs 4.
    EXPECT_DOUBLE_EQ(costings[2].marginPercent(), 0);
}

// Deleting milk also drops it from the recipe, so the cost is 18 x 0.5 = 9 and not 24 with the 150
// ml of milk at 0.1. Usage reports, in contrast, keep a deleted ingredient.
TEST(CoffeeCostingReportTest, ADeletedIngredientLeavesTheCosting) {
    CoffeeReportRig f;
    f.coffeeProduct("latte", "Latte", 120);
    CoffeeIngredient milk = f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.ingredient("beans", "Beans", "g", 1000, 0.5);
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 150},
                       CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}},
                      "latte");
    f.repo.deleteIngredient(milk);
    const auto costings = f.repo.getCostingReport();
    ASSERT_EQ(costings.size(), 1);
    ASSERT_EQ(costings[0].items.size(), 1);
    EXPECT_EQ(costings[0].items[0].ingredientName, "Beans");
    EXPECT_DOUBLE_EQ(costings[0].totalCost, 9);
}
