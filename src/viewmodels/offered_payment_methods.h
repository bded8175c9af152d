#pragma once

#include <QList>

#include "models/payment_method_config.h"

namespace qpos {

struct StoreSettings;

// The payment methods a cashier is offered wherever a sale or an open bill is
// paid (the checkout dialog, the payment screen, an open bill's payment):
// the store's configured list, or the default methods when settings are not
// loaded or the list is empty; one method per code with the credit method
// present; only the enabled ones, in order. When nothing is enabled the
// default methods are offered as they come, so a cashier is never left
// without a way to take money.
QList<PaymentMethodConfig> offeredPaymentMethods(const StoreSettings* settings);

}  // namespace qpos
