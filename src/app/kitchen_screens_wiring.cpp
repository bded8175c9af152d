#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/kitchen_wiring.h"
#include "app/local_host_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "platform/widgets/tray_system_notifier.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/kitchen/kitchen_display_screen.h"
#include "presentation/screens/kitchen/order_display_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/electronics_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/connection_snapshot_import.h"
#include "services/financial_report_service.h"
#include "services/inventory_alert_service.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/login_service.h"
#include "services/reprint_control_service.h"
#include "services/sale_recorder.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/api_service.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/thermal_printer_service.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::KitchenPart::KitchenPart() = default;
AppServices::KitchenPart::~KitchenPart() = default;

// Made on first use.
AppServices::KitchenPart& AppServices::kitchenPart() {
    if (!kitchenPart_) kitchenPart_ = std::make_unique<KitchenPart>();
    return *kitchenPart_;
}

KitchenViewModel& AppServices::kitchenViewModel() {
    KitchenPart& module = kitchenPart();
    if (!module.kitchenViewModel) {
        // The host's kitchen feed, over the pinned certificate and this device's session.
        auto network = [this]() -> LocalHostNetwork& {
            if (!host_->localNetwork)
                throw AppError::transport(AppError::Transport::NotConfigured, KitchenViewModel::kHostUnreachable);
            return *host_->localNetwork;
        };
        KitchenViewModel::Remote remote{
            .fetchOrders = [network](const QString& host, int port) { return network().client().fetchRemoteOrders(host, port); },
            .updateStatus =
                [network](const QString& host, int port, const QString& status, const QString& id) {
                    return network().client().updateRemoteKitchenStatus(host, port, status, id);
                }};
        module.kitchenViewModel = std::make_unique<KitchenViewModel>(
            KitchenViewModel::Dependencies{.transactions = *counter_->transactions,
                                           .settings = [this] { return core_->settingsRepository->getSettings(); },
                                           .remote = std::move(remote),
                                           .refresh = core_->refresh.get()});
        KitchenViewModel* kitchen = module.kitchenViewModel.get();
        QObject::connect(core_->refresh.get(), &AppRefreshController::revisionChanged, kitchen,
                         [kitchen](int revision) { kitchen->refreshFromRevision(revision); });
        proxies_.made("KitchenViewModel");
        kitchen->initialize();
    }
    return *module.kitchenViewModel;
}

void QuorvelPosApp::registerKitchenScreens() {
    auto makeKitchen = [this](bool embedded) -> QWidget* {
        KitchenDisplayScreen::Dependencies deps;
        deps.kitchen = &services_->kitchenViewModel();
        deps.settings = &services_->settings();
        deps.printer = &services_->thermalPrinter();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // Signing out returns to the sign-in page (the window follows the signed-out user).
        deps.logout = [this] { services_->auth().logout(); };
        deps.embedded = embedded;
        return new KitchenDisplayScreen(std::move(deps));
    };
    navigator_->setScreenFactory(routes::kitchenDisplay, [makeKitchen](const QVariant&) { return makeKitchen(false); });
    homeBodies_.kitchenDisplay = [makeKitchen] { return makeKitchen(true); };

    navigator_->setScreenFactory(routes::orderDisplay, [this](const QVariant&) -> QWidget* {
        OrderDisplayScreen::Dependencies deps;
        deps.kitchen = &services_->kitchenViewModel();
        deps.settings = &services_->settings();
        deps.syncCatalogFromHost = [this](QObject* guard) {
            return services_->login().syncCatalogFromConfiguredLocalHost(guard);
        };
        deps.logout = [this] { services_->auth().logout(); };
        return new OrderDisplayScreen(std::move(deps));
    });
}

}  // namespace qpos
