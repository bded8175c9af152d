/*
 * Runs a table of sessions through decideStartRoute and checks the first screen and whether the
 * session must end. Each row is loaded into a fresh FakeAccessContext, so no role, module or
 * switch carries over to the next row. The role name is printed with a failed check.
 */
#include <gtest/gtest.h>

#include "support/fake_access_context.h"
#include "viewmodels/start_routing.h"

using namespace qpos;
using test::FakeAccessContext;

TEST(StartRoutingTest, RouteByRoleAndSwitches) {
    struct Case {
        const char* role;  // "" = nobody signed in
        QSet<QString> modules;
        bool laundryFlag, kitchenFlag, orderFlag;
        const char* outputMode;
        const char* route;
        bool signOut;
    };
    // Rows for one role differ in a single input where possible: a cashier with laundry_shop alone
    // starts at /laundry-shop, and adding pos_sales moves the start to /home. The kitchen role
    // loses its screen and is signed out once the output mode is print_kot.
    const Case cases[] = {
        {"", {}, false, false, false, "", "/login", false},
        {"owner", {}, false, false, false, "", "/home", false},
        {"auditor", {"pos_sales"}, false, false, false, "", "/home", false},
        {"cashier", {"laundry_shop"}, true, false, false, "", "/laundry-shop", false},
        {"cashier", {"laundry_shop", "pos_sales"}, true, false, false, "", "/home", false},
        {"laundry_cashier", {}, false, false, false, "", "/laundry-shop", false},
        {"kitchen", {"kitchen_display"}, false, true, false, "", "/kitchen-display", false},
        {"kitchen", {"kitchen_display"}, false, true, false, "print_kot", "/login", true},
        {"order_display", {"order_display"}, false, false, false, "", "/login", true},
        {"order_display", {"order_display"}, false, false, true, "", "/order-display", false},
    };
    for (const auto& c : cases) {
        FakeAccessContext a;
        // An empty role skips signInAs, which leaves the context with nobody signed in.
        if (*c.role) a.signInAs(QString::fromLatin1(c.role));
        a.modules = c.modules;
        ModuleFlags f;
        f.enableLaundryShop = c.laundryFlag;
        a.flags = f;
        a.kitchenDisplay = c.kitchenFlag;
        a.orderDisplay = c.orderFlag;
        a.outputMode = QString::fromLatin1(c.outputMode);
        const StartRoute r = decideStartRoute(a);
        EXPECT_EQ(r.route, QString::fromLatin1(c.route)) << c.role;
        EXPECT_EQ(r.signOut, c.signOut) << c.role;
    }
}
