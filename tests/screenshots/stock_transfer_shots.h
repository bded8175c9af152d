#pragma once

#include <QString>

// The stock transfer screen (empty, with a draft, with a queue of an open and
// a received transfer), its "Add Product" dialog and the branch stock editor
// of a coffee ingredient and a laundry supply, at 1366x768 and 390x844.
void renderStockTransferShots(const QString& folder, const QString& suffix);
