#include "app/quorvel_pos_app.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include "app/app_services.h"
#include "presentation/shell/navigator.h"
#include "models/theme_mode.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/settings/settings_entry_screen.h"
#include "viewmodels/settings_entries.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "repositories/product_recipe_repository.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/page_scaffold.h"
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "viewmodels/start_routing.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/shell/window_placement.h"
#include "repositories/user_repository.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "utils/app_theme.h"
#include "widgets/app_messenger.h"
#include "viewmodels/access_context.h"
#include "platform/print_service.h"
#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/reading_screen.h"
#include "presentation/screens/shifts/shift_dialogs.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "services/cash_drawer_service.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "viewmodels/reading_screen_rules.h"

namespace qpos {

void applyTheme(bool dark) {
    const ColorTokens& t = AppTheme::tokens(dark);
    QApplication::setPalette(AppTheme::palette(t));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(AppTheme::styleSheet(t));
}

QuorvelPosApp::QuorvelPosApp(AppServices* services, AccessContext* access, QWidget* parent)
    : QMainWindow(parent), services_(services), access_(access), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("quorvelPosApp"));
    setWindowTitle(QStringLiteral("Quorvel POS"));
    placeMainWindow(this, services_ ? &services_->preferences() : nullptr);
    setCentralWidget(pages_);
    navigator_ = new Navigator(pages_, access_, this);
    AppMessenger::attachHost(this);

    navigator_->setScreenFactory(QStringLiteral("/"), [this](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        if (services_) {
            actions.restoreSession = [this] { services_->auth().restoreSession(); };
            actions.logout = [this] { services_->auth().logout(); };
        }
        return new SplashScreen(access_, navigator_, actions);
    });

    if (services_) {
        navigator_->setScreenFactory(QStringLiteral("/login"), [this](const QVariant&) -> QWidget* {
            services_->auth().loadUsers();
            auto* login = new LoginScreen(
                services_->auth(), &services_->settings(),
                [this] { navigator_->pushAndRemoveAll(decideStartRoute(*access_).route); },
                [this] { services_->refresh().bump(); });
            login->setAdminSetup({[this] { return services_->users().needsInitialAdminPassword(); },
                                  [this] { openInitialAdminPasswordDialog(); }});
            return login;
        });
        // "/dashboard" opens the same home shell as "/home".
        for (const QString& route : {QStringLiteral("/home"), QStringLiteral("/dashboard")}) {
            navigator_->setScreenFactory(route, [this, route](const QVariant&) -> QWidget* {
                HomeShellScreen::Dependencies deps;
                deps.navigator = navigator_;
                deps.route = route;
                deps.environment = {&services_->auth(), &services_->settings(), &services_->compliance(),
                                    &services_->uxPreferences()};
                deps.shifts = &services_->cashierShifts();
                deps.sync = &services_->backendSync();
                deps.pos = &services_->posViewModel();
                deps.bodies = homeBodies_;
                deps.dialogs = homeDialogs_;
                return new HomeShellScreen(std::move(deps));
            });
        }
        // The settings entry lists the settings pages this user may open.
        navigator_->setScreenFactory(QStringLiteral("/settings"), [this](const QVariant&) -> QWidget* {
            const auto pages = settingsEntryRoutes(services_->access(), [this](const QString& route) {
                return navigator_->hasScreen(route);
            });
            return new SettingsEntryScreen(pages, [this](const QString& route) { navigator_->push(route); });
        });
        navigator_->setScreenFactory(QStringLiteral("/shortcut-settings"), [this](const QVariant&) -> QWidget* {
            return new ShortcutSettingsScreen(&services_->preferences());
        });
        // A saved permission change bumps the refresh signal: every signed-in
        // check, the shell's gates included, follows without a restart.
        navigator_->setScreenFactory(QStringLiteral("/user-management"), [this](const QVariant&) -> QWidget* {
            UserManagementScreen::Dependencies deps;
            deps.auth = &services_->auth();
            deps.roles = &services_->rolePermissions();
            deps.settings = &services_->settings();
            deps.openRolePermissions = [this] { navigator_->push(QStringLiteral("/role-permissions")); };
            deps.permissionsChanged = [this] { services_->refresh().bump(); };
            return new UserManagementScreen(std::move(deps));
        });
        navigator_->setScreenFactory(QStringLiteral("/role-permissions"), [this](const QVariant&) -> QWidget* {
            return new RolePermissionsScreen(
                {&services_->auth(), &services_->rolePermissions(), [this] { services_->refresh().bump(); }});
        });
        // The product form: empty for "/product-form", or the Product handed in as the argument.
        navigator_->setScreenFactory(QStringLiteral("/product-form"), [this](const QVariant& args) -> QWidget* {
            std::optional<Product> edited;
            if (args.canConvert<Product>()) edited = args.value<Product>();
            if (services_->productViewModel().products().isEmpty()) services_->productViewModel().loadProducts();
            ProductFormScreen::Dependencies deps;
            deps.form = new ProductFormViewModel(services_->productViewModel(), &services_->productRecipes(), edited);
            deps.auth = &services_->auth();
            deps.settings = &services_->settings();
            deps.close = [this] { navigator_->pop(); };
            deps.pickImage = [this] {
                return QFileDialog::getOpenFileName(this, QStringLiteral("Choose Image"), {},
                                                    QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
            };
            return new ProductFormScreen(std::move(deps));
        });
        // Until the product list exists, its page leads to the product form.
        navigator_->setScreenFactory(QStringLiteral("/products"), [this](const QVariant&) -> QWidget* {
            auto* page = new PageScaffold(QStringLiteral("Products"));
            page->setObjectName(QStringLiteral("productsPlaceholder"));
            auto* add = new QPushButton(QStringLiteral("Add Product"), page);
            add->setObjectName(QStringLiteral("productsAddProductButton"));
            connect(add, &QPushButton::clicked, this, [this] { navigator_->push(QStringLiteral("/product-form")); });
            page->body()->addStretch(1);
            page->body()->addWidget(new QLabel(QStringLiteral("The product list is not available yet."), page), 0, Qt::AlignHCenter);
            page->body()->addWidget(add, 0, Qt::AlignHCenter);
            page->body()->addStretch(1);
            return page;
        });
        registerShiftScreens();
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
            if (signedOut && navigator_->currentRoute() != QLatin1String("/login"))
                navigator_->pushAndRemoveAll(QStringLiteral("/login"));
        });
        // A terminal without the administrator's initial password asks for it
        // once; dismissed, the sign-in screen offers it again.
        if (services_->users().needsInitialAdminPassword()) {
            QPointer<QuorvelPosApp> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->openInitialAdminPasswordDialog();
            });
        }
    }
    navigator_->push(QStringLiteral("/"));
}

