/*
 * Signs in as the administrator and opens three purchasing routes in turn through the home shell's
 * guarded entry, checking that each page reaches its content state. Queued calls are drained after
 * each opening, before the screen is looked up. Each route is popped before the next one is
 * opened, so one purchasing page at a time stands over home.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

// The administrator reaches the three purchasing screens from the home shell,
// each over the application's own view models and loaded.
TEST(PurchasingRoutes, TheAdministratorOpensEachPurchasingScreen) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();
    StartupResult& started = admin.started;
    // The shell stays beneath the pages pushed over it, so this one pointer serves all three
    // openings.
    HomeShellScreen* home = app->findChild<HomeShellScreen*>();

    home->openGuardedRoute("/purchase-orders");
    test::drainQueuedCalls();
    auto* orders = app->findChild<PurchaseOrdersScreen*>();
    ASSERT_NE(orders, nullptr);
    // The orders are read on a worker: the list shows once they are in.
    ASSERT_TRUE(test::waitUntil([&] { return started.services->backOffice().purchaseOrderViewModel().hasLoaded(); }));
    // The state is read after the wait, because right after the opening the page could still be
    // loading.
    EXPECT_EQ(orders->page()->state(), PurchasingPage::State::content);
    EXPECT_TRUE(started.services->backOffice().purchaseOrderViewModel().hasLoaded());
    // A page left open here would show up as an extra entry in the route stack compared at the
    // end.
    nav.pop();

    home->openGuardedRoute("/receiving");
    test::drainQueuedCalls();
    auto* receiving = app->findChild<ReceivingScreen*>();
    ASSERT_NE(receiving, nullptr);
    EXPECT_EQ(receiving->page()->state(), PurchasingPage::State::content);
    nav.pop();

    home->openGuardedRoute("/supplier-ledger");
    test::drainQueuedCalls();
    auto* ledger = app->findChild<SupplierLedgerScreen*>();
    ASSERT_NE(ledger, nullptr);
    // If the page is not in its content state, its own failure text is printed with the test's
    // message.
    EXPECT_EQ(ledger->page()->state(), PurchasingPage::State::content)
        << ledger->page()->failureLabel()->text().toStdString();
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/supplier-ledger"}));
    nav.pop();
}
