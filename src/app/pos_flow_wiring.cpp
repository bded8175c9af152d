/*
 * Connects the counter's dialogs, sale completion, shortcuts and host sync to the application's
 * services. Each function returns a struct of pointers and callbacks; the discount, serial and
 * device registration parts are built once here and reused by other wiring. Callbacks look up
 * users, settings and records when they run, not when they are wired, so they follow sign-in and
 * settings changes. The services must outlive whatever holds these structs, while the navigator is
 * guarded and a route request after its end does nothing.
 */
#include "app/pos_flow_wiring.h"
#include "app/counter_wiring.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/local_host_wiring.h"

#include "app/app_services.h"
#include "app/electronics_part.h"
#include "models/module_visibility.h"
#include "models/role_registry.h"
#include "models/store_settings.h"
#include "presentation/shell/navigator.h"
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/user_repository.h"
#include "services/app_refresh_controller.h"
#include "services/branch_terminal_service.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/manager_approver.h"
#include "services/offline_compliance_service.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// The shift service and settings are handed over as pointers, while the permission check and the
// user are asked for at each call, so the dialog follows whoever is signed in then.
OpenShiftDialog::Dependencies openShiftDependencies(AppServices& services) {
    OpenShiftDialog::Dependencies deps;
    AuthViewModel* auth = &services.accounts().auth();
    deps.shifts = &services.counter().cashierShifts();
    deps.settings = &services.core().settings();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.currentUser = [auth] { return auth->currentUser(); };
    return deps;
}

discount_approval::Dependencies discountApprovalDependencies(AppServices& services) {
    discount_approval::Dependencies deps;
    AppServices* app = &services;
    AuthViewModel* auth = &services.accounts().auth();
    // Reads the users afresh at each call, so someone deactivated or given another role since the
    // screen opened is judged by the present record. Roles are normalized before the comparison
    // because the stored spelling may differ from the one in approverRoles.
    deps.approvers = [app] {
        QList<DiscountApprover> out;
        for (const User& u : app->accounts().users().getUsers())
            if (u.isActive && ManagerApprover::approverRoles().contains(RoleRegistry::normalize(u.role)))
                out << DiscountApprover{u.id, u.name};
        return out;
    };
    deps.requesterId = [auth] {
        const std::optional<User> user = auth->currentUser();
        // An empty id means that nobody is signed in.
        return user ? user->id : QString();
    };
    deps.settings = &services.core().settings();
    return deps;
}

SerialSaleWiring serialSaleWiring(AppServices& services, bool forSignedInUser) {
    SerialSaleWiring w;
    AppServices* s = &services;
    AuthViewModel* auth = &services.accounts().auth();
    // Asked at the time of the sale, so switching the module on or off takes effect without
    // rebuilding the screen. Until settings are loaded the answer is no.
    w.on = [s, auth, forSignedInUser] {
        const auto& settings = s->core().settings().settings();
        if (!settings) return false;
        const ModuleFlags flags = ModuleFlags::of(*settings);
        // Here the store's switch alone decides, whatever the cashier may see; the user's modules
        // are consulted only on the path below.
        if (!forSignedInUser) return flags.enableElectronicsAppliances;
        // Either tracking module is enough for the first argument: with serial_imei_tracking off
        // and warranty_serial_tracking on it is still true. The parent electronics module and the
        // store's flags are passed beside it and weighed by electronicsChild.
        return ModuleVisibility::electronicsChild(auth->isModuleEnabled(QStringLiteral("serial_imei_tracking")) ||
                                                      auth->isModuleEnabled(QStringLiteral("warranty_serial_tracking")),
                                                  auth->isModuleEnabled(QStringLiteral("electronics_appliances")),
                                                  &flags);
    };
    // Passes the product's name as well as its id, so the repository can match units by either.
    w.capture.available = [s](const CartItem& line) {
        return s->electronics().repository().availableSerialItemsForProduct(line.product.id, line.product.name);
    };
    w.capture.isSold = [s](const QString& serial, const QString& imei) {
        return s->electronics().repository().isSold(serial, imei);
    };
    // Searches the catalogue the counter has in memory, not the database. A product that is not
    // loaded there gives nullopt, which the capture has to expect for a bundle's component.
    w.capture.product = [s](const QString& id) -> std::optional<Product> {
        for (const Product& p : s->counter().posViewModel().products())
            if (p.id == id) return p;
        return std::nullopt;
    };
    w.markSold = [s](const QString& customerId, const QList<ElectronicsSoldSerialInput>& units, const QString& soldAt,
                     const QString& saleId) {
        s->electronics().repository().markSerialsSold(customerId, units, soldAt, saleId);
    };
    return w;
}

