#pragma once

#include <QString>

// The POS dialogs over a stand-in screen at 1366x768 and 390x844: the
// variant dialog (empty and with choices), the checkout dialog (cash,
// insufficient cash, credit), the success dialog, the open-shift dialog, the
// open-bill question and the barcode match sheet.
void renderPosDialogShots(const QString& folder, const QString& suffix);
