#pragma once

#include "presentation/screens/open_bills/open_bills_screen.h"
#include "presentation/screens/payment/payment_screen.h"

namespace qpos {

class AppServices;
class Navigator;

// The payment screen ("/payment") and the open bills screen ("/open-bills")
// over the application's services.
PaymentScreen::Dependencies paymentScreenDependencies(AppServices& services, Navigator& navigator);
OpenBillsScreen::Dependencies openBillsDependencies(AppServices& services, Navigator& navigator);

}  // namespace qpos
