#include "app/quorvel_pos_app.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include "app/app_services.h"
#include "app/payment_wiring.h"
#include "app/pos_flow_wiring.h"
#include "models/bir_profile.h"
#include "models/role_registry.h"
#include "models/theme_mode.h"
#include "platform/bluetooth_scanner.h"
#include "platform/print_service.h"
#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/auth/device_admin_prompt.h"
#include "presentation/screens/auth/initial_admin_password_dialog.h"
#include "presentation/screens/auth/local_host_join_dialog.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/coffee_shop/coffee_shop_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "presentation/screens/customers/customer_directory_screen.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/einvoice/einvoice_center_screen.h"
#include "presentation/screens/electronics/electronics_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inspection/inspection_mode_screen.h"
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
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/screens/queueing/queueing_system_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/reprint/reprint_authorization_dialog.h"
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
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/screens/users/user_management_screen.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/tab_focus_rule.h"
#include "presentation/shell/window_placement.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/customer_repository.h"
#include "repositories/laundry_repository.h"
#include "repositories/permission_checker.h"
#include "repositories/permission_snapshot.h"
#include "repositories/product_recipe_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/bir_profile_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_command_center_service.h"
#include "services/correction_service.h"
#include "services/financial_report_service.h"
#include "services/manager_approver.h"
#include "services/reprint_control_service.h"
#include "services/sale_document_printer.h"
#include "services/session_service.h"
#include "services/thermal_printer_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/app_error.h"
#include "utils/app_theme.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/doc_layout/doc_layout.h"
#include "utils/log_categories.h"
#include "utils/worker.h"
#include "viewmodels/access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/customer_viewmodel.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/electronics_viewmodel.h"
#include "viewmodels/expiry_viewmodel.h"
#include "viewmodels/inventory_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/pos_catalog_follower.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_form_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/queueing_viewmodel.h"
#include "viewmodels/reading_screen_rules.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "viewmodels/reprint_history_viewmodel.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/sales_viewmodel.h"
#include "viewmodels/settings_backup_rules.h"
#include "viewmodels/settings_entries.h"
#include "viewmodels/settings_navigation.h"
#include "viewmodels/settings_viewmodel.h"
#include "viewmodels/start_routing.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/leave_guard.h"
#include "widgets/page_scaffold.h"
#include "widgets/question_box.h"
#include "widgets/revision_visibility.h"
#include "widgets/search_field.h"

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

// Writes the whole file or nothing (the old file stays on failure).
void writeBytesToFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError::state(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
}

