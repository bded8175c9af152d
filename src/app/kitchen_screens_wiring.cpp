/*
 * Registers the factories of the kitchen display and the customer order display, and gives the
 * home shell the kitchen display as an embedded body. Each opening makes a new screen, but the
 * screens share one kitchen view model and one settings view model.
 */
#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/app_services.h"
#include "app/counter_wiring.h"
#include "app/kitchen_part.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/kitchen/kitchen_display_screen.h"
#include "presentation/screens/kitchen/order_display_screen.h"
#include "presentation/shell/navigator.h"
#include "services/login_service.h"
#include "services/thermal_printer_service.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

void QuorvelPosApp::registerKitchenScreens() {
    // One builder serves both places, and the flag tells them apart: false for the route, true for
    // the home body. The lambdas below hold copies of it, so it outlives this function.
    auto makeKitchen = [this](bool embedded) -> QWidget* {
        KitchenDisplayScreen::Dependencies deps;
        // Asked for at opening, not at registration, so registering the screens does not by itself
        // build the kitchen view model.
        deps.kitchen = &services_->kitchen().viewModel();
        deps.settings = &services_->core().settings();
        deps.printer = &services_->counter().thermalPrinter();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // Signing out returns to the sign-in page (the window follows the signed-out user).
        deps.logout = [this] { services_->accounts().auth().logout(); };
        deps.embedded = embedded;
        return new KitchenDisplayScreen(std::move(deps));
    };
    navigator_->setScreenFactory(routes::kitchenDisplay, [makeKitchen](const QVariant&) { return makeKitchen(false); });
    homeBodies_.kitchenDisplay = [makeKitchen] { return makeKitchen(true); };

    navigator_->setScreenFactory(routes::orderDisplay, [this](const QVariant&) -> QWidget* {
        OrderDisplayScreen::Dependencies deps;
        deps.kitchen = &services_->kitchen().viewModel();
        deps.settings = &services_->core().settings();
        // The caller's guard object goes on to the login service, and the service's result goes
        // back to the screen.
        deps.syncCatalogFromHost = [this](QObject* guard) {
            return services_->accounts().login().syncCatalogFromConfiguredLocalHost(guard);
        };
        deps.logout = [this] { services_->accounts().auth().logout(); };
        return new OrderDisplayScreen(std::move(deps));
    });
}

}  // namespace qpos
