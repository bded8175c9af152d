#pragma once

#include <QString>

// The coffee shop screen (top, then the report sections opened), the recipe
// builder, the ingredient, stock and delete dialogs and the costing sheet, at
// 1366x768, 1024x768 and 390x844.
void renderCoffeeShots(const QString& folder, const QString& suffix);
