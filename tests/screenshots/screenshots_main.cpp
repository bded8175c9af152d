// Renders screens to PNG files in both themes, for looking at them as a user
// would: build/bin/qpos_screenshots [output folder] [group...] (default folder:
// screenshots/; no group: all of them). Offscreen, the screen is 1366x768, so
// the main window opens as it does on such a screen.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "app/quorvel_pos_app.h"
#include "audit_shots.h"
#include "branch_terminal_shots.h"
#include "coffee_shots.h"
#include "compliance_shots.h"
#include "component_gallery.h"
#include "customers_shots.h"
#include "dashboard_shots.h"
#include "document_shots.h"
#include "electronics_shots.h"
#include "first_use_shots.h"
#include "frame_shots.h"
#include "home_shots.h"
#include "inventory_shots.h"
#include "keys_shots.h"
#include "kiosk_shots.h"
#include "laundry_order_shots.h"
#include "laundry_shots.h"
#include "kitchen_shots.h"
#include "local_host_shots.h"
#include "login_bed.h"
#include "menus_shots.h"
#include "mobile_owner_shots.h"
#include "payment_shots.h"
#include "platform/in_memory_secret_store.h"
#include "pos_dialog_shots.h"
#include "pos_shots.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/shell/navigator.h"
#include "printer_setup_shots.h"
#include "printing_shots.h"
#include "product_form_shots.h"
#include "product_list_shots.h"
#include "purchasing_shots.h"
#include "queueing_shots.h"
#include "reading_shots.h"
#include "reports_center_shots.h"
#include "reports_shots.h"
#include "repositories/settings_repository.h"
#include "sales_history_shots.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/session_service.h"
#include "settings_panels_shots.h"
#include "settings_payments_invoice_shots.h"
#include "settings_shots.h"
#include "shift_shots.h"
#include "stock_transfer_shots.h"
#include "laundry_setup_shots.h"
#include "login_bed.h"
#include "support/auth_fixture.h"
#include "support/fake_access_context.h"
#include "sync_account_shots.h"
#include "sync_center_shots.h"
#include "users_shots.h"
#include "utils/app_theme.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

// Sizes and shows the widget, lets the event loop handle what is pending, then saves the drawn
// widget as a PNG named after name. The single processEvents pass covers layout and paint events
// that are already queued. It does not wait for work that ends later, so a caller that needs a
// later state has to wait for it first, as grabLogin does after submit.
void grab(QWidget& w, const QString& folder, const QString& name, QSize size) {
    w.resize(size);
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The login screen over a fresh database, in password mode with the PIN
// toggle shown (backend sync on), at a desktop and a phone size, and once
// after a refused sign-in.
void grabLogin(const QString& folder, const QString& suffix) {
    shots::LoginBed bed;
    // Bound by reference, so these names are the bed's own members and not copies.
    auto& [f, login, auth, secrets, session, repository] = bed;
    NoLocalHostControl host;
    SettingsViewModel settings(repository, host);
    settings.loadSettings();
    // Starts from the stored settings, which is why loadSettings runs first. The whole copy is
    // saved back with one flag changed, and the other settings keep their values.
    StoreSettings withSync = *settings.settings();
    withSync.enableBackendSync = true;
    settings.save(withSync);
    // Each size gets its own screen, so nothing typed or laid out at one size carries over to the
    // next. The size becomes part of the name: 390 by 844 with the light suffix gives
    // login-390x844-light.
    for (QSize size : {QSize(1366, 768), QSize(800, 1280), QSize(390, 844)}) {
        LoginScreen screen(auth, &settings, [] {});
        grab(screen, folder, QStringLiteral("login-%1x%2").arg(size.width()).arg(size.height()) + suffix, size);
    }
    // A separate screen for the refused sign-in. It is sized and shown before submit, so the error
    // appears on a screen that is already laid out.
    LoginScreen screen(auth, &settings, [] {});
    screen.findChild<AppTextField*>(QStringLiteral("loginUsernameField"))->setText(QStringLiteral("ana"));
    screen.findChild<AppTextField*>(QStringLiteral("loginPasswordField"))->setText(QStringLiteral("wrong"));
    screen.resize(1366, 768);
    screen.show();
    screen.submit();
    // The sign-in does not have to be finished when submit returns. Without this wait the picture
    // could show the screen still submitting instead of the error.
    test::waitUntil([&] { return !screen.isSubmitting(); });
    grab(screen, folder, QStringLiteral("login-error") + suffix, {1366, 768});
    // The same screen goes on to the PIN picture, so it is drawn after the refused password
    // attempt and not from a fresh start.
    screen.setMode(LoginScreen::Mode::pin);
    grab(screen, folder, QStringLiteral("login-pin-390x844") + suffix, {390, 844});
    // A terminal whose first-run dialog was dismissed offers to set the administrator's password.
    LoginScreen setup(auth, &settings, [] {});
    // The first callback answers true so that the setup is offered. The second does nothing,
    // because the offer is only drawn here and not followed.
    setup.setAdminSetup({[] { return true; }, [] {}});
    grab(setup, folder, QStringLiteral("login-admin-setup-1366x768") + suffix, {1366, 768});
}

// The splash and the refusal and placeholder pages at 1366x768.
void grabRoutePages(const QString& folder, const QString& suffix) {
    test::FakeAccessContext access;
    access.signInAs(QStringLiteral("manager"));
    // Settings is switched on and customers is left out, so /settings cannot be refused for a
    // missing module while /customers can. The picture names keep the two cases apart.
    access.modules = {"settings", "inventory"};
    struct Shot {
        const char* route;
        const char* name;
    };
    for (const Shot& s : {Shot{"/", "splash"}, Shot{"/settings", "permission-denied"},
                          Shot{"/reports-center", "permission-denied-reports"},
                          Shot{"/customers", "module-unavailable"}, Shot{"/stock-transfers", "not-available"}}) {
        // A new stack and navigator for each route keep the page of one route out of the next
        // picture. The stack is declared first because the navigator is given a pointer to it and
        // has to be destroyed before it.
        QStackedWidget stack;
        Navigator nav(&stack, &access);
        // Only the splash route gets a screen here. The other routes are pushed without a factory,
        // so what the picture shows for them is the navigator's own page.
        nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
            return new SplashScreen(&access, &nav, {}, nullptr, 60000);
        });
        nav.push(QString::fromLatin1(s.route));
        grab(stack, folder, QString::fromLatin1(s.name) + suffix, {1366, 768});
    }
}

}  // namespace

