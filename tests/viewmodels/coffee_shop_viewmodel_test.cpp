/*
 * Runs the coffee shop view model against a test database, with a fake access context and a fixed
 * clock. The tests follow a change from the access check through the repository to the view
 * model's own reload and the revision bump that tells other screens. They also cover the opposite
 * direction, where a revision arriving from outside queues a reload. Because those reloads are
 * queued, a test must drain the event queue before it counts loads. Loads are counted by watching
 * the changed signal while the loading flag is up.
 */
#include <gtest/gtest.h>

#include "services/app_refresh_controller.h"
#include "support/coffee_fixture.h"
#include "support/event_loop.h"
#include "support/fake_access_context.h"
#include "utils/app_error.h"
#include "viewmodels/coffee_shop_viewmodel.h"

using namespace qpos;

namespace {

// Joins the fixture's repository and clock to a view model that follows a refresh controller. The
// base is built first, so both are ready when the view model takes them. Access and refresh are
// declared before the view model and are therefore destroyed after it.
struct CoffeeViewModelRig : qpos::test::CoffeeFixture {
    CoffeeViewModelRig() {
        // The starting state passes each check: signed in, module granted to the user, store
        // switch on, and the right to adjust stock. Tests then take one of these away.
        access.signInAs("manager");
        access.modules = {"coffee_shop"};
        access.permissions = {"inventory.adjust"};
        access.flags = ModuleFlags{.enableCoffeeShop = true};
        vm.revisions().follow(&refresh);
        // A load raises the flag and signals once, so signals seen with the flag up equal loads
        // started. Signalling a second time during a load would break the counts below.
        QObject::connect(&vm, &CoffeeShopViewModel::changed, [this] {
            if (vm.isLoading()) ++loads;
        });
    }
    // Returns the message of a refused call, or an empty string when the call went through. Other
    // kinds of exception are not caught and fail the test.
    QString refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }
    qpos::test::FakeAccessContext access;
    AppRefreshController refresh;
    CoffeeShopViewModel vm{{.repository = repo, .access = &access, .clock = &clock}};
    int loads = 0;  // loads started
};

}  // namespace

TEST(CoffeeShopViewModelTest, NothingIsLoadedBeforeTheFirstLoad) {
    CoffeeViewModelRig f;
    EXPECT_FALSE(f.vm.report().has_value());
    EXPECT_TRUE(f.vm.ingredients().isEmpty());
    EXPECT_FALSE(f.vm.isLoading());
    // Before any load the selected date is the fixture clock's present moment, time of day
    // included.
    EXPECT_EQ(f.vm.selectedDate(), QDateTime(QDate(2025, 3, 4), QTime(9, 30)));
}

TEST(CoffeeShopViewModelTest, ALoadReportsTheWholeDayItWasGivenAndLaterLoadsKeepIt) {
    CoffeeViewModelRig f;
    f.ingredient("beans", "Beans", "g", 40);
    // The sales sit on the edges of the day: its first millisecond, its last one, and the first of
    // the next day. Only the first two may count, 10 + 20 = 30, and a wrong boundary would show up
    // as 20, 10 or 70.
    for (const auto& [id, at, total] :
         {std::tuple{"early", "2025-02-10T00:00:00.000", 10.0}, std::tuple{"late", "2025-02-10T23:59:59.999", 20.0},
          std::tuple{"next", "2025-02-11T00:00:00.000", 40.0}}) {
        qpos::test::insertRow(
            f.db().instance(), "transactions",
            {{"id", id}, {"invoice_number", QString("SI-") + id}, {"status", "completed"}, {"created_at", at}});
        qpos::test::insertRow(f.db().instance(), "transaction_items",
                              {{"id", QString(id) + "-l"}, {"transaction_id", id}, {"total", total}});
        // The usage row links ingredient, sale and sale line, and carries the same time as the
        // sale, so it falls on the same side of the day's edge.
        qpos::test::insertRow(f.db().instance(), "coffee_usage_logs",
                              {{"id", QString(id) + "-u"},
                               {"transaction_id", id},
                               {"transaction_item_id", QString(id) + "-l"},
                               {"ingredient_id", "beans"},
                               {"quantity_used", 1},
                               {"created_at", at}});
    }
    // A time in the middle of the afternoon shows that the date alone sets the range: it widens to
    // the full day.
    f.vm.load(QDateTime(QDate(2025, 2, 10), QTime(15, 30)));
    EXPECT_EQ(f.vm.dayStart(), QDateTime(QDate(2025, 2, 10), QTime(0, 0)));
    EXPECT_EQ(f.vm.dayEnd(), QDateTime(QDate(2025, 2, 10), QTime(23, 59, 59, 999)));
    ASSERT_TRUE(f.vm.report().has_value());
    EXPECT_DOUBLE_EQ(f.vm.report()->totalSales, 30);
    // Loading without a date keeps the day chosen earlier and does not jump back to the clock's 4
    // March.
    f.vm.load();
    EXPECT_EQ(f.vm.selectedDate().date(), QDate(2025, 2, 10));
    EXPECT_DOUBLE_EQ(f.vm.report()->totalSales, 30);
    EXPECT_EQ(f.vm.ingredients().size(), 1);
    EXPECT_FALSE(f.vm.isLoading());
}

