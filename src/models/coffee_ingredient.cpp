/*
 * Converts coffee ingredients and recipe items between row maps and structs. Reading fills gaps as
 * it goes: missing texts and numbers get defaults, an ingredient's units fall back on one another,
 * and a unit cost that is not positive is derived from the purchase. Writing applies the unit
 * fallback again, so a unit left blank in memory goes out as the ingredient's general unit.
 */
#include "models/coffee_ingredient.h"

#include "utils/lenient.h"

namespace qpos {

namespace {

QVariant col(const QVariantMap& row, const char* name) { return row.value(QLatin1String(name)); }

// A text column: missing reads as ''.
QString textOf(const QVariantMap& row, const char* name, const QString& whenMissing = QStringLiteral("")) {
    const QVariant v = col(row, name);
    return isMissing(v) ? whenMissing : readText(v, whenMissing);
}

double numberOf(const QVariantMap& row, const char* name) { return readDouble(col(row, name), 0.0); }

// The field when its trimmed text is not blank, else the fallback.
QString orUnit(const QString& field, const QString& unit) { return field.trimmed().isEmpty() ? unit : field; }

}  // namespace

// The one rule for track_stock, is_active and enabled, with true passed as the fallback; a change
// here affects both ingredients and recipe items.
bool readCoffeeFlag(const QVariant& value) { return plainFlagOr(value, true); }

CoffeeIngredient CoffeeIngredient::fromMap(const QVariantMap& row) {
    CoffeeIngredient i;
    // The general unit must be settled first, because the purchase, base and stock units below
    // fall back on it; "pcs" remains when none of the three keys has a value.
    QString unit = QStringLiteral("pcs");
    for (const char* key : {"unit", "stock_unit", "base_unit"}) {
        // The first key present wins: a row with only stock_unit "ml" gets "ml" as its unit, and
        // its purchase and base units follow.
        if (!isMissing(col(row, key))) {
            unit = textOf(row, key);
            break;
        }
    }
    i.id = textOf(row, "id");
    i.name = textOf(row, "name");
    i.unit = unit;
    i.stockQty = numberOf(row, "stock_qty");
    i.lowStockLevel = numberOf(row, "low_stock_level");
    i.category = textOf(row, "category", QStringLiteral("other"));
    i.purchaseQuantity = numberOf(row, "purchase_quantity");
    i.purchaseUnit = textOf(row, "purchase_unit", unit);
    i.purchaseCost = numberOf(row, "purchase_cost");
    i.baseUnit = textOf(row, "base_unit", unit);
    i.unitCost = numberOf(row, "unit_cost");
    // A positive stored cost is kept. Otherwise 250 paid for a quantity of 1000 gives 0.25 per
    // unit, and a quantity of 0 gives 0 instead of a division by zero. The negated test also
    // catches NaN, which a plain "<= 0" would let through. Purchase quantity and cost must already
    // be read at this point.
    if (!(i.unitCost > 0)) i.unitCost = i.purchaseQuantity > 0 ? i.purchaseCost / i.purchaseQuantity : 0.0;
    i.stockUnit = textOf(row, "stock_unit", unit);
    i.trackStock = readCoffeeFlag(col(row, "track_stock"));
    i.notes = textOf(row, "notes");
    i.createdAt = textOf(row, "created_at");
    i.updatedAt = textOf(row, "updated_at");
    i.isActive = readCoffeeFlag(col(row, "is_active"));
    return i;
}

QVariantMap CoffeeIngredient::toMap() const {
    // A null QString is swapped for the same literal that textOf gives for a missing column, so an
    // unset field and a missing one are written alike.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    return {{QStringLiteral("id"), text(id)},
            {QStringLiteral("name"), text(name)},
            {QStringLiteral("unit"), text(unit)},
            {QStringLiteral("stock_qty"), stockQty},
            {QStringLiteral("low_stock_level"), lowStockLevel},
            {QStringLiteral("category"), text(category)},
            {QStringLiteral("purchase_quantity"), purchaseQuantity},
            {QStringLiteral("purchase_unit"), text(orUnit(purchaseUnit, unit))},
            {QStringLiteral("purchase_cost"), purchaseCost},
            {QStringLiteral("base_unit"), text(orUnit(baseUnit, unit))},
            {QStringLiteral("unit_cost"), unitCost},
            {QStringLiteral("stock_unit"), text(orUnit(stockUnit, unit))},
            {QStringLiteral("track_stock"), trackStock ? 1 : 0},
            {QStringLiteral("notes"), text(notes)},
            {QStringLiteral("created_at"), text(createdAt)},
            {QStringLiteral("updated_at"), text(updatedAt)},
            {QStringLiteral("is_active"), isActive ? 1 : 0}};
}

// Follows the same choice that toMap makes for stock_unit, so the unit used for costing and the
// one written out agree.
QString CoffeeIngredient::costingUnit() const { return orUnit(stockUnit, unit); }

CoffeeRecipeItem CoffeeRecipeItem::fromMap(const QVariantMap& row) {
    CoffeeRecipeItem r;
    r.id = textOf(row, "id");
    r.productId = textOf(row, "product_id");
    r.ingredientId = textOf(row, "ingredient_id");
    // toMap does not write this key: a map made from the item refers to the ingredient by its id
    // alone.
    r.ingredientName = textOf(row, "ingredient_name");
    r.unit = textOf(row, "unit");
    r.quantityPerUnit = numberOf(row, "quantity_per_unit");
    r.variantName = textOf(row, "variant_name");
    r.recipeName = textOf(row, "recipe_name");
    // Taken as stored; nothing here recomputes it when the quantity changes.
    r.computedCost = numberOf(row, "computed_cost");
    r.notes = textOf(row, "notes");
    r.enabled = readCoffeeFlag(col(row, "enabled"));
    return r;
}

QVariantMap CoffeeRecipeItem::toMap() const {
    // Does the same null swap as the ingredient's toMap; the two copies should stay alike.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    return {{QStringLiteral("id"), text(id)},
            {QStringLiteral("product_id"), text(productId)},
            {QStringLiteral("ingredient_id"), text(ingredientId)},
            {QStringLiteral("quantity_per_unit"), quantityPerUnit},
            {QStringLiteral("variant_name"), text(variantName)},
            {QStringLiteral("unit"), text(unit)},
            {QStringLiteral("recipe_name"), text(recipeName)},
            {QStringLiteral("computed_cost"), computedCost},
            {QStringLiteral("notes"), text(notes)},
            {QStringLiteral("enabled"), enabled ? 1 : 0}};
}

}  // namespace qpos
