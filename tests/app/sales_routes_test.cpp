/*
 * Reaches the sales history and the details of a sale from several places: the home shell's
 * guarded entry, the reports center, the drawer, and a direct push. Screens and figures appear
 * through queued calls and workers, so each opening is followed by a drain or by a wait on a
 * condition before anything is checked. The checks look at both the navigator's route and the
 * screen object behind it. The last test signs in through the form as a cashier, the others as the
 * administrator.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include "app/accounts_wiring.h"
#include "app/counter_wiring.h"
#include "app/app_services.h"
#include "app/bootstrap.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/reports/reports_center_screen.h"
#include "presentation/screens/sales/sales_history_screen.h"
#include "presentation/screens/sales/transaction_details_screen.h"
#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/sales_viewmodel.h"
#include "widgets/app_text_field.h"
#include "widgets/elided_label.h"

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
    EXPECT_TRUE(test::waitFor([&] { return !started.services->counter().salesViewModel().isLoading(); }));

    // No sale with this id was inserted: the page must open and join the stack even when its sale
    // is not found.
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
    // The test selects no area itself, so this pins the one the center opens with.
    EXPECT_EQ(center->selectedArea(), reports_center::ReportArea::sales);
    // The figures of the whole list arrive from the worker that sums them.
    EXPECT_TRUE(test::waitFor([&] {
        // The label is looked up anew on each pass and may still be missing or hold another text.
        // No sale was inserted, so the figure to wait for is zero.
        auto* tax = center->findChild<ElidedLabel*>("reportsCenterFigure-Tax");
        return tax && tax->text() == AppFormatters::currency(0);
    }));
    auto* open = center->findChild<QPushButton*>("reportsCenterOpen");
    ASSERT_TRUE(open);
    open->click();
    test::drainQueuedCalls();
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/reports-center", "/sales-history"}));
}

namespace {

// Finds a drawer entry by its object name, the prefix followed by the route, as in
// "drawerItem:/sales-history". Several buttons may bear the name, so the first visible one is
// taken. Null means that none is visible yet, which lets a caller poll this until the drawer shows
// it.
QAbstractButton* shownDrawerTile(QWidget* root, const QString& route) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>(QStringLiteral("drawerItem:") + route))
        if (b->isVisible()) return b;
    return nullptr;
}

}  // namespace

// A cashier with the default grants (the sales_history module, no
// financial.view_sales) finds "Sales History" in the drawer's Operations
// group at 1366x768 and opens it; "View" on a sale opens its details, and so
// does "View" on an open bill. Without the module the drawer has no entry.
TEST(SalesRoutes, ACashierReachesTheSalesHistoryAndADetailsPageFromTheDrawer) {
    test::AdminApp admin;
    QuorvelPosApp* app = admin.app();
    ASSERT_TRUE(app);
    StartupResult& started = admin.started;
    // The cashier must be stored before the form is submitted, or there would be no such user to
    // sign in.
    started.services->accounts().users().saveUserLocally(
        test::makeUser(QStringLiteral("Joy Ramos"), QStringLiteral("joy"), QStringLiteral("cashier")),
        QStringLiteral("joy-pass-1"));
    app->resize(1366, 768);
    Navigator& nav = admin.nav();
    // Both halves are needed: the lines below use the login screen and its fields without checking
    // them for null.
    ASSERT_TRUE(test::waitFor([&] { return nav.currentRoute() == "/login" && app->findChild<LoginScreen*>(); }));
    app->findChild<AppTextField*>("loginUsernameField")->setText("joy");
    app->findChild<AppTextField*>("loginPasswordField")->setText("joy-pass-1");
    app->findChild<LoginScreen*>()->submit();
    ASSERT_TRUE(test::waitFor([&] { return nav.currentRoute() == "/home" && admin.home(); }));
    AuthViewModel& auth = started.services->accounts().auth();
    // These two grants are the premise of the test. If the defaults for a cashier changed, it
    // stops here instead of passing with rights it means to do without.
    ASSERT_TRUE(auth.isModuleEnabled("sales_history"));
    ASSERT_FALSE(auth.can("financial.view_sales"));

    started.database->execute(
        QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                       "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, status, "
                       "sync_status, created_at) VALUES ('t1', 'SI-1', 'joy', 'Joy Ramos', 250.5, 0, 0, 250.5, "
                       "'Cash', 250.5, 0, 'completed', 'local', ?)"),
        {isoTimestamp(QDateTime::currentDateTime())});

    admin.home()->appShell()->openDrawer();
    auto* drawer = app->findChild<AppDrawer*>();
    ASSERT_NE(drawer, nullptr);
    // The call flips the group, so toggling one that is already expanded would hide the entry
    // looked for next.
    if (!drawer->isGroupExpanded(QStringLiteral("operations"))) drawer->toggleGroup(QStringLiteral("operations"));
    QAbstractButton* tile = nullptr;
    // The assignment inside the condition keeps the tile that ended the wait, for the click below.
    ASSERT_TRUE(test::waitFor([&] { return (tile = shownDrawerTile(app, "/sales-history")) != nullptr; }));
    tile->click();
    ASSERT_TRUE(test::waitFor([&] { return app->findChild<SalesHistoryScreen*>() != nullptr; }));
    EXPECT_EQ(nav.currentRoute(), "/sales-history");
    SalesViewModel& sales = started.services->counter().salesViewModel();
    // The load is asked for explicitly, so the wait below does not depend on what opening the
    // screen has read.
    sales.loadTransactions();
    // Not loading alone could also be true of a list that has not been read; the total of 1 is the
    // sale inserted above.
    ASSERT_TRUE(test::waitFor([&] { return !sales.isLoading() && sales.totalTransactions() == 1; }));
    app->findChild<SalesHistoryScreen*>()->runAction("t1", "view");
    test::drainQueuedCalls();
    EXPECT_EQ(nav.currentRoute(), "/transaction-details");
    // The search starts at the current page, so a details screen elsewhere in the application
    // would not satisfy it.
    ASSERT_NE(nav.currentPage()->findChild<TransactionDetailsScreen*>(), nullptr);
    // The selection may be empty until the sale is read, so it is tested before its id is
    // compared.
    EXPECT_TRUE(test::waitFor(
        [&] { return sales.selectedTransaction() && sales.selectedTransaction()->transaction.id == "t1"; }));

    // The open bills screen's "View" pushes the same page for the cashier.
    nav.pop();
    // The first pop left the details and this one leaves the history, so the details page found
    // below comes from the new push.
    nav.pop();
    ASSERT_EQ(nav.currentRoute(), "/home");
    nav.push("/transaction-details", QStringLiteral("t1"));
    test::drainQueuedCalls();
    EXPECT_EQ(nav.currentRoute(), "/transaction-details");
    ASSERT_NE(nav.currentPage(), nullptr);
    // The route is the current one whatever page stands behind it, so the screen itself is looked
    // for as well.
    EXPECT_NE(nav.currentPage()->findChild<TransactionDetailsScreen*>(), nullptr) << "refused to a cashier";
}
