/*
 * Opens the product form once for each of seven sample products and three window sizes, and saves
 * one or two pictures of each. A catalogue fixture supplies the products and recipes, while two
 * shell fixtures supply the signed-in owner and the store settings that the form gets. The stock
 * items and recipes are stored before any form opens. Apart from cola, the edited products are
 * never inserted; they are handed straight to the form's view model, and their ids tie them to the
 * stored recipes.
 */
#include "product_form_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/products/product_form_screen.h"
#include "support/catalog_fixture.h"
#include "support/form_recipe_modules.h"
#include "support/shell_fixture.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;

// The form as an owner of a store with the coffee and laundry modules on meets
// it: new, a simple edit, a product with variants, a combo, a coffee drink and
// a laundry service; then an electronics store's serialised phone.
void renderProductFormShots(const QString& folder, const QString& suffix) {
    test::CatalogFixture fx;
    fx.user.grantAll();
    // These two are the parts of the combo below. They are inserted before loadProducts() so that
    // the view model's list has them.
    fx.insertProduct(Product{.id = "cola", .name = "Cola", .costPrice = 12, .sellingPrice = 20, .stockQty = 40});
    fx.insertProduct(
        Product{.id = "chips", .name = "Potato Chips", .costPrice = 15, .sellingPrice = 25, .stockQty = 30});
    ProductViewModel vm(*fx.repo, &fx.user);
    vm.loadProducts();
    test::FormRecipeModules recipeModules(fx.db());
    ProductFormRecipes& recipes = recipeModules.recipes;
    // The shop's stock items, so that the recipe editors show their rows.
    fx.db().execute(
        "INSERT INTO coffee_ingredients (id, name, unit) VALUES ('beans', 'Espresso Beans', 'g'), "
        "('milk', 'Fresh Milk', 'ml'), ('cup', 'Cup 16oz', 'pc')");
    fx.db().execute(
        "INSERT INTO laundry_supplies (id, name, unit) VALUES ('soap', 'Liquid Detergent', 'ml'), "
        "('softener', 'Fabric Softener', 'ml')");
    // Recipes are stored under the product's id: latte and wash must match the ids of the sample
    // products built further down. One latte uses 18 g of beans, 200 ml of milk and one cup.
    recipes.saveCoffeeRecipe("latte", {{"beans", 18, ""}, {"milk", 200, ""}, {"cup", 1, ""}});
    recipes.saveLaundryRecipe("wash", {{"soap", 40, ""}, {"softener", 20, ""}});
    test::ShellFixture shell;
    shell.changeSettings([](StoreSettings& st) {
        st.enableCoffeeShop = true;
        st.enableLaundryShop = true;
    });
    shell.signIn(QStringLiteral("owner"), {"inventory", "coffee_shop", "laundry_shop"});
    // The phone needs a store with other modules, so it gets its own shell. Settings and sign-in
    // go together in each shell: the switch is turned on in the settings and the matching module
    // is named at sign-in.
    test::ShellFixture electronicsShell;
    electronicsShell.changeSettings([](StoreSettings& st) { st.enableElectronicsAppliances = true; });
    electronicsShell.signIn(QStringLiteral("owner"), {"inventory", "electronics_appliances", "serial_imei_tracking"});

    Product sized{.id = "tea",
                  .name = "Milk Tea",
                  .costPrice = 20,
                  .sellingPrice = 45,
                  .stockQty = 12,
                  .hasVariants = true,
                  .variantOptions = {"Regular", "Large"}};
    // The variant maps are keyed by option name, so the keys must be spelled as in variantOptions.
    // Regular has no price entry. variantRequiredGroups is keyed by group instead, here Size.
    sized.variantPrices.insert("Large", 10);
    sized.variantStocks.insert("Regular", 6);
    sized.variantStocks.insert("Large", 5);
    sized.variantGroups.insert("Regular", "Size");
    sized.variantGroups.insert("Large", "Size");
    sized.variantRequiredGroups.insert("Size", true);
    Product combo{.id = "snack-set", .name = "Snack Set", .costPrice = 27, .sellingPrice = 40};
    combo.productType = QStringLiteral("combo");
    // Each part carries copies of the name, stock and cost given to the inserted products. The
    // combo's cost of 27 is the sum of its parts, 12 for one cola and 15 for one bag of chips.
    combo.comboComponents = {ProductComboComponent{.comboProductId = "snack-set",
                                                   .componentProductId = "cola",
                                                   .qtyUsed = 1,
                                                   .componentName = "Cola",
                                                   .componentStockQty = 40,
                                                   .componentCost = 12},
                             ProductComboComponent{.comboProductId = "snack-set",
                                                   .componentProductId = "chips",
                                                   .qtyUsed = 1,
                                                   .componentName = "Potato Chips",
                                                   .componentStockQty = 30,
                                                   .componentCost = 15}};
    Product latte{.id = "latte", .name = "Iced Latte", .costPrice = 35, .sellingPrice = 120};
    latte.isCoffeeItem = true;
    Product wash{.id = "wash", .name = "Wash & Fold (per kg)", .costPrice = 15, .sellingPrice = 45};
    wash.isLaundryItem = true;
    Product phone{.id = "a15", .name = "Galaxy A15 128GB", .costPrice = 8500, .sellingPrice = 9990, .stockQty = 3};
    // The serial flags and the warranty fields give the electronics form something to show; the
    // 365 days agree with the one-year text.
    phone.isSerializedItem = true;
    phone.serialNumberRequired = true;
    phone.defaultWarrantyDays = 365;
    phone.warrantyType = QStringLiteral("1 year service warranty");
    phone.modelNumber = QStringLiteral("SM-A155F");

    // The first part of each pair names the picture and also steers the loop below, so renaming an
    // entry means changing the comparisons there. An empty optional opens the form for a new
    // product.
    const QList<std::pair<QString, std::optional<Product>>> forms{
        {"new", std::nullopt},
        {"edit-simple", Product{.id = "cola", .name = "Cola", .costPrice = 12, .sellingPrice = 20}},
        {"variant", sized},
        {"combo", combo},
        {"coffee", latte},
        {"laundry", wash},
        {"electronics", phone}};
    for (const auto& [name, product] : forms)
        for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
            ProductFormScreen::Dependencies deps;
            // Every form gets a view model of its own, so nothing entered or worked out for one
            // size reaches the next. The catalogue view model and the recipes are shared by all.
            deps.form = new ProductFormViewModel(vm, &recipes, product);
            // Only the entry named electronics opens in the electronics store; the other six use
            // the coffee and laundry store.
            test::ShellFixture& store = name == QLatin1String("electronics") ? electronicsShell : shell;
            deps.auth = &store.auth;
            deps.settings = &store.settings;
            ProductFormScreen screen(std::move(deps));
            screen.resize(size);
            screen.show();
            // Handling events can post further ones, such as layout requests, so several passes
            // are made before the picture. They also give the scroll bar its final range for the
            // second one.
            for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
            const QString base = QStringLiteral("product-form-%1-%2x%3").arg(name).arg(size.width()).arg(size.height());
            screen.grab().save(QDir(folder).filePath(base + suffix + QStringLiteral(".png")));
            // The sections these forms are about sit lower down: a second picture scrolled to the end.
            if (name == QLatin1String("combo") || name == QLatin1String("coffee") || name == QLatin1String("laundry") ||
                name == QLatin1String("variant") || name == QLatin1String("electronics")) {
                // The second picture gets -end after the size, as in
                // product-form-combo-390x844-end. It is left out if the form has no scroll area.
                if (auto* scroll = screen.findChild<QScrollArea*>()) {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    // The new scroll position has to reach the widgets before they are grabbed
                    // again.
                    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
                    screen.grab().save(
                        QDir(folder).filePath(base + QStringLiteral("-end") + suffix + QStringLiteral(".png")));
                }
            }
        }
}
