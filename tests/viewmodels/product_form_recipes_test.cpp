// The product form's recipes are the coffee and laundry modules' own: what the
// form stores is what the module's recipe save stores, the coffee recipe goes
// to the backend, and a module that is not offered is left alone.
#include <gtest/gtest.h>

#include "support/coffee_fixture.h"
#include "support/form_recipe_modules.h"

using namespace qpos;

namespace {

using FormLine = ProductFormRecipes::Line;

QList<QVariantMap> storedCoffeeRows(AppDatabase& db, const QString& productId) {
    return db.rawQuery(
        "SELECT ingredient_id, quantity_per_unit, unit, computed_cost, variant_name, recipe_name, notes, enabled "
        "FROM coffee_recipes WHERE product_id = ? ORDER BY ingredient_id, quantity_per_unit",
        {productId});
}

}  // namespace

TEST(ProductFormRecipes, CoffeeRowsAreStoredAndSentAsTheCoffeeModuleDoes) {
    test::CoffeeFixture fx;
    fx.ingredient(QStringLiteral("beans"), QStringLiteral("Beans"), QStringLiteral("g"), 500, 0.75);
    test::FormRecipeModules modules(fx.db(), &fx.backend.push);
    modules.recipes.saveCoffeeRecipe(QStringLiteral("latte"), {FormLine{.sourceId = "beans", .quantity = 18},
                                                               FormLine{.sourceId = "beans", .quantity = 0},
                                                               FormLine{.sourceId = "gone", .quantity = 1},
                                                               FormLine{.sourceId = "beans", .quantity = 2,
                                                                        .variantName = " Large "}});
    // The same items through the coffee module's own save, for another product.
    fx.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18},
                        CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 0},
                        CoffeeRecipeItem{.ingredientId = "gone", .quantityPerUnit = 1},
                        CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 2, .variantName = "Large"}},
                       QStringLiteral("mocha"));
    const auto formRows = storedCoffeeRows(fx.db(), QStringLiteral("latte"));
    ASSERT_EQ(formRows.size(), 3);  // the row of quantity 0 is dropped
    EXPECT_EQ(formRows, storedCoffeeRows(fx.db(), QStringLiteral("mocha")));
    EXPECT_DOUBLE_EQ(formRows[0].value("computed_cost").toDouble(), 1.5);  // costed as the module costs it
    EXPECT_EQ(formRows[2].value("unit").toString(), QStringLiteral(""));   // an unknown ingredient has no unit
    // The recipe goes to the backend as the module's saves do.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !fx.requestTo("PUT", QStringLiteral("/api/coffee/recipes/latte")).path.isEmpty(); }));
    // What the form loads back is the module's read: a row whose ingredient is gone is not offered.
    const QList<FormLine> loaded = modules.recipes.coffeeRecipe(QStringLiteral("latte"));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].variantName, QStringLiteral(""));
    EXPECT_EQ(loaded[1].variantName, QStringLiteral("Large"));
    const auto sources = modules.recipes.activeCoffeeIngredients();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].unit, QStringLiteral("g"));
}

TEST(ProductFormRecipes, ASaveReplacesTheWholeRecipeDisabledRowsIncluded) {
    test::CoffeeFixture fx;
    fx.ingredient(QStringLiteral("beans"), QStringLiteral("Beans"), QStringLiteral("g"), 500);
    test::FormRecipeModules modules(fx.db());
    fx.db().execute(
        "INSERT INTO coffee_recipes (id, product_id, ingredient_id, quantity_per_unit, enabled) "
        "VALUES ('old', 'latte', 'beans', 5, 0)");
    EXPECT_TRUE(modules.recipes.coffeeRecipe(QStringLiteral("latte")).isEmpty());  // disabled rows are not loaded
    modules.recipes.saveCoffeeRecipe(QStringLiteral("latte"), {FormLine{.sourceId = "beans", .quantity = 9}});
    EXPECT_EQ(fx.db().rawQuery("SELECT id FROM coffee_recipes WHERE product_id = 'latte'").size(), 1);
    EXPECT_TRUE(fx.db().rawQuery("SELECT id FROM coffee_recipes WHERE id = 'old'").isEmpty());
    modules.recipes.saveCoffeeRecipe(QStringLiteral("latte"), {});  // an empty list clears it
    EXPECT_TRUE(fx.db().rawQuery("SELECT id FROM coffee_recipes WHERE product_id = 'latte'").isEmpty());
}

TEST(ProductFormRecipes, LaundryRowsOfAGoneSupplyAreNotOffered) {
    test::CatalogFixture fx;
    test::FormRecipeModules modules(fx.db());
    fx.db().execute("INSERT INTO laundry_supplies (id, name, unit) VALUES ('s1', 'Soap', 'ml')");
    modules.recipes.saveLaundryRecipe(QStringLiteral("lp"), {FormLine{.sourceId = "s1", .quantity = 2},
                                                             FormLine{.sourceId = "gone", .quantity = 1}});
    EXPECT_EQ(fx.count("laundry_recipes", "product_id = 'lp'"), 2);
    const QList<FormLine> loaded = modules.recipes.laundryRecipe(QStringLiteral("lp"));
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].sourceId, QStringLiteral("s1"));
    // An older row keeps its variant after the basis and the stage.
    fx.db().execute(
        "INSERT INTO laundry_recipes (id, product_id, supply_id, quantity_per_unit, variant_name, usage_basis) "
        "VALUES ('old', 'lp2', 's1', 1, 'per_kilo|washing|Large', '')");
    ASSERT_EQ(modules.recipes.laundryRecipe(QStringLiteral("lp2")).size(), 1);
    EXPECT_EQ(modules.recipes.laundryRecipe(QStringLiteral("lp2"))[0].variantName, QStringLiteral("Large"));
}

TEST(ProductFormRecipes, AModuleNotOfferedIsNeitherReadNorWritten) {
    test::CoffeeFixture fx;
    fx.ingredient(QStringLiteral("beans"), QStringLiteral("Beans"), QStringLiteral("g"), 500);
    test::FormRecipeModules modules(fx.db());
    fx.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}}, QStringLiteral("latte"));
    modules.coffeeOn = modules.laundryOn = false;
    EXPECT_TRUE(modules.recipes.activeCoffeeIngredients().isEmpty());
    EXPECT_TRUE(modules.recipes.activeLaundrySupplies().isEmpty());
    EXPECT_TRUE(modules.recipes.coffeeRecipe(QStringLiteral("latte")).isEmpty());
    modules.recipes.saveCoffeeRecipe(QStringLiteral("latte"), {});
    modules.recipes.saveLaundryRecipe(QStringLiteral("latte"), {FormLine{.sourceId = "s1", .quantity = 2}});
    EXPECT_EQ(fx.count(QStringLiteral("coffee_recipes")), 1);
    EXPECT_EQ(fx.count(QStringLiteral("laundry_recipes")), 0);
}
