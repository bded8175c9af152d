#pragma once

#include <QString>

// The sales history (list, custom range, void and refund dialogs, the sale
// sheet on a phone) and a sale's details, at 1366x768 and 390x844.
void renderSalesHistoryShots(const QString& folder, const QString& suffix);