// The screen, telling its view models' followers whether it is shown.
template <typename Screen>
Screen* showing(Screen* screen, std::initializer_list<RevisionFollower*> followers) {
    followWhileShown(screen, followers);
    return screen;
}

}  // namespace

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
        }
        return new SplashScreen(access_, navigator_, actions);
    });

    if (services_) {
        navigator_->setScreenFactory(routes::login, [this](const QVariant&) -> QWidget* {
            services_->auth().loadUsers();
            auto* login = new LoginScreen(
                services_->auth(), &services_->settings(),
                [this] { navigator_->pushAndRemoveAll(decideStartRoute(*access_).route); },
                [this] { services_->refresh().bump(); });
            // Not offered while the dialog itself is open: its frame would show around the dialog.
            login->setAdminSetup({[this] {
                                      const auto* open = findChild<InitialAdminPasswordDialog*>();
                                      return services_->users().needsInitialAdminPassword() &&
                                             !(open && open->isVisible());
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
        // The cashier screen: on "/pos" with its own title bar, and as the
        // cashier shell's body without one.
        auto makePos = [this](bool embedded) -> QWidget* {
            PosScreen::Dependencies deps;
            deps.pos = &services_->posViewModel();
            deps.catalog = &services_->productViewModel();
            deps.settings = &services_->settings();
            deps.access = access_;
            deps.shifts = &services_->cashierShifts();
            deps.sync = &services_->backendSync();
            deps.customers = [this] { return services_->customers().getCustomers(); };
            deps.activePromos = [this] { return services_->session().getActivePromos(); };
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            deps.embedded = embedded;
            deps.hostSync = posHostSyncDependencies(*services_);
            try {
                // The counter's copy is the catalogue's: a screen made again reads nothing twice.
                deps.pos->initialize();
                if (deps.catalog->products().isEmpty() && !deps.catalog->isLoading())
                    deps.catalog->loadProductsInBackground(QStringLiteral("pos_screen"));
            } catch (const std::exception& e) {
                qCWarning(lcUi).noquote()
                    << QStringLiteral("Cashier screen load failed: ") + QString::fromUtf8(e.what());
            }
            auto* screen = showing(new PosScreen(std::move(deps)), {&services_->posViewModel().revisions(),
                                                                    &services_->productViewModel().revisions()});
            // The dialogs, the sale completion and the keyboard live as long as the screen.
            SaleCompletionFlow* flows = makePosScreenFlows(posFlowDependencies(*services_, *navigator_)).release();
            flows->setParent(screen);
            screen->setFlows(flows);
            PosShortcuts::Dependencies keys = posKeyDependencies(*services_, *navigator_, flows);
            keys.searchField = [screen]() -> QLineEdit* { return screen->searchField(); };
            keys.selectedCartIndex = [screen] { return screen->selectedCartIndex(); };
            keys.editQuantity = [this, screen](const CartItem& line) {
                const QList<CartItem>& cart = services_->posViewModel().cart();
                for (int i = 0; i < cart.size(); ++i)
                    if (cart.at(i).product.id == line.product.id && cart.at(i).variantName == line.variantName)
                        screen->showLineQuantityDialog(i);
            };
            keys.toggleFullScreen = [screen] { screen->toggleFullScreen(); };
            keys.addProduct = [screen](const Product& product) { screen->addScannedProduct(product); };
            PosShortcuts* shortcuts = installPosScanner(screen, std::move(keys));
            QObject::connect(screen, &PosScreen::searchSubmitted, shortcuts, &PosShortcuts::submitSearch);
            auto* bar = new PosMobileCheckoutBar(services_->posViewModel(), screen);
            QObject::connect(bar, &PosMobileCheckoutBar::cartRequested, screen, &PosScreen::openCartSheet);
            QObject::connect(bar, &PosMobileCheckoutBar::checkoutRequested, screen,
                             [screen, flows] { flows->checkout(screen, false); });
            screen->setMobileCheckoutBar(bar);
            return screen;
        };
        navigator_->setScreenFactory(routes::pos, [makePos](const QVariant&) { return makePos(false); });
        // After a sale the catalogue re-reads only the products the sale changed.
        new PosCatalogFollower(services_->posViewModel(), services_->productViewModel(), this);
        homeBodies_.pos = [makePos] { return makePos(true); };
        homeBodies_.dashboard = [this]() -> QWidget* {
            DashboardScreen::Dependencies deps;
            deps.dashboard = &services_->dashboardViewModel();
            deps.auth = &services_->auth();
            deps.settings = &services_->settings();
            deps.sync = &services_->backendSync();
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            return showing(new DashboardScreen(std::move(deps)), {&services_->dashboardViewModel().revisions()});
        };
        // The self-service kiosk over the shared kiosk repository: on its route with an
        // app bar, and as the whole home shell body of a kiosk terminal.
        navigator_->setScreenFactory(routes::selfServiceKiosk, [this](const QVariant&) -> QWidget* {
            return SelfServiceKioskScreen::create(services_->kiosk(), false);
        });
        homeBodies_.kiosk = [this]() -> QWidget* {
            return SelfServiceKioskScreen::create(services_->kiosk(), true);
        };
        // The owner's executive home over the same figures; the shell's
        // "Owner" button and the admin tools lead here.
        navigator_->setScreenFactory(routes::mobileOwner, [this](const QVariant&) -> QWidget* {
            MobileOwnerScreen::Dependencies deps;
            deps.dashboard = &services_->dashboardViewModel();
            deps.auth = &services_->auth();
            deps.sync = &services_->backendSync();
            deps.compliance = &services_->compliance();
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            return showing(new MobileOwnerScreen(std::move(deps)), {&services_->dashboardViewModel().revisions()});
        });
        // "/dashboard" opens the same home shell as "/home".
        for (const QString& route : {routes::home, routes::dashboard}) {
            navigator_->setScreenFactory(route, [this, route](const QVariant&) -> QWidget* {
                HomeShellScreen::Dependencies deps;
                deps.navigator = navigator_;
                deps.route = route;
                deps.environment = {&services_->auth(), &services_->settings(), &services_->compliance(),
                                    &services_->uxPreferences(), &services_->printerStatus()};
                deps.shifts = &services_->cashierShifts();
                deps.sync = &services_->backendSync();
                deps.pos = &services_->posViewModel();
                deps.bodies = homeBodies_;
                deps.dialogs = homeDialogs_;
                return new HomeShellScreen(std::move(deps));
            });
        }
        // The settings screen; a cashier, staff or kitchen user gets the
        // printer setup in its place (all they may set here).
        // Its argument, when given, is the category shown first.
        navigator_->setScreenFactory(routes::settings, [this](const QVariant& argument) -> QWidget* {
            AuthViewModel* auth = &services_->auth();
            if (settings_nav::viewerFor(auth->isAdmin(), auth->role()).limitedView) return makePrinterSetupScreen();
            SettingsScreen::Dependencies deps;
            deps.settings = &services_->settings();
            deps.role = [auth] { return auth->role(); };
            deps.isAdmin = [auth] { return auth->isAdmin(); };
            deps.can = [auth](const QString& key) { return auth->can(key); };
            deps.modules = [auth] { return auth->modulePermissions(); };
            deps.online = [this] { return services_->backendSync().isOnline(); };
            deps.printerStatus = &services_->printerStatus();
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            deps.links = settingsEntryRoutes(services_->access(),
                                             [this](const QString& route) { return navigator_->hasScreen(route); });
            deps.pickLogo = [this] {
                return QFileDialog::getOpenFileName(this, QStringLiteral("Upload Logo"), {},
                                                    QStringLiteral("Images (*.png *.jpg *.jpeg)"));
            };
            deps.close = [this] { navigator_->pop(); };
            deps.compliance = &services_->compliance();
            deps.birProfiles = &services_->birProfiles();
            deps.reprints = &services_->reprintControl();
            deps.backups = &services_->backupViewModel();
            deps.currentUser = [auth] { return auth->currentUser(); };
            deps.pickBackupFile = [this] {
                return QFileDialog::getOpenFileName(this, QStringLiteral("Restore Center"), {},
                                                    QStringLiteral("POS Backup (*.json)"));
            };
            deps.saveBackupFile = [this](const QString& offeredName) {
                return QFileDialog::getSaveFileName(this, settings_backup::kSaveDialogTitle, offeredName,
                                                    QStringLiteral("POS Backup (*.json)"));
            };
            deps.invoiceNumbers = &services_->invoiceNumbers();
            deps.readSeriesPanel = services_->seriesPanelReader();
            deps.initialCategory = argument.toString();
            deps.sync = &services_->backendSync();
            deps.localNetwork = &services_->localNetwork();
            deps.dataReset = &services_->dataReset();
            deps.changePassword = [auth](const QString& current, const QString& next) {
                return auth->changePassword(current, next);
            };
            deps.logoutToLogin = [this, auth] {
                auth->logout();
                if (navigator_->currentRoute() != routes::login) navigator_->pushAndRemoveAll(routes::login);
            };
            deps.pickMedia = [this](const QString& mediaType) {
                return mediaType == QLatin1String("video")
                           ? QFileDialog::getOpenFileNames(this, QStringLiteral("Add Videos"), {},
                                                           QStringLiteral("Videos (*.mp4)"))
                           : QFileDialog::getOpenFileNames(this, QStringLiteral("Add Images"), {},
                                                           QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
            };
            return new SettingsScreen(std::move(deps));
        });
        navigator_->setScreenFactory(routes::shortcutSettings, [this](const QVariant&) -> QWidget* {
            return new ShortcutSettingsScreen(&services_->preferences(), &services_->settings());
        });
        // A saved permission change bumps the refresh signal: every signed-in
        // check, the shell's gates included, follows without a restart.
        navigator_->setScreenFactory(routes::userManagement, [this](const QVariant&) -> QWidget* {
            UserManagementScreen::Dependencies deps;
            deps.auth = &services_->auth();
            deps.roles = &services_->rolePermissions();
            deps.settings = &services_->settings();
            deps.openRolePermissions = [this] { navigator_->push(routes::rolePermissions); };
            deps.permissionsChanged = [this] { services_->refresh().bump(); };
            return new UserManagementScreen(std::move(deps));
        });
        navigator_->setScreenFactory(routes::rolePermissions, [this](const QVariant&) -> QWidget* {
            return new RolePermissionsScreen(
                {&services_->auth(), &services_->rolePermissions(), [this] { services_->refresh().bump(); }});
        });
        // Branches and terminals; the signed-in user is the actor of every change.
        navigator_->setScreenFactory(routes::branchTerminals, [this](const QVariant&) -> QWidget* {
            AuthViewModel* auth = &services_->auth();
            auth->loadUsers();
            BranchTerminalScreen::Dependencies deps;
            deps.service = &services_->branchTerminals();
            deps.actor = [auth] { return auth->currentUser(); };
            deps.users = [auth] { return auth->users(); };
            return new BranchTerminalScreen(std::move(deps));
        });
        // The sync center over the offline queue and the sync cycle.
        navigator_->setScreenFactory(routes::syncCenter, [this](const QVariant&) -> QWidget* {
            SyncCenterScreen::Dependencies deps;
            deps.offline = &services_->offlineCompliance();
            deps.sync = &services_->backendSync();
            return new SyncCenterScreen(std::move(deps));
        });
        // The product form: empty for "/product-form", or the Product handed in as the argument.
        navigator_->setScreenFactory(routes::productForm, [this](const QVariant& args) -> QWidget* {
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
            return showing(new ProductFormScreen(std::move(deps)), {&services_->productViewModel().revisions()});
        });
        // Customers: the directory (with the profile and payment panels) and the
        // form, empty for "/customer-form" or the Customer handed in.
        navigator_->setScreenFactory(routes::customers, [this](const QVariant&) -> QWidget* {
            CustomerListScreen::Dependencies deps;
            deps.customers = &services_->customerViewModel();
            deps.hooks.openForm = [this](const std::optional<Customer>& customer) {
                navigator_->push(routes::customerForm, customer ? QVariant::fromValue(*customer) : QVariant());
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
            return showing(new CustomerListScreen(std::move(deps)), {&services_->customerViewModel().revisions()});
        });
        navigator_->setScreenFactory(routes::customerForm, [this](const QVariant& args) -> QWidget* {
            CustomerFormScreen::Dependencies deps;
            deps.customers = &services_->customerViewModel();
            if (args.canConvert<Customer>()) deps.customer = args.value<Customer>();
            deps.close = [this] { navigator_->pop(); };
            return showing(new CustomerFormScreen(std::move(deps)), {&services_->customerViewModel().revisions()});
        });
        // The product list and the category and brand screens share their hooks.
        auto catalogHooks = [this] {
            ProductListHooks hooks;
            hooks.navigate = [this](const QString& route, const QVariant& arg) { navigator_->push(route, arg); };
            hooks.chooseSavePath = [this](const QString& title, const QString& suggested) {
                return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("CSV or PDF (*.csv *.pdf)"));
            };
            hooks.chooseImportFile = [this] {
                return QFileDialog::getOpenFileName(this, QStringLiteral("Import Products"), {},
                                                    QStringLiteral("Product files (*.csv *.xlsx)"));
            };
            hooks.ask = [this](const QString& title, const QString& text, const QStringList& buttons) {
                return askQuestion(this, title, text, buttons);
            };
            hooks.settings = [this] { return services_->settings().settings(); };
            hooks.catalogueChanged = [this] { services_->posViewModel().initialize(); };
            hooks.today = [] { return QDate::currentDate(); };
            hooks.nowMsecs = [] { return QDateTime::currentMSecsSinceEpoch(); };
            return hooks;
        };
        navigator_->setScreenFactory(routes::products, [this, catalogHooks](const QVariant&) -> QWidget* {
            auto& products = services_->productViewModel();
            if (products.products().isEmpty() && !products.isLoading())
                products.loadProductsInBackground(QStringLiteral("products"));
            return showing(
                new ProductListScreen(products, services_->products(), &services_->signedInUser(), catalogHooks()),
                {&products.revisions()});
        });
        // The labels chosen in the product list's label dialog, before printing or saving.
        navigator_->setScreenFactory(routes::productLabelPreview, [this](const QVariant& args) -> QWidget* {
            ProductLabelPreviewScreen::Dependencies deps;
            if (args.canConvert<LabelPreviewRequest>()) deps.request = args.value<LabelPreviewRequest>();
            deps.printer = &services_->printService();
            deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
                return QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("PDF (*.pdf)"));
            };
            deps.back = [this] { navigator_->pop(); };
            deps.openedMsecs = QDateTime::currentMSecsSinceEpoch();
            return new ProductLabelPreviewScreen(std::move(deps));
        });
        navigator_->setScreenFactory(routes::categories, [this, catalogHooks](const QVariant&) -> QWidget* {
            return showing(
                new LookupListScreen(LookupListScreen::Kind::categories, services_->productViewModel(), catalogHooks()),
                {&services_->productViewModel().revisions()});
        });
        navigator_->setScreenFactory(routes::brands, [this, catalogHooks](const QVariant&) -> QWidget* {
            return showing(
                new LookupListScreen(LookupListScreen::Kind::brands, services_->productViewModel(), catalogHooks()),
                {&services_->productViewModel().revisions()});
        });
        // Reprints ask for their reason and approval over this window.
        QPointer<QuorvelPosApp> window(this);
        services_->setReprintAuthorizer(
            std::make_unique<DialogReprintAuthorizer>([window]() -> QWidget* { return window.data(); }));
        // A sale's receipt: the argument is its id, or a map with "transactionId";
        // whether a print is a reprint is the sale's own record, never the argument's.
        navigator_->setScreenFactory(routes::receiptPreview, [this](const QVariant& args) -> QWidget* {
            ReceiptPreviewViewModel::Dependencies deps;
            deps.loadSale = [this](const QString& id) { return services_->transactions().getTransactionBundle(id); };
            deps.settings = [this] { return services_->settings().settings(); };
            deps.printer = &services_->saleDocuments();
            auto* preview = new ReceiptPreviewViewModel(deps);
            preview->open(receipt_preview_rules::saleIdFromArgument(args).value_or(QString()));
            // Closing goes back to where the receipt was opened from (the
            // sales history, the POS); a receipt that is the only page goes home.
            ReceiptPreviewScreen::Dependencies screen{preview, [this] {
                                                          if (!navigator_->pop())
                                                              navigator_->pushAndRemoveAll(routes::home);
                                                      }};
            screen.chooseSavePath = [this](const QString& suggested) {
                return QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), suggested,
                                                    QStringLiteral("PDF (*.pdf)"));
            };
            return new ReceiptPreviewScreen(std::move(screen));
        });
        // The full payment screen over the POS cart, and the open bills.
        navigator_->setScreenFactory(routes::payment, [this](const QVariant&) -> QWidget* {
            return new PaymentScreen(paymentScreenDependencies(*services_, *navigator_));
        });
        navigator_->setScreenFactory(routes::openBills, [this](const QVariant&) -> QWidget* {
            return new OpenBillsScreen(openBillsDependencies(*services_, *navigator_));
        });
        navigator_->setScreenFactory(routes::complianceReports, [this](const QVariant&) -> QWidget* {
            auto* reports = new ReportPackViewModel(services_->complianceReports());
            ReportPackScreen::Dependencies deps{.viewModel = reports, .dashboard = &services_->dashboardViewModel()};
            deps.chooseSavePath = [this](const QString& title, const QString& suggested) {
                return QFileDialog::getSaveFileName(this, title, suggested);
            };
            deps.printPreview = [this](const QString& job, const std::function<doc::Document()>& build) {
                services_->printService().printDocument(job, build);
            };
            deps.notify = [](const QString& text) { AppMessenger::showMessage(text); };
            auto* screen = new ReportPackScreen(std::move(deps));
            reports->setParent(screen);
            // Opens on the current month: the whole history grows with the shop's age.
            QTimer::singleShot(0, reports, [reports] {
                const QDate today = Clock::system().nowDateTime().date();
                const QDate first(today.year(), today.month(), 1);
                reports->setDateRange({first, first.addMonths(1).addDays(-1)});
            });
            return screen;
        });
        navigator_->setScreenFactory(routes::reprintHistory, [this](const QVariant&) -> QWidget* {
            auto* history = new ReprintHistoryViewModel(services_->reprintControl());
            auto* screen = new ReprintHistoryScreen(*history);
            history->setParent(screen);
            return screen;
        });
        // The system save-file dialog: the chosen path, nothing when cancelled.
        const SaveFileChooser saveFileChooser = [this](const QString& title, const QString& suggested,
                                                       const QString& filter) -> std::optional<QString> {
            const QString path = QFileDialog::getSaveFileName(this, title, suggested, filter);
            if (path.isEmpty()) return std::nullopt;
            return path;
        };
        navigator_->setScreenFactory(routes::eInvoiceCenter, [this, saveFileChooser](const QVariant&) -> QWidget* {
            return EInvoiceCenterScreen::create(services_->eInvoiceExports(), saveFileChooser);
        });
        navigator_->setScreenFactory(routes::inspectionMode, [this, saveFileChooser](const QVariant&) -> QWidget* {
            return InspectionModeScreen::create(
                services_->inspectionMode(), [this] { return services_->birProfiles().getProfile(); }, saveFileChooser);
        });
        registerPurchasingScreens();
        registerSalesScreens();
        registerReportsCenterScreen();
        registerPrinterSetupScreen();
        registerLaundryScreen();
        // The inventory command centre and expiry tracking.
        navigator_->setScreenFactory(routes::inventory, [this](const QVariant&) -> QWidget* {
            if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
                catalog.loadProductsInBackground(QStringLiteral("inventory"));
            InventoryScreen::Dependencies deps;
            deps.inventory = &services_->inventoryViewModel();
            deps.products = &services_->productViewModel();
            deps.settings = &services_->settings();
            deps.coffeeShopEnabled = [this] {
                const auto& settings = services_->settings().settings();
                return settings && settings->enableCoffeeShop &&
                       services_->auth().isModuleEnabled(QStringLiteral("coffee_shop"));
            };
            deps.printers = {&services_->thermalPrinter(), &services_->printService()};
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            deps.editProduct = [this](const Product& product) {
                navigator_->push(routes::productForm, QVariant::fromValue(product));
            };
            deps.close = [this] { navigator_->pop(); };
            return showing(new InventoryScreen(std::move(deps)),
                           {&services_->inventoryViewModel().revisions(), &services_->productViewModel().revisions()});
        });
        // The coffee shop over the one coffee view model; its recipe builder
        // takes the coffee products of the catalogue's current list.
        navigator_->setScreenFactory(routes::coffeeShop, [this](const QVariant&) -> QWidget* {
            if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
                catalog.loadProductsInBackground(QStringLiteral("coffee shop"));
            CoffeeShopScreen::Dependencies deps;
            deps.coffee = &services_->coffeeShopViewModel();
            deps.catalogue = [this] { return services_->productViewModel().filteredProducts(); };
            deps.coffeeEnabled = [this] {
                const auto& settings = services_->settings().settings();
                return settings && settings->enableCoffeeShop;
            };
            deps.settings = &services_->settings();
            deps.close = [this] { navigator_->pop(); };
            return showing(new CoffeeShopScreen(std::move(deps)), {&services_->coffeeShopViewModel().revisions()});
        });
        navigator_->setScreenFactory(routes::expiryTracking, [this](const QVariant&) -> QWidget* {
            ExpiryTrackingScreen::Dependencies deps;
            deps.expiry = &services_->expiryViewModel();
            deps.auth = &services_->auth();
            deps.settings = &services_->settings();
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            deps.close = [this] { navigator_->pop(); };
            return showing(new ExpiryTrackingScreen(std::move(deps)), {&services_->expiryViewModel().revisions()});
        });
        navigator_->setScreenFactory(routes::stockTransfers, [this](const QVariant&) -> QWidget* {
            if (auto& catalog = services_->productViewModel(); catalog.products().isEmpty() && !catalog.isLoading())
                catalog.loadProductsInBackground(QStringLiteral("stock transfers"));
            // Each opening starts with its own state: no draft, first branches chosen.
            auto* transfers = new StockTransferViewModel(
                StockTransferViewModel::Dependencies{services_->stockTransfers(), services_->stockTransferSync()});
            StockTransferScreen::Dependencies deps;
            deps.transfers = transfers;
            deps.products = &services_->productViewModel();
            deps.settings = &services_->settings();
            deps.openRoute = [this](const QString& route) { navigator_->push(route); };
            deps.close = [this] { navigator_->pop(); };
            auto* screen = new StockTransferScreen(std::move(deps));
            transfers->setParent(screen);
            return screen;
        });
        // The queueing screen: its own state over the shared queueing tables.
        navigator_->setScreenFactory(routes::queueingSystem, [this](const QVariant&) -> QWidget* {
            auto* queue = new QueueingViewModel(services_->queueing());
            auto* screen = new QueueingSystemScreen({queue, [this] { navigator_->pop(); }});
            queue->setParent(screen);
            return screen;
        });
        registerShiftScreens();
        navigator_->setScreenFactory(routes::auditTrail, [this](const QVariant&) -> QWidget* {
            AuditTrailScreen::Dependencies deps;
            deps.service = &services_->auditExports();
            deps.role = [this] { return services_->signedInUser().currentUserRole(); };
            deps.chooseSavePath = [this](const QString& suggested, const QString& format) {
                return QFileDialog::getSaveFileName(this, QStringLiteral("Export Audit Trail"), suggested,
                                                    QStringLiteral("*.%1").arg(format));
            };
            deps.writeFile = writeBytesToFile;
            return new AuditTrailScreen(std::move(deps));
        });
        navigator_->setScreenFactory(routes::complianceCommandCenter, [this](const QVariant&) -> QWidget* {
            // Each snapshot is read on a worker with its own connection (a year of
            // logs takes long to count), as the user who opened the screen.
            auto user = std::make_shared<PermissionSnapshot>(&services_->signedInUser(),
                                                             QStringList{ComplianceCommandCenterService::kPermission});
            ComplianceCommandCenterScreen::Dependencies deps;
            deps.snapshot = [path = services_->database().databasePath(), user] {
                AppDatabase db(path);
                db.openForWorker();
                return ComplianceCommandCenterService(db, Clock::system(), user.get()).snapshot();
            };
            deps.snapshotOnWorker = true;
            deps.role = [this] { return services_->signedInUser().currentUserRole(); };
            deps.open = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
            deps.chooseSavePath = [this](const QString& suggested) {
                const QString ext = suggested.section(QLatin1Char('.'), -1);
                return QFileDialog::getSaveFileName(this, QStringLiteral("Export Compliance Command Center"), suggested,
                                                    QStringLiteral("*.%1").arg(ext));
            };
            deps.writeFile = writeBytesToFile;
            deps.print = [this](const CommandCenterSnapshot& snapshot) {
                services_->printService().printDocument(QStringLiteral("compliance_command_center.pdf"), [snapshot] {
                    return ComplianceCommandCenterService::document(snapshot);
                });
            };
            return new ComplianceCommandCenterScreen(std::move(deps));
        });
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
        registerKitchenScreens();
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

// Purchase orders, receiving and the supplier ledger, acting as the signed-in user.
void QuorvelPosApp::registerPurchasingScreens() {
    AuthViewModel* auth = &services_->auth();
    const PurchasingUser user{[auth] { return auth->currentUser() ? auth->currentUser()->name : QString(); },
                              [auth] { return auth->currentUser() ? auth->role() : QString(); },
                              [auth](const QString& key) { return auth->can(key); }};
    navigator_->setScreenFactory(routes::purchaseOrders, [this, user](const QVariant&) -> QWidget* {
        return showing(
            new PurchaseOrdersScreen({&services_->purchaseOrderViewModel(), &services_->productViewModel(), user}),
            {&services_->purchaseOrderViewModel().revisions(), &services_->productViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::receiving, [this, user](const QVariant&) -> QWidget* {
        return showing(new ReceivingScreen({&services_->receivingViewModel(), user}),
                       {&services_->receivingViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::supplierLedger, [this, user](const QVariant&) -> QWidget* {
        SupplierLedgerScreen::Dependencies deps;
        deps.ledger = &services_->supplierLedgerViewModel();
        deps.user = user;
        SettingsViewModel* settings = &services_->settings();
        deps.paymentMethods = [settings] {
            return settings->settings() ? settings->settings()->paymentMethodConfigs : QList<PaymentMethodConfig>{};
        };
        return showing(new SupplierLedgerScreen(std::move(deps)), {&services_->supplierLedgerViewModel().revisions()});
    });
}

// The sales history corrects sales through the application's correction
// service, reprints through the receipt preview, and acts as the signed-in user.
void QuorvelPosApp::registerSalesScreens() {
    auto openRoute = [this](const QString& route, const QVariant& argument) { navigator_->push(route, argument); };
    navigator_->setScreenFactory(routes::salesHistory, [this, openRoute](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        SalesHistoryScreen::Dependencies deps;
        deps.sales = &services_->salesViewModel();
        deps.currentUser = [auth] { return auth->currentUser(); };
        deps.can = [auth](const QString& key) { return auth->can(key); };
        deps.corrections = &services_->corrections();
        deps.approvers = [this](const QString& requesterId) {
            QList<CorrectionApprover> out;
            for (const User& u : services_->users().getUsers())
                if (u.isActive && ManagerApprover::approverRoles().contains(RoleRegistry::normalize(u.role)))
                    out << CorrectionApprover{u.id, u.name};
            Q_UNUSED(requesterId);
            return out;
        };
        deps.refreshAfterCorrection = [this] {
            services_->productViewModel().loadProductsInBackground(QStringLiteral("correction"));
            services_->inventoryViewModel().load();
            services_->dashboardViewModel().load();
        };
        deps.print = &services_->printService();
        deps.paperSize = [this] {
            const auto& s = services_->settings().settings();
            return s ? s->printerPaperSize : QString();
        };
        deps.terminalCode = [this](const QString& terminalId) {
            if (terminalId.trimmed().isEmpty()) return QString();
            const auto rows = services_->database().rawQuery(
                QStringLiteral("SELECT code FROM terminals WHERE id = ? OR device_id = ? ORDER BY rowid LIMIT 1"),
                {terminalId, terminalId});
            return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("code")).toString();
        };
        deps.openRoute = openRoute;
        TodaySalesPrint today;
        today.settings = [this] { return services_->settings().settings(); };
        today.printer = &services_->thermalPrinter();
        today.ask = [](QWidget* page, const QString& title, const QString& text, const QStringList& buttons) {
            return askQuestion(page, title, text, buttons);
        };
        today.openRoute = [this](const QString& route) { navigator_->push(route); };
        today.notify = [](const QString& message) { AppMessenger::showMessage(message); };
        deps.printTodaySales = [this, today](QWidget* page) { today.run(page, services_->salesViewModel()); };
        deps.salesRecords = &services_->transactions();
        // A year of sales takes seconds to sum: the report is built on a
        // worker with its own connection, and the newest build wins.
        deps.buildProfitReport = [this, path = services_->database().databasePath()](
                                     const SalesHistoryQuery& query,
                                     std::function<void(Result<FinancialReport>)> done) {
            runOnWorker(
                this, QStringLiteral("sales and profit report"),
                [path, query] {
                    AppDatabase db(path);
                    db.openForWorker();
                    TransactionRepository sales(TransactionRepository::Dependencies{db});
                    return FinancialReportService(sales).buildReport(query);
                },
                [done](FinancialReport report) { done(Result<FinancialReport>::success(std::move(report))); },
                [done](const QString& error) {
                    qCWarning(lcUi).noquote() << "Sales and profit report failed:" << error;
                    done(Result<FinancialReport>::failure(error));
                });
        };
        deps.storeName = [this] {
            const auto& settings = services_->settings().settings();
            return settings ? settings->storeName.trimmed() : QString();
        };
        return showing(new SalesHistoryScreen(std::move(deps)), {&services_->salesViewModel().revisions()});
    });
    navigator_->setScreenFactory(routes::transactionDetails, [this, openRoute](const QVariant& argument) -> QWidget* {
        return showing(new TransactionDetailsScreen({&services_->salesViewModel(), argument.toString(), openRoute}),
                       {&services_->salesViewModel().revisions()});
    });
}

// The reports center reads the view models as they are; it loads nothing on opening.
void QuorvelPosApp::registerReportsCenterScreen() {
    navigator_->setScreenFactory(routes::reportsCenter, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        SettingsViewModel* settings = &services_->settings();
        ReportsCenterScreen::Dependencies deps;
        deps.access = [auth, settings] {
            const auto& store = settings->settings();
            return reports_center::Access{[auth](const QString& key) { return auth->can(key); },
                                          [auth](const QString& key) { return auth->isModuleEnabled(key); },
                                          store && store->enableLaundryShop};
        };
        deps.accessNotifiers = {auth, settings};
        deps.sales = &services_->salesViewModel();
        deps.inventory = &services_->inventoryViewModel();
        deps.customers = &services_->customerViewModel();
        deps.openRoute = [this](const QString& route) { navigator_->push(route); };
        deps.close = [this] { navigator_->pop(); };
        // The laundry figures count the orders of the laundry board; a shop
        // that has not opened it yet loads them once (a few indexed reads).
        if (const auto& store = settings->settings();
            store && store->enableLaundryShop && auth->isModuleEnabled(QStringLiteral("laundry_shop"))) {
            LaundryViewModel* laundry = &services_->laundryViewModel();
            deps.laundry = laundry;
            if (!laundry->isLoaded() && !laundry->isLoading())
                QTimer::singleShot(0, laundry, [laundry] {
                    runGuarded(
                        QStringLiteral("Laundry figures"), [laundry] { laundry->load(); }, FailureMode::DebugLine);
                });
        }
        return showing(new ReportsCenterScreen(std::move(deps)),
                       {&services_->salesViewModel().revisions(), &services_->inventoryViewModel().revisions(),
                        &services_->customerViewModel().revisions()});
    });
}

void QuorvelPosApp::registerPrinterSetupScreen() {
    navigator_->setScreenFactory(routes::printerSetup,
                                 [this](const QVariant&) -> QWidget* { return makePrinterSetupScreen(); });
}

QWidget* QuorvelPosApp::makePrinterSetupScreen() {
    AuthViewModel* auth = &services_->auth();
    CashDrawerService* drawer = &services_->cashDrawer();
    PrinterSetupScreen::Dependencies deps;
    deps.settings = &services_->settings();
    deps.print = &services_->printService();
    deps.can = [auth](const QString& key) { return auth->can(key); };
    deps.isAdmin = [auth] { return auth->isAdmin(); };
    deps.loadDrawerPolicy = [drawer] { return drawer->getSettings(); };
    deps.saveDrawerPolicy = [drawer](const CashDrawerSettings& policy) { drawer->saveSettings(policy); };
    deps.recordDrawerEvent = [drawer](const QString& action, const QString& status, const QString& reason,
                                      const QString& error) { drawer->recordEvent(action, status, reason, error); };
    deps.close = [this] { navigator_->pop(); };
    deps.thermalPrinter = &services_->thermalPrinter();
    deps.printerStatus = &services_->printerStatus();
    deps.bluetoothScanner = [] { return createPlatformBluetoothScanner(); };
    return new PrinterSetupScreen(std::move(deps));
}

// The shift dialogs of the home shell and the shift, drawer log and reading screens.
void QuorvelPosApp::registerShiftScreens() {
    shift_ui::SaveFileChooser chooseSavePath = [this](const QString& title, const QString& suggested,
                                                      const QString& extension) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, title, suggested, QStringLiteral("*.") + extension);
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
        // A Z-Reading sums and locks a shift's sales: generated on a worker with its own connection.
        deps.source = z ? readingSource(
                              services_->zReadings(),
                              [this](const ReadingUser& user, double cash, const QString& shiftId) {
                                  return services_->zReadingJob(user.id, user.name, shiftId, cash);
                              },
                              [this] { services_->refresh().bump(); })
                        : readingSource(services_->xReadings());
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
    navigator_->setScreenFactory(routes::xReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(false); });
    navigator_->setScreenFactory(routes::zReading,
                                 [readingScreen](const QVariant&) -> QWidget* { return readingScreen(true); });
    navigator_->setScreenFactory(
        routes::shiftHistory, [this, report, dialogs](const QVariant&) -> QWidget* {
            ShiftHistoryScreen::Dependencies deps;
            deps.loadShifts = [this](const std::optional<QString>& status) {
                return services_->shiftRepository().getShifts(status);
            };
            deps.report = report;
            deps.mayClose = [dialogs](const CashierShift& shift) { return mayCloseShift(dialogs, shift); };
            deps.closeShift = [dialogs](const CashierShift& shift, QWidget* host, std::function<void()> closed) {
                openCloseShiftDialogFor(dialogs, host, shift, std::move(closed));
            };
            return new ShiftHistoryScreen(std::move(deps));
        });
    navigator_->setScreenFactory(routes::cashDrawerLogs, [this](const QVariant&) -> QWidget* {
        CashDrawerLogsScreen::Dependencies deps;
        deps.history = [this](const QString& action, const QString& search) {
            return services_->cashDrawer().history(action, search);
        };
        deps.summary = [this] { return services_->cashDrawer().summary().toMap(); };
        return new CashDrawerLogsScreen(std::move(deps));
    });
}

void QuorvelPosApp::registerLaundryScreen() {
    navigator_->setScreenFactory(routes::laundryShop, [this](const QVariant&) -> QWidget* {
        AuthViewModel* auth = &services_->auth();
        LaundryViewModel* laundry = &services_->laundryViewModel();
        LaundryRepository* store = &services_->laundry();
        SettingsViewModel* settings = &services_->settings();
        LaundryScreen::Dependencies deps;
        deps.laundry = laundry;
        deps.registerContext = {&services_->cashierShifts(), [auth] { return auth->currentUser(); }};
        deps.printing.settings = [settings] { return settings->settings(); };
        deps.printing.printer = &services_->thermalPrinter();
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
    for (LoginScreen* login : findChildren<LoginScreen*>()) login->refreshAdminSetup();
}

void QuorvelPosApp::setDarkMode(bool dark) {
    dark_ = dark;
    applyTheme(dark);
}

}  // namespace qpos
