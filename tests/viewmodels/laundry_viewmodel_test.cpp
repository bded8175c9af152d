/*
 * Drives the laundry view model against a real fixture store and checks what a screen would see
 * after loading, moving, saving and disposing. One state object holds the signed-in clerk, the
 * refresh controller and the view model, and the view model reads the clerk through a pointer, so
 * a test can change id or role after construction. Orders made with the fixture's own order()
 * bypass the view model, which is how the tests tell stored data from loaded data.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "repositories/laundry_fixture.h"
#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

namespace {

// Member order matters: clerk and refresh are declared before vm, so they outlive the view model
// that refers to them. The constructor body runs after vm exists, so services and supplies added
// there are not in its lists until a load.
struct LaundryScreenState : test::LaundryFixture {
    LaundryScreenState() {
        clerk.id = "u-ana";
        clerk.name = "Ana";
        clerk.role = "laundry_cashier";
        service = addService("s1", 30);
        addSupply("det", "Liquid Detergent", "ml", 1000);
        vm.revisions().follow(&refresh);
    }
    test::DrawerUser clerk;
    AppRefreshController refresh;
    LaundryService service;
    LaundryViewModel vm{*laundry, &clerk};
};

}  // namespace

TEST(LaundryViewModel, LoadsEverythingAndMovesOrders) {
    LaundryScreenState s;
    s.order(s.service, 3, 150);
    s.vm.load();
    EXPECT_FALSE(s.vm.isLoading());
    ASSERT_EQ(s.vm.orders().size(), 1);
    EXPECT_EQ(s.vm.services().size(), 1);
    EXPECT_EQ(s.vm.supplies().value(0).stockQty, 1000);
    ASSERT_TRUE(s.vm.todayReport().has_value());
    EXPECT_EQ(s.vm.todayReport()->orderCount, 1);

    const int before = s.refresh.revision();
    EXPECT_EQ(s.vm.updateOrderStatus(s.vm.orders().first().id, "washing"), std::nullopt);
    // The order has 3 units and the service takes 30 ml of detergent for each, so the move to
    // washing uses 90 and leaves 1000 - 90 = 910. No load() is called here: the move itself
    // refreshes the lists.
    EXPECT_EQ(s.vm.supplies().value(0).stockQty, 910);
    EXPECT_EQ(s.vm.todayReport()->supplyUsage.size(), 1);
    EXPECT_EQ(s.refresh.revision(), before + 1);
}

TEST(LaundryViewModel, ARefusedMoveStillReloadsAndBumps) {
    LaundryScreenState s;
    s.vm.load();
    const LaundryOrder o = s.order(s.service, 2);  // stored behind the view model's back
    QSignalSpy changed(&s.vm, &LaundryViewModel::changed);
    const int before = s.refresh.revision();
    EXPECT_EQ(s.vm.updateOrderStatus(o.id, "drying"), "This status move is not allowed.");
    // The order was stored after load(), so a size of 1 proves that the refused move read the
    // store again.
    EXPECT_EQ(s.vm.orders().size(), 1);
    EXPECT_EQ(s.refresh.revision(), before + 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(LaundryViewModel, AFailingReportKeepsTheListsAndClearsLoading) {
    LaundryScreenState s;
    s.order(s.service, 2);
    s.vm.load();
    ASSERT_EQ(s.vm.orders().size(), 1);
    s.order(s.service, 2, 140, 0, "L-2");
    s.sql().exec("ALTER TABLE laundry_supply_logs RENAME TO laundry_supply_logs_gone");
    // L-2 is already stored when the report query fails on the renamed table. The list must still
    // hold one order, so a load that throws publishes nothing half done.
    EXPECT_THROW(s.vm.load(), std::exception);
    EXPECT_FALSE(s.vm.isLoading());
    EXPECT_EQ(s.vm.orders().size(), 1);
}

TEST(LaundryViewModel, OnlyASignedInOperatorWorksOnOrders) {
    struct Case {
        const char* id;
        const char* role;
        bool operate, setup;
    };
    // Rights need both a user id and a suitable role: an owner with an empty id gets neither. Both
    // cashier roles may work on orders but not change the setup.
    const Case cases[] = {{"", "owner", false, false},      {"u1", "viewer", false, false},
                          {"u1", "auditor", false, false},  {"u1", "laundry_cashier", true, false},
                          {"u1", "cashier", true, false},   {"u1", "manager", true, true},
                          {"u1", "Store Admin", true, true}};
    for (const Case& c : cases) {
        LaundryScreenState s;
        s.clerk.id = c.id;
        s.clerk.role = c.role;
        EXPECT_EQ(s.vm.canOperateLaundry(), c.operate) << c.role << c.id;
        EXPECT_EQ(s.vm.canManageLaundrySetup(), c.setup) << c.role << c.id;
        const LaundryOrder o = s.order(s.service, 2);
        if (c.operate) {
            EXPECT_EQ(s.vm.updateOrderStatus(o.id, "washing"), std::nullopt) << c.role;
        } else {
            EXPECT_TRUE(s.vm.updateOrderStatus(o.id, "washing").has_value()) << c.role;
            EXPECT_THROW(s.vm.createOrder(o, s.service), AppError) << c.role;
            EXPECT_THROW(s.vm.saveOrder(o), AppError) << c.role;
            // Read from the store rather than the view model, to show that none of the refused
            // calls changed the order.
            EXPECT_EQ(s.laundry->getOrder(o.id)->status, "new") << c.role;
        }
        if (!c.setup) EXPECT_THROW(s.vm.adjustSupply("det", "stock_in", 5), AppError) << c.role;
    }
}

TEST(LaundryViewModel, SavingWithoutARefreshControllerStoresAndNotifies) {
    LaundryScreenState s;
    LaundryViewModel alone(*s.laundry, &s.clerk);
    const LaundryOrder o = s.order(s.service, 2, 140);
    QSignalSpy changed(&alone, &LaundryViewModel::changed);
    LaundryOrder paid = o;
    paid.paidAmount = 140;
    EXPECT_EQ(alone.saveOrder(paid).paymentStatus, "paid");
    EXPECT_EQ(alone.orders().size(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(LaundryViewModel, RecipesAndDisposal) {
    LaundryScreenState s;
    s.clerk.role = "owner";
    LaundryRecipeItem line;
    line.supplyId = "det";
    line.quantityPerUnit = 10;
    const int before = s.refresh.revision();
    s.vm.saveRecipe({line}, "s1");
    EXPECT_EQ(s.refresh.revision(), before + 1);
    EXPECT_EQ(s.vm.getRecipe("s1").size(), 1);

    QSignalSpy changed(&s.vm, &LaundryViewModel::changed);
    s.vm.dispose();
    // Service s1 is in the store, so the empty list and the silent spy show that load() does
    // nothing visible after dispose().
    s.vm.load();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(s.vm.services().isEmpty());
}
