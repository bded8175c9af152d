/*
 * Checks how CoffeeShopRepository saves ingredients, recipes and stock changes, and what it then
 * sends to the backend. A call on the repository writes to the local database first; the tests
 * read the tables back, often with SQL, to see what was really stored. Pushes arrive later, so a
 * test waits with coffeeRequestsReach before it looks at a request, and drains the queued calls
 * before it claims that none was sent. Time comes from the fixture's clock, which stands still
 * until a test advances it.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

#include "repositories/coffee_branch_stock.h"
#include "support/coffee_fixture.h"
#include "support/event_loop.h"
#include "utils/app_error.h"

using namespace qpos;
using qpos::test::CoffeeFixture;

namespace {

// Runs `f` and hands back the message of the AppError it throws, or an empty string when it throws
// nothing. Other exceptions pass through and fail the test, so a case cannot mistake them for the
// refusal it expects.
QString coffeeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// The real branch stock, refusing to write the balances.
class RefusingCoffeeBranches : public CoffeeBranchStock {
public:
    // The other calls are passed on to `real`, so a save runs as usual until it comes to write the
    // branch balances. `real` is held by reference and must outlive this object.
    explicit RefusingCoffeeBranches(CoffeeBranchStock& real) : real_(real) {}
    QString currentBranchId() override { return real_.currentBranchId(); }
    double total(const QString& id) override { return real_.total(id); }
    double adjust(const QString& b, const QString& t, const QString& n, const QString& id, double q) override {
        return real_.adjust(b, t, n, id, q);
    }
    QList<QVariantMap> assignments(const QString& id, double low, double qty) override {
        return real_.assignments(id, low, qty);
    }
    // Throws before a balance is written. The message is the one the test looks for, which proves
    // that the error reaches the caller unchanged.
    void saveAssignments(const QList<QVariantMap>&, const QString&) override {
        throw AppError::state(QStringLiteral("disk full"));
    }

private:
    CoffeeBranchStock& real_;
};

}  // namespace

// The unit cost is the purchase cost divided by the purchased quantity in stock units: 500 for 1
// kg is 500 / 1000 = 0.5 per gram. Where the units do not convert, the quantity is used as it
// stands, so 50 for 10 boxes gives 5. A unit cost that is already set wins, and a quantity of 0
// gives 0 instead of a division by zero.
TEST(CoffeeShopRepository, SavingPricesTheStockUnitFromThePurchase) {
    const struct {
        const char* name;
        double purchaseQty;
        const char* purchaseUnit;
        double purchaseCost;
        const char* stockUnit;
        double unitCost;
        double expectedCost;
        const char* expectedPurchaseUnit;
    } cases[] = {
        {"kg bag costed per gram", 1, "kg", 500, "grams", 0, 0.5, "kg"},
        {"blank purchase unit is the stock unit", 4, " ", 100, "ml", 0, 25, "ml"},
        {"box to pieces does not convert", 10, "box", 50, "pcs", 0, 5, "box"},
        {"a typed unit cost wins", 1, "kg", 500, "grams", 0.7, 0.7, "kg"},
        {"no purchase", 0, "kg", 500, "grams", 0, 0, "kg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoffeeFixture f;
        // No id is given, so the save has to make one and return it; the row is compared with that
        // id below.
        const CoffeeIngredient saved = f.repo.saveIngredient(CoffeeIngredient{.name = "Beans",
                                                                              .unit = "g",
                                                                              .purchaseQuantity = c.purchaseQty,
                                                                              .purchaseUnit = c.purchaseUnit,
                                                                              .purchaseCost = c.purchaseCost,
                                                                              .unitCost = c.unitCost,
                                                                              .stockUnit = c.stockUnit});
        const QVariantMap row = f.db().query("coffee_ingredients").value(0);
        EXPECT_EQ(row.value("id"), saved.id);
        EXPECT_FALSE(saved.id.isEmpty());
        EXPECT_DOUBLE_EQ(row.value("unit_cost").toDouble(), c.expectedCost);
        // The ingredient is saved with "g" as its unit, yet the stock unit ends up in all three
        // columns, here "grams" or whatever the case names.
        for (const char* column : {"unit", "stock_unit", "base_unit"})
            EXPECT_EQ(row.value(column), c.stockUnit) << column;
        EXPECT_EQ(row.value("purchase_unit"), c.expectedPurchaseUnit);
        // Both stamps come from the fixture's clock, so a new row has the same time for its
        // creation and its update.
        EXPECT_EQ(row.value("created_at"), "2025-03-04T09:30:00.000");
        EXPECT_EQ(row.value("updated_at"), "2025-03-04T09:30:00.000");
    }
}

// The opening stock goes to Alpha even though this terminal works in B. Two figures must be kept
// apart: the ingredient row stores the total over the branches, while getIngredients shows the
// balance of the current branch.
TEST(CoffeeShopRepository, ANewIngredientsStockGoesToTheFirstBranchByName) {
    CoffeeFixture f;
    f.twoBranches(/*terminalIn=*/"B");
    f.ingredient("beans", "Beans", "g", 10);
    EXPECT_DOUBLE_EQ(f.balance("A", "beans"), 10);
    EXPECT_DOUBLE_EQ(f.balance("B", "beans"), 0);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 10);
    // Listed with the current branch's balance: this terminal works in B.
    ASSERT_EQ(f.repo.getIngredients().size(), 1);
    // The full 10 lies in A, so the terminal in B lists 0.
    EXPECT_DOUBLE_EQ(f.repo.getIngredients().first().stockQty, 0);

    // Saving again with an edited list keeps what the list says.
    auto branches = f.repo.ingredientBranchAssignments(f.repo.getIngredients().first());
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches[0].value("branch_name"), "Alpha");
    branches[1].insert("quantity", 4);
    // The ingredient passed in carries B's stock of 0, but the list decides: 10 in A and 4 in B
    // make a stored total of 14.
    f.repo.saveIngredient(f.repo.getIngredients().first(), branches);
    EXPECT_DOUBLE_EQ(f.balance("A", "beans"), 10);
    EXPECT_DOUBLE_EQ(f.balance("B", "beans"), 4);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 14);
    EXPECT_DOUBLE_EQ(f.repo.getIngredients().first().stockQty, 4);
}

