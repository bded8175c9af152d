#include "app/electronics_part.h"

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/cash_drawer_service.h"
#include "services/connection_snapshot_import.h"
#include "services/einvoice_export_queue.h"
#include "services/inspection_mode_service.h"
#include "services/invoice_number_service.h"
#include "services/local_host/kds_local_network_service.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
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
#include "services/sync/sync_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backup_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/revision_visibility.h"

namespace qpos {

void QuorvelPosApp::registerElectronicsScreens() {
    // The electronics and appliances screen, with a state of its own per opening.
    navigator_->setScreenFactory(routes::electronics, [this](const QVariant&) -> QWidget* {
        ElectronicsScreen::Dependencies deps;
        deps.products = &services_->productViewModel();
        deps.can = [this](const QString& key) { return services_->auth().can(key); };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.electronics = services_->electronics().makeViewModel(nullptr);
        auto* screen = new ElectronicsScreen(deps);
        deps.electronics->setParent(screen);
        return screen;
    });
}

}  // namespace qpos