void QuorvelPosApp::registerShiftScreens() {
    shift_ui::SaveFileChooser chooseSavePath = [this](const QString& title, const QString& suggested,
                                                      const QString& extension) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, title, suggested,
                                                          QStringLiteral("*.") + extension);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    const shift_ui::ShiftReportOutput report{&services_->printService(), chooseSavePath};

    ShiftDialogContext dialogs;
    dialogs.auth = &services_->auth();
    dialogs.shifts = &services_->cashierShifts();
    dialogs.drawerSummary = [this](const QString& id, const QString& name, const QDateTime& from, const QDateTime& to) {
        return services_->transactions().getDrawerClosingSummary(id, name, from, to);
    };
    dialogs.storeSettings = [this] { return services_->settingsRepository().getSettings(); };
    dialogs.printer = &services_->thermalPrinter();
    dialogs.report = report;
    dialogs.logout = [](QWidget* host) {
        if (auto* shell = qobject_cast<HomeShellScreen*>(host)) shell->logoutToLogin();
    };
    homeDialogs_ = shiftDialogs(dialogs);

    auto readingScreen = [this, chooseSavePath](bool z) {
        ReadingScreen::Dependencies deps;
        deps.source = z ? readingSource(services_->zReadings()) : readingSource(services_->xReadings());
        deps.auth = &services_->auth();
        deps.paperSetting = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->printerPaperSize : QStringLiteral("58mm");
        };
        deps.print = &services_->printService();
        deps.reprintGate = &services_->readingReprintGate();
        deps.chooseSavePath = chooseSavePath;
        return new ReadingScreen(std::move(deps));
    };
    navigator_->setScreenFactory(QStringLiteral("/x-reading"),
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(false); });
    navigator_->setScreenFactory(QStringLiteral("/z-reading"),
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(true); });
    navigator_->setScreenFactory(QStringLiteral("/shift-history"), [this, report](const QVariant&) -> QWidget* {
        ShiftHistoryScreen::Dependencies deps;
        deps.loadShifts = [this](const std::optional<QString>& status) {
            return services_->shiftRepository().getShifts(status);
        };
        deps.report = report;
        return new ShiftHistoryScreen(std::move(deps));
    });
    navigator_->setScreenFactory(QStringLiteral("/cash-drawer-logs"), [this](const QVariant&) -> QWidget* {
        CashDrawerLogsScreen::Dependencies deps;
        deps.history = [this](const QString& action, const QString& search) {
            return services_->cashDrawer().history(action, search);
        };
        deps.summary = [this] { return services_->cashDrawer().summary().toMap(); };
        return new CashDrawerLogsScreen(std::move(deps));
    });
}

void QuorvelPosApp::openInitialAdminPasswordDialog() {
    if (!services_ || findChild<InitialAdminPasswordDialog*>()) return;
    QPointer<QuorvelPosApp> self(this);
    InitialAdminPasswordDialog::openOver(
        this, [self](const QString& password) { return self->services_->users().setInitialAdminPassword(password); },
        [self] {
            if (!self) return;
            // The sign-in screen drops its offer once the password is set and takes the focus back.
            for (LoginScreen* login : self->findChildren<LoginScreen*>()) {
                login->refreshAdminSetup();
                if (login->isVisible()) login->initialFocusField()->setFocus(Qt::OtherFocusReason);
            }
        });
}

void QuorvelPosApp::setDarkMode(bool dark) {
    dark_ = dark;
    applyTheme(dark);
}

}  // namespace qpos