// With no branch to hold it, the typed 10 stays on the ingredient row and no balance is made. The
// list still shows 0, because it reads a branch balance and not the stored total.
TEST(CoffeeShopRepository, WithoutAnyBranchTheTypedStockStays) {
    CoffeeFixture f;
    f.noBranch();
    f.ingredient("beans", "Beans", "g", 10);
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 10);
    EXPECT_EQ(f.count("module_branch_inventory_balances"), 0);
    EXPECT_DOUBLE_EQ(f.repo.getIngredients().first().stockQty, 0);
}

TEST(CoffeeShopRepository, AnIngredientWithoutABalanceHereListsZero) {
    CoffeeFixture f;
    f.ingredient("beans", "Beans", "g", 10);  // all in MAIN
    // Switching the balance off by SQL leaves the stored total at 10, so the 0 listed below must
    // come from the inactive balance.
    f.db().execute("UPDATE module_branch_inventory_balances SET is_active = 0");
    EXPECT_DOUBLE_EQ(f.storedStock("beans"), 10);
    EXPECT_DOUBLE_EQ(f.repo.getIngredients().first().stockQty, 0);
}

// The branch balances are written after the save has begun, so their failure must also undo the
// ingredient row. Otherwise an ingredient would exist without the stock that was typed for it.
TEST(CoffeeShopRepository, TheIngredientAndItsBranchStockCommitTogether) {
    CoffeeFixture f;
    RefusingCoffeeBranches refusing(f.branches);
    // This second repository shares the database, sync and clock with the fixture and differs in
    // the branch stock alone, so its effects can be read through `f`.
    CoffeeShopRepository repo({.db = f.db(), .branches = refusing, .sync = &f.sync, .clock = &f.clock});
    EXPECT_EQ(
        coffeeErrorOf([&] { repo.saveIngredient(CoffeeIngredient{.id = "beans", .name = "Beans", .stockQty = 5}); }),
        "disk full");
    EXPECT_EQ(f.count("coffee_ingredients"), 0);
    // A push would still be waiting in the queue at this point, so without draining it the check
    // below could pass too early.
    qpos::test::drainQueuedCalls();
    EXPECT_TRUE(f.coffeeCalls().isEmpty());
}

