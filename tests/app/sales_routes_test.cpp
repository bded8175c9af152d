#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_text_field.h"

using namespace qpos;

// The administrator reaches the sales history from the home shell, over the
// application's SalesViewModel, and a sale's details from there.
TEST(SalesRoutes, TheAdministratorOpensTheSalesHistoryAndTheDetails) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();
    StartupResult& started = admin.started;

    app->findChild<HomeShellScreen*>()->openGuardedRoute("/sales-history");
    test::drainQueuedCalls();
    EXPECT_NE(app->findChild<SalesHistoryScreen*>(), nullptr);
    EXPECT_EQ(nav.currentRoute(), "/sales-history");
    EXPECT_TRUE(started.services->createdViewModels().contains("SalesViewModel"));
    EXPECT_TRUE(test::waitFor([&] { return !started.services->salesViewModel().isLoading(); }));

    nav.push("/transaction-details", QStringLiteral("no-such-sale"));
    test::drainQueuedCalls();
    EXPECT_NE(app->findChild<TransactionDetailsScreen*>(), nullptr);
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/sales-history", "/transaction-details"}));
}

// The reports center is reached from the home shell and leads to the sales history.
TEST(SalesRoutes, TheAdministratorReachesTheSalesHistoryFromTheReportsCenter) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    Navigator& nav = admin.nav();

    app->findChild<HomeShellScreen*>()->openGuardedRoute("/reports-center");
    test::drainQueuedCalls();
    auto* center = app->findChild<ReportsCenterScreen*>();
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(nav.currentRoute(), "/reports-center");
    EXPECT_EQ(center->selectedArea(), reports_center::ReportArea::sales);
    auto* open = center->findChild<QPushButton*>("reportsCenterOpen");
    ASSERT_TRUE(open);
    open->click();
    test::drainQueuedCalls();
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/reports-center", "/sales-history"}));
}
