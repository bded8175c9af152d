#include "app/electronics_wiring.h"

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "platform/print_service.h"
#include "platform/settings_preference_store.h"
#include "platform/widgets/dialog_print_service.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/today_sales_print.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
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
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/audit_export_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/customer_ux_preferences.h"
#include "services/einvoice_export_queue.h"
#include "services/inspection_mode_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/local_host_network.h"
#include "services/printer_status.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/sync_context.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/doc_layout/doc_layout.h"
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
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::ElectronicsPart::ElectronicsPart() = default;
AppServices::ElectronicsPart::~ElectronicsPart() = default;

// Made on first use.
AppServices::ElectronicsPart& AppServices::electronicsPart() {
    if (!electronicsPart_) electronicsPart_ = std::make_unique<ElectronicsPart>();
    return *electronicsPart_;
}

ElectronicsRepository& AppServices::electronics() {
    ElectronicsPart& module = electronicsPart();
    if (!module.electronics) {
        module.electronicsBackend = std::make_unique<ElectronicsBackendLink>(ElectronicsBackendLink::Dependencies{
            *core_->api, *core_->backendAccess, [this] {
                QStringList out;
                for (const auto& row :
                     database_.rawQuery(QStringLiteral("SELECT api_endpoint FROM settings ORDER BY rowid")))
                    out << row.value(QStringLiteral("api_endpoint")).toString();
                return out;
            }});
        ElectronicsRepository::Dependencies deps{database_};
        deps.backend = module.electronicsBackend.get();
        deps.user = core_->permissionChecker.get();
        deps.moduleEnabled = [this] {
            const ModuleFlags flags = ModuleFlags::of(core_->settingsRepository->getSettings());
            return ModuleVisibility::electronics(auth().isModuleEnabled(QStringLiteral("electronics_appliances")),
                                                 &flags);
        };
        deps.changed = [this] { core_->refresh->bump(); };
        module.electronics = std::make_unique<ElectronicsRepository>(std::move(deps));
    }
    return *module.electronics;
}

ElectronicsViewModel* AppServices::makeElectronicsViewModel(QObject* parent) {
    ElectronicsRepository& repository = electronics();
    ElectronicsViewModel::Dependencies deps = ElectronicsViewModel::over(repository);
    // The lists are read on a worker's own connection.
    deps.workerDatabase = database_.databasePath();
    deps.storeSettings = [this] { return settings().settings(); };
    deps.print = counter_->printService.get();
    deps.user = core_->permissionChecker.get();
    deps.moduleEnabled = [this] {
        const ModuleFlags flags = ModuleFlags::of(core_->settingsRepository->getSettings());
        return ModuleVisibility::electronics(auth().isModuleEnabled(QStringLiteral("electronics_appliances")), &flags);
    };
    return new ElectronicsViewModel(std::move(deps), parent);
}

void QuorvelPosApp::registerElectronicsScreens() {
    // The electronics and appliances screen, with a state of its own per opening.
    navigator_->setScreenFactory(routes::electronics, [this](const QVariant&) -> QWidget* {
        ElectronicsScreen::Dependencies deps;
        deps.products = &services_->productViewModel();
        deps.can = [this](const QString& key) { return services_->auth().can(key); };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.electronics = services_->makeElectronicsViewModel(nullptr);
        auto* screen = new ElectronicsScreen(deps);
        deps.electronics->setParent(screen);
        return screen;
    });
}

}  // namespace qpos