// Prepares the platform, the output folder, the fonts and a data folder, then runs the chosen
// groups once in the light theme and once in the dark one. The order matters: the platform
// variable has to be set before the QApplication exists, and the data folder before a group runs.
// The exit code is 0 even when a group name on the command line matches nothing.
int main(int argc, char** argv) {
    // One 1366x768 offscreen screen (the plugin's default is 800x600).
    QTemporaryDir platformDir;
    // A platform chosen by the caller is kept. The screen is then the one that platform provides,
    // and no configuration file is written.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        const QString config = platformDir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                R"({"windowFrameMargins":false,"screens":[{"name":"Screen 1366x768","x":0,"y":0,"width":1366,"height":768,)"
                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        // Closing writes out what is still buffered, so the file is complete when the platform
        // plugin reads it.
        file.close();
        // Qt picks and loads its platform plugin while the QApplication is constructed, so a later
        // change of this variable would have no effect.
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    QApplication app(argc, argv);
    // The first argument is always taken as the folder, so groups can only be named after it. "out
    // login pos" writes two groups to out, while "login" alone writes all the groups to a folder
    // called login.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QStringList only;
    for (int i = 2; i < argc; ++i) only << QString::fromLocal8Bit(argv[i]);
    // Creates missing parent folders too. Saving a picture does not create its folder, so this has
    // to come before the first group.
    QDir().mkpath(folder);
    loadApplicationFonts();
    // The gallery's sample product picture lives in a throw-away data folder.
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());

    using Render = std::function<void(const QString&, const QString&)>;
    // Pairs the name typed on the command line with the function that draws the group. Groups run
    // in the order of this table, whatever order the arguments have. An entry has to accept a
    // folder and a suffix, which is why documents and reading, called with a folder only, stand
    // outside it.
    const std::pair<const char*, Render> groups[] = {
        {"routes", [](const QString& f, const QString& s) { grabRoutePages(f, s); }},
        {"login", grabLogin},
        {"settings", renderSettingsShots},
        {"first-use", renderFirstUseShots},
        {"gallery", renderComponentGallery},
        {"home", renderHomeShots},
        {"frame", renderFrameShots},
        {"menus", renderMenusShots},
        {"keys", renderKeysShots},
        {"users", renderUsersShots},
        {"customers", renderCustomersShots},
        {"audit", renderAuditShots},
        {"product-form", renderProductFormShots},
        {"product-list", renderProductListShots},
        {"printing", renderPrintingShots},
        {"pos-dialogs", renderPosDialogShots},
        {"pos", renderPosShots},
        {"purchasing", renderPurchasingShots},
        {"sales-history", renderSalesHistoryShots},
        {"reports-center", renderReportsCenterShots},
        {"printer-setup", renderPrinterSetupShots},
        {"inventory", renderInventoryShots},
        {"stock-transfers", renderStockTransferShots},
        {"shift", renderShiftShots},
        {"payment", renderPaymentShots},
        {"reports", renderReportsShots},
        {"dashboard", renderDashboardShots},
        {"mobile-owner", renderMobileOwnerShots},
        {"compliance", renderComplianceShots},
        {"branch-terminals", renderBranchTerminalShots},
        {"queueing", renderQueueingShots},
        {"settings-panels", renderSettingsPanelShots},
        {"settings-payments-invoice", renderSettingsPaymentsInvoiceShots},
        {"kiosk", renderKioskShots},
        {"sync-center", renderSyncCenterShots},
        {"local-host", renderLocalHostShots},
        {"sync-account", renderSyncAccountShots},
        {"laundry", renderLaundryShots},
        {"electronics", renderElectronicsShots},
        {"laundry-setup", renderLaundrySetupShots},
        {"laundry-orders", renderLaundryOrderShots},
        {"coffee", renderCoffeeShots},
        {"kitchen", renderKitchenShots},
    };
    // Whole names are compared, case included: "pos" picks pos but not pos-dialogs.
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QString::fromLatin1(name)); };
    // The theme is applied before the groups run, so the widgets they build are created under it.
    // The suffix keeps the second pass from overwriting the pictures of the first.
    for (bool dark : {false, true}) {
        applyTheme(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const auto& [name, render] : groups)
            if (wanted(name)) render(folder, suffix);
    }
    // These two run once and get no suffix. The dark theme was applied last and is still in force
    // at this point.
    if (wanted("documents")) renderDocumentShots(folder);
    if (wanted("reading")) renderReadingShots(folder);
    return 0;
}
