#include "app/quorvel_pos_app.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include "app/app_services.h"
#include "app/pos_flow_wiring.h"
#include "presentation/shell/navigator.h"
#include "models/theme_mode.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/role_permissions_screen.h"
#include "presentation/screens/settings/shortcut_settings_screen.h"
#include "presentation/screens/settings/settings_entry_screen.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/settings_entries.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "platform/print_service.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reprint/reprint_authorization_dialog.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "repositories/transaction_repository.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "viewmodels/customer_viewmodel.h"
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
        // The home shell's open-shift dialog is the POS one.
        homeDialogs_.openShift = [this](QWidget* host, std::function<void()> closed) {
            OpenShiftDialog::open(host, openShiftDependencies(*services_), [closed](bool) {
                if (closed) closed();
            });
        };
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
        // Customers: the directory (with the profile and payment panels) and the
        // form, empty for "/customer-form" or the Customer handed in.
        navigator_->setScreenFactory(QStringLiteral("/customers"), [this](const QVariant&) -> QWidget* {
            CustomerListScreen::Dependencies deps;
            deps.customers = &services_->customerViewModel();
            deps.hooks.openForm = [this](const std::optional<Customer>& customer) {
                navigator_->push(QStringLiteral("/customer-form"),
                                 customer ? QVariant::fromValue(*customer) : QVariant());
            };
            deps.hooks.paymentMethods = [this]() -> std::optional<QList<PaymentMethodConfig>> {
                const auto& settings = services_->settings().settings();
                if (!settings) return std::nullopt;
                return settings->paymentMethodConfigs;
            };
            deps.hooks.storeName = [this] {
                const auto& settings = services_->settings().settings();
                return settings ? settings->storeName : QString();
            };
            deps.hooks.storeAddress = [this] {
                const auto& settings = services_->settings().settings();
                return settings ? settings->address : QString();
            };
            deps.hooks.choosePdfPath = [this](const QString& suggested) {
                return QFileDialog::getSaveFileName(this, QStringLiteral("Save Statement of Account"), suggested,
                                                    QStringLiteral("PDF (*.pdf)"));
            };
            return new CustomerListScreen(std::move(deps));
        });
        navigator_->setScreenFactory(QStringLiteral("/customer-form"), [this](const QVariant& args) -> QWidget* {
            CustomerFormScreen::Dependencies deps;
            deps.customers = &services_->customerViewModel();
            if (args.canConvert<Customer>()) deps.customer = args.value<Customer>();
            deps.close = [this] { navigator_->pop(); };
            return new CustomerFormScreen(std::move(deps));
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
        // Reprints ask for their reason and approval over this window.
        QPointer<QuorvelPosApp> window(this);
        services_->setReprintAuthorizer(
            std::make_unique<DialogReprintAuthorizer>([window]() -> QWidget* { return window.data(); }));
        // A sale's receipt: the argument is its id, or a map with "transactionId";
        // whether a print is a reprint is the sale's own record, never the argument's.
        navigator_->setScreenFactory(QStringLiteral("/receipt-preview"), [this](const QVariant& args) -> QWidget* {
            ReceiptPreviewViewModel::Dependencies deps;
            deps.loadSale = [this](const QString& id) { return services_->transactions().getTransactionBundle(id); };
            deps.settings = [this] { return services_->settings().settings(); };
            deps.printer = &services_->saleDocuments();
            auto* preview = new ReceiptPreviewViewModel(deps);
            preview->open(receipt_preview_rules::saleIdFromArgument(args).value_or(QString()));
            ReceiptPreviewScreen::Dependencies screen{preview, [this] { navigator_->pushAndRemoveAll(QStringLiteral("/home")); }};
            screen.chooseSavePath = [this](const QString& suggested) {
                return QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), suggested,
                                                    QStringLiteral("PDF (*.pdf)"));
            };
            return new ReceiptPreviewScreen(std::move(screen));
        });
        navigator_->setScreenFactory(QStringLiteral("/compliance-reports"), [this](const QVariant&) -> QWidget* {
            auto* reports = new ReportPackViewModel(services_->complianceReports());
            ReportPackScreen::Dependencies deps{.viewModel = reports};
            deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
                return QFileDialog::getSaveFileName(this, title, suggested);
            };
            deps.printPreview = [this](const QString& job, const std::function<doc::Document()>& build) {
                services_->printService().printDocument(job, build);
            };
            deps.notify = [](const QString& text) { AppMessenger::showMessage(text); };
            auto* screen = new ReportPackScreen(std::move(deps));
            reports->setParent(screen);
            QTimer::singleShot(0, reports, &ReportPackViewModel::load);
            return screen;
        });
        navigator_->setScreenFactory(QStringLiteral("/reprint-history"), [this](const QVariant&) -> QWidget* {
            auto* history = new ReprintHistoryViewModel(services_->reprintControl());
            auto* screen = new ReprintHistoryScreen(*history);
            history->setParent(screen);
            return screen;
        });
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
