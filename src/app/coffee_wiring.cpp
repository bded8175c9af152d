#include "app/coffee_part.h"

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "services/backend_push.h"
#include "services/branch_terminal_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/reprint_control_service.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/revision_visibility.h"

namespace qpos {

void QuorvelPosApp::registerCoffeeScreens() {
    // The coffee shop over the one coffee view model; its recipe builder
    // takes the coffee products of the catalogue's current list.
    navigator_->setScreenFactory(routes::coffeeShop, [this](const QVariant&) -> QWidget* {
        if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("coffee shop"));
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &services_->coffee().viewModel();
        deps.catalogue = [this] { return services_->productViewModel().filteredProducts(); };
        deps.coffeeEnabled = [this] {
            const auto& settings = services_->settings().settings();
            return settings && settings->enableCoffeeShop;
        };
        deps.settings = &services_->settings();
        deps.close = [this] { navigator_->pop(); };
        return showing(new CoffeeShopScreen(std::move(deps)), {&services_->coffee().viewModel().revisions()});
    });
}

}  // namespace qpos
