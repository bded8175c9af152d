/*
 * Checks which refusal, if any, a user meets at a route. A test fills a FakeAccessContext with a
 * role, modules, permissions and store switches, and the routes' gates are run on it through
 * decideGates. Many tests keep one context and change one condition between two checks, so a
 * changed answer points to that condition. The order of statements inside a test therefore
 * matters.
 */
#include <gtest/gtest.h>

#include "models/module_permissions.h"
#include "support/fake_access_context.h"
#include "viewmodels/route_gates.h"

using namespace qpos;
using test::FakeAccessContext;

namespace {

// A name that is not in the table fails the expectation but does not end the function, so the null
// check below is still needed. The caller then gets Refusal::None, and the failure printed with
// the route name is the one to read first.
Refusal open(const char* route, const FakeAccessContext& a) {
    const RouteDefinition* def = findRoute(QString::fromLatin1(route));
    EXPECT_NE(def, nullptr) << route;
    return def ? decideGates(def->gates, a) : Refusal::None;
}

// Grants both displays what the tests ask of them, so that a test can take one thing away and see
// the display close. The output mode stays at its default, which also lets the kitchen display
// open.
void restaurantKitchen(FakeAccessContext& a) {
    a.signInAs(QStringLiteral("kitchen"));
    a.modules = {"kitchen_display", "restaurant_features", "order_display"};
    ModuleFlags f;
    f.enableRestaurantFeatures = true;
    // The flags have to be assigned here, because a test later switches one off through flags->,
    // which needs a value to be present.
    a.flags = f;
    a.kitchenDisplay = true;
    a.orderDisplay = true;
}

}  // namespace

TEST(RouteGatesTest, TableHasEveryRouteOnce) {
    EXPECT_EQ(routeTable().size(), 49);
    // A name entered twice would leave the table's size at 49 but make this set smaller. A new
    // route changes both numbers.
    QSet<QString> names;
    for (const auto& r : routeTable()) names.insert(r.name);
    EXPECT_EQ(names.size(), 49);
}

TEST(RouteGatesTest, NobodySignedInSeesOnlySplashAndLogin) {
    FakeAccessContext nobody;
    for (const auto& r : routeTable()) {
        // A route added for use before sign-in has to be named here as well, or the loop expects
        // SignInRequired for it. This local hides the helper of the same name.
        const bool open = r.name == QLatin1String("/") || r.name == QLatin1String("/login");
        EXPECT_EQ(decideGates(r.gates, nobody), open ? Refusal::None : Refusal::SignInRequired) << r.name.toStdString();
    }
}

TEST(RouteGatesTest, GateOrderDecidesTheRefusal) {
    FakeAccessContext admin;
    admin.signInAs(QStringLiteral("manager"));
    admin.permissions = {"admin.manage_settings"};
    // Permission without the settings module: the module panel on all three.
    for (const char* r : {"/settings", "/branch-terminals", "/shortcut-settings"})
        EXPECT_EQ(open(r, admin), Refusal::ModuleUnavailable) << r;

    // The reverse case: the module without the permission. "/shortcut-settings" opens on the
    // module alone, so the refusals of the other two come from the missing permission.
    FakeAccessContext moduleOnly;
    moduleOnly.signInAs(QStringLiteral("manager"));
    moduleOnly.modules = {"settings"};
    EXPECT_EQ(open("/shortcut-settings", moduleOnly), Refusal::None);
    EXPECT_EQ(open("/settings", moduleOnly), Refusal::PermissionDenied);
    EXPECT_EQ(open("/branch-terminals", moduleOnly), Refusal::PermissionDenied);

    // Reports center: the permission refusal comes before the module one.
    FakeAccessContext viewer;
    // This user is given neither permission nor module. Only a context that lacks both can show
    // which gate answers first.
    viewer.signInAs(QStringLiteral("viewer"));
    EXPECT_EQ(open("/reports-center", viewer), Refusal::PermissionDenied);
    // A sale's details need only the sign-in: the screens that open them have their own gates.
    EXPECT_EQ(open("/transaction-details", viewer), Refusal::None);
}

