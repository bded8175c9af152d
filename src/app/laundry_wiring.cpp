#include "app/laundry_wiring.h"

#include <QPointer>

#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "platform/laundry_sms_service.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/products/product_label_preview_screen.h"
#include "presentation/screens/products/product_list_screen.h"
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
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/open_bill_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_user_sync.h"
#include "services/backup_service.h"
#include "services/bir_profile_service.h"
#include "services/branch_terminal_service.h"
#include "services/cash_drawer_service.h"
#include "services/coffee_branch_stock_service.h"
#include "services/compliance_command_center_service.h"
#include "services/compliance_configuration_service.h"
#include "services/connection_snapshot_import.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/einvoice_export_queue.h"
#include "services/failed_attempt_throttle.h"
#include "services/inspection_mode_service.h"
#include "services/invoice_number_service.h"
#include "services/laundry_branch_stock_service.h"
#include "services/laundry_sale_recorder.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/login_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/reprint_control_service.h"
#include "services/role_permission_service.h"
#include "services/sale_document_printer.h"
#include "services/sale_recorder.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/electronics_backend_link.h"
#include "services/sync/master_data_push.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "services/thermal_printer_service.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/clock.h"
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
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_invoice_rules.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"

namespace qpos {

AppServices::LaundryPart::LaundryPart() = default;
AppServices::LaundryPart::~LaundryPart() = default;

// Made on first use: a shop without the laundry module makes none of it.
AppServices::LaundryPart& AppServices::laundryPart() {
    if (!laundryPart_) {
        laundryPart_ = std::make_unique<LaundryPart>();
        laundryPart_->laundrySales = std::make_unique<LaundrySaleRecorder>(
            LaundrySaleRecorder::Dependencies{*counter_->saleRecorder, *counter_->shiftRepository,
                                              [this] { return core_->settingsRepository->getSettings(); }});
        LaundryRepository::Dependencies laundryDeps{database_, laundryPart_->laundrySales.get()};
        laundryDeps.deviceId = [this] { return core_->session->getOrCreateDeviceId(); };
        laundryPart_->laundryBranchStock = std::make_unique<LaundryBranchStockService>(*office_->moduleBranchInventory);
        laundryDeps.stock = laundryPart_->laundryBranchStock.get();
        laundryDeps.audit = core_->audit.get();
        laundryPart_->laundry = std::make_unique<LaundryRepository>(laundryDeps);
        laundryPart_->laundrySms = std::make_unique<DesktopLaundrySmsService>();
    }
    return *laundryPart_;
}

LaundryViewModel& AppServices::laundryViewModel() {
    LaundryPart& module = laundryPart();
    if (!module.laundryViewModel) {
        module.laundryViewModel = std::make_unique<LaundryViewModel>(*module.laundry, core_->permissionChecker.get());
        module.laundryViewModel->revisions().follow(core_->refresh.get());
        // A year of orders is read on a worker's own connection.
        module.laundryViewModel->setWorkerDatabase(database_.databasePath());
        proxies_.made("LaundryViewModel");
    }
    return *module.laundryViewModel;
}

LaundryRepository& AppServices::laundry() { return *laundryPart().laundry; }
LaundrySmsService& AppServices::laundrySms() { return *laundryPart().laundrySms; }

// The laundry board: on "/laundry-shop", and as the home shell's body of a
// laundry user and of a cashier whose POS module is off.
void QuorvelPosApp::registerLaundryScreen() {
    auto makeLaundry = [this]() -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        LaundryViewModel* laundry = &services_->laundryViewModel();
        LaundryRepository* store = &services_->laundry();
        SettingsViewModel* settings = &services_->settings();
        LaundryScreen::Dependencies deps;
        deps.laundry = laundry;
        deps.registerContext = {&services_->cashierShifts(), [auth] { return auth->currentUser(); }};
        deps.printing.settings = [settings] { return settings->settings(); };
        deps.printing.printer = &services_->thermalPrinter();
        deps.printing.office = &services_->printService();
        deps.printing.recipe = [laundry](const QString& serviceId) { return laundry->getRecipe(serviceId); };
        deps.printing.supplies = [laundry] { return laundry->supplies(); };
        deps.printing.visitCount = [store](const QString& customerId) { return store->customerOrderCount(customerId); };
        deps.printing.saleTime = [store](const QString& saleId) { return store->saleRecordedAt(saleId); };
        // The board setting shares the SMS settings row; only the set-up may change it.
        deps.saveSmsSettings = [laundry, store](const LaundrySmsSettings& sms) {
            if (!laundry->canManageLaundrySetup())
                throw AppError::state(QString::fromLatin1(LaundryViewModel::kSetupRefused));
            store->saveSmsSettings(sms);
            laundry->load();
        };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.logout = [this] {
            QPointer<QuorvelPosApp> self(this);
            services_->auth().logout();
            if (self && navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        };
        // The order views and the set-up panels act through the screen that opened them.
        CustomerViewModel* customers = &services_->customerViewModel();
        auto orderContext = [laundry, customers, settings, auth](LaundryScreen& screen) {
            LaundryOrderScreenContext c;
            c.laundry = laundry;
            c.customers = customers;
            c.settings = settings;
            QPointer<LaundryScreen> shown(&screen);
            c.hooks.moveOrder = [shown](const LaundryOrder& order, const QString& status) {
                if (shown) shown->moveOrder(order, status);
            };
            c.hooks.confirmCancel = [shown](const LaundryOrder& order) {
                if (shown) shown->confirmCancel(order);
            };
            c.hooks.print = [shown](const LaundryOrder& order, bool finalReceipt) {
                if (shown) shown->printOrder(order, finalReceipt);
            };
            c.hooks.isMoving = [shown](const QString& id) { return shown && shown->isMoving(id); };
            c.hooks.setMoving = [shown](const QString& id, bool running) {
                if (shown) shown->setMoving(id, running);
            };
            c.hooks.isPrinting = [shown](const QString& key) { return shown && shown->isPrinting(key); };
            c.hooks.canSendSms = [auth] {
                return auth->isModuleEnabled(QStringLiteral("laundry_sms_alerts")) ||
                       auth->isModuleEnabled(QStringLiteral("messenger_sms_alerts"));
            };
            return c;
        };
        LaundryScreen::Hooks& hooks = deps.hooks;
        hooks.openOrderDialog = [orderContext](LaundryScreen& screen, const std::optional<LaundryOrder>& order) {
            showLaundryOrderDialog(&screen, orderContext(screen), order);
        };
        hooks.openOrderDetails = [orderContext](LaundryScreen& screen, const LaundryOrder& order) {
            showLaundryOrderDetails(&screen, orderContext(screen), order);
        };
        hooks.compactCard = [orderContext](LaundryScreen& screen, const LaundryOrder& order, QWidget* parent) {
            return new LaundryCompactOrderCard(orderContext(screen), order, parent);
        };
        hooks.orderMenu = [orderContext](LaundryScreen& screen, const LaundryOrder& order, const QString& key) {
            handleLaundryOrderMenu(&screen, orderContext(screen), order, key);
        };
        hooks.canSendSms = [auth] {
            return auth->isModuleEnabled(QStringLiteral("laundry_sms_alerts")) ||
                   auth->isModuleEnabled(QStringLiteral("messenger_sms_alerts"));
        };
        hooks.settlePayment = [orderContext](LaundryScreen& screen, const LaundryOrder& order) {
            return showLaundrySettlePayment(&screen, orderContext(screen), order);
        };
        hooks.openSmsSettings = [orderContext](LaundryScreen& screen) {
            showLaundrySmsSettings(&screen, orderContext(screen));
        };
        hooks.openServices = [laundry, settings](LaundryScreen& screen) {
            openLaundryServicesPanel(&screen, *laundry, settings);
        };
        hooks.openSupplies = [laundry, settings](LaundryScreen& screen) {
            openLaundrySuppliesPanel(&screen, *laundry, settings);
        };
        hooks.openResetSetup = [laundry, settings](LaundryScreen& screen) {
            showResetSetupDialog(&screen, *laundry, settings);
        };
        hooks.loadSampleSetup = [laundry, settings](LaundryScreen& screen) {
            confirmLoadSampleSetup(&screen, *laundry, settings);
        };
        return showing(new LaundryScreen(std::move(deps)), {&laundry->revisions()});
    };
    navigator_->setScreenFactory(routes::laundryShop, [makeLaundry](const QVariant&) { return makeLaundry(); });
    homeBodies_.laundry = makeLaundry;
}

}  // namespace qpos
