/*
 * Checks that the owner's view reuses the dashboard's figures instead of reading them again. The
 * test lets the dashboard finish its read, notes the reason recorded for it, clicks the shell's
 * owner button and compares the reason afterwards. It also checks that the page shows its content,
 * with profit among the figures.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>

#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/owner/mobile_owner_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/dashboard_viewmodel.h"

using namespace qpos;

// The shell's "Owner" button opens the owner's view over the figures the
// dashboard already read: no second read, and profit for the administrator.
TEST(MobileOwnerRoute, TheShellsOwnerButtonOpensTheOwnersView) {
    test::AdminApp admin;
    admin.app()->resize(1440, 900);
    ASSERT_TRUE(admin.signIn());
    test::drainQueuedCalls();
    DashboardViewModel& dashboard = admin.started.services->backOffice().dashboardViewModel();
    // The dashboard must be idle and hold metrics first; a read still running could change
    // lastReason() after it is noted and blur the comparison at the end.
    ASSERT_TRUE(test::waitFor([&] { return !dashboard.isBusy() && dashboard.metrics(); }));
    const QString reason = dashboard.lastReason();
    EXPECT_TRUE(admin.nav().hasScreen("/mobile-owner"));

    auto* owner = admin.app()->findChild<QAbstractButton*>(QStringLiteral("adminAction-owner"));
    ASSERT_NE(owner, nullptr);
    owner->click();
    test::drainQueuedCalls();
    EXPECT_EQ(admin.nav().currentRoute(), "/mobile-owner");
    auto* screen = admin.app()->findChild<MobileOwnerScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(admin.app()->findChild<QWidget*>(QStringLiteral("notAvailablePage")));
    // The content body must be up straight after the queued calls are drained, with no wait for a
    // load.
    EXPECT_EQ(screen->currentLayout().body, mobile_owner::Body::content);
    EXPECT_TRUE(screen->kpiKeys().contains("profit"));
    EXPECT_EQ(dashboard.lastReason(), reason);  // read once, by the dashboard
}
