// Storing a product's coffee recipe as the product form hands it over: rows
// added on the form carry no variant name, and an ingredient may have no row.
#include <gtest/gtest.h>

#include "repositories/product_recipe_repository.h"
#include "support/catalog_fixture.h"

using namespace qpos;

TEST(ProductRecipeRepository, CoffeeRowsWithoutTextsAreStoredWithEmptyTexts) {
    test::CatalogFixture fx;
    fx.db().execute("INSERT INTO coffee_ingredients (id, name, unit) VALUES ('beans', 'Beans', 'g')");
    ProductRecipeRepository recipes(fx.db());
    ProductRecipeRepository::Line base{.sourceId = QStringLiteral("beans"), .quantity = 18, .variantName = QString()};
    ProductRecipeRepository::Line unknown{.sourceId = QStringLiteral("gone"), .quantity = 1, .variantName = QString()};
    recipes.saveCoffeeRecipe(QStringLiteral("latte"), {base, unknown});
    EXPECT_EQ(fx.count("coffee_recipes",
                       "product_id = 'latte' AND variant_name = '' AND recipe_name = '' AND "
                       "notes = ''"),
              2);
    EXPECT_EQ(fx.count("coffee_recipes", "ingredient_id = 'beans' AND unit = 'g' AND quantity_per_unit = 18"), 1);
    EXPECT_EQ(fx.count("coffee_recipes", "ingredient_id = 'gone' AND unit = ''"), 1);
    ASSERT_EQ(recipes.coffeeRecipe(QStringLiteral("latte")).size(), 2);
}
