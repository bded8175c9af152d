/*
 * Checks how one user and one route come out in four places, which are the gate decision, the
 * drawer, the More sheet and search, and then checks that the menus agree with the catalogue on
 * icons and labels. A PlaceUser is turned into two parallel inputs: fillAccess prepares the
 * context for decideGates, and inputsOf prepares the ShellInputs for the menu builders. Both must
 * carry the same facts, or a row would compare two different users. The lookup helpers reduce a
 * built menu to a Shown value, which the table compares row by row.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "presentation/screens/home/home_shell_menus.h"
#include "presentation/shell/drawer_groups.h"
#include "presentation/shell/shell_environment.h"
#include "support/fake_access_context.h"
#include "viewmodels/route_gates.h"
#include "widgets/icons.h"

using namespace qpos;
using test::FakeAccessContext;

// The route catalogue holds the facts; the gates, the drawer, the More sheet
// and global search each keep their own rule over them. These tables pin the
// places where the rules differ.

namespace {

// Locked means the entry is listed but disabled, while absent means the built menu has no entry
// for the route at all.
enum class Shown { absent, locked, open };

// Gives the state as a word, so a failed EXPECT_STREQ prints "locked" against "open" and not two
// enum numbers.
const char* text(Shown s) { return s == Shown::absent ? "absent" : s == Shown::locked ? "locked" : "open"; }

// Modules and permissions are plain lists, so a table row can state them inline. The last flag
// switches restaurant features and pay later together and is off unless a row sets it.
struct PlaceUser {
    const char* role;
    QStringList modules;
    QStringList permissions;
    bool restaurantAndPayLater = false;
};

// The role text is passed on exactly as written, and only the exact text "owner" counts as owner
// here. An owner passes any permission check, but modules still come from the list, so an owner
// with an empty list has no module enabled.
ShellInputs inputsOf(const PlaceUser& u) {
    ShellInputs in;
    in.signedIn = true;
    in.roleText = QString::fromLatin1(u.role);
    const bool owner = in.roleText == QLatin1String("owner");
    in.isAdmin = owner;
    const QSet<QString> modules(u.modules.begin(), u.modules.end());
    const QSet<QString> permissions(u.permissions.begin(), u.permissions.end());
    // The sets are captured by value because the returned ShellInputs outlives this function's
    // locals.
    in.moduleEnabled = [modules](const QString& k) { return modules.contains(k); };
    in.can = [permissions, owner](const QString& p) { return owner || permissions.contains(p); };
    StoreSettings s;
    s.enableRestaurantFeatures = u.restaurantAndPayLater;
    s.enablePayLater = u.restaurantAndPayLater;
    in.settings = s;
    return in;
}

// Mirrors inputsOf for the gate side. A new field in PlaceUser has to be set in both functions.
// Permissions are copied as listed, with no shortcut for the owner at this point.
void fillAccess(FakeAccessContext& a, const PlaceUser& u) {
    a.signInAs(QString::fromLatin1(u.role));
    a.modules = QSet<QString>(u.modules.begin(), u.modules.end());
    a.permissions = QSet<QString>(u.permissions.begin(), u.permissions.end());
    ModuleFlags f;
    f.enableRestaurantFeatures = u.restaurantAndPayLater;
    f.enablePayLater = u.restaurantAndPayLater;
    a.flags = f;
}

// The first group that holds the route decides, so a second entry for it in a later group would go
// unnoticed.
Shown inDrawer(const ShellInputs& in, const QString& route) {
    for (const DrawerGroupData& g : buildDrawerGroups(in))
        if (const DrawerItemData* i = g.find(route)) return i->enabled ? Shown::open : Shown::locked;
    return Shown::absent;
}

Shown inMore(const ShellInputs& in, const QString& route) {
    for (const MoreMenuSection& s : moreMenuSections(in))
        for (const MoreMenuAction& a : s.actions)
            if (a.route == route) return a.enabled ? Shown::open : Shown::locked;
    return Shown::absent;
}

// Search gives one flat list without sections, and here too the first match decides.
Shown inSearch(const ShellInputs& in, const QString& route) {
    for (const MoreMenuAction& a : searchEntries(in))
        if (a.route == route) return a.enabled ? Shown::open : Shown::locked;
    return Shown::absent;
}

}  // namespace

TEST(RouteCatalogPlacesTest, EachPlaceKeepsItsOwnRule) {
    const QStringList viewSales = {"financial.view_sales"};
    const QStringList manageSettings = {"admin.manage_settings"};
    // The gate column holds the expected refusal, with Refusal::None for a user who is let
    // through. The other three columns hold what each menu should show to that same user.
    struct Case {
        const char* what;
        PlaceUser user;
        const char* route;
        Refusal gate;
        Shown drawer, more, search;
    };
    // A menu state can't be worked out from the gate. In the first row a manager has the reports
    // module but no permission: the gate answers PermissionDenied, the drawer and the More sheet
    // lock the entry, and search still shows it open. In the last row the gate refuses for a
    // missing module while the More sheet shows the entry open.
    const Case cases[] = {
        {"reports module without the permission",
         {"manager", {"reports"}, {}},
         "/reports-center",
         Refusal::PermissionDenied,
         Shown::locked,
         Shown::locked,
         Shown::open},
        {"the permission without the reports module",
         {"manager", {}, viewSales},
         "/reports-center",
         Refusal::ModuleUnavailable,
         Shown::locked,
         Shown::locked,
         Shown::locked},
        {"settings module without the permission",
         {"manager", {"settings"}, {}},
         "/settings",
         Refusal::PermissionDenied,
         Shown::open,
         Shown::open,
         Shown::open},
        {"settings permission without the module",
         {"manager", {}, manageSettings},
         "/settings",
         Refusal::ModuleUnavailable,
         Shown::locked,
         Shown::locked,
         Shown::locked},
        {"an owner without the settings module",
         {"owner", {}, {}},
         "/settings",
         Refusal::ModuleUnavailable,
         Shown::open,
         Shown::locked,
         Shown::locked},
        {"a cashier's open bills ride on pos_sales",
         {" Cashier ", {"pos_sales", "restaurant_features"}, {}, true},
         "/open-bills",
         Refusal::None,
         Shown::open,
         Shown::absent,
         Shown::open},
        {"a manager's open bills need their module",
         {"manager", {"pos_sales", "restaurant_features"}, {}, true},
         "/open-bills",
         Refusal::ModuleUnavailable,
         Shown::locked,
         Shown::absent,
         Shown::locked},
        {"users follow the settings module in the drawer",
         {"owner", {"user_management"}, {}},
         "/user-management",
         Refusal::None,
         Shown::locked,
         Shown::absent,
         Shown::absent},
        {"the cash drawer log with its right and the reports module",
         {"manager", {"reports"}, {"financial.view_cash_drawer"}},
         "/cash-drawer-logs",
         Refusal::None,
         Shown::open,
         Shown::open,
         Shown::absent},
        {"the cash drawer log without the reports module",
         {"manager", {}, {"financial.view_cash_drawer"}},
         "/cash-drawer-logs",
         Refusal::ModuleUnavailable,
         Shown::absent,
         Shown::absent,
         Shown::absent},
        {"the reports module without the drawer right",
         {"manager", {"reports"}, viewSales},
         "/cash-drawer-logs",
         Refusal::PermissionDenied,
         Shown::absent,
         Shown::absent,
         Shown::absent},
        {"compliance needs only the permission in the More sheet",
         {"manager", {}, viewSales},
         "/compliance-command-center",
         Refusal::ModuleUnavailable,
         Shown::absent,
         Shown::open,
         Shown::absent},
    };
    // Each row gets a fresh access context, so no module or permission carries over from the row
    // before. The checks are EXPECT, so one mismatch doesn't hide the others, and c.what names the
    // row.
    for (const Case& c : cases) {
        const QString route = QString::fromLatin1(c.route);
        FakeAccessContext access;
        fillAccess(access, c.user);
        EXPECT_EQ(decideGates(catalogRoute(route).gates, access), c.gate) << c.what;
        const ShellInputs in = inputsOf(c.user);
        EXPECT_STREQ(text(inDrawer(in, route)), text(c.drawer)) << c.what;
        EXPECT_STREQ(text(inMore(in, route)), text(c.more)) << c.what;
        EXPECT_STREQ(text(inSearch(in, route)), text(c.search)) << c.what;
    }
}

// Only entries that a builder returns can be compared, so the inputs switch on as much as they can
// before the menus are built.
TEST(RouteCatalogPlacesTest, MenusTakeTheCataloguesIconsAndLabels) {
    // Where a menu words a route its own way.
    const QSet<QString> ownWording = {"Stock & Low Stock", "Suppliers", "Queueing", "Kiosk", "Owner"};
    ShellInputs everything = inputsOf({"owner", {}, {}, true});
    // inputsOf was given no modules and would answer false for each, so the check is replaced.
    // Permissions need no such change, because the role is owner.
    everything.moduleEnabled = [](const QString&) { return true; };
    everything.advancedMode = true;
    everything.complianceStoreType = QStringLiteral("queueing_system");
    // The settings are copied out, extended and assigned back, which keeps the two switches that
    // inputsOf has already set.
    StoreSettings s = *everything.settings;
    s.enableCoffeeShop = s.enableLaundryShop = s.enableElectronicsAppliances = s.enableOrderDisplay = true;
    everything.settings = s;

    int checked = 0;
    // Entries without a route are skipped and not counted. ASSERT_NE leaves only this lambda, so
    // an unknown route is reported without reading through a null pointer, and the remaining
    // entries are still checked. A label in ownWording is excused from the label check but not
    // from the icon check.
    auto check = [&](const QString& route, const QString& icon, const QString& label, const char* place) {
        if (route.isEmpty()) return;
        const RouteDefinition* r = findRoute(route);
        ASSERT_NE(r, nullptr) << place << " " << route.toStdString();
        EXPECT_EQ(icon, QString::fromLatin1(r->icon)) << place << " " << route.toStdString();
        if (!ownWording.contains(label)) {
            EXPECT_EQ(label, r->label) << place << " " << route.toStdString();
        }
        ++checked;
    };
    for (const DrawerGroupData& g : buildDrawerGroups(everything))
        for (const DrawerItemData& i : g.items) check(i.route, i.icon, i.label, "drawer");
    for (const MoreMenuSection& sec : moreMenuSections(everything))
        for (const MoreMenuAction& a : sec.actions) check(a.route, QString::fromLatin1(a.icon), a.label, "more");
    for (const MoreMenuAction& a : searchEntries(everything))
        check(a.route, QString::fromLatin1(a.icon), a.label, "search");
    for (const MoreMenuSection& sec : adminToolsSections(everything))
        for (const MoreMenuAction& a : sec.actions) check(a.route, QString::fromLatin1(a.icon), a.label, "admin tools");
    for (const MoreMenuAction& a : adminHeaderActions(1400, false))
        check(a.route, QString::fromLatin1(a.icon), a.label, "admin header");
    // Without this the test would pass on empty menus, having compared nothing. A route listed in
    // several menus counts once for each.
    EXPECT_GT(checked, 50);
}

// A code of 0 is taken to mean that the font has no such icon.
TEST(RouteCatalogPlacesTest, EveryCatalogueIconIsInTheIconFont) {
    for (const RouteDefinition& r : routeTable())
        EXPECT_NE(iconCode(r.icon), 0u) << r.name.toStdString() << " " << r.icon;
}
