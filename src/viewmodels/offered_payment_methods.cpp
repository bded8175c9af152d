/*
 * Settles the methods offered at payment: the credit step runs before the enabled filter, so a
 * credit method still has to be enabled to be listed, while the final fall-back skips both steps.
 */
#include "viewmodels/offered_payment_methods.h"

#include "models/store_settings.h"

namespace qpos {

QList<PaymentMethodConfig> offeredPaymentMethods(const StoreSettings* settings) {
    const QList<PaymentMethodConfig> base = settings && !settings->paymentMethodConfigs.isEmpty()
                                                ? settings->paymentMethodConfigs
                                                : PaymentMethodConfig::defaultMethods();
    QList<PaymentMethodConfig> enabled;
    for (const PaymentMethodConfig& c : PaymentMethodConfig::ensureCreditMethod(base))
        if (c.enabled) enabled << c;
    return enabled.isEmpty() ? PaymentMethodConfig::defaultMethods() : enabled;
}

}  // namespace qpos
