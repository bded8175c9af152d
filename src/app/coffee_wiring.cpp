/*
 * Registers the coffee shop screen, which joins the coffee view model with the product catalogue
 * and the store settings. The coffee view model is created when the screen is first opened, not at
 * registration.
 */
#include "app/coffee_part.h"
#include "app/core_wiring.h"
#include "app/back_office_wiring.h"

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/product_repository.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

void QuorvelPosApp::registerCoffeeScreens() {
    // The coffee shop over the one coffee view model; its recipe builder
    // takes the coffee products of the catalogue's current list.
    navigator_->setScreenFactory(routes::coffeeShop, [this](const QVariant&) -> QWidget* {
        // Asks for the catalogue only when it is empty and no load is running; the screen opens
        // without waiting for the result.
        if (auto& catalog = services_->backOffice().productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("coffee shop"));
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &services_->coffee().viewModel();
        // Read through a callback, so products that arrive from the background load after opening
        // are found on the next call.
        deps.catalogue = [this] { return services_->backOffice().productViewModel().filteredProducts(); };
        deps.coffeeEnabled = [this] {
            // Settings that are not loaded yet count as the module being off.
            const auto& settings = services_->core().settings().settings();
            return settings && settings->enableCoffeeShop;
        };
        deps.settings = &services_->core().settings();
        deps.close = [this] { navigator_->pop(); };
        return showing(new CoffeeShopScreen(std::move(deps)), {&services_->coffee().viewModel().revisions()});
    });
}

}  // namespace qpos
