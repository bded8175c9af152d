// A sign-out with the shift still open asks first.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "presentation/shell/shell_environment.h"
#include "presentation/shell/sign_out_guard.h"

using namespace qpos;

// Covers both results of confirmSignOut: a panel that holds the callback back until a button is
// pressed, or null once the callback has already run.
TEST(SignOutGuard, AnOpenShiftAsksBeforeSigningOut) {
    QWidget host;
    host.resize(1024, 768);
    host.show();
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "sign out anyway" : "stay");
        int signedOut = 0;
        ShellEnvironment env;
        env.shiftOpen = [] { return true; };
        QWidget* panel = confirmSignOut(&host, env, [&] { ++signedOut; });
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(signedOut, 0);
        // Searched from the returned panel and not from the host, which may still hold the panel
        // of the round before.
        auto* button = panel->findChild<QPushButton*>(confirm ? "signOutAnyway" : "signOutStay");
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(signedOut, confirm ? 1 : 0);
    }
    // No shift open (or nothing known about shifts): at once, nothing asked.
    for (const bool known : {true, false}) {
        int signedOut = 0;
        ShellEnvironment env;
        // In the second round shiftOpen stays unset, and that must not hold up the sign-out.
        if (known) env.shiftOpen = [] { return false; };
        EXPECT_EQ(confirmSignOut(&host, env, [&] { ++signedOut; }), nullptr);
        EXPECT_EQ(signedOut, 1);
    }
    // The warning text is empty exactly where no question is asked.
    EXPECT_TRUE(signOutWarning(false).isEmpty());
    EXPECT_TRUE(signOutWarning(true).contains("shift is still open"));
}
