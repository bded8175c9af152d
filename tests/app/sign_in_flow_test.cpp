/*
 * Starts the whole application on temporary data and signs in through its login screen, then
 * checks which routes, shells and screens result. Each test builds a StartedApp, which runs
 * bootstrap and holds the window and services it returned. From there a test shows the window,
 * waits for the login route and its screen, fills the fields, submits and waits for the home
 * shell. The open-shift prompt flag is shared by the whole process, so StartedApp clears it on
 * both ends of a test.
 */
#include <gtest/gtest.h>
#include <QTest>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/cashier_operational_shell.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/pos/pos_screen.h"
#include "presentation/screens/receipt_preview/receipt_preview_screen.h"
#include "presentation/screens/reprint/reprint_history_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/user_repository.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/temp_app_data.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/receipt_preview_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

struct StartedApp {
    // The password variable is set just for the duration of bootstrap and removed before
    // returning, so later tests in the process do not inherit it. Signing in as the administrator
    // needs the same text typed into the password field.
    static StartupResult start() {
        qputenv("QUORVEL_INITIAL_ADMIN_PASSWORD", "first-start-secret");
        StartupResult r = bootstrap();
        qunsetenv("QUORVEL_INITIAL_ADMIN_PASSWORD");
        return r;
    }
    // Members are initialised in declaration order, so the temporary data folder must stay above
    // the start-up result: bootstrap would otherwise run before the folder is in place.
    // Destruction goes the other way, and the window and services go before the folder.
    test::TempAppData appData;
    StartupResult started = start();
    // Null when bootstrap gave no window or one of another class, so the tests assert it before
    // they use the other helpers.
    QuorvelPosApp* app = qobject_cast<QuorvelPosApp*>(started.window.get());

    StartedApp() { OpenShiftPromptFlag::set(false); }
    ~StartedApp() { OpenShiftPromptFlag::set(false); }
    Navigator& nav() { return *app->navigator(); }
    // Searched afresh on each call because navigation replaces screens; null while no login screen
    // exists.
    LoginScreen* login() { return app->findChild<LoginScreen*>(); }
    HomeShellScreen* home() { return app->findChild<HomeShellScreen*>(); }
    // The field must already exist, so callers first wait until login() finds the screen.
    void type(const char* field, const QString& text) {
        app->findChild<AppTextField*>(QString::fromLatin1(field))->setText(text);
    }
    // Shows the window and signs in as the built-in administrator; true on the home shell.
    bool signInAsAdministrator() {
        app->show();
        // Waits for the route and the widget together, since the next lines need the fields and
        // not just the route name.
        if (!test::waitUntil([&] { return nav().currentRoute() == "/login" && login(); }, test::AdminApp::kSlowStepMs))
            return false;
        type("loginUsernameField", "quorveladmin");
        type("loginPasswordField", "first-start-secret");
        login()->submit();
        return test::waitUntil([&] { return nav().currentRoute() == "/home" && home(); }, test::AdminApp::kSlowStepMs);
    }
};

}  // namespace

