#pragma once

#include <QString>

// The customer directory (cards, list), the profile panel (overview, ledger,
// statement), the record-payment dialog and the customer form at 1366x768,
// 1024x768 and 390x844.
void renderCustomersShots(const QString& folder, const QString& suffix);
