#include "product_form_shots.h"

#include <QCoreApplication>
#include <QDir>

#include "presentation/screens/products/product_form_screen.h"
#include "repositories/product_recipe_repository.h"
#include "support/catalog_fixture.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

void renderProductFormShots(const QString& folder, const QString& suffix) {
    test::CatalogFixture fx;
    fx.user.grantAll();
    ProductViewModel vm(*fx.repo, &fx.user);
    ProductRecipeRepository recipes(fx.db());
    Product sized{.id = "tea", .name = "Milk Tea", .costPrice = 20, .sellingPrice = 45, .stockQty = 12,
                  .hasVariants = true, .variantOptions = {"Regular", "Large"}};
    sized.variantPrices.insert("Large", 10);
    sized.variantStocks.insert("Regular", 6);
    sized.variantStocks.insert("Large", 5);
    sized.variantGroups.insert("Regular", "Size");
    sized.variantGroups.insert("Large", "Size");
    sized.variantRequiredGroups.insert("Size", true);
    const QList<std::pair<QString, std::optional<Product>>> forms{
        {"new", std::nullopt}, {"edit-simple", Product{.id = "cola", .name = "Cola", .costPrice = 12, .sellingPrice = 20}},
        {"variant", sized}};
    for (const auto& [name, product] : forms)
        for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
            ProductFormScreen::Dependencies deps;
            deps.form = new ProductFormViewModel(vm, &recipes, product);
            ProductFormScreen screen(std::move(deps));
            screen.resize(size);
            screen.show();
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
            screen.grab().save(QDir(folder).filePath(
                QStringLiteral("product-form-%1-%2x%3%4").arg(name).arg(size.width()).arg(size.height()).arg(suffix) +
                QStringLiteral(".png")));
        }
}
