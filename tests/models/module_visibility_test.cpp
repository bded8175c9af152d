/*
 * Runs the visibility rules as tables of plain inputs: a module's own switch, an optional set of
 * group flags and, for open bills, a role name. The functions are static and get their whole state
 * as arguments, so the cases do not depend on each other or on their order.
 */
#include <gtest/gtest.h>

#include "models/module_visibility.h"

using namespace qpos;

TEST(ModuleVisibilityTest, FeatureFollowsModuleAndGroupFlag) {
    ModuleFlags none;
    ModuleFlags wholesale;
    wholesale.enableWholesale = true;
    ModuleFlags coffee;
    coffee.enableCoffeeShop = true;
    struct Case {
        const char* key;
        bool moduleOn;
        // May be null. A key tied to a group flag is then hidden (coffee_shop), while one without
        // such a tie still follows moduleOn (supplier_receiving).
        const ModuleFlags* flags;
        bool expected;
    };
    const Case cases[] = {
        {"product_variants", true, &none, false},
        {"product_variants", true, &wholesale, true},
        {"supplier_management", true, &none, false},
        {"purchase_orders", true, &none, true},
        {"supplier_receiving", true, nullptr, true},
        {"coffee_shop", true, &coffee, true},
        {"coffee_shop", false, &coffee, false},
        {"Coffee_Shop", true, &none, true},  // another spelling is just another key
        {"coffee_shop", true, nullptr, false},
        {"pos_sales", false, &wholesale, false},
        {"serial_imei_tracking", true, &wholesale, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleVisibility::feature(QString::fromLatin1(c.key), c.moduleOn, c.flags), c.expected) << c.key;
}

// Restaurant mode and pay later are both needed. After that the open bills switch is enough, or
// else the POS switch together with the role cashier or staff; a manager gets no such fallback.
// The role is trimmed and its case ignored.
TEST(ModuleVisibilityTest, OpenBillsRules) {
    struct Case {
        bool restaurant;
        bool openBills;
        bool payLater;
        bool pos;
        const char* role;
        bool expected;
    };
    const Case cases[] = {
        {true, false, true, true, "manager", false},  {true, true, true, false, "manager", true},
        {true, false, true, true, "cashier", true},   {true, false, true, true, "  STAFF ", true},
        {true, false, true, false, "cashier", false}, {true, true, false, true, "owner", false},
        {false, true, true, true, "owner", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ModuleVisibility::openBills(c.restaurant, c.openBills, c.payLater, c.pos, QString::fromLatin1(c.role)),
            c.expected)
            << c.role;
}

TEST(ModuleVisibilityTest, ElectronicsAndChildren) {
    ModuleFlags on;
    on.enableElectronicsAppliances = true;
    ModuleFlags off;
    EXPECT_TRUE(ModuleVisibility::electronics(true, &on));
    EXPECT_FALSE(ModuleVisibility::electronics(true, &off));
    EXPECT_FALSE(ModuleVisibility::electronics(true, nullptr));
    // Either of the first two switches is enough, but the group flag must be on as well.
    EXPECT_TRUE(ModuleVisibility::electronicsChild(false, true, &on));
    EXPECT_TRUE(ModuleVisibility::electronicsChild(true, false, &on));
    EXPECT_FALSE(ModuleVisibility::electronicsChild(false, false, &on));
    EXPECT_FALSE(ModuleVisibility::electronicsChild(true, true, &off));
}