// From a balance of 10, an adjustment sets the new value, stock_in adds and stock_out takes away.
// For the last two the sign typed does not matter: stock_in with -5 gives 15, and stock_out with
// -10 gives 0, which is still allowed.
TEST(CoffeeShopRepository, StockChangesFollowTheMovementTypeInTheCurrentBranch) {
    const struct {
        const char* type;
        double quantity;
        double after;
    } cases[] = {{"adjustment", 12, 12}, {"stock_in", -5, 15}, {"stock_out", 4, 6}, {"stock_out", -10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.quantity));
        CoffeeFixture f;
        f.twoBranches("B");
        CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 10);
        // B holds 10, A 3.
        f.repo.saveIngredient(beans, {{{"branch_id", "A"}, {"quantity", 3}}, {{"branch_id", "B"}, {"quantity", 10}}});
        // Moves the clock to 09:35, so the time on the movement cannot be mistaken for that of the
        // save at 09:30.
        f.clock.advance(std::chrono::minutes(5));
        f.repo.adjustIngredientStock(beans, "Counted", c.type, c.quantity);
        EXPECT_DOUBLE_EQ(f.balance("B", "beans"), c.after);
        EXPECT_DOUBLE_EQ(f.balance("A", "beans"), 3);
        // The stored total is brought up to date with the branch, so an adjustment to 12 gives 12
        // + 3 = 15.
        EXPECT_DOUBLE_EQ(f.storedStock("beans"), c.after + 3);
        const auto moves = f.repo.getStockMovements();
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].productId, "beans");
        EXPECT_EQ(moves[0].productName, "Beans");
        EXPECT_EQ(moves[0].type, c.type);
        // The movement records the quantity as typed, sign included: -5 stays -5 although 5 was
        // added.
        EXPECT_DOUBLE_EQ(moves[0].quantity, c.quantity);
        EXPECT_EQ(moves[0].note, "Counted");
        EXPECT_EQ(moves[0].createdAt, "2025-03-04T09:35:00.000");
        EXPECT_EQ(f.db().query("coffee_stock_movements").value(0).value("branch_id"), "B");
    }
}

// Each refusal has its own message and must leave the movements, the branch movements and the
// stored stock as they were. Taking 11 from 10 is the smallest whole step that fails.
TEST(CoffeeShopRepository, RefusedStockChangesWriteNothing) {
    const struct {
        const char* name;
        const char* type;
        double quantity;
        const char* message;
    } cases[] = {
        {"below zero", "stock_out", 11, "Insufficient stock in the active branch."},
        {"not a number", "adjustment", std::nan(""), "Enter a valid quantity."},
        {"not in this branch", "stock_in", 1, "This item is not assigned to the active branch."},
        {"no branch", "stock_in", 1, "Set up a branch before updating stock."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoffeeFixture f;
        CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 10);
        // The setup is chosen by the name of the case, so a renamed case would run without it and
        // test something else.
        if (QString(c.name) == "not in this branch")
            f.db().execute("UPDATE module_branch_inventory_balances SET is_active = 0");
        if (QString(c.name) == "no branch") f.noBranch();
        // Saving the ingredient may already have logged movements for its opening stock, so the
        // test compares with this count and not with zero.
        const int movesBefore = f.count("module_branch_inventory_movements");
        EXPECT_EQ(coffeeErrorOf([&] { f.repo.adjustIngredientStock(beans, "x", c.type, c.quantity); }), c.message);
        EXPECT_EQ(f.count("coffee_stock_movements"), 0);
        EXPECT_EQ(f.count("module_branch_inventory_movements"), movesBefore);
        EXPECT_DOUBLE_EQ(f.storedStock("beans"), 10);
    }
}

TEST(CoffeeShopRepository, MovementsListNewestFirst) {
    CoffeeFixture f;
    CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 10);
    for (int i = 1; i <= 3; ++i) {
        // Each change gets its own minute, which makes the order by time clear; with equal times
        // the expected order would rest on a tie.
        f.clock.advance(std::chrono::minutes(1));
        f.repo.adjustIngredientStock(beans, QString("n%1").arg(i), "stock_in", i);
    }
    QStringList notes;
    for (const auto& m : f.repo.getStockMovements()) notes << m.note;
    EXPECT_EQ(notes, (QStringList{"n3", "n2", "n1"}));
}

