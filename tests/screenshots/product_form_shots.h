#pragma once

#include <QString>

// Renders the product form (new, edited, with variants) to PNG files.
void renderProductFormShots(const QString& folder, const QString& suffix);
