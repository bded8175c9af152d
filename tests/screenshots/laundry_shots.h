#pragma once

#include <QString>

// Renders the laundry shop's stage board, its tab layout, the tools menu's
// sheets and the cash register at 1366x768, 1024x768 and 390x844.
void renderLaundryShots(const QString& folder, const QString& suffix);
