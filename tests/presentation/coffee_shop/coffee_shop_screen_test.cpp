/*
 * Drives the coffee shop page over a real repository and view model, with a fake access context
 * and an in-memory product catalogue. A test fills the database and the catalogue, calls build()
 * to create, load and show the page, then acts through its buttons, forms and dialogs. Results are
 * read back from the view model, the widgets and the tables, so a screen that looks right but
 * stored the wrong thing still fails. Changes made behind the page, by SQL or by editing the
 * fixture's members, need a reload before the page reflects them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "presentation/screens/coffee_shop/coffee_ingredient_dialogs.h"
#include "presentation/screens/coffee_shop/coffee_recipe_builder.h"
#include "presentation/screens/coffee_shop/coffee_shop_lists.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/inventory/branch_stock_editor.h"
#include "support/coffee_fixture.h"
#include "support/event_loop.h"
#include "support/fake_access_context.h"
#include "support/message_bar.h"
#include "support/table_rows.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_card.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/keyboard_action_scope.h"
#include "widgets/modal_panel.h"
#include "widgets/section_card.h"
#include "widgets/state_views.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

class CoffeeScreenFlow : public ::testing::Test {
protected:
    // The default user may do everything these tests need: the module is on and stock may be
    // adjusted. Tests about refusals take rights away from this state.
    void SetUp() override {
        AppMessenger::reset();
        access.signInAs("manager");
        access.modules = {"coffee_shop"};
        access.permissions = {"inventory.adjust"};
        access.flags = ModuleFlags{.enableCoffeeShop = true};
    }
    // AppMessenger is static and outlives a test, so its host and messages are cleared here.
    // Otherwise the next test could read an old message or reach a screen that is gone.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // With load off, the page has to start its own loading once shown. With show off, the function
    // returns before the page becomes the message host, so such a test cannot rely on the message
    // bar.
    void build(int width = 1200, bool load = true, bool show = true) {
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &vm;
        // Both lambdas read the fixture's members at the time of the call, so a test can change
        // the catalogue after build() and have the page see it.
        deps.catalogue = [this] { return catalogue; };
        deps.coffeeEnabled = [this] { return switchOn; };
        screen = std::make_unique<CoffeeShopScreen>(std::move(deps));
        screen->resize(width, 800);
        if (load) vm.load();
        if (!show) return;
        screen->show();
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    void resizeTo(int width) {
        screen->resize(width, 800);
        QCoreApplication::processEvents();
        // The second pass picks up layout work that was queued while the first one ran.
        QCoreApplication::processEvents();
    }
    // Stores the product twice: in the database, where the repository reads it, and in the
    // catalogue that the screen gets through its dependencies. The catalogue holds a copy, so
    // later changes to the returned product do not reach it.
    Product coffee(const QString& id, const QString& name, double price, const QStringList& options = {}) {
        f.coffeeProduct(id, name, price);
        Product p{.id = id, .name = name, .sellingPrice = price};
        p.isCoffeeItem = true;
        p.variantOptions = options;
        p.hasVariants = !options.isEmpty();
        catalogue.append(p);
        return p;
    }
    // A null panel, which is what a refused dialog returns, gives a null form. The caller's
    // ASSERT_NE then fails cleanly instead of crashing.
    template <typename T>
    T* openedIn(ModalPanel* panel) {
        return panel ? panel->findChild<T*>() : nullptr;
    }
    // An empty map means that no ingredient has this name, which is how the tests prove that
    // nothing was saved.
    QVariantMap ingredientRow(const QString& name) {
        const auto rows = f.db().rawQuery("SELECT * FROM coffee_ingredients WHERE name = ?", {name});
        return rows.isEmpty() ? QVariantMap{} : rows.first();
    }
    // A sale of two lattes on the clock's day (2025-03-04) and one of one latte two days before.
    void sellLattes() {
        coffee("latte", "Latte", 100);
        f.ingredient("beans", "Beans", "g", 1000, 1);
        for (const auto& [id, at, qty] :
             {std::tuple{"t1", "2025-03-04T08:00:00.000", 2.0}, std::tuple{"t0", "2025-03-02T08:00:00.000", 1.0}}) {
            test::insertRow(
                f.db().instance(), "transactions",
                {{"id", id}, {"invoice_number", QString("SI-") + id}, {"status", "completed"}, {"created_at", at}});
            test::insertRow(f.db().instance(), "transaction_items",
                            {{"id", QString(id) + "-l"}, {"transaction_id", id}, {"total", 100 * qty}});
            // Usage is logged at 18 g a latte, so t1 with two lattes logs 36 g and t0 with one
            // logs 18 g. The ids tie the three rows of a sale together: t1, its line t1-l and its
            // usage t1-u.
            test::insertRow(f.db().instance(), "coffee_usage_logs",
                            {{"id", QString(id) + "-u"},
                             {"transaction_id", id},
                             {"transaction_item_id", QString(id) + "-l"},
                             {"product_id", "latte"},
                             {"product_name", "Latte"},
                             {"quantity", qty},
                             {"ingredient_id", "beans"},
                             {"ingredient_name", "Beans"},
                             {"ingredient_unit", "g"},
                             {"quantity_used", 18 * qty},
                             {"created_at", at}});
        }
    }
    // Sent straight to the widget and handled before the call returns, so the test needs neither
    // keyboard focus nor an active window.
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }

    test::CoffeeFixture f;
    test::FakeAccessContext access;
    // Must stay below f and access, whose addresses and repository it takes. The screen is
    // declared last because it points at this view model and has to be destroyed first.
    CoffeeShopViewModel vm{{.repository = f.repo, .access = &access, .clock = &f.clock}};
    QList<Product> catalogue;
    bool switchOn = true;
    std::unique_ptr<CoffeeShopScreen> screen;
};

}  // namespace

TEST_F(CoffeeScreenFlow, WithTheSwitchOffOnlyTheDisabledPanelAndTheBarActionsShow) {
    switchOn = false;
    // An ingredient exists, so the panel shown is due to the switch and not to a lack of data.
    f.ingredient("beans", "Beans", "g", 100);
    build();
    EXPECT_EQ(screen->bodyStack()->currentWidget()->objectName(), "coffeeDisabledPanel");
    EXPECT_TRUE(screen->recipeAction()->isVisible());
    EXPECT_TRUE(screen->recipeAction()->isEnabled());
    EXPECT_EQ(screen->recipeAction()->toolTip(), "Recipe costing");
    EXPECT_TRUE(screen->refreshAction()->isEnabled());
}

TEST_F(CoffeeScreenFlow, WithoutAReportTheHeaderShowsZeroOrdersAndTheEmptyPanel) {
    build(1200, false, false);
    ASSERT_FALSE(vm.report().has_value());
    EXPECT_EQ(screen->bodyStack()->currentIndex(), 2);
    EXPECT_EQ(screen->headerChip("Orders")->text(), "0");
    // The page is not shown in this test, and isVisible() is false for any child of an unshown
    // window. isHidden() tells whether the widget itself was hidden, which still works here.
    EXPECT_FALSE(screen->noReportPanel()->isHidden());
    EXPECT_TRUE(screen->reportBody()->isHidden());
}

TEST_F(CoffeeScreenFlow, FirstShowingLoadsOnceAfterTheFirstFrame) {
    f.ingredient("beans", "Beans", "g", 100);
    build(1200, false);
    // Nothing has called load() so far. Showing the page queues it, and this extra pass gives the
    // queued load time to run.
    QCoreApplication::processEvents();
    ASSERT_TRUE(vm.report().has_value());
    EXPECT_EQ(screen->ingredientList()->model()->rowCount(), 1);
}

TEST_F(CoffeeScreenFlow, MetricTilesAndTheirColumnsFollowTheIngredientsAndTheWidth) {
    build();
    // Without ingredients there are two fixed tiles and one placeholder that invites the user to
    // add supplies. Eight ingredients replace the placeholder with a tile each, which makes ten.
    EXPECT_EQ(screen->metricGrid()->tiles().size(), 3);
    EXPECT_EQ(screen->metricGrid()->tiles().at(2).label, "Ingredients");
    EXPECT_EQ(screen->metricGrid()->tiles().at(2).caption, "Add supplies to track usage");
    EXPECT_EQ(screen->metricGrid()->columns(), 3);
    EXPECT_FALSE(screen->noIngredientsPanel()->isHidden());

    for (int i = 0; i < 8; ++i) f.ingredient(QString("i%1").arg(i), QString("Item %1").arg(i), "g", 50, 1);
    screen->reload();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->metricGrid()->tiles().size(), 10);
    const struct { int width, columns; } cases[] = {{1200, 5}, {700, 2}, {500, 1}};
    for (const auto& c : cases) {
        resizeTo(c.width);
        EXPECT_EQ(screen->metricGrid()->columns(), c.columns) << c.width;
        // The first factor is the row count rounded up, and a row takes 122 pixels including a gap
        // of 10 that the last row does not have. Ten tiles in 5 columns give 14 / 5 = 2 rows and
        // 234 pixels; in 2 columns, 5 rows and 600.
        EXPECT_EQ(screen->metricGrid()->height(), (10 + c.columns - 1) / c.columns * 122 - 10) << c.width;
    }
}

TEST_F(CoffeeScreenFlow, AStockAtItsAlertLevelIsLowInTheHeaderAndTheAlertTile) {
    // A stock of 5 with an alert level of 5 must count as low, so the comparison includes the
    // level itself.
    f.repo.saveIngredient({.id = "milk", .name = "Milk", .unit = "ml", .stockQty = 5, .lowStockLevel = 5});
    f.repo.saveIngredient(
        {.id = "cups", .name = "Cups", .unit = "pcs", .stockQty = 0, .lowStockLevel = 5, .trackStock = false});
    build();
    EXPECT_EQ(screen->headerChip("Low Stock")->text(), "1");  // untracked cups never count here
    // The report's own list counts both.
    EXPECT_EQ(screen->alertTitles().first(), "2 low ingredient alerts");
    // Deactivating the cups takes them out of the report's list as well, which leaves milk as the
    // one low ingredient.
    f.db().execute("UPDATE coffee_ingredients SET is_active = 0 WHERE id = 'cups'");
    screen->reload();
    EXPECT_EQ(screen->alertTitles(),
              (QStringList{"1 low ingredient alerts", "No recipes mapped yet", "No coffee orders yet"}));
    EXPECT_EQ(screen->alertColumns(), 3);
    resizeTo(700);
    EXPECT_EQ(screen->alertColumns(), 2);
}

TEST_F(CoffeeScreenFlow, APastDateReloadsThatDayAndRefreshKeepsIt) {
    build();
    // The clock stands at 2025-03-04, so a refresh or a cancelled picker that fell back to today
    // would show up as a different date.
    screen->pickDate(QDate(2025, 2, 10));
    EXPECT_EQ(vm.selectedDate().date(), QDate(2025, 2, 10));
    EXPECT_EQ(screen->headerChip("Date")->text(), "Feb 10, 2025");
    screen->refreshAction()->click();
    EXPECT_EQ(vm.selectedDate().date(), QDate(2025, 2, 10));
    ModalPanel* picker = screen->openDatePicker();
    ASSERT_NE(picker, nullptr);
    auto* cancel = picker->findChild<AppButton*>("coffeeDateCancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(vm.selectedDate().date(), QDate(2025, 2, 10));
}

TEST_F(CoffeeScreenFlow, TheIngredientListTakesItsFormFromThePageWidth) {
    f.ingredient("beans", "Beans", "g", 100);
    build(800);
    CoffeeIngredientList* list = screen->ingredientList();
    const struct {
        int width;
        // The list's form depends on the width of the page, and the column header belongs to the
        // table form alone. At 500 the row actions move into a menu, which the rest of the test
        // uses.
        coffee_screen::ListForm form;
        bool header;
    } cases[] = {{800, coffee_screen::ListForm::table, true},
                 {700, coffee_screen::ListForm::iconRows, false},
                 {500, coffee_screen::ListForm::menuRows, false}};
    for (const auto& c : cases) {
        resizeTo(c.width);
        EXPECT_EQ(list->form(), c.form) << c.width;
        EXPECT_EQ(list->tableHeader()->isVisible(), c.header) << c.width;
    }
    EXPECT_TRUE(list->menuButtonRect(0).isValid());
    // The menu is built without being opened, so its entries can be read and triggered with no
    // popup waiting for input. The test owns it and deletes it.
    std::unique_ptr<QMenu> menu(list->newActionsMenu(0));
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Edit Ingredient", "Stock In / Adjust", "Delete Ingredient"}));
    menu->actions().at(1)->trigger();
    EXPECT_NE(screen->findChild<ModalPanel*>("coffeeStockDialog"), nullptr);
}

TEST_F(CoffeeScreenFlow, ActionsAreOfferedToCoffeeManagersOnly) {
    f.ingredient("beans", "Beans", "g", 100);
    access.permissions = {};  // may manage, may not adjust stock
    build(700);
    EXPECT_EQ(screen->ingredientList()->allowedActions(),
              (QList<CoffeeIngredientList::Action>{CoffeeIngredientList::Action::edit,
                                                   CoffeeIngredientList::Action::remove}));
    // A refused dialog returns null and gives its reason in the message bar, so both are checked
    // together.
    EXPECT_EQ(screen->openStockDialog(vm.ingredients().first()), nullptr);
    EXPECT_EQ(test::messageBarText(), "You do not have permission to adjust stock.");
    // Without the module the manager loses editing and deleting too, and the reload makes the page
    // work out the allowed actions again.
    access.modules = {};
    screen->reload();
    EXPECT_TRUE(screen->ingredientList()->allowedActions().isEmpty());
    EXPECT_TRUE(screen->addIngredientButton()->isHidden());
    EXPECT_EQ(screen->openIngredientDialog(nullptr), nullptr);
    EXPECT_EQ(test::messageBarText(), "The Coffee Shop module is not enabled.");
}

TEST_F(CoffeeScreenFlow, ANameOnlyIngredientIsSavedWithTheDefaultsThroughTheOneBranch) {
    build();
    // Null opens the form for a new ingredient; a pointer to an existing one opens it for editing.
    ModalPanel* panel = screen->openIngredientDialog(nullptr);
    auto* form = openedIn<CoffeeIngredientForm>(panel);
    ASSERT_NE(form, nullptr);
    form->nameField()->setText("Beans");
    EXPECT_TRUE(form->save());
    QCoreApplication::processEvents();
    const QVariantMap row = ingredientRow("Beans");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["category"], "coffee");
    EXPECT_EQ(row["unit"], "grams");
    EXPECT_EQ(row["stock_unit"], "grams");
    EXPECT_DOUBLE_EQ(row["purchase_quantity"].toDouble(), 1);
    EXPECT_EQ(row["purchase_unit"], "kg");
    EXPECT_DOUBLE_EQ(row["purchase_cost"].toDouble(), 0);
    EXPECT_EQ(row["track_stock"].toInt(), 1);
    EXPECT_DOUBLE_EQ(row["stock_qty"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(row["low_stock_level"].toDouble(), 0);
    ASSERT_EQ(screen->ingredientList()->model()->rowCount(), 1);
}

TEST_F(CoffeeScreenFlow, WithOneBranchTheTypedCurrentStockIsWhatIsStored) {
    f.ingredient("beans", "Beans", "g", 10);
    build();
    // A copy, because the form is given its address and saving refreshes the view model's own
    // list.
    const CoffeeIngredient beans = vm.ingredients().first();
    auto* form = openedIn<CoffeeIngredientForm>(screen->openIngredientDialog(&beans));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->stockField()->text(), "10");
    // The typed figure replaces the stock instead of being added to it: 10 becomes 25, not 35. The
    // branch balance and the ingredient's stored total must both follow.
    form->stockField()->setText("25");
    form->lowStockField()->setText("4");
    ASSERT_TRUE(form->save());
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "beans"), 25);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 25);
    EXPECT_DOUBLE_EQ(vm.ingredients().first().lowStockLevel, 4);
}

TEST_F(CoffeeScreenFlow, UnreadableOrNegativeNumbersKeepTheDialogOpenWithTheirMessages) {
    build();
    ModalPanel* panel = screen->openIngredientDialog(nullptr);
    auto* form = openedIn<CoffeeIngredientForm>(panel);
    ASSERT_NE(form, nullptr);
    form->nameField()->setText("Beans");
    form->purchaseCostField()->setText("abc");
    form->lowStockField()->setText("-1");
    // One save attempt has to mark both fields, so the user sees every mistake at once. The cost
    // is not a number at all, while the stock level is readable but below zero.
    EXPECT_FALSE(form->save());
    EXPECT_EQ(form->purchaseCostField()->errorText(), "Enter a number for Purchase Cost.");
    EXPECT_EQ(form->lowStockField()->errorText(), "Low Stock Alert cannot be negative.");
    EXPECT_FALSE(panel->isClosed());
    EXPECT_TRUE(ingredientRow("Beans").isEmpty());
}

TEST_F(CoffeeScreenFlow, CancellingTheBranchStockEditorSavesNothing) {
    f.twoBranches("A");
    build();
    auto* form = openedIn<CoffeeIngredientForm>(screen->openIngredientDialog(nullptr));
    ASSERT_NE(form, nullptr);
    form->nameField()->setText("Beans");
    // With two branches a successful save() does not write yet; it hands over to the branch stock
    // editor. The ingredient is stored once that editor is confirmed, so cancelling it must leave
    // no row.
    ASSERT_TRUE(form->save());
    QCoreApplication::processEvents();
    auto* editor = screen->findChild<BranchStockEditor*>();
    ASSERT_NE(editor, nullptr);
    editor->cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ingredientRow("Beans").isEmpty());
}

TEST_F(CoffeeScreenFlow, TheStockDialogAddsWhatWasTypedAndSaysWhyANegativeDoesNothing) {
    f.ingredient("beans", "Beans", "g", 10);
    build();
    ModalPanel* panel = screen->openStockDialog(vm.ingredients().first());
    auto* form = openedIn<CoffeeStockForm>(panel);
    ASSERT_NE(form, nullptr);
    form->quantityField()->setText("-3");
    EXPECT_FALSE(form->save());
    EXPECT_FALSE(panel->isClosed());
    EXPECT_EQ(form->quantityField()->errorText(),
              "The quantity cannot be negative: choose Stock Out to take stock away.");
    form->quantityField()->setText("12.5");
    // A note of blanks counts as no note, so the movement gets the default text.
    form->noteField()->setText("  ");
    EXPECT_TRUE(form->save());
    // The quantity is added to what was there: 10 + 12.5 = 22.5. The single movement checked below
    // also shows that the refused -3 left no trace.
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "beans"), 22.5);
    EXPECT_DOUBLE_EQ(vm.ingredients().first().stockQty, 22.5);
    const auto moves = f.db().rawQuery("SELECT type, quantity, note FROM coffee_stock_movements");
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0]["type"], "stock_in");
    EXPECT_EQ(moves[0]["note"], "Coffee stock update");
}

TEST_F(CoffeeScreenFlow, AStockOutBelowZeroShowsTheBranchRefusal) {
    f.ingredient("beans", "Beans", "g", 10);
    build();
    auto* form = openedIn<CoffeeStockForm>(screen->openStockDialog(vm.ingredients().first()));
    ASSERT_NE(form, nullptr);
    form->actionBox()->setCurrentIndex(1);  // "Stock Out"
    form->quantityField()->setText("11");
    // The form accepts 11 as a valid number and returns true. The refusal comes from the stock
    // check, since 10 - 11 would be below zero, and reaches the user through the message bar with
    // the balance still at 10.
    EXPECT_TRUE(form->save());
    EXPECT_EQ(test::messageBarText(), "Insufficient stock in the active branch.");
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "beans"), 10);
}

TEST_F(CoffeeScreenFlow, DeleteAsksFirstAndEscapeCancels) {
    f.ingredient("beans", "Beans", "g", 10);
    build();
    const CoffeeIngredient beans = vm.ingredients().first();
    ModalPanel* panel = screen->confirmDelete(beans);
    ASSERT_NE(panel, nullptr);
    auto* scope = panel->findChild<KeyboardActionScope*>();
    ASSERT_NE(scope, nullptr);
    // Escape goes to the panel's keyboard scope and must act as cancel. The ingredient is still
    // there afterwards, so the second panel can test the delete button on it.
    key(scope, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.ingredients().size(), 1);
    ModalPanel* again = screen->confirmDelete(beans);
    auto* confirm = openedIn<CoffeeDeleteConfirm>(again);
    ASSERT_NE(confirm, nullptr);
    confirm->deleteButton()->click();
    EXPECT_TRUE(vm.ingredients().isEmpty());
    EXPECT_FALSE(screen->noIngredientsPanel()->isHidden());
}

TEST_F(CoffeeScreenFlow, AFailedLoadShowsItsMessageAndThePageDoesNotStayLoading) {
    build();
    f.db().execute("DROP TABLE coffee_stock_movements");
    // The view keeps the table's name but has a single column x, so a query that asks for the real
    // columns fails. That gives a database error during the refresh without closing the
    // connection.
    f.db().execute("CREATE VIEW coffee_stock_movements AS SELECT 1 AS x");
    screen->refreshAction()->click();
    EXPECT_NE(test::messageBarText(), "<none>");
    EXPECT_FALSE(vm.isLoading());
    EXPECT_TRUE(screen->refreshAction()->isEnabled());
    // Page 2 is the normal body, so after the failure the user gets the page back and not the
    // loading view.
    EXPECT_EQ(screen->bodyStack()->currentIndex(), 2);
}

// ---------------------------------------------------------------- recipe builder

TEST_F(CoffeeScreenFlow, TheBuilderNeedsIngredientsAndACoffeeProduct) {
    // Each half lacks one of the two needs: first a product without ingredients, then an
    // ingredient without products. Both must be refused with the same message.
    coffee("latte", "Latte", 120);
    build();
    EXPECT_EQ(screen->openRecipeBuilder(), nullptr);
    EXPECT_EQ(test::messageBarText(), "Add coffee products and ingredients before building recipes.");
    catalogue.clear();
    f.ingredient("beans", "Beans", "grams", 100, 2);
    screen->reload();
    // Clears the first refusal, so the same text found below must come from the second attempt.
    AppMessenger::reset();
    EXPECT_EQ(screen->openRecipeBuilder(), nullptr);
    EXPECT_EQ(test::messageBarText(), "Add coffee products and ingredients before building recipes.");
}

TEST_F(CoffeeScreenFlow, AProductWithoutRecipeOpensWithOneRowAndRemovingTheOnlyRowBringsItBack) {
    coffee("latte", "Latte", 120);
    f.ingredient("beans", "Beans", "grams", 100, 2);
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    build();
    auto* builder = openedIn<CoffeeRecipeBuilder>(screen->openRecipeBuilder());
    ASSERT_NE(builder, nullptr);
    ASSERT_EQ(builder->rows().size(), 1);
    EXPECT_EQ(builder->rows()[0].ingredientId, "beans");  // the first by name
    EXPECT_EQ(builder->quantityField(0)->text(), "1");
    EXPECT_EQ(builder->unitBox(0)->currentText(), "grams");
    EXPECT_EQ(builder->targetBox(0)->currentText(), "Base Product");
    builder->addRow();
    ASSERT_EQ(builder->rows().size(), 2);
    // The higher row goes first, because removing row 0 would shift the other one down to its
    // index.
    builder->removeButton(1)->click();
    builder->removeButton(0)->click();
    EXPECT_TRUE(builder->rows().isEmpty());
    // The replacement row is added from the event loop and not during the click, so the list is
    // really empty until this pass.
    QCoreApplication::processEvents();
    ASSERT_EQ(builder->rows().size(), 1);
    EXPECT_EQ(builder->rows()[0].quantityText, "1");
}

TEST_F(CoffeeScreenFlow, AStoredCustomUnitShowsAsCustomAndSavesAgainAndDisabledRowsStay) {
    coffee("latte", "Latte", 0);
    f.ingredient("beans", "Beans", "grams", 100, 2);
    f.ingredient("syrup", "Syrup", "ml", 100, 1);
    f.repo.saveRecipe({{.id = "r1", .ingredientId = "beans", .unit = "g", .quantityPerUnit = 18},
                       {.id = "r2", .ingredientId = "syrup", .unit = "ml", .quantityPerUnit = 5}},
                      "latte");
    // Leaves the product with one enabled and one disabled row, so the test can see that saving
    // what the builder shows does not delete what it hides.
    f.db().execute("UPDATE coffee_recipes SET enabled = 0 WHERE id = 'r2'");
    build();
    auto* builder = openedIn<CoffeeRecipeBuilder>(screen->openRecipeBuilder());
    ASSERT_NE(builder, nullptr);
    ASSERT_EQ(builder->rows().size(), 1);  // the disabled row is not shown
    // The stored unit g is not among the box's choices, so the box falls back to custom and the
    // text moves to the extra field, ready to be saved unchanged.
    EXPECT_EQ(builder->unitBox(0)->currentText(), "custom");
    ASSERT_NE(builder->customUnitField(0), nullptr);
    EXPECT_EQ(builder->customUnitField(0)->text(), "g");
    EXPECT_EQ(builder->quantityField(0)->text(), "18.0");
    // Price 0: margin 0 and the profit minus the cost.
    EXPECT_EQ(builder->chipValue("Cost")->text(), "PHP 36.00");
    EXPECT_EQ(builder->chipValue("Margin")->text(), "0.0%");
    EXPECT_EQ(builder->chipValue("Profit")->text(), "-PHP 36.00");
    builder->addRow();
    // A quantity that cannot be read adds nothing to the cost and is skipped on saving, but does
    // not block the other rows.
    builder->quantityField(1)->setText("abc");
    EXPECT_EQ(builder->chipValue("Cost")->text(), "PHP 36.00");
    ASSERT_TRUE(builder->save());
    const auto rows = f.db().rawQuery("SELECT id, unit, enabled FROM coffee_recipes ORDER BY id");
    ASSERT_EQ(rows.size(), 2);  // abc is not stored; the disabled row stays
    EXPECT_EQ(rows[0]["id"], "r1");
    EXPECT_EQ(rows[0]["unit"], "g");
    EXPECT_EQ(rows[1]["id"], "r2");
    EXPECT_EQ(rows[1]["enabled"].toInt(), 0);
}

TEST_F(CoffeeScreenFlow, AVariantTheProductNoLongerOffersStaysSelectableUnderOptions) {
    Product latte = coffee("latte", "Latte", 120, {"Large"});
    latte.variantGroups.insert("Large", "Size");
    // coffee() has already put a copy without the variant group into the catalogue, so that entry
    // is replaced by the completed product.
    catalogue = {latte};
    f.ingredient("beans", "Beans", "grams", 100, 2);
    f.repo.saveRecipe({{.id = "r1", .ingredientId = "beans", .quantityPerUnit = 18, .variantName = "Iced"}}, "latte");
    build();
    auto* builder = openedIn<CoffeeRecipeBuilder>(screen->openRecipeBuilder());
    ASSERT_NE(builder, nullptr);
    QComboBox* target = builder->targetBox(0);
    QStringList entries;
    for (int i = 0; i < target->count(); ++i) entries << target->itemText(i);
    // Large is listed under its group, Size. Iced is known from the recipe alone and has no group,
    // so it falls under Options; without that entry the row would lose its target.
    EXPECT_EQ(entries, (QStringList{"Base Product", "Size: Large", "Options: Iced"}));
    EXPECT_EQ(target->currentText(), "Options: Iced");
}

// ---------------------------------------------------------------- report views

TEST_F(CoffeeScreenFlow, CostingRowsShowTheBadgeAndMarginAndOpenTheirDetails) {
    coffee("latte", "Latte", 100);
    coffee("mocha", "Mocha", 50);
    f.ingredient("beans", "Beans", "grams", 1000, 1);
    f.repo.saveRecipe({{.ingredientId = "beans", .quantityPerUnit = 35}}, "latte");
    f.repo.saveRecipe({{.ingredientId = "beans", .quantityPerUnit = 60}}, "mocha");
    coffee("plain", "Plain", 40);
    build();
    CoffeeRowList* list = screen->sectionList("Recipe Costing Report");
    ASSERT_EQ(list->rowModel()->rowCount(), 3);
    const CoffeeListRow& latte = list->rowModel()->rowAt(0);
    // The recipe costs 35 x 1 = 35 against a price of 100, which leaves 65, or 65 percent.
    EXPECT_EQ(latte.badgeText, "65");
    EXPECT_EQ(latte.figure, "65.0%");
    EXPECT_EQ(latte.subtitle, "1 raw materials - Cost PHP 35.00 - Profit PHP 65.00");
    // Mocha costs 60 and sells for 50, so its margin is -10 / 50 = -20 percent. The badge stops at
    // 0 while the figure keeps the loss visible.
    EXPECT_EQ(list->rowModel()->rowAt(1).badgeText, "0");
    EXPECT_EQ(list->rowModel()->rowAt(1).figure, "-20.0%");
    // Emitting the signal takes the place of a click on the row. With no recipe the cost is 0, so
    // the sheet shows its empty note next to a margin of 100 percent.
    emit list->rowActivated(2);  // Plain: no recipe rows
    auto* sheet = screen->findChild<ModalPanel*>("coffeeCostingSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->findChild<QWidget*>("coffeeCostingEmpty"), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("coffeeCostingMargin")->text(), "100.0%");
}

TEST_F(CoffeeScreenFlow, SectionsToggleAndUsageListsReadTheDay) {
    sellLattes();
    build();
    EXPECT_TRUE(screen->isSectionOpen("Recipe Costing Report"));
    EXPECT_FALSE(screen->isSectionOpen("Menu Usage"));
    auto* toggle = screen->findChild<AppButton*>("coffeeMenuUsageToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip(), "Show Menu Usage");
    toggle->click();
    EXPECT_TRUE(screen->isSectionOpen("Menu Usage"));
    EXPECT_EQ(toggle->toolTip(), "Hide Menu Usage");
    CoffeeRowList* menu = screen->sectionList("Menu Usage");
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->rowModel()->rowCount(), 1);
    // Menu usage covers the selected day alone: two lattes at 18 g make 36 g. The sale of
    // 2025-03-02 is left out here and appears in the seven-day list, newest day first.
    EXPECT_EQ(menu->rowModel()->rowAt(0).subtitle, "2 sold - 36 g - 0 ml - 0 cups");
    CoffeeRowList* days = screen->sectionList("Last 7 Days");
    ASSERT_EQ(days->rowModel()->rowCount(), 2);  // the days between have no sales
    EXPECT_EQ(days->rowModel()->rowAt(0).title, "2025-03-04");
    EXPECT_EQ(days->rowModel()->rowAt(1).title, "2025-03-02");
    EXPECT_FALSE(screen->sectionEmpty("Low Stock")->isHidden());
}

// Read on a worker, the day's usage report is not read before the page is
// shown, the page opens on its loading view, and the figures are the ones
// the same read gives on this thread. A page closed first drops the answer.
TEST_F(CoffeeScreenFlow, OnAWorkerTheReportLoadsOnceShownWithTheSameFigures) {
    sellLattes();
    // The worker gets a path instead of the open database, since a Qt SQL connection may be used
    // only in the thread that created it.
    vm.setWorkerDatabase(f.db().databasePath());
    build(1200, false, false);
    // Gives a load that was queued too early the chance to run, so the two checks below would
    // catch it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.report().has_value());
    EXPECT_FALSE(vm.isLoading());

    screen->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm.isLoading());
    EXPECT_EQ(screen->bodyStack()->currentWidget()->objectName(), "coffeeLoadingView");
    ASSERT_TRUE(test::waitUntil([&] { return vm.report().has_value() && !vm.isLoading(); }));
    // A second view model without a worker database reads the same data on this thread and serves
    // as the reference for the comparisons.
    CoffeeShopViewModel here{{.repository = f.repo, .access = &access, .clock = &f.clock}};
    here.load();
    const CoffeeUsageReport& a = *vm.report();
    const CoffeeUsageReport& b = *here.report();
    EXPECT_EQ(a.totalSales, b.totalSales);
    EXPECT_EQ(a.orderCount, 1);
    EXPECT_EQ(a.orderCount, b.orderCount);
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.ingredientUsage, b.ingredientUsage);
    EXPECT_EQ(a.lowStockIngredients, b.lowStockIngredients);
    EXPECT_EQ(a.dailyUsage, b.dailyUsage);
    EXPECT_EQ(vm.ingredients(), here.ingredients());
    EXPECT_EQ(vm.productCostings().size(), here.productCostings().size());
    EXPECT_EQ(screen->headerChip("Orders")->text(), "1");
    EXPECT_EQ(screen->bodyStack()->currentIndex(), 2);

    // The page is destroyed while its reload may still be running. Waiting for the pool and then
    // running the event loop delivers the late answer, which must end the loading state without
    // touching the deleted page.
    screen->reload();
    screen.reset();
    workerPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.isLoading());
}

TEST_F(CoffeeScreenFlow, ASwitchOfThemeRecoloursTheAlertBadgesTheHeaderAndThePaintedTiles) {
    test::ThemeScope theme(false);
    sellLattes();
    build();
    ASSERT_EQ(screen->bodyStack()->currentIndex(), 2);
    // The recipes alert: a tone that differs between the themes either way.
    auto* recipes = screen->findChild<QWidget*>("coffeeAlertTile1");
    ASSERT_NE(recipes, nullptr);
    auto* badge = recipes->findChild<IconTile*>("coffeeAlertBadge");
    auto* header = screen->findChild<QWidget*>("coffeeHeader");
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(header, nullptr);
    const ColorTokens& light = AppTheme::tokens(false);
    const ColorTokens& dark = AppTheme::tokens(true);
    std::optional<StatusTone> tone;
    // The test does not fix which tone the alert uses; it finds the one whose light colour matches
    // the badge. The same tone is then looked up in the dark palette, so a badge that changed its
    // meaning with the theme would fail.
    for (StatusTone candidate : kStatusTones)
        if (badge->iconColor() == AppTheme::statusColor(light, candidate)) tone = candidate;
    ASSERT_TRUE(tone) << badge->iconColor().name().toStdString();
    auto expectSurfaces = [&](const ColorTokens& t) {
        // Colours are read from rendered pixels, because a surface painted with an old colour
        // would not show up in a widget's properties. The points lie close to the top edge of the
        // surface.
        const QColor card = test::shownPixel(*header, QPoint(header->width() / 2, 6));
        EXPECT_TRUE(test::nearColor(card, t.card)) << card.name().toStdString();
        const QColor tile = test::shownPixel(*screen->metricGrid(), QPoint(24, 6));
        EXPECT_TRUE(test::nearColor(tile, t.card)) << tile.name().toStdString();
    };
    expectSurfaces(light);
    applyTheme(true);
    QCoreApplication::processEvents();
    // The themes take the badge colour from different functions, statusColor in light and
    // statusTextColor in dark, so the expected value changes its source as well as its tokens.
    EXPECT_EQ(badge->iconColor(), AppTheme::statusTextColor(dark, *tone));
    EXPECT_NE(badge->iconColor(), AppTheme::statusColor(light, *tone));
    expectSurfaces(dark);
}