TEST(RouteGatesTest, KitchenAndOrderDisplayRules) {
    FakeAccessContext k;
    restaurantKitchen(k);
    EXPECT_EQ(open("/kitchen-display", k), Refusal::None);
    // Nothing but the output mode changes here, and setting "kitchen_device" afterwards opens the
    // display again, so the refusal comes from the mode.
    k.outputMode = QStringLiteral("print_kot");
    EXPECT_EQ(open("/kitchen-display", k), Refusal::ModuleUnavailable);
    k.outputMode = QStringLiteral("kitchen_device");
    EXPECT_EQ(open("/kitchen-display", k), Refusal::None);

    FakeAccessContext owner;
    restaurantKitchen(owner);
    // The second sign-in replaces the helper's "kitchen" role, and the display is refused to the
    // owner.
    owner.signInAs(QStringLiteral("owner"));
    EXPECT_EQ(open("/kitchen-display", owner), Refusal::ModuleUnavailable);

    FakeAccessContext noRestaurant;
    restaurantKitchen(noRestaurant);
    // The restaurant_features module is still held: the store's flag alone closes both displays.
    noRestaurant.flags->enableRestaurantFeatures = false;
    EXPECT_EQ(open("/kitchen-display", noRestaurant), Refusal::ModuleUnavailable);
    EXPECT_EQ(open("/order-display", noRestaurant), Refusal::ModuleUnavailable);
    FakeAccessContext display;
    restaurantKitchen(display);
    EXPECT_EQ(open("/order-display", display), Refusal::None);
}

// The kitchen and order-display users the user form makes hold only their
// role's default modules: their display opens on the store's switches alone.
TEST(RouteGatesTest, TheDisplayRolesOpenTheirDisplaysWithTheirDefaultModules) {
    struct Case {
        const char* role;
        const char* route;
        bool restaurantOn;
        Refusal expected;
    };
    const Case cases[] = {
        {"kitchen", "/kitchen-display", true, Refusal::None},
        {"kitchen", "/kitchen-display", false, Refusal::ModuleUnavailable},
        {"kitchen", "/order-display", true, Refusal::ModuleUnavailable},  // not its module
        {"order_display", "/order-display", true, Refusal::None},
        {"order_display", "/order-display", false, Refusal::ModuleUnavailable},
        {"order_display", "/kitchen-display", true, Refusal::ModuleUnavailable},
    };
    for (const Case& c : cases) {
        FakeAccessContext a;
        a.signInAs(QString::fromLatin1(c.role));
        const ModuleMap defaults = ModulePermissions::localRoleDefaults(QString::fromLatin1(c.role));
        // The defaults map a module to on or off, so a key by itself grants nothing and just the
        // entries that are true are taken over.
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (it.value()) a.modules.insert(it.key());
        // Keeps the cases meaningful: if a role's defaults held this module, a display could open
        // because of it and not because of the store's switches.
        ASSERT_FALSE(a.modules.contains(QStringLiteral("restaurant_features")));
        ModuleFlags f;
        f.enableRestaurantFeatures = c.restaurantOn;
        a.flags = f;
        // Both display switches are on in each case, so a kitchen user refused at "/order-display"
        // is refused for the module, not for a switch.
        a.kitchenDisplay = true;
        a.orderDisplay = true;
        EXPECT_EQ(open(c.route, a), c.expected) << c.role << " " << c.route << " " << c.restaurantOn;
    }
}

TEST(RouteGatesTest, ComplianceAndQueueing) {
    FakeAccessContext m;
    m.signInAs(QStringLiteral("manager"));
    m.permissions = {"compliance.x_reading"};
    m.modules = {"sales_history", "queueing_system"};
    // Not loaded yet: the compliance gate passes.
    EXPECT_EQ(open("/x-reading", m), Refusal::None);
    // Once compliance has a value, the list of switched-off features counts: "x_reading" is
    // refused although the user keeps the same permission and modules. The check before this one
    // needs compliance unset, so it has to stay first.
    m.compliance = true;
    m.complianceOff = {"x_reading"};
    EXPECT_EQ(open("/x-reading", m), Refusal::ModuleUnavailable);

    m.compliance = false;
    EXPECT_EQ(open("/queueing-system", m), Refusal::ModuleUnavailable);
    // With compliance on again the store type decides: "retail" is refused and "queueing_system"
    // opens, with the same modules held.
    m.compliance = true;
    m.storeType = QStringLiteral("retail");
    EXPECT_EQ(open("/queueing-system", m), Refusal::ModuleUnavailable);
    m.storeType = QStringLiteral("queueing_system");
    EXPECT_EQ(open("/queueing-system", m), Refusal::None);
}

TEST(RouteGatesTest, PaymentIsGatedLikePosAndElectronicsNeedsFlag) {
    FakeAccessContext c;
    c.signInAs(QStringLiteral("cashier"));
    EXPECT_EQ(open("/payment", c), Refusal::ModuleUnavailable);
    c.modules = {"pos_sales", "electronics_appliances"};
    EXPECT_EQ(open("/payment", c), Refusal::None);
    EXPECT_EQ(open("/pos", c), Refusal::None);
    // The electronics module is already held here, but no flags are set, and the module alone does
    // not open the route.
    EXPECT_EQ(open("/electronics", c), Refusal::ModuleUnavailable);
    ModuleFlags f;
    f.enableElectronicsAppliances = true;
    c.flags = f;
    EXPECT_EQ(open("/electronics", c), Refusal::None);
}
