/*
 * Opens the laundry shop in the running application in two ways: from the administrator's reports
 * center, and as a laundry user's home. Both tests first call laundryShop, which switches the
 * module on and stores the one service for sale. The first test then creates orders through the
 * application's LaundryViewModel and reads them back as figures on the reports page. The second
 * signs a laundry user in through the login form and replaces the page with "/home". After a
 * navigation the tests drain queued calls or wait for a condition before they look a page up.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/app_services.h"
#include "app/laundry_part.h"
#include "app/quorvel_pos_app.h"
#include "local_db/app_database.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/laundry/laundry_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/user_repository.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/laundry_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"

using namespace qpos;

namespace {

// Both statements write straight to the database, so loadSettings has to follow the update for the
// settings view model to hold the new flag. The service row reaches a LaundryViewModel the same
// way: a test that needs services() calls load() after this helper.
void laundryShop(AppServices& services) {
    services.database().execute(QStringLiteral("UPDATE settings SET enable_laundry_shop = 1"));
    services.core().settings().loadSettings();
    services.database().execute(
        QStringLiteral("INSERT INTO laundry_services (id, name, price) VALUES ('s1', 'Wash', 50)"));
}

}  // namespace

// With three orders held, one still owing 100, the reports center's laundry
// report counts them and "Open Report" opens the laundry shop on its board.
TEST(LaundryRoute, TheReportsCenterCountsTheOrdersAndOpensTheShop) {
    test::AdminApp admin;
    admin.app()->resize(1366, 768);
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    laundryShop(services);
    LaundryViewModel& laundry = services.laundry().viewModel();
    laundry.load();
    for (int i = 1; i <= 3; ++i) {
        LaundryOrder order;
        order.orderNumber = QStringLiteral("L-%1").arg(i);
        order.customerName = QStringLiteral("Bea");
        order.quantity = 2;
        // Each order comes to 2 x 50 = 100. The first pays 0 and owes all of it, the other two pay
        // 100 and owe nothing, hence 3 orders and 1 unpaid below.
        order.paidAmount = i == 1 ? 0 : 100;
        laundry.createOrder(order, laundry.services().first());
    }
    ASSERT_EQ(laundry.orders().size(), 3);

    admin.app()->findChild<HomeShellScreen*>()->openGuardedRoute("/reports-center");
    test::drainQueuedCalls();
    auto* center = admin.app()->findChild<ReportsCenterScreen*>();
    ASSERT_NE(center, nullptr);
    center->select(reports_center::ReportArea::laundry);
    test::drainQueuedCalls();
    auto* orders = center->findChild<ElidedLabel*>("reportsCenterFigure-Orders");
    auto* unpaid = center->findChild<ElidedLabel*>("reportsCenterFigure-Unpaid");
    // The figures are found by object name, so a renamed label gives null and has to stop the test
    // before text() is called.
    ASSERT_TRUE(orders && unpaid);
    EXPECT_EQ(orders->text(), "3");
    EXPECT_EQ(unpaid->text(), "1");
    auto* open = center->findChild<QPushButton*>("reportsCenterOpen");
    ASSERT_TRUE(open);
    open->click();
    test::drainQueuedCalls();
    EXPECT_EQ(admin.nav().currentRoute(), "/laundry-shop");
    auto* screen = admin.app()->findChild<LaundryScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(admin.app()->findChild<QWidget*>(QStringLiteral("notAvailablePage")));
    ASSERT_TRUE(test::waitUntil([&] { return screen->shownBody() == "board"; }));
    EXPECT_EQ(screen->toolEntries().size(), 12);
}

// A laundry user starts on the laundry shop; "/home" opened later (a receipt
// closed with no page below it, say) shows the laundry board as the shell's
// body, never the "not available yet" notice.
TEST(LaundryRoute, ALaundryUserOnHomeGetsTheLaundryBoard) {
    test::AdminApp admin;
    AppServices& services = *admin.started.services;
    // Waits for settings to be held before laundryShop changes the stored row and reloads it.
    ASSERT_TRUE(test::waitUntil([&] { return services.core().settings().settings().has_value(); }));
    laundryShop(services);
    // The second argument is the password the login form is given below; the user must be stored
    // before the form is submitted.
    services.accounts().users().saveUserLocally(test::makeUser("Lina", "lina", "laundry_cashier", "2468"),
                                                QStringLiteral("wash-and-fold"));
    // The route alone is not enough: the lookups that follow dereference the login screen and its
    // fields unchecked, so the screen must exist too.
    ASSERT_TRUE(test::waitUntil([&] { return admin.nav().currentRoute() == "/login" &&
                                             admin.app()->findChild<LoginScreen*>(); }));
    admin.app()->findChild<AppTextField*>("loginUsernameField")->setText("lina");
    admin.app()->findChild<AppTextField*>("loginPasswordField")->setText("wash-and-fold");
    admin.app()->findChild<LoginScreen*>()->submit();
    ASSERT_TRUE(test::waitUntil([&] { return admin.nav().currentRoute() == "/laundry-shop"; }));
    admin.nav().pushAndRemoveAll("/home");
    ASSERT_TRUE(test::waitUntil([&] { return admin.home() != nullptr; }));

    EXPECT_EQ(admin.home()->currentLayout().body, ShellBody::laundry);
    // Searched under the home shell, not the whole window, so a laundry page opened by the earlier
    // "/laundry-shop" route cannot satisfy the check.
    auto* board = admin.home()->findChild<LaundryScreen*>();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(admin.home()->findChild<QWidget*>(QStringLiteral("bodyNotAvailablePanel")));
    ASSERT_TRUE(test::waitUntil([&] { return board->shownBody() == "board"; }));
}
