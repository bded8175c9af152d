/*
 * Registers the factory that builds an electronics screen for each opening of its route. The
 * factory collects the product view model, the permission check and navigation from the app's
 * services.
 */
#include "app/electronics_part.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/product_repository.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"

namespace qpos {

void QuorvelPosApp::registerElectronicsScreens() {
    // The electronics and appliances screen, with a state of its own per opening.
    navigator_->setScreenFactory(routes::electronics, [this](const QVariant&) -> QWidget* {
        ElectronicsScreen::Dependencies deps;
        deps.products = &services_->backOffice().productViewModel();
        deps.can = [this](const QString& key) { return services_->accounts().auth().can(key); };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.electronics = services_->electronics().makeViewModel(nullptr);
        auto* screen = new ElectronicsScreen(deps);
        // The view model is made without a parent because its screen does not exist yet. Adopting
        // it here makes Qt delete it with the screen; `deps` was passed without a move, so its
        // pointer is still valid.
        deps.electronics->setParent(screen);
        return screen;
    });
}

}  // namespace qpos