TEST(CoffeeShopViewModelTest, RevisionsLoadOnceEachAndZeroNever) {
    CoffeeViewModelRig f;
    // Revision 0 means that nothing has changed yet, so it must not start a load.
    f.vm.revisions().revisionArrived(0);
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, 0);
    f.vm.revisions().revisionArrived(3);
    // The same number again is already dealt with, so the two arrivals lead to one load.
    f.vm.revisions().revisionArrived(3);
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, 1);
    // The bump moves a fresh controller to 1, which is lower than the 3 seen before, and it still
    // loads. What counts is that the number differs, not that it grows.
    f.refresh.bump();
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, 2);
}

TEST(CoffeeShopViewModelTest, ARevisionDuringALoadLoadsOnceAfterIt) {
    CoffeeViewModelRig f;
    bool bumped = false;
    QObject::connect(&f.vm, &CoffeeShopViewModel::changed, [&] {
        // Acts on the first loading signal only. Without the guard, the follow-up load would bump
        // again and the reloads would not end.
        if (!f.vm.isLoading() || bumped) return;
        bumped = true;
        // Two revisions arrive and their reload runs while this load is busy.
        f.refresh.bump();
        f.refresh.bump();
        qpos::test::drainQueuedCalls();
    });
    f.vm.load();
    // The first load makes one and the postponed reload makes two, although two revisions came in.
    // The extra drain afterwards gives a surplus third load the chance to appear.
    ASSERT_TRUE(qpos::test::waitUntil([&] { return f.loads == 2; }));
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, 2);
    EXPECT_FALSE(f.vm.isLoading());
}

TEST(CoffeeShopViewModelTest, AFailedLoadClearsTheFlagAndKeepsWhatWasShown) {
    CoffeeViewModelRig f;
    f.ingredient("beans", "Beans", "g", 40);
    f.vm.load();
    ASSERT_EQ(f.vm.ingredients().size(), 1);
    // Renaming a table the load reads makes it fail partway, after the flag has gone up. The
    // exception reaches the caller, but the flag must come down and the earlier list must stay.
    f.db().execute("ALTER TABLE coffee_stock_movements RENAME TO gone");
    EXPECT_ANY_THROW(f.vm.load());
    EXPECT_FALSE(f.vm.isLoading());
    EXPECT_EQ(f.vm.ingredients().size(), 1);
    // Not stuck: the next revision loads again.
    f.db().execute("ALTER TABLE gone RENAME TO coffee_stock_movements");
    const int before = f.loads;
    f.refresh.bump();
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, before + 1);
}

TEST(CoffeeShopViewModelTest, ChangesReloadAndBumpAsTheirOwnRevision) {
    CoffeeViewModelRig f;
    // Saving reloads before it returns, so the new ingredient can be read at once. The same save
    // bumps the shared revision.
    f.vm.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g", .stockQty = 40});
    EXPECT_EQ(f.refresh.revision(), 1);
    EXPECT_EQ(f.loads, 1);
    ASSERT_EQ(f.vm.ingredients().size(), 1);
    qpos::test::drainQueuedCalls();
    EXPECT_EQ(f.loads, 1);  // its own bump reloads nothing more

    // An "adjustment" sets the stock to the given number: 40 becomes 12, not 52.
    f.vm.adjustIngredientStock(f.vm.ingredients().first(), "Counted", "adjustment", 12);
    EXPECT_DOUBLE_EQ(f.vm.ingredients().first().stockQty, 12);
    EXPECT_EQ(f.vm.stockMovements().size(), 1);
    EXPECT_EQ(f.refresh.revision(), 2);

    f.vm.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}}, "latte");
    EXPECT_EQ(f.refresh.revision(), 3);
    EXPECT_EQ(f.loads, 2);  // a recipe saves without loading
    EXPECT_EQ(f.vm.getRecipe("latte").size(), 1);

    // Deleting reloads as well, so the list is already empty when the call returns.
    f.vm.deleteIngredient(f.vm.ingredients().first());
    EXPECT_TRUE(f.vm.ingredients().isEmpty());
    EXPECT_EQ(f.refresh.revision(), 4);
}