// Follows a recipe through cleaning, costing, storing, reading and pushing. Of the four rows
// given, the one with a quantity of 0 and the one with a blank ingredient are dropped, names lose
// their outer blanks, a given id is kept and a missing one is made.
TEST(CoffeeShopRepository, RecipesAreCostedStoredAndReadBack) {
    CoffeeFixture f;
    f.coffeeProduct("latte", "Latte", 120);
    f.repo.saveIngredient(CoffeeIngredient{.id = "beans",
                                           .name = "Beans",
                                           .unit = "grams",
                                           .purchaseQuantity = 1,
                                           .purchaseUnit = "kg",
                                           .purchaseCost = 500});
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.repo.saveRecipe(
        {CoffeeRecipeItem{
             .ingredientId = "beans", .unit = "kg", .quantityPerUnit = 0.018, .recipeName = " Latte recipe "},
         CoffeeRecipeItem{.id = "keep-me", .ingredientId = "milk", .quantityPerUnit = 150, .variantName = " Large "},
         CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 0},
         CoffeeRecipeItem{.ingredientId = " ", .quantityPerUnit = 3}},
        "latte");
    const auto recipe = f.repo.getRecipe("latte");
    ASSERT_EQ(recipe.size(), 2);
    // Base rows first ('' sorts before "Large").
    EXPECT_EQ(recipe[0].ingredientName, "Beans");
    EXPECT_EQ(recipe[0].unit, "kg");
    // The row keeps the unit it was typed in, kg, while the cost is worked out in the ingredient's
    // own unit: 0.018 kg is 18 g.
    EXPECT_DOUBLE_EQ(recipe[0].computedCost, 9);  // 18 g at 0.5
    EXPECT_EQ(recipe[0].recipeName, "Latte recipe");
    EXPECT_EQ(recipe[1].id, "keep-me");
    EXPECT_EQ(recipe[1].variantName, "Large");
    EXPECT_EQ(recipe[1].unit, "ml");  // blank: the ingredient's costing unit
    // 150 ml at 0.1 each.
    EXPECT_DOUBLE_EQ(recipe[1].computedCost, 15);

    // The push carries the rows as stored, with their stored ids.
    ASSERT_TRUE(f.coffeeRequestsReach(3));  // two ingredient posts, the recipe put
    const auto put = f.requestTo("PUT", "/api/coffee/recipes/latte");
    const QJsonArray rows = put.json().value("recipes").toArray();
    ASSERT_EQ(rows.size(), 2);
    QStringList storedIds;
    // Sorted by variant as the recipe is, so the ids line up with the pushed rows: the base row
    // first, then Large.
    for (const auto& row : f.db().rawQuery("SELECT id FROM coffee_recipes ORDER BY variant_name"))
        storedIds << row.value("id").toString();
    EXPECT_EQ(rows[0].toObject().value("id").toString(), storedIds[0]);
    EXPECT_FALSE(storedIds[0].isEmpty());
    EXPECT_EQ(rows[1].toObject().value("id").toString(), "keep-me");
    EXPECT_EQ(rows[1].toObject().value("variant_name").toString(), "Large");
    EXPECT_EQ(rows[0].toObject().value("product_id").toString(), "latte");
    // getRecipe adds the ingredient's name for display, but it is not part of the pushed row.
    EXPECT_FALSE(rows[0].toObject().contains("ingredient_name"));
}

// Saving an empty list is how a recipe is cleared. The backend must be told as well, with an empty
// "recipes" array, or it would go on holding the old rows.
TEST(CoffeeShopRepository, AnEmptyRecipeRemovesTheRowsAndPushesAnEmptyList) {
    CoffeeFixture f;
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 150}}, "p1");
    f.repo.saveRecipe({}, "p1");
    EXPECT_EQ(f.count("coffee_recipes"), 0);
    ASSERT_TRUE(f.coffeeRequestsReach(3));
    EXPECT_EQ(f.coffeeCalls(), (QStringList{"POST /api/coffee/ingredients", "PUT /api/coffee/recipes/p1",
                                            "PUT /api/coffee/recipes/p1"}));
    QList<QJsonObject> bodies;
    for (const auto& r : f.coffeeRequests())
        if (r.method == "PUT") bodies << r.json();
    // Looks for the empty list among the bodies without relying on its position; the count below
    // makes sure that the first save was pushed too.
    EXPECT_TRUE(bodies.contains(QJsonObject{{"recipes", QJsonArray()}}));
    EXPECT_EQ(bodies.size(), 2);
}

