#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qpos {

// One raw material of the coffee module (beans, milk, syrup, cups, lids): a
// row of coffee_ingredients. `unit` is the display and stock unit as typed;
// `unitCost` is the cost of one costingUnit(). `stockQty` as stored is the
// total over all branches; the coffee repository hands it out as the current
// branch's balance instead. Deleting deactivates (`isActive` false).
struct CoffeeIngredient {
    QString id{};
    QString name{};
    QString unit = QStringLiteral("pcs");
    double stockQty = 0;
    double lowStockLevel = 0;
    QString category = QStringLiteral("other");
    double purchaseQuantity = 0;
    QString purchaseUnit{};
    double purchaseCost = 0;
    QString baseUnit{};
    double unitCost = 0;
    QString stockUnit{};
    bool trackStock = true;
    QString notes{};
    QString createdAt{};
    QString updatedAt{};
    bool isActive = true;

    // From a stored row or a received map. `unit` falls back to stock_unit,
    // then base_unit, then "pcs", each only when the one before is absent (an
    // empty unit stays empty); the purchase, base and stock units default to
    // that unit; numbers read leniently (0 when absent or unreadable); a unit
    // cost not above 0 becomes purchase cost ÷ purchase quantity when that
    // quantity is above 0 (no unit conversion), else 0; the flags read with
    // readCoffeeFlag.
    static CoffeeIngredient fromMap(const QVariantMap& row);
    // The row, which is also the body of the ingredient pushes. A blank
    // purchase, base or stock unit is written as `unit`; flags as 1 or 0.
    QVariantMap toMap() const;

    // The unit the unit cost is per: stockUnit when not blank, else unit.
    QString costingUnit() const;

    bool operator==(const CoffeeIngredient&) const = default;
};

// One row of a product's coffee recipe: this much of the ingredient per sold
// unit of the product, or of one variant option (`variantName` '' for the
// base product). `unit` '' means the ingredient's unit. `ingredientName`
// comes from the joined ingredient and is not stored with the row.
struct CoffeeRecipeItem {
    QString id{};
    QString productId{};
    QString ingredientId{};
    QString ingredientName{};
    QString unit{};
    double quantityPerUnit = 0;
    QString variantName{};
    QString recipeName{};
    double computedCost = 0;
    QString notes{};
    bool enabled = true;

    static CoffeeRecipeItem fromMap(const QVariantMap& row);
    // The stored columns without the ingredient name or timestamps: the
    // element of the recipe push.
    QVariantMap toMap() const;

    bool operator==(const CoffeeRecipeItem&) const = default;
};

// The coffee records' flag reading: a missing value is true; booleans as
// they are; numbers true unless 0; texts true only for "1", "true" or "yes"
// (any case, surrounding blanks ignored).
bool readCoffeeFlag(const QVariant& value);

}  // namespace qpos
