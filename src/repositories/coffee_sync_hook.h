#pragma once

#include <QList>
#include <QString>

namespace qpos {

struct CoffeeIngredient;
struct CoffeeRecipeItem;

// Where CoffeeShopRepository hands each committed ingredient and recipe
// change to the backend push. Called after the commit only; must neither
// throw nor block: an implementation starts its network work and returns.
// The default does nothing, which is what a terminal without backend sync
// needs.
class CoffeeSyncHook {
public:
    virtual ~CoffeeSyncHook() = default;

    // The ingredient row as stored; `existed` tells a change from a new one.
    virtual void ingredientSaved(const CoffeeIngredient& ingredient, bool existed) {}
    virtual void ingredientDeleted(const QString& ingredientId) {}
    // The product's whole recipe as stored (empty: the recipe was removed).
    virtual void recipeSaved(const QString& productId, const QList<CoffeeRecipeItem>& rows) {}
};

}  // namespace qpos
