/*
 * Builds the laundry board for its route and for the home shell. The board is handed callbacks for
 * printing, settings, navigation and sign-out, and hooks that open the order dialogs and set-up
 * panels. Order hooks create a context for the screen that called them, through which dialogs ask
 * that same screen to move, cancel or print an order. Boards are made anew for each opening but
 * share one laundry view model and repository, so set-up changes go through common state.
 */
#include "app/counter_wiring.h"
#include "app/core_wiring.h"
#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/laundry_part.h"

#include <QPointer>

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "app/window_wiring.h"
#include "platform/laundry_sms_service.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/laundry/laundry_setup_tools.h"
#include "presentation/shell/navigator.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/electronics_repository.h"
#include "repositories/laundry_repository.h"
#include "services/login_service.h"
#include "services/thermal_printer_service.h"
#include "utils/app_error.h"
#include "utils/doc_layout/doc_layout.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// The laundry board: on "/laundry-shop", and as the home shell's body of a
// laundry user and of a cashier whose POS module is off.
void QuorvelPosApp::registerLaundryScreen() {
    // The pointers below belong to the app's services and are captured by copy in the callbacks,
    // so the services have to outlive the screens made here.
    auto makeLaundry = [this]() -> QWidget* {
        AuthViewModel* auth = &services_->accounts().auth();
        LaundryViewModel* laundry = &services_->laundry().viewModel();
        LaundryRepository* store = &services_->laundry().repository();
        SettingsViewModel* settings = &services_->core().settings();
        LaundryScreen::Dependencies deps;
        deps.laundry = laundry;
        // The user is read through a callback, so the register context sees whoever is signed in
        // at the time of the call, not at the time the board was made.
        deps.registerContext = {&services_->counter().cashierShifts(), [auth] { return auth->currentUser(); }};
        // Settings, recipes and supplies are likewise read at the moment of printing, so a change
        // made while the board is open reaches the next print.
        deps.printing.settings = [settings] { return settings->settings(); };
        deps.printing.printer = &services_->counter().thermalPrinter();
        deps.printing.office = &services_->counter().printService();
        deps.printing.recipe = [laundry](const QString& serviceId) { return laundry->getRecipe(serviceId); };
        deps.printing.supplies = [laundry] { return laundry->supplies(); };
        deps.printing.visitCount = [store](const QString& customerId) { return store->customerOrderCount(customerId); };
        deps.printing.saleTime = [store](const QString& saleId) { return store->saleRecordedAt(saleId); };
        // The board setting shares the SMS settings row; only the set-up may change it.
        deps.saveSmsSettings = [laundry, store](const LaundrySmsSettings& sms) {
            // The permission is tested before the write, so a refused user gets the error and the
            // stored row stays as it was. After a save the view model is loaded again, because the
            // write went to the repository directly.
            if (!laundry->canManageLaundrySetup())
                throw AppError::state(QString::fromLatin1(LaundryViewModel::kSetupRefused));
            store->saveSmsSettings(sms);
            laundry->load();
        };
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.logout = [this] {
            // Signing out runs code outside this lambda, so the guard is tested before
            // `navigator_` is touched again. The route test keeps a second sign-in page from being
            // pushed when the sign-out has already led there.
            QPointer<QuorvelPosApp> self(this);
            services_->accounts().auth().logout();
            if (self && navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        };
        // The order views and the set-up panels act through the screen that opened them.
        CustomerViewModel* customers = &services_->backOffice().customerViewModel();
        // Makes a new context on each hook call, bound to the screen passed in, so two open boards
        // do not act on each other's behalf.
        auto orderContext = [laundry, customers, settings, auth](LaundryScreen& screen) {
            LaundryOrderScreenContext c;
            c.laundry = laundry;
            c.customers = customers;
            c.settings = settings;
            // The hooks are copied with the context and may be called after the board is closed.
            // The guarded pointer is then null: actions do nothing, and the two state questions
            // answer false.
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
            // The running mark is kept by the board, so a dialog and the board's own cards ask the
            // same place whether an order is being moved.
            c.hooks.setMoving = [shown](const QString& id, bool running) {
                if (shown) shown->setMoving(id, running);
            };
            c.hooks.isPrinting = [shown](const QString& key) { return shown && shown->isPrinting(key); };
            // Either module is enough: with laundry alerts off and messenger alerts on, the answer
            // is still true.
            c.hooks.canSendSms = [auth] {
                return auth->isModuleEnabled(QStringLiteral("laundry_sms_alerts")) ||
                       auth->isModuleEnabled(QStringLiteral("messenger_sms_alerts"));
            };
            return c;
        };
        // A reference into `deps`, so the hooks have to be filled in before `deps` is moved into
        // the screen below.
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
        // Unlike the hooks that only open a dialog, this one passes the dialog function's result
        // back to the board.
        hooks.settlePayment = [orderContext](LaundryScreen& screen, const LaundryOrder& order) {
            return showLaundrySettlePayment(&screen, orderContext(screen), order);
        };
        hooks.openSmsSettings = [orderContext](LaundryScreen& screen) {
            showLaundrySmsSettings(&screen, orderContext(screen));
        };
        // The set-up panels take the view model and the settings directly; they need no order
        // context because they do not act on a single order.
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
    // The home shell gets the same builder, so its board has the same hooks and permission checks
    // as the one on the route.
    homeBodies_.laundry = makeLaundry;
}

}  // namespace qpos