// getRecipe hides disabled rows, so a screen that saves back what it was shown would delete them
// unseen. DisabledRows::keep prevents that: r1 is replaced and goes from 150 to 200, while r2
// stays stored and disabled.
TEST(CoffeeShopRepository, KeepingDisabledRowsReplacesOnlyTheEnabledOnes) {
    CoffeeFixture f;
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.ingredient("syrup", "Syrup", "ml", 1000, 0.5);
    f.repo.saveRecipe({CoffeeRecipeItem{.id = "r1", .ingredientId = "milk", .quantityPerUnit = 150},
                       CoffeeRecipeItem{.id = "r2", .ingredientId = "syrup", .quantityPerUnit = 10}},
                      "latte");
    f.db().execute("UPDATE coffee_recipes SET enabled = 0 WHERE id = 'r2'");
    const auto shown = f.repo.getRecipe("latte");
    ASSERT_EQ(shown.size(), 1);
    f.repo.saveRecipe({CoffeeRecipeItem{.id = "r1", .ingredientId = "milk", .quantityPerUnit = 200}}, "latte",
                      CoffeeShopRepository::DisabledRows::keep);
    const auto rows = f.db().rawQuery("SELECT id, enabled, quantity_per_unit FROM coffee_recipes ORDER BY id");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0]["quantity_per_unit"].toDouble(), 200);
    EXPECT_EQ(rows[1]["id"], "r2");
    EXPECT_EQ(rows[1]["enabled"].toInt(), 0);
    // Two ingredient posts and two recipe puts.
    ASSERT_TRUE(f.coffeeRequestsReach(4));
    QStringList pushed;
    for (const auto& r : f.coffeeRequests())
        if (r.method == "PUT")
            for (const auto& row : r.json()["recipes"].toArray())
                pushed << row.toObject()["id"].toString() + ":" + QString::number(row.toObject()["enabled"].toInt());
    // The list mixes the rows of both pushes, so it is sorted to make the comparison independent
    // of their order.
    pushed.sort();
    // The second push carries the kept row, so the backend keeps it too.
    EXPECT_EQ(pushed, (QStringList{"r1:1", "r1:1", "r2:0", "r2:1"}));
    // Replacing as before still removes the disabled row.
    f.repo.saveRecipe({CoffeeRecipeItem{.id = "r1", .ingredientId = "milk", .quantityPerUnit = 200}}, "latte");
    EXPECT_EQ(f.count("coffee_recipes"), 1);
}

// Saving a recipe removes the old rows before the new ones go in, and "r1" already belongs to
// latte. The clash has to undo the removal as well, or mocha would be left without a recipe.
TEST(CoffeeShopRepository, ARowIdOfAnotherProductKeepsTheOldRecipe) {
    CoffeeFixture f;
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.repo.saveRecipe({CoffeeRecipeItem{.id = "r1", .ingredientId = "milk", .quantityPerUnit = 150}}, "latte");
    f.repo.saveRecipe({CoffeeRecipeItem{.id = "r2", .ingredientId = "milk", .quantityPerUnit = 90}}, "mocha");
    EXPECT_FALSE(coffeeErrorOf([&] {
                     f.repo.saveRecipe({CoffeeRecipeItem{.id = "r1", .ingredientId = "milk", .quantityPerUnit = 5}},
                                       "mocha");
                 }).isEmpty());
    // The old row r2 is back in place, and latte still has its own r1.
    const auto mocha = f.repo.getRecipe("mocha");
    ASSERT_EQ(mocha.size(), 1);
    EXPECT_EQ(mocha[0].id, "r2");
    EXPECT_EQ(f.repo.getRecipe("latte").size(), 1);
}

