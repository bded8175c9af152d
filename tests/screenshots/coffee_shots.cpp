/*
 * Renders the coffee shop screen, its report sections and its dialogs at three window sizes.
 * seedCoffeeBar() fills a fixture database with ingredients, recipes and sales, and also returns
 * the product list that the screen receives through a callback. One view model over that database
 * serves all sizes, while each size gets its own screen. Within a size the order matters: the page
 * is shot first as it opens, then with its sections open and scrolled, and then each dialog is
 * opened, shot and rejected before the next.
 */
#include "coffee_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "shot_support.h"
#include "support/coffee_fixture.h"
#include "support/fake_access_context.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"

using namespace qpos;

namespace {

// One pass of the event loop may post further events, such as a new layout followed by a repaint.
// Several short passes give such chains a chance to finish; nothing here checks that they have.
void settleCoffee() {
    test::drainQueuedCalls();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Grabs the widget at its present size, so the caller must have sized and shown it. The folder
// must already exist, because saving an image does not create it.
void saveCoffee(QWidget& w, const QString& folder, const QString& name) {
    settleCoffee();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// A morning at a small coffee bar: four ingredients (milk low), three
// drinks, two of them with recipes, and three sales today and one two days ago.
QList<Product> seedCoffeeBar(test::CoffeeFixture& f) {
    // Stock is held in grams but bought by the kilo. At 950 for 1 kg a gram costs 0.95, so the 18
    // g in a recipe come to 17.10.
    f.repo.saveIngredient({.id = "beans",
                           .name = "Espresso Beans",
                           .unit = "g",
                           .stockQty = 1840,
                           .lowStockLevel = 500,
                           .category = "coffee",
                           .purchaseQuantity = 1,
                           .purchaseUnit = "kg",
                           .purchaseCost = 950});
    // The one ingredient below its warning level, with 900 ml against 1000. Raise the stock above
    // that and the pictures lose their low stock case. At 95 a liter, 200 ml cost 19.00.
    f.repo.saveIngredient({.id = "milk",
                           .name = "Fresh Milk",
                           .unit = "ml",
                           .stockQty = 900,
                           .lowStockLevel = 1000,
                           .category = "milk/dairy",
                           .purchaseQuantity = 1,
                           .purchaseUnit = "liter",
                           .purchaseCost = 95});
    // Bought and counted in the same unit but in packs: 175 for 50 pieces is 3.50 a cup.
    f.repo.saveIngredient({.id = "cups",
                           .name = "Hot Cups 12oz",
                           .unit = "pcs",
                           .stockQty = 240,
                           .lowStockLevel = 50,
                           .category = "packaging",
                           .purchaseQuantity = 50,
                           .purchaseUnit = "pcs",
                           .purchaseCost = 175});
    f.repo.saveIngredient({.id = "syrup",
                           .name = "Vanilla Syrup",
                           .unit = "ml",
                           .stockQty = 600,
                           .lowStockLevel = 100,
                           .category = "syrup",
                           .purchaseQuantity = 750,
                           .purchaseUnit = "ml",
                           .purchaseCost = 420});
    QList<Product> catalogue;
    for (const auto& [id, name, price] :
         {std::tuple{"latte", "Cafe Latte", 140.0}, std::tuple{"vanilla", "Vanilla Latte", 160.0},
          std::tuple{"americano", "Americano", 110.0}}) {
        // Each drink is set up twice: once in the fixture and once in the list handed to the
        // screen. The id, name and price must match in both.
        f.coffeeProduct(id, name, price);
        Product p{.id = id, .name = name, .sellingPrice = price};
        p.isCoffeeItem = true;
        catalogue.append(p);
    }
    // Index 0 is the latte because it comes first in the loop above; reordering the drinks would
    // move the variants to another one.
    catalogue[0].hasVariants = true;
    catalogue[0].variantOptions = {"Hot", "Iced"};
    // Each option is mapped to the name of its group, so Hot and Iced both fall under Serve.
    catalogue[0].variantGroups.insert("Hot", "Serve");
    catalogue[0].variantGroups.insert("Iced", "Serve");
    // By the purchase prices above, a latte costs 17.10 for beans, 19.00 for milk and 3.50 for the
    // cup, 39.60 in total against a price of 140.
    f.repo.saveRecipe({{.ingredientId = "beans", .unit = "g", .quantityPerUnit = 18},
                       {.ingredientId = "milk", .unit = "ml", .quantityPerUnit = 200},
                       {.ingredientId = "cups", .unit = "pcs", .quantityPerUnit = 1}},
                      "latte");
    // Less milk makes room for the syrup: 17.10 for beans, 17.10 for 180 ml of milk, 11.20 for 20
    // ml of syrup and 3.50 for the cup make 48.90. The americano gets no recipe, which leaves one
    // drink without a costing basis.
    f.repo.saveRecipe({{.ingredientId = "beans", .unit = "g", .quantityPerUnit = 18},
                       {.ingredientId = "milk", .unit = "ml", .quantityPerUnit = 180},
                       {.ingredientId = "syrup", .unit = "ml", .quantityPerUnit = 20},
                       {.ingredientId = "cups", .unit = "pcs", .quantityPerUnit = 1}},
                      "vanilla");
    int n = 0;
    for (const auto& [product, name, qty, at] : {std::tuple{"latte", "Cafe Latte", 2.0, "2025-03-04T08:05:00.000"},
                                                 std::tuple{"vanilla", "Vanilla Latte", 1.0, "2025-03-04T08:40:00.000"},
                                                 std::tuple{"latte", "Cafe Latte", 1.0, "2025-03-04T09:10:00.000"},
                                                 std::tuple{"latte", "Cafe Latte", 3.0, "2025-03-02T10:00:00.000"}}) {
        // The counter gives t1 to t4, and the other ids are built from it: sale t1 has the line
        // t1-l and usage rows such as t1-beans. These ids tie the three tables together, so they
        // must be built the same way in each insert.
        const QString t = QStringLiteral("t%1").arg(++n);
        test::insertRow(f.db().instance(), "transactions",
                        {{"id", t}, {"invoice_number", "SI-" + t}, {"status", "completed"}, {"created_at", at}});
        test::insertRow(f.db().instance(), "transaction_items",
                        {{"id", t + "-l"}, {"transaction_id", t}, {"total", qty * 140}});
        // Writes one usage row per ingredient, scaled by the quantity sold. For the first sale of
        // two drinks that is 36 g of beans, 400 ml of milk and 2 cups. The rows go in directly, so
        // the stock figures set above are not touched by this function.
        for (const auto& [ingredient, unit, used] :
             {std::tuple{"beans", "g", 18.0}, std::tuple{"milk", "ml", 200.0}, std::tuple{"cups", "pcs", 1.0}})
            test::insertRow(f.db().instance(), "coffee_usage_logs",
                            {{"id", t + "-" + ingredient},
                             {"transaction_id", t},
                             {"transaction_item_id", t + "-l"},
                             {"product_id", product},
                             {"product_name", name},
                             {"quantity", qty},
                             {"ingredient_id", ingredient},
                             {"ingredient_name", ingredient == QLatin1String("beans")  ? "Espresso Beans"
                                                 : ingredient == QLatin1String("milk") ? "Fresh Milk"
                                                                                       : "Hot Cups 12oz"},
                             {"ingredient_unit", unit},
                             {"quantity_used", used * qty},
                             {"created_at", at}});
    }
    return catalogue;
}

}  // namespace

// The fixture comes first because the view model refers to its repository and clock, and the view
// model in turn outlives each screen made in the loop.
void renderCoffeeShots(const QString& folder, const QString& suffix) {
    test::CoffeeFixture f;
    const QList<Product> catalogue = seedCoffeeBar(f);
    test::FakeAccessContext access;
    access.signInAs("owner");
    // Access is set up in three parts: the signed-in role, the module list and the feature flag.
    // All are set before the view model is made.
    access.modules = {"coffee_shop"};
    access.flags = ModuleFlags{.enableCoffeeShop = true};
    CoffeeShopViewModel vm({.repository = f.repo, .access = &access, .clock = &f.clock});
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844)}) {
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &vm;
        // Captures the list by value, so the screen's callback does not depend on the local
        // variable.
        deps.catalogue = [catalogue] { return catalogue; };
        deps.coffeeEnabled = [] { return true; };
        CoffeeShopScreen screen(std::move(deps));
        screen.resize(size);
        screen.show();
        saveCoffee(screen, folder, shots::sized("coffee", size, suffix));
        // Toggling flips the state, so sections that are already open are skipped; otherwise they
        // would be closed.
        for (const QString& title : CoffeeShopScreen::sectionTitles())
            if (!screen.isSectionOpen(title)) screen.toggleSection(title);
        if (auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("coffeePageScroll"))) {
            // Opening sections makes the page taller. The layout has to catch up before scrolling,
            // or positions and the scroll range would still be those of the shorter page.
            settleCoffee();
            if (QWidget* stocks = screen.findChild<QWidget*>(QStringLiteral("coffeeIngredientStocksCard"))) {
                scroll->ensureWidgetVisible(stocks, 0, 0);
                saveCoffee(screen, folder, shots::sized("coffee-stocks", size, suffix));
            }
            // Sections are found by title, so renaming this one would drop the picture without an
            // error.
            if (QWidget* costing = screen.section(QStringLiteral("Recipe Costing Report"))) {
                scroll->ensureWidgetVisible(costing, 0, 0);
                saveCoffee(screen, folder, shots::sized("coffee-sections", size, suffix));
            }
            // The range is read now, with the sections open, so this reaches the true end of the
            // page.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            saveCoffee(screen, folder, shots::sized("coffee-sections-end", size, suffix));
            // Back to the top, so the dialogs below are shot over the start of the page.
            scroll->verticalScrollBar()->setValue(0);
        }
        if (ModalPanel* sheet = screen.openRecipeBuilder()) {
            saveCoffee(screen, folder, shots::sized("coffee-recipe-builder", size, suffix));
            sheet->reject();
        }
        settleCoffee();
        // A copy, kept for the three dialogs below that need an ingredient. Milk was saved second
        // and also comes second by name, which is why index 1 is used; at() requires that the
        // entry exists.
        const CoffeeIngredient milk = vm.ingredients().at(1);
        if (ModalPanel* dialog = screen.openIngredientDialog(&milk)) {
            saveCoffee(screen, folder, shots::sized("coffee-ingredient-edit", size, suffix));
            dialog->reject();
        }
        settleCoffee();
        // A null pointer asks for the dialog without an ingredient to edit, which gives the add
        // form.
        if (ModalPanel* dialog = screen.openIngredientDialog(nullptr)) {
            saveCoffee(screen, folder, shots::sized("coffee-ingredient-add", size, suffix));
            dialog->reject();
        }
        settleCoffee();
        if (ModalPanel* dialog = screen.openStockDialog(milk)) {
            saveCoffee(screen, folder, shots::sized("coffee-stock-dialog", size, suffix));
            dialog->reject();
        }
        settleCoffee();
        if (ModalPanel* dialog = screen.confirmDelete(milk)) {
            saveCoffee(screen, folder, shots::sized("coffee-delete-dialog", size, suffix));
            dialog->reject();
        }
        settleCoffee();
        // first() must not be called on an empty list, so the seed has to leave at least one
        // product costing.
        if (ModalPanel* sheet = screen.openCostingDetails(vm.productCostings().first())) {
            saveCoffee(screen, folder, shots::sized("coffee-costing-sheet", size, suffix));
            sheet->reject();
        }
        // Lets the last closed sheet finish before the screen is destroyed.
        settleCoffee();
    }
}
