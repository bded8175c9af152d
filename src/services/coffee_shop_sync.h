#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "repositories/coffee_sync_hook.h"

namespace qpos {

class BackendPush;

// The coffee module's own pushes, started right after a local change and
// never awaited: a new ingredient is POSTed to "api/coffee/ingredients", a
// changed one PATCHed and a deleted one DELETEd at "api/coffee/ingredients/"
// + id, and a saved recipe PUT whole to "api/coffee/recipes/" + product id
// as {"recipes": [rows]}. They go like every other push through BackendPush:
// only with backend sync on, a usable endpoint and a stored token, so with
// sync off no store data leaves the terminal. Nothing is queued or retried;
// a failure is a debug line only.
class CoffeeShopSync final : public CoffeeSyncHook {
public:
    explicit CoffeeShopSync(BackendPush* push) : push_(push) {}

    void ingredientSaved(const CoffeeIngredient& ingredient, bool existed) override;
    void ingredientDeleted(const QString& ingredientId) override;
    void recipeSaved(const QString& productId, const QList<CoffeeRecipeItem>& rows) override;

    // The same pushes, answering whether the backend took them.
    QFuture<bool> pushIngredient(const CoffeeIngredient& ingredient, bool existed);
    QFuture<bool> pushIngredientDeleted(const QString& ingredientId);
    QFuture<bool> pushRecipe(const QString& productId, const QList<CoffeeRecipeItem>& rows);

private:
    BackendPush* push_;
};

}  // namespace qpos
