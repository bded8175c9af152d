/*
 * Builds the backend requests for ingredients and recipes. The hook methods ending in Saved or
 * Deleted wrap the matching push method in runGuarded() and drop its future, so the local change
 * neither waits for the answer nor learns it. Callers that need the outcome use the push methods
 * directly.
 */
#include "services/coffee_shop_sync.h"

#include <QJsonArray>
#include <QJsonObject>

#include "models/coffee_ingredient.h"
#include "services/backend_push.h"
#include "utils/background.h"

namespace qpos {

namespace {

const QString kIngredients = QStringLiteral("api/coffee/ingredients");

QString ingredientPath(const QString& id) { return kIngredients + QLatin1Char('/') + BackendPush::segment(id); }

}  // namespace

// The caller's existed flag alone picks PATCH or POST. Without a BackendPush the answer is an
// already finished false, so callers always get a valid future.
QFuture<bool> CoffeeShopSync::pushIngredient(const CoffeeIngredient& ingredient, bool existed) {
    if (!push_) return QtFuture::makeReadyFuture(false);
    const QJsonObject body = QJsonObject::fromVariantMap(ingredient.toMap());
    return existed ? push_->patch(ingredientPath(ingredient.id), body, QStringLiteral("Coffee ingredient"))
                   : push_->post(kIngredients, body, QStringLiteral("Coffee ingredient"));
}

QFuture<bool> CoffeeShopSync::pushIngredientDeleted(const QString& ingredientId) {
    if (!push_) return QtFuture::makeReadyFuture(false);
    return push_->remove(ingredientPath(ingredientId), QStringLiteral("Coffee ingredient delete"));
}

QFuture<bool> CoffeeShopSync::pushRecipe(const QString& productId, const QList<CoffeeRecipeItem>& rows) {
    if (!push_) return QtFuture::makeReadyFuture(false);
    QJsonArray recipes;
    // Rows keep their order, and an empty list still sends {"recipes": []}.
    for (const CoffeeRecipeItem& row : rows) recipes.append(QJsonObject::fromVariantMap(row.toMap()));
    return push_->put(QStringLiteral("api/coffee/recipes/") + BackendPush::segment(productId),
                      QJsonObject{{QStringLiteral("recipes"), recipes}}, QStringLiteral("Coffee recipe"));
}

void CoffeeShopSync::ingredientSaved(const CoffeeIngredient& ingredient, bool existed) {
    // The lambda refers to the arguments by reference, so it has to run before this method
    // returns.
    runGuarded(
        QStringLiteral("Coffee ingredient push"), [&] { pushIngredient(ingredient, existed); }, FailureMode::DebugLine);
}

void CoffeeShopSync::ingredientDeleted(const QString& ingredientId) {
    runGuarded(
        QStringLiteral("Coffee ingredient delete push"), [&] { pushIngredientDeleted(ingredientId); },
        FailureMode::DebugLine);
}

void CoffeeShopSync::recipeSaved(const QString& productId, const QList<CoffeeRecipeItem>& rows) {
    runGuarded(
        QStringLiteral("Coffee recipe push"), [&] { pushRecipe(productId, rows); }, FailureMode::DebugLine);
}

}  // namespace qpos
