#include <gtest/gtest.h>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/printer_setup_screen.h"
#include "presentation/screens/settings/settings_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "widgets/app_messenger.h"

using namespace qpos;

// "/settings" opens the settings screen; its printer card leads to
// "/printer-setup" and Back returns to the hub.
TEST(SettingsRoute, TheAdministratorOpensTheSettingsAndItsPrinterLink) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    Navigator& nav = admin.nav();
    admin.home()->openGuardedRoute("/settings");
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<SettingsScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(nav.currentRoute(), "/settings");
    screen->selectCategory("printer_drawer");
    test::drainQueuedCalls();
    EXPECT_EQ(nav.currentRoute(), "/printer-setup");
    EXPECT_NE(admin.app()->findChild<PrinterSetupScreen*>(), nullptr);
    ASSERT_TRUE(nav.pop());
    EXPECT_EQ(nav.currentRoute(), "/settings");
    EXPECT_EQ(screen->selectedCategory(), "overview");
    AppMessenger::reset();
}
