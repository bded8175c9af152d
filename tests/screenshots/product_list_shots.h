#pragma once
#include <QString>

// The product list (grid, list, narrow), its tools sheet, label, markup and
// history panels, and the category and brand screens.
void renderProductListShots(const QString& folder, const QString& suffix);
