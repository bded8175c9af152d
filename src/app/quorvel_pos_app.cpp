#include "app/quorvel_pos_app.h"

#include <QApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStackedWidget>

#include "app/app_services.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/window_wiring.h"
#include "models/module_visibility.h"
#include "models/theme_mode.h"
#include "platform/bluetooth_scanner.h"
#include "platform/in_memory_secret_store.h"
#include "platform/printer_link.h"
#include "platform/secret_store.h"
#include "platform/settings_preference_store.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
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
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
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
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/electronics_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/purchase_order_repository.h"
#include "repositories/user_repository.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backup_service.h"
#include "services/compliance_command_center_service.h"
#include "services/customer_ux_preferences.h"
#include "services/data_reset_service.h"
#include "services/device_admin_check.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/login_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "services/reprint_control_service.h"
#include "services/session_service.h"
#include "services/shortcut_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/master_data_push.h"
#include "services/sync/shared_settings_push.h"
#include "services/thermal_printer_service.h"
#include "utils/app_crash_logger.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "utils/clock.h"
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
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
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

namespace {

// Closing the window while a page holds unsaved edits asks first
// (LeaveGuard); "Cancel" keeps the window open.
class CloseGuard : public QObject {
public:
    CloseGuard(QWidget* window, QWidget* pages) : QObject(window), window_(window), pages_(pages) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Close || agreed_ || !LeaveGuard::anyUnsaved(pages_))
            return false;
        event->ignore();
        LeaveGuard::leaveAfterAsking(pages_, [this] {
            agreed_ = true;
            window_->close();
        });
        return true;
    }

private:
    QWidget* window_;
    QWidget* pages_;
    bool agreed_ = false;
};

}  // namespace

// Writes the whole file or nothing (the old file stays on failure).
void writeBytesToFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError::state(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
}

void applyTheme(bool dark) {
    // Setting the application's palette or style sheet polishes every widget
    // again (hundreds of milliseconds with a few screens open): only a change
    // is applied, so a reload of unchanged settings costs nothing.
    const ColorTokens& t = AppTheme::tokens(dark);
    const QPalette palette = AppTheme::palette(t);
    if (QApplication::palette() != palette) QApplication::setPalette(palette);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QString sheet = AppTheme::styleSheet(t);
        if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
    }
}

