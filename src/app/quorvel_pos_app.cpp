#include "app/quorvel_pos_app.h"
#include "app/sync_exchange_part.h"
#include "app/compliance_wiring.h"
#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/local_host_wiring.h"

#include <QApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStackedWidget>

#include "app/app_services.h"
#include "app/window_wiring.h"
#include "models/theme_mode.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/user_repository.h"
#include "services/customer_ux_preferences.h"
#include "services/device_admin_check.h"
#include "services/local_host/local_host_network.h"
#include "services/login_service.h"
#include "services/printer_status.h"
#include "services/privileged_pin_verifier.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "viewmodels/access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/start_routing.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"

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
    placeMainWindow(this, services_ ? &services_->core().preferences() : nullptr);
    setCentralWidget(pages_);
    navigator_ = new Navigator(pages_, access_, this);
    AppMessenger::attachHost(this);
    TabFocusRule::install();
    new CloseGuard(this, pages_);

    navigator_->setScreenFactory(routes::splash, [this](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        if (services_) {
            actions.restoreSession = [this] { services_->accounts().auth().restoreSession(); };
            actions.logout = [this] { services_->accounts().auth().logout(); };
            actions.restoredRoute = [this] { return services_->accounts().auth().restoredRoute(); };
            actions.kioskTerminal = [this] { return services_->accounts().auth().onKioskTerminal(); };
            actions.openKiosk = [this] { openKioskMode(); };
        }
        return new SplashScreen(access_, navigator_, actions);
    });

    if (services_) {
        navigator_->setSignOutAction([this] { services_->accounts().auth().logout(); });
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
        auto followTheme = [this] { setDarkMode(services_->core().settings().themeMode() == ThemeMode::dark); };
        connect(&services_->core().settings(), &SettingsViewModel::changed, this, followTheme);
        followTheme();
        // A signed-out user never stays on a signed-in page.
        // Only the change from signed in to signed out navigates; other notifications
        // (loading, user lists) leave the pages alone.
        connect(&services_->accounts().auth(), &AuthViewModel::changed, this, [this] {
            const bool signedIn = services_->accounts().auth().currentUser().has_value();
            const bool signedOut = wasSignedIn_ && !signedIn;
            wasSignedIn_ = signedIn;
            if (signedOut && navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
        });
        // A terminal without the administrator's initial password asks for it
        // once; dismissed, the sign-in screen offers it again.
        // Asked once the first start's credential is ready, so the window
        // shows without waiting for it.
        services_->accounts().whenAdminCredentialReady(this, [this] {
            if (services_->accounts().users().needsInitialAdminPassword()) openInitialAdminPasswordDialog();
        });
    }
    navigator_->push(routes::splash);
}

void QuorvelPosApp::registerSignInScreens() {
    navigator_->setScreenFactory(routes::login, [this](const QVariant&) -> QWidget* {
        services_->accounts().auth().loadUsers();
        auto* login = new LoginScreen(
            services_->accounts().auth(), &services_->core().settings(),
            [this] {
                const StartRoute next = decideStartRoute(*access_);
                if (next.signOut) {
                    // A display user whose display this store does not run is not left
                    // signed in on the login screen: signed out, told why.
                    services_->accounts().auth().logout();
                    AppMessenger::showMessage(
                        QStringLiteral("This display is not turned on for this store. An owner or admin can turn "
                                       "it on in Settings."),
                        true);
                    return;
                }
                navigator_->pushAndRemoveAll(next.route);
            },
            [this] { services_->core().refresh().bump(); });
        // Not offered while the dialog itself is open: its frame would show around the dialog.
        login->setAdminSetup({[this] {
                                  const auto* open = findChild<InitialAdminPasswordDialog*>();
                                  return services_->accounts().users().needsInitialAdminPassword() &&
                                         !(open && open->isVisible());
                              },
                              [this] { openInitialAdminPasswordDialog(); }});
        QPointer<LoginScreen> screen(login);
        login->setLocalHostNetwork([this, screen] {
            if (!screen) return;
            LocalHostNetworkActions actions;
            actions.network = &services_->localHost().localNetwork();
            actions.confirmAdmin = [this](QWidget* host, std::function<void()> proceed) {
                DeviceAdminPrompt::ask(host, services_->accounts().deviceAdminCheck(),
                                       QStringLiteral("Joining or leaving a Local Host needs the administrator "
                                                      "password or an owner or admin PIN of this terminal."),
                                       [proceed](const PrivilegedApprover&) { proceed(); });
            };
            actions.joined = [screen] {
                if (screen) screen->setMode(LoginScreen::Mode::pin);
            };
            actions.disconnected = [this, screen] {
                if (!screen) return;
                services_->core().refresh().bump();
                screen->setMode(LoginScreen::Mode::password);
            };
            showLocalHostNetworkModal(screen, services_->localHost().localHostJoin(), actions);
        });
        login->setDeviceAdminCheck(&services_->accounts().deviceAdminCheck());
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
            deps.environment = {&services_->accounts().auth(), &services_->core().settings(), &services_->compliance().complianceViewModel(),
                                &services_->core().uxPreferences(), &services_->counter().printerStatus()};
            deps.environment.routeOpens = [this](const QString& r) { return navigator_->opensFor(r); };
            deps.shifts = &services_->counter().cashierShifts();
            deps.sync = &services_->sync().backendSync();
            deps.pos = &services_->counter().posViewModel();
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
            if (self)
                self->services_->accounts().users().setInitialAdminPasswordWhileAlive(guard, password,
                                                                                      std::move(answered));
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
