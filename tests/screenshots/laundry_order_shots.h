#pragma once

#include <QString>

// The laundry order views over the laundry screen: the order dialog (new,
// with its field errors, a delivery order and its summary), the customer
// picker, the order details, the settle-payment dialog, the SMS dialog and
// the SMS settings sheet, at 1366x768 and 390x844.
void renderLaundryOrderShots(const QString& folder, const QString& suffix);
