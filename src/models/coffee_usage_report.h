#pragma once

#include <QList>
#include <QString>

#include "models/coffee_ingredient.h"

namespace qpos {

// One sold line of a coffee product in a usage report, with what its
// ingredients used by exact logged unit ("g", "ml", "pcs").
struct CoffeeUsageItem {
    QString productName{};
    double quantity = 0;
    double sales = 0;
    double coffeeGrams = 0;
    double milkMl = 0;
    double cups = 0;
    bool operator==(const CoffeeUsageItem&) const = default;
};

// What one ingredient, under one logged name and unit, used in the range,
// beside its current stock over all branches.
struct CoffeeIngredientUsage {
    QString ingredientName{};
    QString unit{};
    double quantityUsed = 0;
    double stockQty = 0;
    bool operator==(const CoffeeIngredientUsage&) const = default;
};

// An active ingredient at or below its low-stock level.
struct CoffeeIngredientStock {
    QString name{};
    QString unit{};
    double stockQty = 0;
    double lowStockLevel = 0;
    bool operator==(const CoffeeIngredientStock&) const = default;
};

// One local day of the trend: `dateLabel` is "yyyy-MM-dd".
struct CoffeeDailyUsage {
    QString dateLabel{};
    double sales = 0;
    double coffeeGrams = 0;
    double milkMl = 0;
    double cups = 0;
    bool operator==(const CoffeeDailyUsage&) const = default;
};

// The completed coffee sales of a time range and the ingredients they used,
// the low ingredients (whatever the range) and the seven days up to the
// range's end. Nothing is rounded.
struct CoffeeUsageReport {
    double totalSales = 0;
    int orderCount = 0;
    QList<CoffeeUsageItem> items{};                      // by sales, highest first
    QList<CoffeeIngredientUsage> ingredientUsage{};      // by quantity used, highest first
    QList<CoffeeIngredientStock> lowStockIngredients{};  // by name
    QList<CoffeeDailyUsage> dailyUsage{};                // newest day first
};

// One active coffee product with its enabled recipe rows costed, every
// variant's rows included.
struct CoffeeProductCosting {
    QString productName{};
    double sellingPrice = 0;
    double totalCost = 0;
    QList<CoffeeRecipeItem> items{};

    // (price − cost) ÷ price × 100 for a price above 0, else 0; unrounded.
    double marginPercent() const { return sellingPrice > 0 ? (sellingPrice - totalCost) / sellingPrice * 100 : 0.0; }
};

}  // namespace qpos
