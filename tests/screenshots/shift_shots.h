#pragma once

#include <QString>

// Renders the shift dialogs, the cash drawer logs, shift history and the X
// and Z reading screens at 1366x768, 1024x768 and 390x844.
void renderShiftShots(const QString& folder, const QString& suffix);
