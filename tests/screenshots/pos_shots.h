#pragma once

#include <QString>

// Renders the cashier screen (empty and filled cart, the cart sheets) to PNG files.
void renderPosShots(const QString& folder, const QString& suffix);