// The ingredient row is kept and marked inactive, while its recipe rows are really deleted: of the
// four rows in two recipes, the two for beans remain.
TEST(CoffeeShopRepository, DeletingTakesTheIngredientOutOfEveryRecipe) {
    CoffeeFixture f;
    CoffeeIngredient milk = f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.ingredient("beans", "Beans", "g", 1000, 0.5);
    for (const char* product : {"latte", "flat"})
        f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 150},
                           CoffeeRecipeItem{.ingredientId = "beans", .quantityPerUnit = 18}},
                          product);
    f.repo.deleteIngredient(milk);
    EXPECT_EQ(f.db().query("coffee_ingredients", {}, "id = 'milk'").value(0).value("is_active"), 0);
    EXPECT_EQ(f.count("coffee_recipes"), 2);
    for (const char* product : {"latte", "flat"}) {
        const auto recipe = f.repo.getRecipe(product);
        ASSERT_EQ(recipe.size(), 1);
        EXPECT_EQ(recipe[0].ingredientId, "beans");
    }
    ASSERT_EQ(f.repo.getIngredients().size(), 1);
    // Its branch balance stays.
    EXPECT_DOUBLE_EQ(f.balance("MAIN", "milk"), 1000);
    // Two ingredient posts, two recipe puts and the delete, which names the ingredient in its path
    // and has no body.
    ASSERT_TRUE(f.coffeeRequestsReach(5));
    EXPECT_TRUE(f.coffeeCalls().contains("DELETE /api/coffee/ingredients/milk"));
    EXPECT_TRUE(f.requestTo("DELETE", "/api/coffee/ingredients/milk").body.isEmpty());
}

// A first save is sent as a POST and a later one as a PATCH to the ingredient's own path. Both
// carry the row as it is stored, so the backend gets the total over all branches and not the
// number on the object that was passed in.
TEST(CoffeeShopRepository, IngredientPushesCarryTheStoredRowWithItsBranchTotal) {
    CoffeeFixture f;
    f.twoBranches();
    CoffeeIngredient beans = f.ingredient("beans", "Beans", "g", 10);
    ASSERT_TRUE(f.coffeeRequestsReach(1));
    EXPECT_EQ(f.coffeeCalls(), QStringList{"POST /api/coffee/ingredients"});
    EXPECT_EQ(f.coffeeRequests()[0].json().value("stock_qty").toDouble(), 10);
    EXPECT_EQ(f.coffeeRequests()[0].authorization, "Bearer tok-1");
    EXPECT_EQ(f.coffeeRequests()[0].json().value("id").toString(), "beans");

    // Typed 99, but the branches hold 10 + 6: the backend hears the total.
    beans.stockQty = 99;
    f.repo.saveIngredient(beans, {{{"branch_id", "A"}, {"quantity", 10}}, {{"branch_id", "B"}, {"quantity", 6}}});
    ASSERT_TRUE(f.coffeeRequestsReach(2));
    const auto patch = f.requestTo("PATCH", "/api/coffee/ingredients/beans");
    const QJsonObject body = patch.json();
    EXPECT_EQ(body.value("stock_qty").toDouble(), 16);
    EXPECT_EQ(body.value("unit").toString(), "g");
    EXPECT_EQ(body.value("is_active").toInt(), 1);
    // The body must equal the whole stored row, so a column that is missing from the push or
    // changed on the way fails here.
    EXPECT_EQ(QJsonObject::fromVariantMap(f.db().query("coffee_ingredients").value(0)), body);
}

// Goes through the four kinds of change, saving an ingredient and a recipe, adjusting stock and
// deleting, because each has to respect the switch.
TEST(CoffeeShopRepository, WithBackendSyncOffNothingLeavesTheTerminal) {
    CoffeeFixture f;
    f.backend.syncOn = false;
    CoffeeIngredient milk = f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    f.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "milk", .quantityPerUnit = 150}}, "latte");
    f.repo.adjustIngredientStock(milk, "x", "stock_in", 5);
    f.repo.deleteIngredient(milk);
    qpos::test::drainQueuedCalls();
    EXPECT_TRUE(f.backend.backend.requests().isEmpty());
    // Nor without a token.
    f.backend.syncOn = true;
    // A token of blanks counts as no token, so nothing is sent although sync is on again.
    f.backend.session.saveBackendAuthToken(" ");
    f.ingredient("beans", "Beans", "g", 1);
    qpos::test::drainQueuedCalls();
    EXPECT_TRUE(f.backend.backend.requests().isEmpty());
}

// The local save does not depend on the backend's answer: after a 500 the ingredient is still
// listed.
TEST(CoffeeShopRepository, AFailedPushLeavesTheLocalChange) {
    CoffeeFixture f;
    f.backend.answer(500);
    f.ingredient("milk", "Milk", "ml", 1000, 0.1);
    // Waits until the request has really gone out, so the check below is made after the push was
    // tried.
    ASSERT_TRUE(f.coffeeRequestsReach(1));
    EXPECT_EQ(f.repo.getIngredients().size(), 1);
}
