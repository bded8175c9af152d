#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "models/coffee_ingredient.h"
#include "models/coffee_usage_report.h"
#include "models/stock_movement.h"

namespace qpos {

class AppDatabase;
class Clock;
class CoffeeBranchStock;
class CoffeeSyncHook;

// The SQL of the coffee module: ingredients with their per-branch stock,
// manual stock changes, product recipes, and the usage and costing reports.
//
// Stock lives at two levels: the branch balances (CoffeeBranchStock) are
// what each branch holds; coffee_ingredients.stock_qty is their total,
// rewritten after every branch change made here. Ingredients are
// deactivated, never deleted, so past usage keeps its names.
//
// Every change is committed first; its backend push (CoffeeSyncHook) starts
// afterwards, is not awaited, and its failure never reaches the caller.
class CoffeeShopRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        CoffeeBranchStock& branches;
        CoffeeSyncHook* sync = nullptr;   // none: nothing is pushed
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit CoffeeShopRepository(Dependencies deps);

    // The branch whose balances getIngredients reads (the branch stock's current one).
    QString currentBranchId();
    // The active ingredients by name, each with the current branch's balance
    // as its stockQty (0 without a balance there or without a branch).
    QList<CoffeeIngredient> getIngredients();

    // Inserts or replaces the ingredient. An empty id gets a new one. The
    // stock unit (stockUnit trimmed, else unit) becomes unit, stock unit and
    // base unit; the purchase unit defaults to it; a unit cost not above 0 is
    // the purchase cost over the purchase quantity converted to the stock
    // unit. In the same transaction the branch balances are written (an
    // empty list: the current ones, a new ingredient's stock all in the
    // first branch by name) and stock_qty becomes their total; with no
    // active branch at all the typed stock stays as stock_qty. Returns the
    // ingredient as stored.
    CoffeeIngredient saveIngredient(const CoffeeIngredient& ingredient, const QList<QVariantMap>& assignments = {});

    // Deactivates the ingredient and removes it from every recipe, in one
    // transaction. Usage logs, movements and branch balances stay.
    void deleteIngredient(const CoffeeIngredient& ingredient);

    // Changes the current branch's balance ("stock_in" and "return" add the
    // absolute quantity, "adjustment" and "set" set it, any other type takes
    // the absolute quantity away), rewrites stock_qty to the new total and
    // logs a coffee_stock_movements row with the quantity as typed, all in
    // one transaction. The branch refusals ("Set up a branch before updating
    // stock.", "This item is not assigned to the active branch.",
    // "Insufficient stock in the active branch.", "Enter a valid quantity.")
    // pass unchanged, with nothing written.
    void adjustIngredientStock(const CoffeeIngredient& ingredient, const QString& note, const QString& movementType,
                               double quantity);

    // Every coffee stock movement, newest first (ingredient id and name as
    // product id and name).
    QList<StockMovement> getStockMovements();

    // The product's enabled rows whose ingredient row exists, by variant then
    // ingredient name; a blank unit reads as the ingredient's unit.
    QList<CoffeeRecipeItem> getRecipe(const QString& productId);

    // Replaces the product's whole recipe in one transaction. Rows of an
    // active ingredient are costed now (unit: the row's, else the
    // ingredient's costing unit). Rows without an ingredient or with a
    // quantity not above 0 are dropped. A row keeps its id (a new one when
    // empty); an id that belongs to another product's row fails the save and
    // keeps the old recipe. The push carries the rows as stored, ids included.
    // With DisabledRows::keep the product's disabled rows stay as they are
    // (and are pushed with the others): only its enabled rows are replaced.
    enum class DisabledRows { replace, keep };
    void saveRecipe(const QList<CoffeeRecipeItem>& items, const QString& productId,
                    DisabledRows disabled = DisabledRows::replace);

    // The branch stock editor's list for the ingredient.
    QList<QVariantMap> ingredientBranchAssignments(const CoffeeIngredient& ingredient);

    // Usage logged by completed sales from `start` to `end`, both included
    // (compared as local ISO-8601 texts), with the low ingredients and the
    // days from six days before start's day up to `end`.
    CoffeeUsageReport getReport(const QDateTime& start, const QDateTime& end);

    // One entry per active coffee product by name, its enabled rows costed:
    // the stored computed cost when above 0, else the quantity converted to
    // the ingredient's stock unit times its current unit cost.
    QList<CoffeeProductCosting> getCostingReport();

    // Brings the schema up to date when it is not (every read does this first).
    void ensureSchema();

private:
    QString newId() const;
    QString nowText() const;

    Dependencies deps_;
};

}  // namespace qpos
