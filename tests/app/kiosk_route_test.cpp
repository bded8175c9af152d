#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/kiosk/self_service_kiosk_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

// The kiosk on its route, with the app bar and its QR menu preview.
TEST(KioskRoute, TheRouteOpensTheKioskWithItsAppBar) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    EXPECT_TRUE(admin.nav().hasScreen("/self-service-kiosk"));
    admin.nav().push("/self-service-kiosk");
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<SelfServiceKioskScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isEmbedded());
    EXPECT_FALSE(admin.app()->findChild<QWidget*>(QStringLiteral("notAvailablePage")));
    ASSERT_TRUE(test::waitUntil([&] { return screen->viewModel().menuState() != KioskViewModel::MenuState::loading; }));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("kioskQrMenuButton")), nullptr);
}

// A terminal whose device role names a kiosk shows the kiosk as the home
// shell's whole body, embedded (no app bar of its own).
TEST(KioskRoute, AKioskTerminalsHomeIsTheKiosk) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    services.database().execute(QStringLiteral("UPDATE settings SET sync_device_role = 'Lobby Kiosk'"));
    services.settings().loadSettings();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* screen = admin.home() ? admin.home()->findChild<SelfServiceKioskScreen*>() : nullptr;
        return screen && screen->isVisible();
    }));
    auto* screen = admin.home()->findChild<SelfServiceKioskScreen*>();
    EXPECT_TRUE(screen->isEmbedded());
    EXPECT_EQ(screen->appBar(), nullptr);
}
