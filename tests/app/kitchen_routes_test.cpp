#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/core_wiring.h"
#include "app/kitchen_part.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/kitchen/order_display_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "support/table_rows.h"
#include "viewmodels/kitchen_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

// Both kitchen screens are on the route table, the kitchen display is the
// kitchen user's home body, and the order display opens over the one
// kitchen view model once the store switches it on.
TEST(KitchenRoutes, TheRoutesAndTheHomeBodyOpenTheKitchenScreens) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    EXPECT_TRUE(admin.nav().hasScreen("/kitchen-display"));
    EXPECT_TRUE(admin.nav().hasScreen("/order-display"));
    EXPECT_TRUE(static_cast<bool>(admin.app()->homeShellBodies().kitchenDisplay));
    AppServices& services = *admin.started.services;
    EXPECT_FALSE(services.createdViewModels().contains("KitchenViewModel"));

    services.database().execute(QStringLiteral(
        "UPDATE settings SET enable_restaurant_features = 1, enable_order_display = 1, enable_kitchen_display = 1"));
    services.core().settings().loadSettings();
    admin.nav().push("/order-display");
    test::drainQueuedCalls();
    auto* screen = admin.app()->findChild<OrderDisplayScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(services.createdViewModels().contains("KitchenViewModel"));
    KitchenViewModel& kitchen = services.kitchen().viewModel();
    EXPECT_EQ(&kitchen, &services.kitchen().viewModel());
    // A sale stored elsewhere in the application reaches the board with the next refresh revision.
    test::insertRow(services.database().instance(), "transactions",
                    {{"id", "k1"},
                     {"invoice_number", "SI-2025-000001"},
                     {"cashier_name", "Carla"},
                     {"status", "completed"},
                     {"kitchen_status", "new"},
                     {"created_at", "2025-01-06T08:00:00.000"},
                     {"sync_status", "local"}});
    services.core().refresh().bump();
    ASSERT_TRUE(test::waitUntil([&] { return kitchen.allOrders().size() == 1; }, 1500));  // before the 3 s poll
    EXPECT_EQ(kitchen.allOrders().first().transaction.id, "k1");
}
