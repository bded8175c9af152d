/*
 * Signs in as the administrator, goes through the home shell's guarded navigation to the printer
 * settings, presses the drawer test button and then reads the log table back with plain SQL. The
 * outcome is judged by the stored row, not by anything the screen shows.
 */
#include <gtest/gtest.h>
#include <QPushButton>

#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"

using namespace qpos;

// The administrator reaches the printer settings from the home shell; the drawer
// test goes to the terminal's drawer log as one failed test.
TEST(PrinterSetupRoute, TheAdministratorOpensItAndTheDrawerTestIsLogged) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();
    StartupResult& started = admin.started;
    EXPECT_TRUE(nav.hasScreen("/printer-setup"));

    app->findChild<HomeShellScreen*>()->openGuardedRoute("/printer-setup");
    // Runs pending queued calls before the lookup, so that navigation work posted to the event
    // loop is done when findChild searches the widget tree.
    test::drainQueuedCalls();
    auto* screen = app->findChild<PrinterSetupScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(nav.currentRoute(), "/printer-setup");
    auto* testDrawer = screen->findChild<QPushButton*>("printerTestDrawerButton");
    ASSERT_NE(testDrawer, nullptr);
    testDrawer->click();
    // With no WHERE clause, the size check also proves that nothing else wrote a drawer entry
    // during sign-in or navigation. It must stop the test on a mismatch because rows[0] is read
    // next.
    const auto rows = started.services->database().instance().select(
        QStringLiteral("SELECT action_type, status FROM cash_drawer_logs"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("action_type").toString(), "test_open");
    EXPECT_EQ(rows[0].value("status").toString(), "failed");
    AppMessenger::reset();
}
