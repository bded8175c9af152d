#pragma once

#include <QString>

// The purchase orders screen with its editor sheet, the receiving screen
// with the receive and return sheets, and the supplier ledger with its
// payment sheet, at 1366x768 and 390x844.
void renderPurchasingShots(const QString& folder, const QString& suffix);
