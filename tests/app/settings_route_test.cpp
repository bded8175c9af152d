/*
 * Follows the links that lead from the settings and from the compliance command center to the
 * printer setup and the branch terminal screens. Each test enters through the home shell's guarded
 * route, triggers the link by selecting a category or clicking a button, and drains the queued
 * calls before it checks the route and the screen. Each ends by resetting the messenger, which is
 * reached statically and not through the test's application.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/settings/branch_terminal_screen.h"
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
    // The printer category only led to another screen, so it is not kept as the selected one.
    EXPECT_EQ(screen->selectedCategory(), "overview");
    AppMessenger::reset();
}

// The settings' Devices & Terminals entry and the command center's
// "Terminals" both open "/branch-terminals".
TEST(SettingsRoute, DevicesAndTerminalsLeadToTheBranchTerminalScreen) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    Navigator& nav = admin.nav();
    EXPECT_TRUE(nav.hasScreen("/branch-terminals"));
    admin.home()->openGuardedRoute("/settings");
    test::drainQueuedCalls();
    auto* settings = admin.app()->findChild<SettingsScreen*>();
    ASSERT_NE(settings, nullptr);
    // Unlike the printer category, this one does not change the route by itself: it shows a page
    // with a link button, which is clicked below.
    settings->selectCategory("devices_terminals");
    test::drainQueuedCalls();
    // The button's name is "settingsLink" followed by the route without its slash.
    auto* link = admin.app()->findChild<QAbstractButton*>(QStringLiteral("settingsLinkbranch-terminals"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Open Branches && Terminals");  // "&&": an ampersand, not a mnemonic
    link->click();
    test::drainQueuedCalls();
    EXPECT_EQ(nav.currentRoute(), "/branch-terminals");
    auto* screen = admin.app()->findChild<BranchTerminalScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state(), BranchTerminalScreen::State::shown);
    // A current route alone does not rule out the placeholder page, so its absence is checked too.
    EXPECT_FALSE(admin.app()->findChild<QWidget*>(QStringLiteral("notAvailablePage")));
    AppMessenger::reset();
}

// Starts at the command center and never opens the settings, so the quick button has to lead to
// the screen by itself.
TEST(SettingsRoute, TheCommandCentersTerminalsOpenTheBranchTerminalScreen) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    admin.home()->openGuardedRoute("/compliance-command-center");
    QAbstractButton* terminals = nullptr;
    // The button is polled for, so the test does not depend on how soon the page builds it. The
    // pointer is set inside the condition and kept for the click.
    ASSERT_TRUE(test::waitUntil([&] {
        terminals = admin.app()->findChild<QAbstractButton*>(QStringLiteral("complianceQuickTerminals"));
        return terminals != nullptr;
    }));
    terminals->click();
    test::drainQueuedCalls();
    EXPECT_EQ(admin.nav().currentRoute(), "/branch-terminals");
    EXPECT_NE(admin.app()->findChild<BranchTerminalScreen*>(), nullptr);
    AppMessenger::reset();
}
