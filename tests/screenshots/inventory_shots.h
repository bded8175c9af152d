#pragma once

#include <QString>

// The inventory command centre (every mobile tab), its stock adjustment
// dialog, alert settings sheet and delete confirmation, the expiry tracking
// screen with its disposal and return dialogs, and the report's A4 printout, at
// 1366x768, 1024x768 and 390x844.
void renderInventoryShots(const QString& folder, const QString& suffix);
