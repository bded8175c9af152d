/*
 * Gives the navigator a function per back office route, and the shell one for its dashboard body,
 * that builds the screen when it is called. Such a function fills the screen's Dependencies with
 * pointers to view models owned by the services and with small functions that push or pop routes
 * or read the settings at the moment of the call. Most screens therefore share their view models;
 * the stock transfer screen gets one of its own. navigator_ must exist before registration, and
 * services_ too, because the purchasing registration asks for the sign-in view model at once.
 */
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/accounts_wiring.h"
#include "app/sync_exchange_part.h"
#include "app/compliance_wiring.h"
#include "app/back_office_wiring.h"
#include "app/counter_wiring.h"
#include "app/laundry_part.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "platform/print_service.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/customer_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/inventory_repository.h"
#include "repositories/product_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/receiving_repository.h"
#include "repositories/stock_transfer_repository.h"
#include "repositories/supplier_ledger_repository.h"
#include "repositories/user_repository.h"
#include "services/stock_transfer_sync.h"
#include "services/thermal_printer_service.h"
#include "utils/background.h"
#include "viewmodels/access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"

namespace qpos {

// The back office: the dashboard (the shell's body), the owner's view, the
// settings and users, the catalogue, customers, stock, purchasing and reports,
// each area registered on its own.
void QuorvelPosApp::registerBackOfficeScreens() {
    registerDashboardScreens();
    registerSettingsScreens();
    registerCustomerScreens();
    registerCatalogueScreens();
    registerStockScreens();
    registerPurchasingScreens();
    registerReportsCenterScreen();
}

// The dashboard (the home shell's body) and the owner's view over the same figures.
void QuorvelPosApp::registerDashboardScreens() {
    // Stored as a function so that the dashboard's view model, and the first load that comes with
    // it, wait until the body is asked for.
    homeBodies_.dashboard = [this]() -> QWidget* {
        DashboardScreen::Dependencies deps;
        deps.dashboard = &services_->backOffice().dashboardViewModel();
        deps.auth = &services_->accounts().auth();
        deps.settings = &services_->core().settings();
        deps.sync = &services_->sync().backendSync();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // The list holds the revision followers that go with this screen: here the dashboard
        // figures alone, though the screen also reads the sign-in, settings and sync view models.
        return showing(new DashboardScreen(std::move(deps)), {&services_->backOffice().dashboardViewModel().revisions()});
    };
    // The owner's executive home over the same figures; the shell's
    // "Owner" button and the admin tools lead here.
    navigator_->setScreenFactory(routes::mobileOwner, [this](const QVariant&) -> QWidget* {
        // Uses the same dashboard view model as the home body, so both show one set of figures and
        // share one follower. It takes the compliance view model where the dashboard takes the
        // settings.
        MobileOwnerScreen::Dependencies deps;
        deps.dashboard = &services_->backOffice().dashboardViewModel();
        deps.auth = &services_->accounts().auth();
        deps.sync = &services_->sync().backendSync();
        deps.compliance = &services_->compliance().complianceViewModel();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        return showing(new MobileOwnerScreen(std::move(deps)), {&services_->backOffice().dashboardViewModel().revisions()});
    });
}

// The directory and the form work over one customer view model. They pass the chosen customer
// between them only as the route's argument, so the variant made in openForm and the check in the
// form's factory have to agree on the type.
void QuorvelPosApp::registerCustomerScreens() {
    // Customers: the directory (with the profile and payment panels) and the
    // form, empty for "/customer-form" or the Customer handed in.
    navigator_->setScreenFactory(routes::customers, [this](const QVariant&) -> QWidget* {
        CustomerListScreen::Dependencies deps;
        deps.customers = &services_->backOffice().customerViewModel();
        // With a customer, the variant carries a copy of it and the form opens on that copy;
        // without one, an empty variant is pushed and the form opens blank.
        deps.hooks.openForm = [this](const std::optional<Customer>& customer) {
            navigator_->push(routes::customerForm, customer ? QVariant::fromValue(*customer) : QVariant());
        };
        // Keeps two cases apart: no value means the settings are not loaded yet, while an empty
        // list means they are loaded and hold no payment methods. It is read at each call, so
        // settings loaded after the screen opened are seen.
        deps.hooks.paymentMethods = [this]() -> std::optional<QList<PaymentMethodConfig>> {
            const auto& settings = services_->core().settings().settings();
            if (!settings) return std::nullopt;
            return settings->paymentMethodConfigs;
        };
        // Empty until the settings are loaded; the address below follows the same rule.
        deps.hooks.storeName = [this] {
            const auto& settings = services_->core().settings().settings();
            return settings ? settings->storeName : QString();
        };
        deps.hooks.storeAddress = [this] {
            const auto& settings = services_->core().settings().settings();
            return settings ? settings->address : QString();
        };
        // The dialog blocks until it is answered and gives an empty string when it is cancelled,
        // so an empty path means nothing is to be written.
        deps.hooks.choosePdfPath = [this](const QString& suggested) {
            return QFileDialog::getSaveFileName(this, QStringLiteral("Save Statement of Account"), suggested,
                                                QStringLiteral("PDF (*.pdf)"));
        };
        return showing(new CustomerListScreen(std::move(deps)), {&services_->backOffice().customerViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::customerForm, [this](const QVariant& args) -> QWidget* {
        CustomerFormScreen::Dependencies deps;
        deps.customers = &services_->backOffice().customerViewModel();
        // The check matters because value<Customer>() on an empty variant would give a
        // default-made Customer, and the form would then hold a customer where it should have
        // none.
        if (args.canConvert<Customer>()) deps.customer = args.value<Customer>();
        deps.close = [this] { navigator_->pop(); };
        return showing(new CustomerFormScreen(std::move(deps)), {&services_->backOffice().customerViewModel().revisions()});
    });
}

// Inventory, expiry tracking and stock transfers.
void QuorvelPosApp::registerStockScreens() {
    // The inventory command centre and expiry tracking.
    navigator_->setScreenFactory(routes::inventory, [this](const QVariant&) -> QWidget* {
        // Loads the catalogue only when it is empty and no load is running. With one product or
        // more the list in memory is used as it is; a shop with no products at all starts a load
        // at each opening.
        if (auto& catalog = services_->backOffice().productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("inventory"));
        InventoryScreen::Dependencies deps;
        deps.inventory = &services_->backOffice().inventoryViewModel();
        deps.products = &services_->backOffice().productViewModel();
        deps.settings = &services_->core().settings();
        // Needs both the shop's setting and the module enabled for the sign-in. Settings not
        // loaded yet count as off, and the order of the tests keeps the null settings from being
        // read.
        deps.coffeeShopEnabled = [this] {
            const auto& settings = services_->core().settings().settings();
            return settings && settings->enableCoffeeShop &&
                   services_->accounts().auth().isModuleEnabled(QStringLiteral("coffee_shop"));
        };
        deps.printers = {&services_->counter().thermalPrinter(), &services_->counter().printService()};
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // The product travels as a copy inside the variant, so the product form does not depend on
        // the inventory list staying unchanged.
        deps.editProduct = [this](const Product& product) {
            navigator_->push(routes::productForm, QVariant::fromValue(product));
        };
        deps.close = [this] { navigator_->pop(); };
        // Two followers, because the screen is built over the stock and the catalogue, which are
        // reloaded separately.
        return showing(new InventoryScreen(std::move(deps)),
                       {&services_->backOffice().inventoryViewModel().revisions(), &services_->backOffice().productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::expiryTracking, [this](const QVariant&) -> QWidget* {
        ExpiryTrackingScreen::Dependencies deps;
        deps.expiry = &services_->backOffice().expiryViewModel();
        deps.auth = &services_->accounts().auth();
        deps.settings = &services_->core().settings();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        return showing(new ExpiryTrackingScreen(std::move(deps)), {&services_->backOffice().expiryViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::stockTransfers, [this](const QVariant&) -> QWidget* {
        // The product list is shared with the other stock and purchasing screens, so the same test
        // as for the inventory applies; only the transfer state is made anew.
        if (auto& catalog = services_->backOffice().productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
            catalog.loadProductsInBackground(QStringLiteral("stock transfers"));
        // Each opening starts with its own state: no draft, first branches chosen.
        auto* transfers = new StockTransferViewModel(StockTransferViewModel::Dependencies{
            services_->backOffice().stockTransfers(), services_->backOffice().stockTransferSync()});
        StockTransferScreen::Dependencies deps;
        deps.transfers = transfers;
        deps.products = &services_->backOffice().productViewModel();
        deps.settings = &services_->core().settings();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        auto* screen = new StockTransferScreen(std::move(deps));
        // The screen's constructor needs the view model, so the parent can be set only afterwards.
        // From here the screen owns it: Qt deletes children in the base class destructor, after
        // the screen's own destructor body and members are done, so those can still use it.
        transfers->setParent(screen);
        // Returned without showing(), unlike the other screens here: the transfer view model lives
        // and dies with this one screen, and no shared follower is handed over.
        return screen;
    });
}

// Purchase orders, receiving and the supplier ledger, acting as the signed-in user.
void QuorvelPosApp::registerPurchasingScreens() {
    // Asked for at registration, so the sign-in view model is made here if nothing has made it
    // before. The pointer can be kept, since AccountsPart makes that object once and does not
    // replace it.
    AuthViewModel* auth = &services_->accounts().auth();
    // Three functions rather than fixed values, so a screen that stays open sees a change of user.
    // With nobody signed in, name and role are empty strings, while a right is always answered by
    // can(). The factories below each capture a copy, which outlives this function.
    const PurchasingUser user{[auth] { return auth->currentUser() ? auth->currentUser()->name : QString(); },
                              [auth] { return auth->currentUser() ? auth->role() : QString(); },
                              [auth](const QString& key) { return auth->can(key); }};
    navigator_->setScreenFactory(routes::purchaseOrders, [this, user](const QVariant&) -> QWidget* {
        return showing(
            new PurchaseOrdersScreen({&services_->backOffice().purchaseOrderViewModel(), &services_->backOffice().productViewModel(), user}),
            {&services_->backOffice().purchaseOrderViewModel().revisions(), &services_->backOffice().productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::receiving, [this, user](const QVariant&) -> QWidget* {
        return showing(new ReceivingScreen({&services_->backOffice().receivingViewModel(), user,
                                            [this](const QString& route) { navigator_->push(route); }}),
                       {&services_->backOffice().receivingViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::supplierLedger, [this, user](const QVariant&) -> QWidget* {
        SupplierLedgerScreen::Dependencies deps;
        deps.ledger = &services_->backOffice().supplierLedgerViewModel();
        deps.user = user;
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        // The pointer is taken when the screen is made, but the settings behind it are read at
        // each call. Here settings that are not loaded give an empty list, so the ledger cannot
        // tell them from a shop without payment methods, as the customer directory can.
        SettingsViewModel* settings = &services_->core().settings();
        deps.paymentMethods = [settings] {
            return settings->settings() ? settings->settings()->paymentMethodConfigs : QList<PaymentMethodConfig>{};
        };
        return showing(new SupplierLedgerScreen(std::move(deps)), {&services_->backOffice().supplierLedgerViewModel().revisions()});
    });
}

// The reports center reads the view models as they are; it loads nothing on opening.
void QuorvelPosApp::registerReportsCenterScreen() {
    navigator_->setScreenFactory(routes::reportsCenter, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->accounts().auth();
        SettingsViewModel* settings = &services_->core().settings();
        ReportsCenterScreen::Dependencies deps;
        // Builds a new Access at each call. Its two functions ask the sign-in view model whenever
        // they are used, but the laundry flag is a plain bool fixed at the call, false while the
        // settings are not loaded. If the laundry is switched on later, an Access already handed
        // out still says false, and deps.access has to be called again.
        deps.access = [auth, settings] {
            const auto& store = settings->settings();
            return reports_center::Access{[auth](const QString& key) { return auth->can(key); },
                                          [auth](const QString& key) { return auth->isModuleEnabled(key); },
                                          store && store->enableLaundryShop};
        };
        // The two objects that deps.access reads from. If access comes to depend on another
        // object, that one belongs here as well.
        deps.accessNotifiers = {auth, settings};
        deps.sales = &services_->counter().salesViewModel();
        deps.inventory = &services_->backOffice().inventoryViewModel();
        deps.customers = &services_->backOffice().customerViewModel();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        // The laundry figures count the orders of the laundry board; a shop
        // that has not opened it yet loads them once (a few indexed reads).
        if (const auto& store = settings->settings();
            store && store->enableLaundryShop && auth->isModuleEnabled(QStringLiteral("laundry_shop"))) {
            // Asking for laundry() makes the whole laundry part on first use, so this stays inside
            // the test: a shop without the module builds nothing, and deps.laundry is left unset.
            LaundryViewModel* laundry = &services_->laundry().viewModel();
            deps.laundry = laundry;
            // A zero timer runs the load from the event loop, after this factory has returned its
            // screen. With the view model as its context, the call is dropped if that object is
            // destroyed first.
            if (!laundry->isLoaded() && !laundry->isLoading())
                QTimer::singleShot(0, laundry, [laundry] {
                    // The load runs outside the factory, so its errors are caught here: a failure
                    // ends as a debug line under this name, and the reports center stays open.
                    runGuarded(
                        QStringLiteral("Laundry figures"), [laundry] { laundry->load(); }, FailureMode::DebugLine);
                });
        }
        return showing(new ReportsCenterScreen(std::move(deps)),
                       {&services_->counter().salesViewModel().revisions(), &services_->backOffice().inventoryViewModel().revisions(),
                        &services_->backOffice().customerViewModel().revisions()});
    });
}

}  // namespace qpos