// Differs from the payment screen's wiring in two ways that matter: serial capture ignores the
// signed-in user's modules, and customers are read straight from the repository, so no view model
// has to be loaded first.
SaleCompletionFlow::Dependencies posFlowDependencies(AppServices& services, Navigator& navigator) {
    SaleCompletionFlow::Dependencies deps;
    AuthViewModel* auth = &services.accounts().auth();
    QPointer<Navigator> nav(&navigator);
    deps.pos = &services.counter().posViewModel();
    deps.settings = &services.core().settings();
    deps.shifts = &services.counter().cashierShifts();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.currentUser = [auth] { return auth->currentUser(); };
    deps.moduleEnabled = [auth](const QString& key) { return auth->isModuleEnabled(key); };
    deps.openRoute = [nav](const QString& route, const QVariant& argument) {
        if (nav) nav->push(route, argument);
    };
    deps.printer = &services.counter().saleReceiptPrinter();
    deps.registerDevice = checkoutDeviceRegistration(services);
    AppServices* app = &services;
    deps.customers = [app] { return app->backOffice().customers().getCustomers(); };
    deps.discountApproval = discountApprovalDependencies(services);
    SerialSaleWiring serials = serialSaleWiring(services, false);
    // The parts of the local wiring are moved out, so it must not be used after these three lines.
    deps.serialCaptureOn = std::move(serials.on);
    deps.serials = std::move(serials.capture);
    deps.markSerialsSold = std::move(serials.markSold);
    // Nothing to reload after a sale: the catalogue patches the products the
    // sale changed (PosCatalogFollower), and the screens that show stock and
    // sales follow the refresh revision the sale bumped, each once it is shown.
    return deps;
}

std::function<QVariantMap(const QString& pin)> checkoutDeviceRegistration(AppServices& services) {
    AppServices* s = &services;
    return [s](const QString& pin) {
        TerminalRegistrationOptions options;
        // The actor is whoever is signed in when the PIN is entered, not when the screen was
        // wired; it is empty if nobody is. The PIN travels separately, as the approval.
        options.actor = s->accounts().auth().currentUser();
        return s->accounts().branchTerminals().registerCurrentDeviceWithPin(options, pin);
    };
}

PosShortcuts::Dependencies posKeyDependencies(AppServices& services, Navigator& navigator, PosScreenFlows* flows) {
    PosShortcuts::Dependencies deps;
    AuthViewModel* auth = &services.accounts().auth();
    QPointer<Navigator> nav(&navigator);
    deps.pos = &services.counter().posViewModel();
    deps.settings = &services.core().settings();
    // Stored as a plain pointer without taking ownership, so the flows must live at least as long
    // as the shortcuts.
    deps.flows = flows;
    deps.preferences = &services.core().preferences();
    deps.openRoute = [nav](const QString& route, const QVariant& argument) {
        if (nav) nav->push(route, argument);
    };
    deps.logout = [auth] { auth->logout(); };
    return deps;
}

PosHostSync::Dependencies posHostSyncDependencies(AppServices& services) {
    AppServices* app = &services;
    PosHostSync::Dependencies deps;
    deps.settings = [app]() -> const StoreSettings* {
        const auto& loaded = app->core().settings().settings();
        // Null means that settings are not loaded yet, and the caller has to test for it.
        return loaded ? &*loaded : nullptr;
    };
    deps.sendShifts = [app](const QString& host, int port) {
        return app->localHost().localNetwork().client().submitPendingShiftsToHost(host, port);
    };
    deps.sendSales = [app](const QString& host, int port) {
        return app->localHost().localNetwork().client().submitPendingTransactionsToHost(host, port);
    };
    deps.reloadProducts = [app] { return app->accounts().auth().reloadProductsFromHost(); };
    deps.reloadError = [app] { return app->accounts().auth().errorMessage(); };
    deps.importLeftOut = [app] { return app->localHost().localHostCatalog().lastSalesLeftOut(); };
    // Turns a sync outcome into one entry of the compliance log. The link summary is read here, so
    // the pending figure is what is waiting at the time of recording. Sales and shifts are added
    // together: 5 sales and 1 shift sent count as 6, and 1 failed sale with 2 conflicts counts as
    // 3 failed.
    deps.recordRun = [app](const pos_host_sync::Outcome& outcome, const QString& message) {
        const HostLinkSummary link = app->compliance().offlineCompliance().hostLink();
        app->compliance().offlineCompliance().recordFinishedRun(
            QString::fromLatin1(kHostSyncAction), !outcome.failed(), message, link.salesToSend + link.shiftsToSend,
            outcome.sales.sent + outcome.shifts.sent,
            outcome.sales.failed + outcome.shifts.failed + outcome.conflicts());
    };
    // Settings are loaded first so that the later reloads can work from the new values. The bump
    // comes last, after the view models have been told to reload, to wake the remaining followers
    // of the refresh revision.
    deps.reloadAll = [app] {
        app->core().settings().loadSettings();
        app->counter().posViewModel().initialize();
        app->counter().salesViewModel().loadTransactions();
        app->backOffice().dashboardViewModel().load(QStringLiteral("local_host_sync"));
        app->core().refresh().bump();
    };
    return deps;
}

}  // namespace qpos
