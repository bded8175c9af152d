#pragma once

#include <QString>

// The payment screen (cash with the keypad, credit, buyer details, the
// confirmation, serial capture) and the open bills screen (grid or list, the
// payment, credit payment and void dialogs), and "Payment Saved", at 1366x768
// and 390x844.
void renderPaymentShots(const QString& folder, const QString& suffix);
