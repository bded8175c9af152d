/*
 * Takes one recipes object, kept by reference for the whole test, through two states of the store
 * settings: first as a fresh start leaves them, then with the coffee switch saved on. The same
 * read and the same save run in both states, and the recipe table and the list of created view
 * models tell whether the calls reached the module.
 */
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/back_office_wiring.h"
#include "models/store_settings.h"
#include "support/admin_app.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

// The product form's recipes go to the coffee module itself, and only once
// the store offers it: before that the form reads nothing of the module and
// the application makes none of its parts.
TEST(ProductFormRecipesWiring, TheCoffeeRecipeIsTheCoffeeModulesOnceTheStoreOffersIt) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    services.database().execute(QStringLiteral("INSERT INTO coffee_ingredients (id, name, unit, unit_cost, is_active) "
                                               "VALUES ('beans', 'Beans', 'g', 0.5, 1)"));
    ProductFormRecipes& recipes = services.productRecipes();
    // The active ingredient is already in the table, so an empty answer comes from the switch and
    // not from missing data.
    EXPECT_TRUE(recipes.activeCoffeeIngredients().isEmpty());
    recipes.saveCoffeeRecipe(QStringLiteral("latte"), {{QStringLiteral("beans"), 18, {}}});
    EXPECT_TRUE(services.database().rawQuery(QStringLiteral("SELECT id FROM coffee_recipes")).isEmpty());
    EXPECT_FALSE(services.createdViewModels().contains(QStringLiteral("CoffeeShopViewModel")));

    ASSERT_TRUE(services.core().settings().settings().has_value());
    // The current settings are copied and saved back whole, so the switch is the one value that
    // changes.
    StoreSettings on = *services.core().settings().settings();
    on.enableCoffeeShop = true;
    services.core().settings().save(on);
    ASSERT_EQ(recipes.activeCoffeeIngredients().size(), 1);
    recipes.saveCoffeeRecipe(QStringLiteral("latte"), {{QStringLiteral("beans"), 18, {}}});
    const auto rows = services.database().rawQuery(
        QStringLiteral("SELECT unit, computed_cost FROM coffee_recipes WHERE product_id = 'latte'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("unit")).toString(), QStringLiteral("g"));
    // 18 units of beans at 0.5 each make the cost of 9.
    EXPECT_DOUBLE_EQ(rows[0].value(QStringLiteral("computed_cost")).toDouble(), 9);
    EXPECT_TRUE(services.createdViewModels().contains(QStringLiteral("CoffeeShopViewModel")));
    ASSERT_EQ(recipes.coffeeRecipe(QStringLiteral("latte")).size(), 1);
}