TEST(SignInFlowTest, TheAdministratorLandsOnTheHomeShellAndLogoutCannotGoBack) {
    StartedApp s;
    ASSERT_TRUE(s.app);
    s.app->show();
    ASSERT_TRUE(
        test::waitUntil([&] { return s.nav().currentRoute() == "/login" && s.login(); }, test::AdminApp::kSlowStepMs));
    s.type("loginUsernameField", "quorveladmin");
    s.type("loginPasswordField", "first-start-secret");
    s.login()->submit();
    ASSERT_TRUE(
        test::waitUntil([&] { return s.nav().currentRoute() == "/home" && s.home(); }, test::AdminApp::kSlowStepMs));
    // A stack of one entry shows that "/login" was replaced and not covered, so going back from
    // home cannot reach it.
    EXPECT_EQ(s.nav().routeStack(), QStringList{"/home"});
    EXPECT_EQ(s.home()->currentLayout().group, ShellRoleGroup::administrative);
    EXPECT_EQ(s.home()->cashierShell(), nullptr);

    // A route opened from the shell is pushed on top of it, so one pop() returns to "/home" for
    // the next step.
    s.home()->openGuardedRoute("/inventory");
    EXPECT_EQ(s.nav().routeStack(), (QStringList{"/home", "/inventory"}));
    s.nav().pop();

    // "/pos" opens the cashier screen with its own title bar.
    s.home()->openGuardedRoute("/pos");
    ASSERT_EQ(s.nav().currentRoute(), "/pos");
    PosScreen* pos = s.app->findChild<PosScreen*>();
    ASSERT_TRUE(pos);
    EXPECT_TRUE(pos->actionMenuButton());
    s.nav().pop();

    // "/dashboard" opens the same home shell; the shell stays beneath what it opens.
    s.nav().pushAndRemoveAll("/dashboard");
    // Carries out pending deleteLater() calls now. A removed page still waiting for deletion would
    // remain a child of the window, and findChild could return it instead of the new shell.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(s.home());
    EXPECT_EQ(s.home()->currentLayout().group, ShellRoleGroup::administrative);
    s.home()->openGuardedRoute("/home");
    EXPECT_EQ(s.nav().routeStack(), QStringList{"/dashboard"}) << "the shell is already shown";
    s.home()->openGuardedRoute("/inventory");
    EXPECT_EQ(s.nav().routeStack(), (QStringList{"/dashboard", "/inventory"}));
    s.nav().pop();

    s.home()->logoutToLogin();
    EXPECT_EQ(s.nav().routeStack(), QStringList{"/login"});
    // With "/login" as the sole entry there is nothing to go back to, so pop() reports false and
    // the route stays.
    EXPECT_FALSE(s.nav().pop());
    // Lets queued events run before the route is read again, so a late navigation away from the
    // login page would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.nav().currentRoute(), "/login");
    EXPECT_FALSE(s.started.services->accounts().auth().currentUser().has_value());
}

TEST(SignInFlowTest, ACashierSignsInByPinAndGetsTheCashierShell) {
    StartedApp s;
    ASSERT_TRUE(s.app);
    AppServices& services = *s.started.services;
    // The last argument is the PIN typed below; the password is handed over separately when the
    // user is saved.
    User cashier = test::makeUser("Ana", "ana", "cashier", "4321");
    services.accounts().users().saveUserLocally(cashier, QStringLiteral("pass1"));
    // Backend sync on without an endpoint: PIN sign-in is offered and stays local.
    ASSERT_TRUE(test::waitUntil([&] { return services.core().settings().settings().has_value(); },
                                test::AdminApp::kSlowStepMs));
    // A copy of the loaded settings is changed and saved before the window is shown, so the login
    // screen opens with sync already on.
    StoreSettings st = *services.core().settings().settings();
    st.enableBackendSync = true;
    services.core().settings().save(st);
    s.app->show();
    ASSERT_TRUE(
        test::waitUntil([&] { return s.nav().currentRoute() == "/login" && s.login(); }, test::AdminApp::kSlowStepMs));
    // The mode comes first, because submit() must take the PIN field and not the user name and
    // password.
    s.login()->setMode(LoginScreen::Mode::pin);
    s.type("loginPinField", "4321");
    s.login()->submit();
    ASSERT_TRUE(
        test::waitUntil([&] { return s.nav().currentRoute() == "/home" && s.home(); }, test::AdminApp::kSlowStepMs));
    EXPECT_EQ(s.home()->currentLayout().group, ShellRoleGroup::cashierLike);
    ASSERT_TRUE(s.home()->cashierShell());
    // The cashier shell's body is the cashier screen, without a title bar of its own.
    auto* pos = qobject_cast<PosScreen*>(s.home()->cashierShell()->body());
    ASSERT_TRUE(pos);
    EXPECT_FALSE(pos->actionMenuButton());
    // No open shift: the open-shift prompt runs (its dialog is a later screen).
    EXPECT_TRUE(test::waitUntil([] { return OpenShiftPromptFlag::isSet(); }, test::AdminApp::kSlowStepMs));
}

// The printing routes are built by the application for a signed-in user; the
// preview takes a sale id or the map form.
TEST(SignInFlowTest, TheReceiptPreviewAndTheReprintHistoryOpen) {
    StartedApp s;
    ASSERT_TRUE(s.app);
    ASSERT_TRUE(s.signInAsAdministrator());

    // The id belongs to no sale: the preview page must still open, with an empty sale.
    s.nav().push("/receipt-preview", QVariantMap{{"transactionId", "no-such-sale"}, {"reprint", true}});
    auto* preview = s.app->findChild<ReceiptPreviewScreen*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->preview().sale().has_value());
    s.nav().pop();
    s.nav().push("/reprint-history");
    EXPECT_NE(s.app->findChild<ReprintHistoryScreen*>(), nullptr);
}
