#pragma once

#include <QString>

// The laundry set-up tools: the supplies and services sheets, the supply,
// stock update and service dialogs (with the pricing preview) and the reset
// dialog, at 1366x768 and 390x844.
void renderLaundrySetupShots(const QString& folder, const QString& suffix);
