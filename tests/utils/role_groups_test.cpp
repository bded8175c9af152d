/*
 * Checks how a role's free text is sorted into a shell group, and that the visibility of open
 * bills reads the role the same way. Text is trimmed and lower-cased before it is matched, and a
 * role that matches no special group falls into the administrative one.
 */
#include <gtest/gtest.h>

#include "models/module_visibility.h"
#include "utils/role_groups.h"

using namespace qpos;

TEST(RoleGroupsTest, GroupsFollowTheTrimmedLowerCasedRole) {
    struct Case {
        const char* role;
        ShellRoleGroup group;
        bool orderDisplay;
    };
    // The whole role is matched, not a word in it: "Head Cashier" is administrative, and "Laundry
    // Cashier" belongs to laundry rather than to the cashiers. An order display has no group of
    // its own; it is administrative, and only the separate check tells it apart.
    const Case cases[] = {
        {"cashier", ShellRoleGroup::cashierLike, false},
        {" Staff ", ShellRoleGroup::cashierLike, false},
        {"Laundry Cashier", ShellRoleGroup::laundry, false},
        {"laundry_cashier", ShellRoleGroup::laundry, false},
        {"LAUNDRY", ShellRoleGroup::laundry, false},
        {" Kitchen", ShellRoleGroup::kitchen, false},
        {"kds", ShellRoleGroup::administrative, false},
        {"owner", ShellRoleGroup::administrative, false},
        {"manager", ShellRoleGroup::administrative, false},
        {"Head Cashier", ShellRoleGroup::administrative, false},
        {"Order Display", ShellRoleGroup::administrative, true},
        {"order_display ", ShellRoleGroup::administrative, true},
        {"", ShellRoleGroup::administrative, false},
    };
    for (const Case& c : cases) {
        const QString role = QString::fromLatin1(c.role);
        EXPECT_EQ(shellRoleGroup(role), c.group) << c.role;
        EXPECT_EQ(isCashierLikeRole(role), c.group == ShellRoleGroup::cashierLike) << c.role;
        EXPECT_EQ(isOrderDisplayRoleText(role), c.orderDisplay) << c.role;
    }
    EXPECT_EQ(normalizedRoleText(QStringLiteral("  Store Manager ")), QStringLiteral("store manager"));
}

TEST(RoleGroupsTest, OpenBillsCountCounterUsersByTheSameReading) {
    // A counter user with "pos_sales" sees open bills without the module of its own.
    for (const char* role : {"cashier", " STAFF ", "Staff"})
        EXPECT_TRUE(ModuleVisibility::openBills(true, false, true, true, QString::fromLatin1(role))) << role;
    // The four flags are the same as above, so the role text alone turns the answer to false.
    for (const char* role : {"manager", "laundry", "Head Cashier"})
        EXPECT_FALSE(ModuleVisibility::openBills(true, false, true, true, QString::fromLatin1(role))) << role;
}