QuorvelPosApp::QuorvelPosApp(AppServices* services, AccessContext* access, QWidget* parent)
    : QMainWindow(parent), services_(services), access_(access), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("quorvelPosApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    placeMainWindow(this, services_ ? &services_->preferences() : nullptr);
    setCentralWidget(pages_);
    navigator_ = new Navigator(pages_, access_, this);
    AppMessenger::attachHost(this);
    TabFocusRule::install();
    new CloseGuard(this, pages_);

    navigator_->setScreenFactory(routes::splash, [this](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        if (services_) {
            actions.restoreSession = [this] { services_->auth().restoreSession(); };
            actions.logout = [this] { services_->auth().logout(); };
            actions.restoredRoute = [this] { return services_->auth().restoredRoute(); };
            actions.kioskTerminal = [this] { return services_->auth().onKioskTerminal(); };
            actions.openKiosk = [this] { openKioskMode(); };
        }
        return new SplashScreen(access_, navigator_, actions);
    });

    if (services_) {
        navigator_->setSignOutAction([this] { services_->auth().logout(); });
        registerSignInScreens();
        // Each area registers its screens (and the home shell's bodies it
        // provides) in its own file, app/<area>_wiring.cpp.
        registerCounterScreens();
        registerBackOfficeScreens();
        registerComplianceScreens();
        registerSyncScreens();
        registerQueueingScreens();
        registerCoffeeScreens();
        registerLaundryScreen();
        registerElectronicsScreens();
        registerKitchenScreens();
        registerHomeShell();
        // The theme follows the settings: loaded, saved, or switched on this device.
        auto followTheme = [this] { setDarkMode(services_->settings().themeMode() == ThemeMode::dark); };
        connect(&services_->settings(), &SettingsViewModel::changed, this, followTheme);
        followTheme();
        // A signed-out user never stays on a signed-in page.
        // Only the change from signed in to signed out navigates; other notifications
        // (loading, user lists) leave the pages alone.
        connect(&services_->auth(), &AuthViewModel::changed, this, [this] {
            const bool signedIn = services_->auth().currentUser().has_value();
            const bool signedOut = wasSignedIn_ && !signedIn;
            wasSignedIn_ = signedIn;
            if (signedOut && navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        });
        // A terminal without the administrator's initial password asks for it
        // once; dismissed, the sign-in screen offers it again.
        // Asked once the first start's credential is ready, so the window
        // shows without waiting for it.
        services_->whenAdminCredentialReady(this, [this] {
            if (services_->users().needsInitialAdminPassword()) openInitialAdminPasswordDialog();
        });
    }
    navigator_->push(routes::splash);
}

void QuorvelPosApp::registerSignInScreens() {
    navigator_->setScreenFactory(routes::login, [this](const QVariant&) -> QWidget* {
        services_->auth().loadUsers();
        auto* login = new LoginScreen(
            services_->auth(), &services_->settings(),
            [this] {
                const StartRoute next = decideStartRoute(*access_);
                if (next.signOut) {
                    // A display user whose display this store does not run is not left
                    // signed in on the login screen: signed out, told why.
                    services_->auth().logout();
                    AppMessenger::showMessage(
                        QStringLiteral("This display is not turned on for this store. An owner or admin can turn "
                                       "it on in Settings."),
                        true);
                    return;
                }
                navigator_->pushAndRemoveAll(next.route);
            },
            [this] { services_->refresh().bump(); });
        // Not offered while the dialog itself is open: its frame would show around the dialog.
        login->setAdminSetup({[this] {
                                  const auto* open = findChild<InitialAdminPasswordDialog*>();
                                  return services_->users().needsInitialAdminPassword() && !(open && open->isVisible());
                              },
                              [this] { openInitialAdminPasswordDialog(); }});
        QPointer<LoginScreen> screen(login);
        login->setLocalHostNetwork([this, screen] {
            if (!screen) return;
            LocalHostNetworkActions actions;
            actions.network = &services_->localNetwork();
            actions.confirmAdmin = [this](QWidget* host, std::function<void()> proceed) {
                DeviceAdminPrompt::ask(host, services_->deviceAdminCheck(),
                                       QStringLiteral("Joining or leaving a Local Host needs the administrator "
                                                      "password or an owner or admin PIN of this terminal."),
                                       [proceed](const PrivilegedApprover&) { proceed(); });
            };
            actions.joined = [screen] {
                if (screen) screen->setMode(LoginScreen::Mode::pin);
            };
            actions.disconnected = [this, screen] {
                if (!screen) return;
                services_->refresh().bump();
                screen->setMode(LoginScreen::Mode::password);
            };
            showLocalHostNetworkModal(screen, services_->localHostJoin(), actions);
        });
        login->setDeviceAdminCheck(&services_->deviceAdminCheck());
        return login;
    });
}

// "/home" and "/dashboard": the home shell over the bodies the areas provide.
void QuorvelPosApp::registerHomeShell() {
    // "/dashboard" opens the same home shell as "/home".
    for (const QString& route : {routes::home, routes::dashboard}) {
        navigator_->setScreenFactory(route, [this, route](const QVariant&) -> QWidget* {
            HomeShellScreen::Dependencies deps;
            deps.navigator = navigator_;
            deps.route = route;
            deps.environment = {&services_->auth(), &services_->settings(), &services_->compliance(),
                                &services_->uxPreferences(), &services_->printerStatus()};
            deps.environment.routeOpens = [this](const QString& r) { return navigator_->opensFor(r); };
            deps.shifts = &services_->cashierShifts();
            deps.sync = &services_->backendSync();
            deps.pos = &services_->posViewModel();
            deps.bodies = homeBodies_;
            deps.dialogs = homeDialogs_;
            return new HomeShellScreen(std::move(deps));
        });
    }
}

void QuorvelPosApp::openInitialAdminPasswordDialog() {
    if (!services_ || findChild<InitialAdminPasswordDialog*>()) return;
    QPointer<QuorvelPosApp> self(this);
    InitialAdminPasswordDialog::openOver(
        this,
        [self](QObject* guard, const QString& password, InitialAdminPasswordDialog::Answered answered) {
            if (self) self->services_->users().setInitialAdminPasswordWhileAlive(guard, password, std::move(answered));
        },
        [self] {
            if (!self) return;
            // The sign-in screen drops its offer once the password is set and takes the focus back.
            for (LoginScreen* login : self->findChildren<LoginScreen*>()) {
                login->refreshAdminSetup();
                if (login->isVisible()) login->initialFocusField()->setFocus(Qt::OtherFocusReason);
            }
        });
    for (LoginScreen* login : findChildren<LoginScreen*>()) login->refreshAdminSetup();
}

void QuorvelPosApp::setDarkMode(bool dark) {
    dark_ = dark;
    applyTheme(dark);
}

}  // namespace qpos