TEST(CoffeeShopViewModelTest, WithoutARefreshControllerChangesStillSaveAndReload) {
    qpos::test::CoffeeFixture base;
    qpos::test::FakeAccessContext access;
    access.signInAs("owner");
    access.modules = {"coffee_shop"};
    access.flags = ModuleFlags{.enableCoffeeShop = true};
    // The view model follows no controller here, so the bump after a change has nobody to tell and
    // must not be required for the save.
    CoffeeShopViewModel vm({.repository = base.repo, .access = &access, .clock = &base.clock});
    vm.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .unit = "g", .stockQty = 40});
    EXPECT_EQ(vm.ingredients().size(), 1);
}

TEST(CoffeeShopViewModelTest, ChangesNeedASignedInCoffeeUserAndStockChangesTheAdjustRight) {
    // Each case removes one condition from the full rights. The first message is for saving and
    // deleting, the second for stock changes, and an empty message means that the call must
    // succeed. The last case separates the two: without the adjust right, recipes and ingredients
    // can still be changed.
    const struct {
        const char* name;
        std::function<void(qpos::test::FakeAccessContext&)> setUp;
        const char* changeMessage;
        const char* stockMessage;
    } cases[] = {
        {"allowed", [](auto&) {}, "", ""},
        {"signed out", [](auto& a) { a.signedIn = false; }, "Sign in to manage the coffee shop.",
         "Sign in to manage the coffee shop."},
        {"module off for the user", [](auto& a) { a.modules.clear(); }, "The Coffee Shop module is not enabled.",
         "The Coffee Shop module is not enabled."},
        {"store switch off", [](auto& a) { a.flags = ModuleFlags{}; }, "The Coffee Shop module is not enabled.",
         "The Coffee Shop module is not enabled."},
        {"settings not loaded", [](auto& a) { a.flags.reset(); }, "The Coffee Shop module is not enabled.",
         "The Coffee Shop module is not enabled."},
        {"no adjust right", [](auto& a) { a.permissions.clear(); }, "", "You do not have permission to adjust stock."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoffeeViewModelRig f;
        // The ingredient is written through the fixture before rights are taken away, so it exists
        // even in the refused cases.
        const CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 40);
        c.setUp(f.access);
        const int revision = f.refresh.revision();
        EXPECT_EQ(f.refusal([&] { f.vm.adjustIngredientStock(beans, "x", "stock_in", 5); }), c.stockMessage);
        // Stock in adds to the balance, 40 + 5 = 45. A refused call has to leave 40.
        EXPECT_DOUBLE_EQ(f.balance("MAIN", "beans"), QString(c.stockMessage).isEmpty() ? 45 : 40);
        const bool refused = !QString(c.changeMessage).isEmpty();
        EXPECT_EQ(
            f.refusal([&] { f.vm.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 1}}, "p"); }),
            c.changeMessage);
        EXPECT_EQ(f.count("coffee_recipes"), refused ? 0 : 1);
        EXPECT_EQ(f.refusal([&] { f.vm.saveIngredient(CoffeeIngredient{.id = "new", .name = "New"}); }),
                  c.changeMessage);
        EXPECT_EQ(f.count("coffee_ingredients"), refused ? 1 : 2);
        EXPECT_EQ(f.refusal([&] { f.vm.deleteIngredient(beans); }), c.changeMessage);
        // Deleting marks the ingredient inactive, which is why the count filters on is_active.
        EXPECT_EQ(f.count("coffee_ingredients WHERE id = 'beans' AND is_active = 1"), refused ? 1 : 0);
        // Zero in both outcomes, for different reasons: a refused user never saved the recipe, and
        // for an allowed user deleting the beans took the recipe row that used them along.
        EXPECT_EQ(f.count("coffee_recipes"), 0);
        if (refused) {
            EXPECT_EQ(f.refresh.revision(), revision);
        }
        // Reads need no right.
        EXPECT_NO_THROW(f.vm.getRecipe("p"));
    }
}
