/*
 * Reads and replaces the recipes that tie a product to the coffee ingredients or laundry supplies
 * it uses up. The two kinds live in separate tables but share the same shapes: a source to choose
 * from, and a line with source, quantity and variant. Saving is a full replacement, not a merge:
 * the product's rows are deleted and the given lines inserted in one transaction, so a caller must
 * pass the complete recipe. An empty list therefore clears it.
 */
#include "repositories/product_recipe_repository.h"

#include <QDateTime>
#include <QUuid>

#include "local_db/app_database.h"
#include "models/laundry_models.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// The three values fill a Source by position, so their order has to follow its fields; both
// queries that feed this must select id, name and unit.
QList<ProductRecipeRepository::Source> sourcesOf(const QList<QVariantMap>& rows) {
    QList<ProductRecipeRepository::Source> out;
    for (const QVariantMap& r : rows)
        out.append({cleanText(r.value(QStringLiteral("id"))), cleanText(r.value(QStringLiteral("name"))),
                    cleanText(r.value(QStringLiteral("unit")))});
    return out;
}

// The recipe text columns are NOT NULL; a null QString would bind as NULL.
QString orEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

}  // namespace

ProductRecipeRepository::ProductRecipeRepository(AppDatabase& db, std::function<QString()> uuid)
    : db_(db), uuid_(std::move(uuid)) {}

QString ProductRecipeRepository::newId() const {
    return uuid_ ? uuid_() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An ingredient switched off later disappears from this list, yet coffeeRecipe() still returns
// lines that use it, because it does not look at is_active.
QList<ProductRecipeRepository::Source> ProductRecipeRepository::activeCoffeeIngredients() {
    return sourcesOf(db_.rawQuery(
        QStringLiteral("SELECT id, name, unit FROM coffee_ingredients WHERE is_active = 1 ORDER BY name")));
}

QList<ProductRecipeRepository::Source> ProductRecipeRepository::activeLaundrySupplies() {
    return sourcesOf(
        db_.rawQuery(QStringLiteral("SELECT id, name, unit FROM laundry_supplies WHERE is_active = 1 ORDER BY name")));
}

QList<ProductRecipeRepository::Line> ProductRecipeRepository::coffeeRecipe(const QString& productId) {
    QList<Line> out;
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT ingredient_id, quantity_per_unit, variant_name FROM coffee_recipes "
                                    "WHERE product_id = ? AND (enabled IS NULL OR enabled <> 0) ORDER BY rowid"),
                     {productId});
    for (const QVariantMap& r : rows)
        out.append({cleanText(r.value(QStringLiteral("ingredient_id"))),
                    decimalOr(r.value(QStringLiteral("quantity_per_unit")), 0),
                    cleanText(r.value(QStringLiteral("variant_name")))});
    return out;
}

QList<ProductRecipeRepository::Line> ProductRecipeRepository::laundryRecipe(const QString& productId) {
    QList<Line> out;
    const auto rows = db_.rawQuery(
        QStringLiteral("SELECT supply_id, quantity_per_unit, variant_name, usage_basis FROM laundry_recipes "
                       "WHERE product_id = ? ORDER BY rowid"),
        {productId});
    for (const QVariantMap& r : rows)
        out.append({cleanText(r.value(QStringLiteral("supply_id"))),
                    decimalOr(r.value(QStringLiteral("quantity_per_unit")), 0),
                    LaundryRecipeItem::productVariantOf(cleanText(r.value(QStringLiteral("variant_name"))),
                                                        cleanText(r.value(QStringLiteral("usage_basis"))))});
    return out;
}

void ProductRecipeRepository::saveCoffeeRecipe(const QString& productId, const QList<Line>& lines) {
    // Read once before the loop, so all lines of one save carry the same time. As the rows are
    // new, created_at is also reset by each save.
    const QString now = isoTimestamp(QDateTime::currentDateTime());
    db_.transaction([&] {
        // Removes disabled rows too, although coffeeRecipe() does not return them. Sharing the
        // transaction with the inserts keeps a failure halfway from leaving a partial recipe.
        db_.execute(QStringLiteral("DELETE FROM coffee_recipes WHERE product_id = ?"), {productId});
        for (const Line& line : lines) {
            // The unit and cost are copied from the ingredient as it is now. With a unit cost of
            // 0.5 and a quantity of 18, computed_cost is stored as 9, and a later price change
            // does not reach it until the recipe is saved again. If the ingredient is not found,
            // the line is still inserted, with an empty unit and a cost of 0.
            const auto ingredient = db_.rawQuery(
                QStringLiteral("SELECT unit, unit_cost FROM coffee_ingredients WHERE id = ?"), {line.sourceId});
            const QString unit =
                ingredient.isEmpty() ? QString() : cleanText(ingredient.first().value(QStringLiteral("unit")));
            const double unitCost =
                ingredient.isEmpty() ? 0 : decimalOr(ingredient.first().value(QStringLiteral("unit_cost")), 0);
            db_.insert(QStringLiteral("coffee_recipes"),
                       {{QStringLiteral("id"), newId()},
                        {QStringLiteral("product_id"), productId},
                        {QStringLiteral("ingredient_id"), line.sourceId},
                        {QStringLiteral("quantity_per_unit"), line.quantity},
                        {QStringLiteral("variant_name"), orEmpty(line.variantName.trimmed())},
                        {QStringLiteral("unit"), orEmpty(unit)},
                        {QStringLiteral("recipe_name"), orEmpty({})},
                        {QStringLiteral("computed_cost"), unitCost * line.quantity},
                        {QStringLiteral("notes"), orEmpty({})},
                        {QStringLiteral("enabled"), 1},
                        {QStringLiteral("created_at"), now},
                        {QStringLiteral("updated_at"), now}},
                       AppDatabase::Conflict::Abort);
        }
    });
}

// Same replacement as for coffee, but the column values come from
// LaundryRecipeItem::toProductMap(), and no unit or cost is looked up from the supply. Fields not
// set here keep the defaults of the item.
void ProductRecipeRepository::saveLaundryRecipe(const QString& productId, const QList<Line>& lines) {
    db_.transaction([&] {
        db_.execute(QStringLiteral("DELETE FROM laundry_recipes WHERE product_id = ?"), {productId});
        for (const Line& line : lines) {
            LaundryRecipeItem item;
            item.id = newId();
            item.productId = productId;
            item.supplyId = line.sourceId;
            item.quantityPerUnit = line.quantity;
            item.variantName = line.variantName;
            db_.insert(QStringLiteral("laundry_recipes"), item.toProductMap(), AppDatabase::Conflict::Abort);
        }
    });
}

}  // namespace qpos
