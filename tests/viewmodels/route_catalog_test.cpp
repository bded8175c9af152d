/*
 * Checks the table of routes that the application navigates by. Each entry must be complete enough
 * to show and open, and the module, permissions and role it asks for are read from its gates
 * instead of being stored beside them. Lookups by name hand out entries of the one shared table.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "viewmodels/route_catalog.h"

using namespace qpos;

TEST(RouteCatalogTest, EveryRouteHasALabelAnIconAndAScreen) {
    QSet<QString> names;
    for (const RouteDefinition& r : routeTable()) {
        names.insert(r.name);
        EXPECT_FALSE(r.label.trimmed().isEmpty()) << r.name.toStdString();
        EXPECT_TRUE(r.icon && *r.icon) << r.name.toStdString();
        EXPECT_TRUE(r.screen.endsWith(QLatin1String("Screen"))) << r.name.toStdString();
    }
    // The set drops repeated names, so equal sizes prove that no route is listed twice.
    EXPECT_EQ(names.size(), routeTable().size());
    EXPECT_EQ(findRoute(QStringLiteral("/nowhere")), nullptr);
    // Comparing addresses shows that both lookups give the same entry, not a copy. findRoute
    // answers an unknown name with null, so its callers have to check.
    EXPECT_EQ(&catalogRoute(QStringLiteral("/pos")), findRoute(QStringLiteral("/pos")));
}

// An empty text or list means that no gate of that kind exists. The kinds are independent:
// /reports-center has a module and a permission, /mobile-owner a permission without a module, and
// /kitchen-display a module and a role.
TEST(RouteCatalogTest, AccessFactsComeFromTheGates) {
    struct Case {
        const char* route;
        const char* module;
        QStringList permissions;
        const char* role;
    };
    const Case cases[] = {
        {"/", "", {}, ""},
        {"/home", "", {}, ""},
        {"/dashboard", "", {}, ""},
        {"/pos", "pos_sales", {}, ""},
        {"/open-bills", "open_bills", {}, ""},
        {"/reports-center", "reports", {"financial.view_sales"}, ""},
        {"/x-reading", "sales_history", {"compliance.x_reading"}, ""},
        {"/settings", "settings", {"admin.manage_settings"}, ""},
        {"/user-management", "user_management", {"admin.manage_users"}, ""},
        {"/printer-setup", "receipt_printer", {"printer.setup"}, ""},
        {"/mobile-owner", "", {"financial.view_sales"}, ""},
        {"/coffee-shop", "coffee_shop", {}, ""},
        {"/laundry-shop", "laundry_shop", {}, ""},
        {"/kitchen-display", "kitchen_display", {}, "kitchen"},
        {"/order-display", "order_display", {}, ""},
        {"/queueing-system", "queueing_system", {}, ""},
        {"/electronics", "electronics_appliances", {}, ""},
    };
    for (const Case& c : cases) {
        const RouteDefinition* r = findRoute(QString::fromLatin1(c.route));
        // Stops the test here, since the next lines read through the pointer.
        ASSERT_NE(r, nullptr) << c.route;
        EXPECT_EQ(r->moduleKey(), QString::fromLatin1(c.module)) << c.route;
        EXPECT_EQ(r->permissionKeys(), c.permissions) << c.route;
        EXPECT_EQ(r->requiredRole(), QString::fromLatin1(c.role)) << c.route;
    }
}

TEST(RouteCatalogTest, DashboardAndHomeAreTheSameShell) {
    const RouteDefinition& home = catalogRoute(QStringLiteral("/home"));
    const RouteDefinition& dashboard = catalogRoute(QStringLiteral("/dashboard"));
    EXPECT_EQ(home.screen, dashboard.screen);
    EXPECT_EQ(home.label, dashboard.label);
    // Only the number of gates is compared, so gates that differ in content would still pass.
    EXPECT_EQ(home.gates.size(), dashboard.gates.size());
}
