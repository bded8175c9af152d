#include "app/coffee_wiring.h"

#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/sync_wiring.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "platform/settings_preference_store.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "services/backend_push.h"
#include "services/branch_terminal_service.h"
#include "services/coffee_branch_stock_service.h"
#include "services/coffee_shop_sync.h"
#include "services/compliance_command_center_service.h"
#include "services/customer_ux_preferences.h"
#include "services/failed_attempt_throttle.h"
#include "services/laundry_branch_stock_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/reprint_control_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "utils/worker.h"
#include "viewmodels/access_context.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_entries.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/start_routing.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::CoffeePart::CoffeePart() = default;
AppServices::CoffeePart::~CoffeePart() = default;

// Made on first use: a shop without the coffee module makes none of it.
AppServices::CoffeePart& AppServices::coffeePart() {
    if (!coffeePart_) {
        coffeePart_ = std::make_unique<CoffeePart>();
        coffeePart_->coffeeBranchStock = std::make_unique<CoffeeBranchStockService>(*office_->moduleBranchInventory);
        coffeePart_->coffeeShopSync = std::make_unique<CoffeeShopSync>(sync_->backendPush.get());
        coffeePart_->coffeeShop = std::make_unique<CoffeeShopRepository>(CoffeeShopRepository::Dependencies{
            .db = database_, .branches = *coffeePart_->coffeeBranchStock, .sync = coffeePart_->coffeeShopSync.get()});
    }
    return *coffeePart_;
}

CoffeeShopViewModel& AppServices::coffeeShopViewModel() {
    CoffeePart& module = coffeePart();
    if (!module.coffeeShopViewModel) {
        module.coffeeShopViewModel = std::make_unique<CoffeeShopViewModel>(
            CoffeeShopViewModel::Dependencies{.repository = *module.coffeeShop, .access = &access()});
        module.coffeeShopViewModel->revisions().follow(core_->refresh.get());
        proxies_.made("CoffeeShopViewModel");
        // The usage report reads a long log: on a worker's own connection,
        // once the screen is shown.
        module.coffeeShopViewModel->setWorkerDatabase(database_.databasePath());
    }
    return *module.coffeeShopViewModel;
}

CoffeeShopRepository& AppServices::coffeeShop() { return *coffeePart().coffeeShop; }

void QuorvelPosApp::registerCoffeeScreens() {
    // The coffee shop over the one coffee view model; its recipe builder
    // takes the coffee products of the catalogue's current list.
    navigator_->setScreenFactory(routes::coffeeShop, [this](const QVariant&) -> QWidget* {
        if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("coffee shop"));
        CoffeeShopScreen::Dependencies deps;
        deps.coffee = &services_->coffeeShopViewModel();
        deps.catalogue = [this] { return services_->productViewModel().filteredProducts(); };
        deps.coffeeEnabled = [this] {
            const auto& settings = services_->settings().settings();
            return settings && settings->enableCoffeeShop;
        };
        deps.settings = &services_->settings();
        deps.close = [this] { navigator_->pop(); };
        return showing(new CoffeeShopScreen(std::move(deps)), {&services_->coffeeShopViewModel().revisions()});
    });
}

}  // namespace qpos
