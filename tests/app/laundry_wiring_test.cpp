/*
 * Follows a laundry order from creation through its stages to the row it leaves in the
 * transactions table, using the application's real services in place of a screen. Both tests sign
 * the administrator in first, insert a service by SQL, load the view model and then move the order
 * one stage at a time. The first pays at creation and checks the sale's cashier, type, total and
 * invoice number. The second opens a cashier shift beforehand, pays only once the order is ready,
 * and checks that the sale carries the shift's id and raises its cash figures.
 */
#include <gtest/gtest.h>

#include "app/app_services.h"
#include "app/accounts_wiring.h"
#include "app/counter_wiring.h"
#include "app/laundry_part.h"
#include "local_db/app_database.h"
#include "models/laundry_models.h"
#include "repositories/laundry_repository.h"
#include "support/admin_app.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/cashier_shift_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

// The application's laundry: the view model acts for the signed-in user, and
// a paid order completed on the board becomes a sale of that user numbered
// from this terminal's invoice series.
TEST(LaundryWiring, APaidOrderCompletedOnTheBoardIsASaleOfTheSignedInUser) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    const auto user = services.accounts().auth().currentUser();
    ASSERT_TRUE(user.has_value());
    LaundryViewModel& laundry = services.laundry().viewModel();
    // Two calls must give the same object, so that everything in the application that asks for the
    // laundry works on one set of orders.
    EXPECT_EQ(&laundry, &services.laundry().viewModel());
    EXPECT_TRUE(services.createdViewModels().contains("LaundryViewModel"));
    EXPECT_TRUE(laundry.canOperateLaundry());

    services.database().execute(
        QStringLiteral("INSERT INTO laundry_services (id, name, price) VALUES ('s1', 'Wash', 50)"));
    // The service was inserted behind the view model's back, so it is read in here before
    // services().first() is used.
    laundry.load();
    ASSERT_EQ(laundry.services().size(), 1);
    LaundryOrder order;
    order.orderNumber = QStringLiteral("L-00000001");
    order.customerName = QStringLiteral("Bea");
    order.quantity = 3;
    // 3 x 50 = 150, the full price, so the order is already "paid" when it is created.
    order.paidAmount = 150;
    const LaundryOrder stored = laundry.createOrder(order, laundry.services().first());
    EXPECT_EQ(stored.paymentStatus, "paid");
    // An empty optional means the move was accepted; any message stops the test and names the
    // stage it failed at.
    for (const char* stage : {"washing", "drying", "folding", "ready", "completed"})
        ASSERT_EQ(laundry.updateOrderStatus(stored.id, QString::fromLatin1(stage)), std::nullopt) << stage;

    const auto sales = services.database().rawQuery(
        QStringLiteral("SELECT cashier_id, invoice_number, order_type, grand_total FROM transactions"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().value("cashier_id").toString(), user->id);
    EXPECT_EQ(sales.first().value("order_type").toString(), "laundry_order");
    EXPECT_DOUBLE_EQ(sales.first().value("grand_total").toDouble(), 150);
    // Looks the log up by the number on the sale itself, so the sale and the invoice series must
    // agree. With no matching row, value(0) yields an empty row and the comparison fails.
    EXPECT_EQ(services.database()
                  .rawQuery(QStringLiteral("SELECT status FROM invoice_number_logs WHERE invoice_number = ?"),
                            {sales.first().value("invoice_number")})
                  .value(0)
                  .value("status")
                  .toString(),
              "used");
}

// The sale of an order completed and paid on the board belongs to the shift
// the signed-in user has open on this terminal, as a sale at the POS does:
// its X and Z readings and its drawer count hold it.
TEST(LaundryWiring, APaidOrderIsASaleOfTheSignedInUsersOpenShift) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    AppServices& services = *admin.started.services;
    const auto user = services.accounts().auth().currentUser();
    ASSERT_TRUE(user.has_value());
    CashierShiftViewModel& shifts = services.counter().cashierShifts();
    shifts.loadForUser(*user);
    // Opens the shift with 500 in the drawer before the order exists; the expected cash at the end
    // builds on this amount.
    ASSERT_EQ(shifts.openShift(QString(), *user, 500), std::nullopt);
    ASSERT_TRUE(shifts.activeShift().has_value());
    // Kept as a copy, because activeShift() is read again after the refresh.
    const QString shiftId = shifts.activeShift()->id;

    LaundryViewModel& laundry = services.laundry().viewModel();
    services.database().execute(
        QStringLiteral("INSERT INTO laundry_services (id, name, price) VALUES ('s1', 'Wash', 230)"));
    laundry.load();
    ASSERT_EQ(laundry.services().size(), 1);
    LaundryOrder order;
    order.customerName = QStringLiteral("Bea");
    // No paid amount is set, so the order starts with its whole total of 3 x 230 = 690 owing.
    order.quantity = 3;
    const LaundryOrder stored = laundry.createOrder(order, laundry.services().first());
    // Stops at "ready" to leave room for the payment before the order is completed.
    for (const char* stage : {"washing", "drying", "folding", "ready"})
        ASSERT_EQ(laundry.updateOrderStatus(stored.id, QString::fromLatin1(stage)), std::nullopt) << stage;
    // Read again from the repository because stored is the copy returned at creation, from before
    // the four moves; saving that one would hand back its old stage.
    LaundryOrder paid = *services.laundry().repository().getOrder(stored.id);
    paid.paidAmount = paid.total;
    paid.paymentMethod = QStringLiteral("Cash");
    laundry.saveOrder(paid);
    ASSERT_EQ(laundry.updateOrderStatus(stored.id, QStringLiteral("completed")), std::nullopt);

    const auto sales =
        services.database().rawQuery(QStringLiteral("SELECT shift_id, grand_total FROM transactions"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().value("shift_id").toString(), shiftId);
    EXPECT_DOUBLE_EQ(sales.first().value("grand_total").toDouble(), 690);
    // The shift counts it as a cash sale.
    shifts.refreshAll();
    ASSERT_TRUE(shifts.activeShift().has_value());
    EXPECT_EQ(shifts.activeShift()->transactionCount, 1);
    EXPECT_DOUBLE_EQ(shifts.activeShift()->cashSalesTotal, 690);
    // The opening 500 plus the 690 cash sale.
    EXPECT_DOUBLE_EQ(shifts.activeShift()->expectedCash, 1190);
}
