#pragma once

#include <QString>

// The settings screen's payment methods and delivery partners, the
// compliance section with its invoice series panel, the payment method and
// invoice series dialogs and the series' load-error panel, at 1366x768 and
// 390x844.
void renderSettingsPaymentsInvoiceShots(const QString& folder, const QString& suffix);
