#include <gtest/gtest.h>
#include <QTest>
#include <QToolButton>

#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/bootstrap.h"
#include "app/core_wiring.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/inventory/inventory_screen.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "presentation/shell/navigator.h"
#include "services/app_refresh_controller.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

// The administrator reaches the inventory command centre from the shell, and
// from its strip the expiry tracking screen; both are built by the
// composition root's view models.
TEST(InventoryRoutes, TheShellOpensTheInventoryScreensOverTheComposedViewModels) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();

    app->findChild<HomeShellScreen*>()->openGuardedRoute("/inventory");
    ASSERT_EQ(nav.currentRoute(), "/inventory");
    auto* inventory = app->findChild<InventoryScreen*>();
    ASSERT_NE(inventory, nullptr);
    EXPECT_TRUE(inventory->alertSettingsButton()->isEnabled());
    inventory->nav()->choose(InventoryCenterSection::expiry);
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/inventory", "/expiry-tracking"}));
    EXPECT_NE(app->findChild<ExpiryTrackingScreen*>(), nullptr);
    nav.pop();
    nav.pop();
    EXPECT_EQ(nav.currentRoute(), "/home");
    OpenShiftPromptFlag::set(false);
}

// Every screen that shows the catalogue tells its follower when it is shown:
// with the counter left hidden in the stack, a change made elsewhere while
// the category list (or another catalogue screen) is shown reloads the
// catalogue at once instead of leaving it stale until the counter is back.
TEST(InventoryRoutes, CatalogueScreensShownOverTheCounterFollowTheRevision) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    Navigator& nav = admin.nav();
    AppServices& services = *admin.started.services;
    ProductViewModel& catalog = services.backOffice().productViewModel();
    nav.push("/pos");
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.isLoading(); }));
    for (const char* route : {"/categories", "/brands", "/inventory", "/product-form"}) {
        SCOPED_TRACE(route);
        nav.push(QString::fromLatin1(route));
        ASSERT_EQ(nav.currentRoute(), QString::fromLatin1(route));
        test::drainQueuedCalls();
        services.core().refresh().bump();  // another writer
        test::drainQueuedCalls();
        EXPECT_EQ(catalog.lastLoadReason(),
                  QStringLiteral("refresh_revision_%1").arg(services.core().refresh().revision()));
        ASSERT_TRUE(test::waitUntil([&] { return !catalog.isLoading() && !catalog.isRefreshing(); }));
        nav.pop();
    }
    OpenShiftPromptFlag::set(false);
}

// The strip's "Transfers" opens the transfer screen over the composition
// root's repository; it loads once shown and lists the active branches.
TEST(InventoryRoutes, TheStripLeadsToTheStockTransferScreen) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();
    app->findChild<HomeShellScreen*>()->openGuardedRoute("/inventory");
    ASSERT_EQ(nav.currentRoute(), "/inventory");
    app->findChild<InventoryScreen*>()->nav()->choose(InventoryCenterSection::transfers);
    EXPECT_EQ(nav.currentRoute(), "/stock-transfers");
    auto* screen = app->findChild<StockTransferScreen*>();
    ASSERT_NE(screen, nullptr);
    auto* transfers = screen->findChild<StockTransferViewModel*>();
    ASSERT_NE(transfers, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !transfers->isLoading() && !transfers->branches().isEmpty(); }));
    EXPECT_EQ(transfers->fromBranchId(), "MAIN");
    nav.pop();
    nav.pop();
    OpenShiftPromptFlag::set(false);
}
