/*
 * Tests the navigation drawer at two levels. The DrawerGroupsTest cases feed hand-built
 * ShellInputs through the pure functions that build, filter and query the groups, and compare the
 * result as one flat string, so no widget is needed. The AppDrawerWidgetTest cases put real
 * drawers, sidebars and an app shell in a shown window, find parts by object name, click them, and
 * read the routes collected by the fixture or the text in the message bar. Qt events must be
 * pumped between a change and a check wherever layout or animation is involved, which the helpers
 * and the fixture take care of.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QToolButton>

#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/screen_search.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "support/auth_fixture.h"
#include "support/message_bar.h"
#include "support/settings_env.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/elided_label.h"

using namespace qpos;

namespace {

// The names the module check accepts in the full-access cases. "sales_history" is not among them,
// so the owner with everything is not expected to have Sales History; rows that want it pass that
// module themselves.
const QStringList kAllModules = {"pos_sales",       "customers",       "products",
                                 "inventory",       "open_bills",      "restaurant_features",
                                 "coffee_shop",     "laundry_shop",    "electronics_appliances",
                                 "order_display",   "queueing_system", "self_service_kiosk",
                                 "receipt_printer", "reports",         "settings"};
// Leaves out "financial.view_cash_drawer", which is why Cash Drawer Logs is missing from the full
// owner's expected text and appears just in rows that grant that right by name.
const QStringList kAllPermissions = {"printer.setup", "financial.view_sales"};

// Store settings with the six feature flags on and the rest at their defaults. Tests copy this and
// switch one flag off, so that a difference in the result can be put down to that flag.
StoreSettings allFlags() {
    StoreSettings s;
    s.enablePayLater = true;
    s.enableRestaurantFeatures = true;
    s.enableCoffeeShop = true;
    s.enableLaundryShop = true;
    s.enableElectronicsAppliances = true;
    s.enableOrderDisplay = true;
    return s;
}

// The signed-in person as a row of a case table. The admin flag is separate from the role text, so
// a row can have the role "Owner" without the flag and check that the text alone is enough; a
// short form such as {"manager"} leaves the flag false.
struct Who {
    const char* role;  // nullptr: nobody signed in
    bool admin = false;
};

// Builds the drawer's inputs from plain lists. The optional arguments keep "not loaded" apart from
// "loaded with defaults": std::nullopt for settings is not the same as StoreSettings{}, and there
// are rows for both. The routeOpens callback stays unset here; tests that search beyond the menu
// set it on the returned value.
ShellInputs makeInputs(Who who, const QStringList& modules, const QStringList& permissions,
                       std::optional<StoreSettings> settings, std::optional<QString> storeType = std::nullopt,
                       bool advanced = false) {
    ShellInputs in;
    // A null role means nobody is signed in, and then the name and role text keep their defaults.
    // The test of the Guest profile relies on this.
    in.signedIn = who.role != nullptr;
    if (in.signedIn) {
        in.userName = QStringLiteral("Lena");
        // The role text goes in unchanged, with its blanks and capitals, so a row like "  Cashier
        // " tests the normalising done by the drawer code and not by this helper.
        in.roleText = QString::fromUtf8(who.role);
    }
    in.isAdmin = who.admin;
    const QSet<QString> mods(modules.begin(), modules.end());
    const QSet<QString> perms(permissions.begin(), permissions.end());
    // The sets are captured by value because the callbacks live on inside the returned inputs
    // after this function's locals are gone.
    in.moduleEnabled = [mods](const QString& key) { return mods.contains(key); };
    in.can = [perms](const QString& key) { return perms.contains(key); };
    in.settings = std::move(settings);
    in.complianceStoreType = std::move(storeType);
    in.advancedMode = advanced;
    return in;
}

// The fullest input: owner and admin, the listed modules and permissions, the flags on, advanced
// mode, and the store type "queueing_system" that the Queueing System entry needs. Its signature
// lets it be passed directly as an inputs provider.
ShellInputs ownerWithEverything() {
    return makeInputs({"owner", true}, kAllModules, kAllPermissions, allFlags(), QStringLiteral("queueing_system"),
                      true);
}

// "key: Label; Locked label (locked)" per group, groups joined by " | ".
QString describe(const QList<DrawerGroupData>& groups) {
    QStringList out;
    // Groups and entries are written in the order they arrive, so comparing the string checks
    // order as well as content. An empty list gives an empty string, which is what tests expect
    // for a search without matches.
    for (const DrawerGroupData& g : groups) {
        QStringList items;
        // A locked entry is still listed, with a suffix, so that expected texts can tell "shown
        // but locked" from "not shown at all".
        for (const DrawerItemData& i : g.items)
            items << i.label + (i.enabled ? QString() : QStringLiteral(" (locked)"));
        out << g.key + QStringLiteral(": ") + items.join(QStringLiteral("; "));
    }
    return out.join(QStringLiteral(" | "));
}

// The eight inventory entries in menu order. Each use puts it between other groups or compares it
// alone, so a new or renamed inventory screen needs a change here, in the locked twin below, and
// in the "8 items" count check.
const char* const kInventoryAll =
    "inventory: Products; Categories; Stock & Low Stock; Stock Transfers; Expiry Tracking; Purchase Orders; "
    "Receiving; Supplier Ledger";
// The same eight entries in the same order, each locked. Many back-office rows expect this,
// because the group stays in the menu when its modules are off.
const char* const kInventoryLocked =
    "inventory: Products (locked); Categories (locked); Stock & Low Stock (locked); Stock Transfers (locked); "
    "Expiry Tracking (locked); Purchase Orders (locked); Receiving (locked); Supplier Ledger (locked)";

// Runs the event loop for at least the given real time. Animations advance through timer events,
// so a plain sleep would leave them standing still; the 10 ms limit keeps one call from running
// far past the deadline.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The group cards and rail buttons of the drawer that are still shown.
QStringList shownCards(const AppDrawer& drawer) {
    QStringList keys;
    // Looks at each child widget's own hidden flag, not at whether it is on screen, so a card
    // counts even if some parent is not visible. The colon in the prefix matters: it keeps out
    // "drawerGroupItems:" and "drawerGroupCount:", which begin with the same letters.
    for (QWidget* w : drawer.findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("drawerGroup:")) && !w->isHidden())
            keys << w->objectName().mid(12);
    return keys;
}

// The same for the collapsed rail: "drawerRailGroup:" is 16 characters, so the rest of the name is
// the group key. Callers compare the list with a fixed order, so the buttons have to come out of
// findChildren in menu order.
QStringList shownRailButtons(const AppDrawer& drawer) {
    QStringList keys;
    for (QToolButton* b : drawer.findChildren<QToolButton*>())
        if (b->objectName().startsWith(QLatin1String("drawerRailGroup:")) && !b->isHidden())
            keys << b->objectName().mid(16);
    return keys;
}

// Finds the entry for a route by its exact object name, passing over those that are themselves
// hidden. A null result is a valid answer that tests use to show that an entry is absent, so
// callers that go on to click must check for it first.
QAbstractButton* tile(const AppDrawer& drawer, const QString& route) {
    for (QAbstractButton* b : drawer.findChildren<QAbstractButton*>(QStringLiteral("drawerItem:") + route))
        if (!b->isHidden()) return b;
    return nullptr;
}

}  // namespace

// One table covers how role, modules, permissions, settings, store type and advanced mode together
// shape the whole menu. Each row compares the complete text, so an unexpected extra group or entry
// fails as surely as a missing one.
TEST(DrawerGroupsTest, TreeByRoleModulesAndSettings) {
    const StoreSettings flags = allFlags();
    // Differs from the full flags in one field, so the owner row that uses it shows the effect of
    // pay later alone: Open Bills disappears instead of being locked.
    StoreSettings payLaterOff = flags;
    payLaterOff.enablePayLater = false;
    // The feature flags keep their defaults here; just the device role is set. The row using it
    // runs in basic mode and still expects Self-Service Kiosk, which shows that the role text
    // counts despite its capitals and the word before it.
    StoreSettings kioskDevice;
    kioskDevice.syncDeviceRole = QStringLiteral("Front KIOSK");
    // Has no "open_bills" on purpose. A cashier with these two modules gets Open Bills through
    // pos_sales, while the manager row with the same two plus "reports" gets it locked.
    const QStringList restaurant = {"restaurant_features", "pos_sales"};
    struct Case {
        const char* name;
        ShellInputs in;
        QString expected;
    };
    // Neighbouring rows are meant to be read in pairs that differ in little. For example, a
    // manager with the reports module and "financial.view_sales" gets the full Reports group,
    // while the same manager without the permission gets just Reports Center, locked. Management
    // likewise needs an owner or admin to be listed and the settings module to be unlocked: the
    // "Owner" row has that module and the admin row has not.
    const std::vector<Case> cases = {
        {"owner with every module, flag and permission", ownerWithEverything(),
         QStringLiteral("dashboard: Dashboard | operations: POS; Open Bills; Customers | ") + kInventoryAll +
             " | business: Coffee Shop; Laundry Shop; Electronics; Order Display; Queueing System; Self-Service Kiosk"
             " | reports: Reports Center; Compliance Reports; E-Invoice Center; Inspection Mode; Sync Center | "
             "management: Users; "
             "Roles & Permissions; Devices, Branches & Terminals"
             " | settings: Settings"},
        {"admin with no modules and no settings: entries locked, Settings open to admins",
         makeInputs({"admin", true}, {}, {}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | management: Users (locked); Roles & Permissions (locked); "
             "Devices, Branches & Terminals (locked) | settings: Settings"},
        {"owner by role text alone counts as owner", makeInputs({"Owner", false}, {"settings"}, {}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | management: Users; Roles & Permissions; "
             "Devices, Branches & Terminals | settings: Settings"},
        {"manager: no Management, Settings locked without the settings module, Open Bills locked",
         makeInputs({"manager"}, {"pos_sales", "restaurant_features", "reports"}, {"financial.view_sales"}, flags),
         QStringLiteral("dashboard: Dashboard | operations: POS; Open Bills (locked); Customers (locked) | ") +
             kInventoryLocked +
             " | reports: Reports Center; Compliance Reports; E-Invoice Center; Inspection Mode; Sync Center | "
             "settings: Settings "
             "(locked)"},
        {"manager with open bills and settings modules",
         makeInputs({"manager"}, {"pos_sales", "restaurant_features", "open_bills", "settings"}, {}, flags),
         QStringLiteral("dashboard: Dashboard | operations: POS; Open Bills; Customers (locked) | ") +
             kInventoryLocked + " | reports: Reports Center (locked) | settings: Settings"},
        {"the cash drawer log follows its right and the reports module",
         makeInputs({"manager"}, {"reports"}, {"financial.view_sales", "financial.view_cash_drawer"}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center; Cash Drawer Logs; Compliance Reports; E-Invoice Center; Inspection Mode; "
             "Sync Center"
             " | settings: Settings (locked)"},
        {"the drawer right alone opens the cash drawer log",
         makeInputs({"auditor"}, {"reports"}, {"financial.view_cash_drawer"}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked); Cash Drawer Logs | settings: Settings (locked)"},
        {"no cash drawer log without the reports module",
         makeInputs({"manager"}, {"pos_sales"}, {"financial.view_cash_drawer"}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS; Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | settings: Settings (locked)"},
        {"cashier with the drawer right finds the cash drawer log",
         makeInputs({"cashier"}, {"pos_sales", "reports"}, {"financial.view_cash_drawer"}, std::nullopt),
         "dashboard: Dashboard (locked) | operations: POS; Customers (locked) | reports: Cash Drawer Logs"},
        {"reports need the permission as well as the module", makeInputs({"manager"}, {"reports"}, {}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | settings: Settings (locked)"},
        {"cashier: Dashboard locked, Operations, no Settings without the module or printing",
         makeInputs({"cashier"}, restaurant, {}, flags),
         "dashboard: Dashboard (locked) | operations: POS; Open Bills; Customers (locked)"},
        {"cashier with the default grants: Sales History after Open Bills",
         makeInputs({"cashier"}, {"pos_sales", "sales_history", "customers", "open_bills", "restaurant_features"}, {},
                    flags),
         "dashboard: Dashboard (locked) | operations: POS; Open Bills; Sales History; Customers"},
        {"cashier with the history but no pay later", makeInputs({"cashier"}, {"pos_sales", "sales_history"}, {}, {}),
         "dashboard: Dashboard (locked) | operations: POS; Sales History; Customers (locked)"},
        {"manager with the history module", makeInputs({"manager"}, {"sales_history"}, {}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Sales History; Customers (locked) | ") +
             kInventoryLocked + " | reports: Reports Center (locked) | settings: Settings (locked)"},
        {"cashier with printing allowed gets Printer Setup",
         makeInputs({"cashier"}, {"pos_sales", "receipt_printer"}, {"printer.setup"}, std::nullopt),
         "dashboard: Dashboard (locked) | operations: POS; Customers (locked) | settings: Printer Setup"},
        {"printer module without the permission is not printing allowed",
         makeInputs({"cashier"}, {"pos_sales", "receipt_printer"}, {}, std::nullopt),
         "dashboard: Dashboard (locked) | operations: POS; Customers (locked)"},
        {"cashier with the settings module gets Settings",
         makeInputs({"cashier"}, {"pos_sales", "customers", "settings"}, {}, std::nullopt),
         "dashboard: Dashboard (locked) | operations: POS; Customers | settings: Settings"},
        {"cashier role with blanks and capitals is still a cashier",
         makeInputs({"  Cashier "}, {"pos_sales"}, {}, std::nullopt),
         "dashboard: Dashboard (locked) | operations: POS; Customers (locked)"},
        {"staff like cashier, never the back-office groups",
         makeInputs({"staff"}, kAllModules, kAllPermissions, flags, QStringLiteral("queueing_system"), true),
         "dashboard: Dashboard (locked) | operations: POS; Open Bills; Customers | settings: Printer Setup; Settings"},
        {"kitchen sees only Settings, locked without the module", makeInputs({"kitchen"}, {"pos_sales"}, {}, flags),
         "settings: Settings (locked)"},
        {"kitchen with printing allowed and the settings module",
         makeInputs({"kitchen"}, {"receipt_printer", "settings"}, {"printer.setup"}, flags),
         "settings: Printer Setup; Settings"},
        {"order display role in both spellings",
         makeInputs({"order_display"}, {"receipt_printer"}, {"printer.setup"}, flags),
         "settings: Printer Setup; Settings (locked)"},
        {"order display role with a blank", makeInputs({"Order Display"}, kAllModules, {}, flags),
         "settings: Settings"},
        {"nobody signed in: back office but not owner", makeInputs({nullptr}, {}, {}, std::nullopt),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | settings: Settings (locked)"},
        {"pay later off: no Open Bills even for the owner", makeInputs({"owner", true}, kAllModules, {}, payLaterOff),
         QStringLiteral("dashboard: Dashboard | operations: POS; Customers | ") + kInventoryAll +
             " | business: Coffee Shop; Laundry Shop; Electronics; Order Display"
             " | reports: Reports Center (locked) | management: Users; Roles & Permissions; "
             "Devices, Branches & Terminals | settings: Settings"},
        {"business modules need their store flag; order display needs restaurant features too",
         [] {
             // Order display is switched on while restaurant features are not, so of the two flags
             // set here just Coffee Shop may reach the Business group, even though the owner has
             // the modules for both.
             StoreSettings s;
             s.enableCoffeeShop = true;
             s.enableOrderDisplay = true;
             return makeInputs({"owner", true}, kAllModules, {}, s);
         }(),
         QStringLiteral("dashboard: Dashboard | operations: POS; Customers | ") + kInventoryAll +
             " | business: Coffee Shop | reports: Reports Center (locked) | management: Users; Roles & Permissions; "
             "Devices, Branches & Terminals | settings: Settings"},
        {"kiosk by device role in basic mode; queueing needs the store type",
         makeInputs({"owner", true}, {"self_service_kiosk", "queueing_system"}, {}, kioskDevice,
                    QStringLiteral("retail")),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | business: Self-Service Kiosk | reports: Reports Center (locked) | management: Users (locked); "
             "Roles & Permissions (locked); Devices, Branches & Terminals (locked) | settings: Settings"},
        {"kiosk off in basic mode on an ordinary device; no compliance configuration means no queueing",
         makeInputs({"manager"}, {"self_service_kiosk", "queueing_system", "settings"}, {}, StoreSettings{}),
         QStringLiteral("dashboard: Dashboard | operations: POS (locked); Customers (locked) | ") + kInventoryLocked +
             " | reports: Reports Center (locked) | settings: Settings"},
    };
    // EXPECT, not ASSERT, so one failing row does not hide the others; the row's name is printed
    // because the long strings alone do not tell which case failed.
    for (const Case& c : cases) EXPECT_EQ(describe(buildDrawerGroups(c.in)), c.expected) << c.name;
}

// Sets apart the three states of one entry. It is absent when pay later is off or no settings are
// loaded; it is locked when pay later is on but the restaurant flag, the restaurant module or the
// user's own access is lacking.
TEST(DrawerGroupsTest, OpenBillsListedLockedOrAbsent) {
    StoreSettings on = allFlags();
    StoreSettings off = allFlags();
    off.enablePayLater = false;
    // Pay later stays on here, so Open Bills must still be listed, but locked, since the
    // restaurant flag is off.
    StoreSettings noRestaurant = allFlags();
    noRestaurant.enableRestaurantFeatures = false;
    struct Case {
        const char* name;
        ShellInputs in;
        const char* expected;  // "listed", "locked" or "absent"
    };
    // The access rule depends on the role. With restaurant_features and pos_sales a cashier finds
    // the entry open, while a manager with the same two modules finds it locked for want of
    // open_bills.
    const std::vector<Case> cases = {
        {"pay later off", makeInputs({"owner", true}, kAllModules, {}, off), "absent"},
        {"no settings loaded", makeInputs({"owner", true}, kAllModules, {}, std::nullopt), "absent"},
        {"owner with the module", makeInputs({"owner", true}, kAllModules, {}, on), "listed"},
        {"restaurant flag off", makeInputs({"owner", true}, kAllModules, {}, noRestaurant), "locked"},
        {"restaurant module off", makeInputs({"owner", true}, {"open_bills", "pos_sales"}, {}, on), "locked"},
        {"manager without open_bills", makeInputs({"manager"}, {"restaurant_features", "pos_sales"}, {}, on), "locked"},
        {"cashier through pos_sales", makeInputs({"cashier"}, {"restaurant_features", "pos_sales"}, {}, on), "listed"},
        {"cashier without pos_sales", makeInputs({"cashier"}, {"restaurant_features"}, {}, on), "locked"},
    };
    for (const Case& c : cases) {
        const QList<DrawerGroupData> groups = buildDrawerGroups(c.in);
        // Points into the groups list of this round, so it must not be kept beyond the loop body.
        // The check in the loop below keeps the first match and stops a later group without the
        // route from resetting it to null.
        const DrawerItemData* item = nullptr;
        for (const DrawerGroupData& g : groups)
            if (!item) item = g.find(QStringLiteral("/open-bills"));
        // Null is tested first because an absent entry has no enabled flag to read.
        const char* state = !item ? "absent" : item->enabled ? "listed" : "locked";
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(state, c.expected) << c.name;
    }
}

// Checks the filter without the extra screens: a match in the group title keeps the whole group, a
// match in an entry keeps just the matching entries, and a blank query keeps everything.
TEST(DrawerGroupsTest, SearchKeepsMatchingTitlesOrEntriesInTheFixedOrder) {
    const QList<DrawerGroupData> groups = buildDrawerGroups(ownerWithEverything());
    struct Case {
        const char* query;
        QString expected;
    };
    // "inventory" is in none of the eight labels but is the group's title, so all eight stay.
    // "order" is in no title, so it keeps Purchase Orders and Order Display, each under its own
    // group. Blanks around a query and its capitals make no difference.
    const std::vector<Case> cases = {
        {"stock", "inventory: Stock & Low Stock; Stock Transfers"},
        {"inventory", kInventoryAll},
        {"  INVENTORY ", kInventoryAll},
        {"order", "inventory: Purchase Orders | business: Order Display"},
        {"settings", "settings: Settings"},
        {"zzz", ""},
        {"   ", describe(groups)},
        {"", describe(groups)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(filterDrawerGroups(groups, QString::fromUtf8(c.query))), c.expected) << c.query;

    // Whatever order the groups come in, the result follows the fixed key order.
    QList<DrawerGroupData> reversed(groups.rbegin(), groups.rend());
    // The letter "s" occurs in several groups, so more than one survives and their order can be
    // seen. With a query matching a single group this check would prove nothing.
    EXPECT_EQ(describe(filterDrawerGroups(reversed, QStringLiteral("s"))),
              describe(filterDrawerGroups(groups, QStringLiteral("s"))));
}

// A user reaches by search every screen the shell lets in: where nothing in
// the menu holds the text, the screens the drawer does not list are looked
// up by their titles too, each under its group.
TEST(DrawerGroupsTest, SearchFindsEveryScreenTheUserMayOpenByItsTitle) {
    // Full access plus a routeOpens callback, which decides what may be found outside the menu.
    // Just the kitchen display is closed, so the query "kitchen" must come back empty.
    ShellInputs owner = ownerWithEverything();
    owner.routeOpens = [](const QString& route) { return route != QLatin1String("/kitchen-display"); };
    const QList<DrawerGroupData> groups = buildDrawerGroups(owner);
    // Computed once from the whole menu and then handed to each search, in the same way for the
    // manager and the cashier below.
    const QList<DrawerItemData> beyond = drawerScreensBeyond(groups, owner);
    // The extra screens must be open to the user, since a search should not offer a dead end, and
    // must not repeat an entry the menu already has.
    for (const DrawerItemData& i : beyond) {
        EXPECT_TRUE(i.enabled) << i.route.toStdString();
        for (const DrawerGroupData& g : groups) EXPECT_EQ(g.find(i.route), nullptr) << i.route.toStdString();
    }
    struct Case {
        const char* query;
        QString expected;
    };
    // The extra screens are a fallback. "compliance" is found in the menu, so Compliance Center is
    // not added; "Compliance Center" is not in the menu, so the extra screens are searched and it
    // appears. Hyphen and blank count as the same, as "Z-Reading" and "z reading" show. "end of
    // day" finds Z Reading although its label has no such words, so more than the label is
    // searched.
    const std::vector<Case> cases = {
        {"Z-Reading", "reports: Z Reading"},
        {"z reading", "reports: Z Reading"},
        {"x-reading", "reports: X Reading"},
        {"Reading", "reports: X Reading; Z Reading"},
        {"Compliance Center", "reports: Compliance Center"},
        {"compliance command center", "reports: Compliance Center"},
        {"compliance", "reports: Compliance Reports"},
        {"audit", "reports: Audit Trail"},
        {"end of day", "reports: Z Reading"},
        {"Reports & Business Intelligence", "reports: Compliance Reports"},
        {"users & permissions", "management: Users"},
        {"shift", "reports: Shift History"},
        {"shortcut", "settings: Shortcut Settings"},
        {"brands", "inventory: Brands"},
        {"stock", "inventory: Stock & Low Stock; Stock Transfers"},
        {"kitchen", ""},
        {"", describe(groups)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(filterDrawerGroups(groups, QString::fromUtf8(c.query), beyond)), c.expected) << c.query;

    // Every screen that opens for the user is found by its own title.
    for (const QString& route : screensOpenNow(owner)) {
        const QString label = catalogRoute(route).label;
        // Other screens may match the same label, so the check asks whether the route is somewhere
        // among the results and not whether it is the sole one.
        bool found = false;
        for (const DrawerGroupData& g : filterDrawerGroups(groups, label, beyond))
            found = found || g.find(route) != nullptr;
        EXPECT_TRUE(found) << label.toStdString();
    }

    // A manager without the Z right finds the X-Reading, never the Z-Reading.
    ShellInputs manager = makeInputs({"manager"}, kAllModules, kAllPermissions, allFlags());
    // Closes one route to stand for a missing right. The two searches that follow differ in one
    // letter and must differ in outcome: nothing for Z, the X Reading entry for X.
    manager.routeOpens = [](const QString& route) { return route != QLatin1String("/z-reading"); };
    const QList<DrawerGroupData> managerGroups = buildDrawerGroups(manager);
    const QList<DrawerItemData> managerBeyond = drawerScreensBeyond(managerGroups, manager);
    EXPECT_EQ(describe(filterDrawerGroups(managerGroups, QStringLiteral("Z-Reading"), managerBeyond)), "");
    EXPECT_EQ(describe(filterDrawerGroups(managerGroups, QStringLiteral("X-Reading"), managerBeyond)),
              "reports: X Reading");

    // A cashier's search adds the group a match belongs to when the drawer has none.
    ShellInputs cashier = makeInputs({"cashier"}, {"pos_sales", "sales_history"}, {}, std::nullopt);
    // Opens three routes. Two are already in the cashier's menu, which leaves the X reading as the
    // screen that can be found by search alone.
    cashier.routeOpens = [](const QString& route) {
        return route == QLatin1String("/pos") || route == QLatin1String("/sales-history") ||
               route == QLatin1String("/x-reading");
    };
    const QList<DrawerGroupData> cashierGroups = buildDrawerGroups(cashier);
    // This cashier's menu has no Reports group, yet the match is expected under "reports", so the
    // filter has to create the group for it.
    EXPECT_EQ(describe(filterDrawerGroups(cashierGroups, QStringLiteral("x reading"),
                                          drawerScreensBeyond(cashierGroups, cashier))),
              "reports: X Reading");
    // The two lookups that placing such a match depends on: the heading for a group key, and the
    // group key for a screen the menu does not list.
    EXPECT_EQ(drawerGroupHeading(QStringLiteral("reports")).title, QStringLiteral("Reports"));
    EXPECT_EQ(drawerGroupOfScreen(QStringLiteral("/z-reading")), QStringLiteral("reports"));
    EXPECT_EQ(drawerGroupOfScreen(QStringLiteral("/brands")), QStringLiteral("inventory"));
}

// Covers the small helpers behind highlighting, the item count and the rail buttons.
TEST(DrawerGroupsTest, ActiveGroupsCountsAndRailTargets) {
    const QList<DrawerGroupData> owner = buildDrawerGroups(ownerWithEverything());
    const QList<DrawerGroupData> cashier = buildDrawerGroups(makeInputs({"cashier"}, {"pos_sales"}, {}, std::nullopt));
    // The result is a set of group keys, worked out from the current route. A route in no group
    // gives an empty set, as the "/nowhere" check shows.
    EXPECT_EQ(activeGroupIds(owner, QStringLiteral("/home")), QSet<QString>{QStringLiteral("dashboard")});
    EXPECT_EQ(activeGroupIds(owner, QStringLiteral("/stock-transfers")), QSet<QString>{QStringLiteral("inventory")});
    EXPECT_EQ(activeGroupIds(cashier, QStringLiteral("/home")), QSet<QString>{QStringLiteral("dashboard")})
        << "a locked entry still marks its group";
    EXPECT_TRUE(activeGroupIds(owner, QStringLiteral("/nowhere")).isEmpty());

    struct Count {
        int n;
        const char* text;
    };
    // Just 1 takes the singular; 0 is written "0 items".
    for (const Count& c : {Count{0, "0 items"}, Count{1, "1 item"}, Count{2, "2 items"}, Count{8, "8 items"}})
        EXPECT_EQ(drawerItemCountText(c.n), QString::fromLatin1(c.text));
    EXPECT_EQ(drawerItemCountText(int(owner.first().items.size())), QStringLiteral("1 item"));
    // Index 2 is inventory, after dashboard and operations in the fixed order, and it has eight
    // entries. A group added before it would shift this index and the one used below.
    EXPECT_EQ(drawerItemCountText(int(owner.at(2).items.size())), QStringLiteral("8 items"));

    const DrawerGroupData& inventory = owner.at(2);
    // A rail button stands for a whole group and needs one route to open. It keeps the current
    // route if that is in the group; otherwise it takes the first entry, so from "/home" the
    // inventory button leads to "/products".
    EXPECT_EQ(drawerRailTarget(inventory, QStringLiteral("/receiving"))->route, QStringLiteral("/receiving"));
    EXPECT_EQ(drawerRailTarget(inventory, QStringLiteral("/home"))->route, QStringLiteral("/products"));
    const QList<DrawerGroupData> stock = filterDrawerGroups(owner, QStringLiteral("stock"));
    // An ASSERT because the next line takes the first element, which an empty list does not have.
    ASSERT_EQ(stock.size(), 1);
    // After filtering, the first entry is Stock & Low Stock, so the same button now leads to
    // "/inventory" and no longer to "/products".
    EXPECT_EQ(drawerRailTarget(stock.first(), QStringLiteral("/home"))->route, QStringLiteral("/inventory"));
    // A group without entries has no target, and the helper answers with null.
    EXPECT_EQ(drawerRailTarget(DrawerGroupData{}, QStringLiteral("/home")), nullptr);
}

// Gives each widget test a real window, a message host and a record of chosen routes. The
// messenger is reached through static calls and outlives a single test, so it is reset on both
// sides to keep one test's message from showing up in the next.
class AppDrawerWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        // The width counts: entry height depends on it, and the test of roomier tiles starts from
        // this size before it narrows the window.
        window.resize(1280, 800);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = &window;
        AppMessenger::attachHost(&window);
    }
    void TearDown() override {
        // Runs before the window member is destroyed, so the messenger lets go of its host while
        // the window still exists.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    // A drawer for the given inputs in the window, shown.
    AppDrawer* addDrawer(std::function<ShellInputs()> provider, const ShellEnvironment& env = {}) {
        // The callback takes the place of navigation: it records the route and changes nothing
        // else. The drawer therefore stays at "/home" for the whole test, which matters wherever
        // the active group or a rail target is checked.
        auto* drawer = new AppDrawer(env, QStringLiteral("/home"), [this](const QString& r) { selected << r; });
        // Without a provider the drawer gets its inputs from the environment it was given; tests
        // that involve a view model use that path.
        if (provider) drawer->setInputsProvider(std::move(provider));
        // Adding the drawer to the layout makes the window its parent, so the window deletes it
        // and tests need not do so.
        window.layout()->addWidget(drawer);
        window.show();
        // Lets the show and layout events run, so that sizes and visibility are settled when the
        // caller gets the drawer.
        QCoreApplication::processEvents();
        return drawer;
    }

    QWidget window;
    QWidget* host = nullptr;
    // The routes passed to the select callback, in click order. An empty list is how tests show
    // that nothing was navigated to.
    QStringList selected;
};

// A locked entry still takes clicks, but answers with a message for a set time instead of a route.
// The unlocked Dashboard entry then shows the contrast in the same drawer.
TEST_F(AppDrawerWidgetTest, DisabledEntryShowsTheMessageAndNeverNavigates) {
    AppDrawer* drawer = addDrawer(nullptr);  // nobody signed in, no modules: POS is locked
    // At the start just the group of the current route is open, so Operations has to be opened to
    // get at its entries.
    drawer->toggleGroup(QStringLiteral("operations"));
    QAbstractButton* pos = tile(*drawer, QStringLiteral("/pos"));
    ASSERT_NE(pos, nullptr);
    EXPECT_FALSE(pos->property("itemEnabled").toBool());
    pos->click();
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(test::messageBarText(), drawerNotAvailableMessage());
    EXPECT_EQ(AppMessenger::currentBar()->property("displayMsecs").toInt(), kDrawerNotAvailableMsecs);

    QAbstractButton* home = tile(*drawer, QStringLiteral("/home"));
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->property("active").toBool());
    // Dashboard is already the current screen, and clicking it still reports its route; the drawer
    // does not swallow the choice.
    home->click();
    EXPECT_EQ(selected, QStringList{QStringLiteral("/home")});
}

// The group of the current route opens at the start and again on each refresh, even if the user
// had closed it, while groups the user opened stay as they are.
TEST_F(AppDrawerWidgetTest, ActiveGroupOpensAtFirstAndAgainOnEveryChange) {
    AppDrawer* drawer = addDrawer(ownerWithEverything);
    EXPECT_EQ(drawer->expandedGroupIds(), QSet<QString>{QStringLiteral("dashboard")});
    // The parentheses round the braced list are needed: without them the preprocessor would take
    // its commas as separators between macro arguments.
    EXPECT_EQ(shownCards(*drawer),
              (QStringList{"dashboard", "operations", "inventory", "business", "reports", "management", "settings"}));
    auto* items = drawer->findChild<QWidget*>(QStringLiteral("drawerGroupItems:inventory"));
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->isHidden());
    // The first call opens a closed group and the second closes the open one, so both directions
    // of the toggle are covered before the refresh.
    drawer->toggleGroup(QStringLiteral("inventory"));
    drawer->toggleGroup(QStringLiteral("dashboard"));
    // Waits past the animation, with 120 ms to spare, before the hidden state of the entries is
    // read.
    settle(AppDrawer::kGroupAnimationMs + 120);
    EXPECT_FALSE(items->isHidden());
    EXPECT_EQ(drawer->expandedGroupIds(), QSet<QString>{QStringLiteral("inventory")});
    drawer->refresh();  // what a change of any view model does
    EXPECT_EQ(drawer->expandedGroupIds(), (QSet<QString>{QStringLiteral("inventory"), QStringLiteral("dashboard")}));
}

// Follows one query through the cards, the item count and the collapsed rail, which must agree on
// the same filtered groups.
TEST_F(AppDrawerWidgetTest, SearchFiltersCardsCountsAndTheRail) {
    AppDrawer* drawer = addDrawer(ownerWithEverything);
    auto* field = drawer->findChild<QLineEdit*>(QStringLiteral("drawerSearchField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search navigation"));
    // setText emits textChanged before it returns, so the results can be checked at once without
    // pumping events.
    field->setText(QStringLiteral("stock"));
    EXPECT_EQ(drawer->searchQuery(), QStringLiteral("stock"));
    EXPECT_EQ(shownCards(*drawer), QStringList{QStringLiteral("inventory")});
    // This is the user's own open or closed choice, which a search leaves alone. That the matches
    // are nevertheless shown is a separate matter, checked in the next test.
    EXPECT_FALSE(drawer->isGroupExpanded(QStringLiteral("inventory"))) << "searching opens nothing";
    QLabel* count = nullptr;
    // More than one label may carry this name, so the one actually on screen is picked; isVisible
    // also takes hidden parents into account, which isHidden does not.
    for (QLabel* l : drawer->findChildren<QLabel*>(QStringLiteral("drawerGroupCount:inventory")))
        if (l->isVisible()) count = l;
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("2 items")) << "the count after filtering";

    field->setText(QStringLiteral("no such screen"));
    EXPECT_TRUE(shownCards(*drawer).isEmpty());
    // An empty result must not take the search field, the profile or the logout tile with it, or
    // the user could not correct the query or sign out.
    for (const char* kept : {"drawerSearchField", "drawerProfile", "drawerLogoutTile"})
        EXPECT_FALSE(drawer->findChild<QWidget*>(QString::fromLatin1(kept))->isHidden()) << kept;

    // The rail with the search active lists the matching group and opens its first match.
    field->setText(QStringLiteral("stock"));
    // Collapsing keeps the query, so the rail shows the filtered groups too.
    drawer->setCollapsed(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRailButtons(*drawer), QStringList{QStringLiteral("inventory")});
    drawer->findChild<QToolButton*>(QStringLiteral("drawerRailGroup:inventory"))->click();
    // The current route "/home" is not in inventory, so the button opens the first match,
    // "/inventory", and not "/products", which is first in the unfiltered group.
    EXPECT_EQ(selected, QStringList{QStringLiteral("/inventory")});
}

// A search's matches are shown, not hidden in closed groups; choosing one
// leaves the menu whole again for the next time it opens.
TEST_F(AppDrawerWidgetTest, SearchShowsItsMatchesAndClearsOnceOneIsChosen) {
    struct Case {
        bool expanded;
        const char* query;
        bool open;
    };
    // A group is shown open if the user opened it or if the query is not blank. So a closed group
    // opens for "stock" but not for three blanks, and an opened one stays open either way.
    for (const Case& c : {Case{false, "", false}, Case{true, "", true}, Case{false, "stock", true},
                          Case{false, "   ", false}, Case{true, "stock", true}})
        EXPECT_EQ(drawerGroupShownOpen(c.expanded, QString::fromLatin1(c.query)), c.open) << c.query;

    AppDrawer* drawer = addDrawer(ownerWithEverything);
    auto* field = drawer->findChild<QLineEdit*>(QStringLiteral("drawerSearchField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("stock"));
    auto* items = drawer->findChild<QWidget*>(QStringLiteral("drawerGroupItems:inventory"));
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->isHidden()) << "the matches are in view";
    QAbstractButton* match = tile(*drawer, QStringLiteral("/inventory"));
    ASSERT_NE(match, nullptr);
    // The choice does two things: it reports the route and it ends the search. The checks that
    // follow look at the field, the stored query and the cards separately, since each could go
    // stale by itself.
    match->click();
    EXPECT_EQ(selected, QStringList{QStringLiteral("/inventory")});
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(drawer->searchQuery(), QString());
    // Seven is the full set of groups for this owner, so the filter is really gone and not merely
    // the text in the field.
    EXPECT_EQ(shownCards(*drawer).size(), 7);
}

// Takes the search beyond the menu through the real widget: a screen that is not listed gets a
// tile while the query matches it, and that tile works like any other.
TEST_F(AppDrawerWidgetTest, SearchOpensTheZReadingTheDrawerDoesNotList) {
    AppDrawer* drawer = addDrawer([] {
        ShellInputs in = ownerWithEverything();
        // Without this callback there would be nothing to say that "/z-reading" may be opened.
        // Here every route is open.
        in.routeOpens = [](const QString&) { return true; };
        return in;
    });
    auto* field = drawer->findChild<QLineEdit*>(QStringLiteral("drawerSearchField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(tile(*drawer, QStringLiteral("/z-reading")), nullptr) << "not an entry of the whole menu";
    field->setText(QStringLiteral("Z-Reading"));
    EXPECT_EQ(shownCards(*drawer), QStringList{QStringLiteral("reports")});
    QAbstractButton* match = tile(*drawer, QStringLiteral("/z-reading"));
    ASSERT_NE(match, nullptr);
    // isVisible takes the parents into account, so this also shows that the Reports group is
    // displayed open and not just that a tile was made.
    EXPECT_TRUE(match->isVisible());
    EXPECT_TRUE(match->property("itemEnabled").toBool());
    match->click();
    EXPECT_EQ(selected, QStringList{QStringLiteral("/z-reading")});
    EXPECT_EQ(drawer->searchQuery(), QString());
}

// Closing the slide-in menu without choosing ends its search too.
TEST_F(AppDrawerWidgetTest, SearchClearsWhenTheMenuClosesWithoutAChoice) {
    // The slide-in behaviour belongs to the shell, so this test builds the shell with an empty
    // page and hands it the drawer, instead of using the fixture's helper.
    auto* shell = new AppShell(new QWidget);
    window.layout()->addWidget(shell);
    auto* drawer = new AppDrawer({}, QStringLiteral("/home"), [this](const QString& r) { selected << r; });
    drawer->setInputsProvider(ownerWithEverything);
    shell->setDrawer(drawer);
    window.show();
    QCoreApplication::processEvents();
    auto* field = drawer->findChild<QLineEdit*>(QStringLiteral("drawerSearchField"));
    ASSERT_NE(field, nullptr);
    // The second round shows that clearing the search on close leaves the drawer fit for opening,
    // searching and closing again.
    for (int round = 0; round < 2; ++round) {
        shell->openDrawer();
        // Waits for the slide to end, with some margin, because visibility is checked right after;
        // the same goes for closing.
        settle(AppShell::kDrawerAnimationMs + 120);
        ASSERT_TRUE(drawer->isVisible());
        field->setText(QStringLiteral("stock"));
        EXPECT_EQ(shownCards(*drawer), QStringList{QStringLiteral("inventory")});
        shell->closeDrawer();
        settle(AppShell::kDrawerAnimationMs + 120);
        EXPECT_FALSE(drawer->isVisible());
        EXPECT_EQ(field->text(), QString()) << "round " << round;
        EXPECT_EQ(drawer->searchQuery(), QString());
        EXPECT_EQ(shownCards(*drawer).size(), 7) << "the menu opens next time whole";
    }
    // Closing the menu is not a choice, so no route may have been reported in either round.
    EXPECT_TRUE(selected.isEmpty());
}

// The collapsed rail follows the same rules as the full drawer: the current group is marked, and a
// locked target shows the message instead of opening.
TEST_F(AppDrawerWidgetTest, RailMarksTheCurrentGroupAndLocksLikeTiles) {
    AppDrawer* drawer = addDrawer([] { return makeInputs({"cashier"}, {"pos_sales"}, {}, std::nullopt); });
    drawer->setCollapsed(true);
    QCoreApplication::processEvents();
    // A cashier with just pos_sales has two groups, one whose entry is locked and one with a
    // usable entry, which is what the two clicks below need.
    EXPECT_EQ(shownRailButtons(*drawer), (QStringList{"dashboard", "operations"}));
    auto* dashboard = drawer->findChild<QToolButton*>(QStringLiteral("drawerRailGroup:dashboard"));
    EXPECT_TRUE(dashboard->property("active").toBool());
    EXPECT_EQ(dashboard->toolTip(), QStringLiteral("Dashboard"));
    dashboard->click();  // the cashier's Dashboard entry is locked
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(test::messageBarText(), drawerNotAvailableMessage());
    // Operations holds an open POS entry and a locked Customers entry; the first one is the
    // target, so "/pos" is reported.
    drawer->findChild<QToolButton*>(QStringLiteral("drawerRailGroup:operations"))->click();
    EXPECT_EQ(selected, QStringList{QStringLiteral("/pos")});
    // The button is present even though this drawer was created without a way to expand it, so it
    // has to be disabled.
    auto* expand = drawer->findChild<QToolButton*>(QStringLiteral("drawerRailExpand"));
    EXPECT_EQ(expand->toolTip(), QStringLiteral("Expand navigation"));
    EXPECT_FALSE(expand->isEnabled()) << "no toggle was given";
}

// The role is shown as it was given, capital included, and a missing user is shown as "Guest" with
// no role.
TEST_F(AppDrawerWidgetTest, ProfileShowsTheUserOrGuest) {
    AppDrawer* drawer = addDrawer([] { return makeInputs({"Manager"}, {}, {}, std::nullopt); });
    auto* name = drawer->findChild<ElidedLabel*>(QStringLiteral("drawerProfileName"));
    auto* role = drawer->findChild<QLabel*>(QStringLiteral("drawerProfileRole"));
    ASSERT_TRUE(name && role);
    EXPECT_EQ(name->text(), QStringLiteral("Lena"));
    EXPECT_EQ(role->text(), QStringLiteral("Manager")) << "the role as stored";
    // The two labels are not looked up again, so replacing the provider has to refresh the profile
    // at once and within the same labels.
    drawer->setInputsProvider([] { return makeInputs({nullptr}, {}, {}, std::nullopt); });
    EXPECT_EQ(name->text(), QStringLiteral("Guest"));
    EXPECT_EQ(role->text(), QString());
}

// Uses the environment's settings view model in place of a provider, to show that a save alone
// reaches an open drawer.
TEST_F(AppDrawerWidgetTest, RebuildsWhenTheSettingsChange) {
    test::SettingsEnv env;
    NoLocalHostControl localHost;
    SettingsViewModel settings(env.repository, localHost);
    settings.loadSettings();
    // The settings are optional and are dereferenced here, so they have to be loaded first. The
    // copy is then changed and saved twice.
    StoreSettings s = *settings.settings();
    s.enablePayLater = true;
    settings.save(s);
    ShellEnvironment shell;
    shell.settings = &settings;
    AppDrawer* drawer = addDrawer(nullptr, shell);
    drawer->toggleGroup(QStringLiteral("operations"));
    // Checks presence alone, not whether the entry is unlocked. Pay later decides whether Open
    // Bills is listed at all, and that is the change being watched.
    ASSERT_NE(tile(*drawer, QStringLiteral("/open-bills")), nullptr);
    s.enablePayLater = false;
    settings.save(s);
    // Gives a rebuild that is queued on the event loop the chance to run before the entry is
    // looked for again.
    QCoreApplication::processEvents();
    EXPECT_EQ(tile(*drawer, QStringLiteral("/open-bills")), nullptr);
    EXPECT_TRUE(drawer->isGroupExpanded(QStringLiteral("operations"))) << "open groups stay open";
}

// The logout callback must run after a normal sign-out, but not if the drawer was destroyed during
// it, since the callback belongs to the drawer.
TEST_F(AppDrawerWidgetTest, LogoutSignsOutThenCallsBackOnlyWhileTheDrawerExists) {
    test::AuthFixture f;
    LoginService login(*f.users);
    AuthViewModel auth(login, f.roles);
    // The user is added once and signed in at the start of each round, because each round ends
    // signed out.
    f.addUser(QStringLiteral("Olive"), QStringLiteral("olive"), QStringLiteral("owner"), QStringLiteral("pass1"));
    ShellEnvironment env;
    env.auth = &auth;

    for (bool deleteOnLogout : {false, true}) {
        SCOPED_TRACE(deleteOnLogout ? "drawer removed while logging out" : "drawer still shown");
        ASSERT_TRUE(auth.login(QStringLiteral("olive"), QStringLiteral("pass1")));
        // A QPointer turns null when its object is destroyed, so the test can ask afterwards
        // whether the drawer still exists without touching freed memory.
        QPointer<AppDrawer> drawer = addDrawer(nullptr, env);
        EXPECT_EQ(drawer->findChild<QLabel*>(QStringLiteral("drawerProfileRole"))->text(), QStringLiteral("owner"));
        int loggedOut = 0;
        drawer->setOnLoggedOut([&loggedOut] { ++loggedOut; });
        QMetaObject::Connection c;
        // Connected after the login, so the first change it sees comes from the logout. The drawer
        // is then deleted in the middle of its own click handling, which must not use it from that
        // point on. The lambda holds a QPointer copy, so a second signal would just delete null.
        if (deleteOnLogout) c = QObject::connect(&auth, &AuthViewModel::changed, [drawer] { delete drawer.data(); });
        drawer->findChild<QAbstractButton*>(QStringLiteral("drawerLogoutTile"))->click();
        // Stops the lambda from reacting to the next login. In the first round nothing was
        // connected, and disconnecting an empty connection merely returns false.
        QObject::disconnect(c);
        EXPECT_FALSE(auth.currentUser().has_value());
        // The user is signed out in both rounds; just the callback differs, with 1 call if the
        // drawer survived and 0 if it was deleted.
        EXPECT_EQ(loggedOut, deleteOnLogout ? 0 : 1);
        EXPECT_EQ(drawer.isNull(), deleteOnLogout);
        // Removes the surviving drawer before the next round adds its own; in the second round the
        // pointer is already null and the delete does nothing.
        delete drawer.data();
    }
}

// Two sidebars side by side, alike but for the last constructor argument, so that a difference in
// behaviour comes from being collapsible or not.
TEST_F(AppDrawerWidgetTest, SidebarCollapsesOnlyWhenCollapsible) {
    auto* fixed = new SidebarMenu(
        {}, QStringLiteral("/home"), [](const QString&) {}, false);
    fixed->drawer()->setInputsProvider(ownerWithEverything);
    window.layout()->addWidget(fixed);
    auto* sidebar = new SidebarMenu(
        {}, QStringLiteral("/home"), [](const QString&) {}, true);
    sidebar->drawer()->setInputsProvider(ownerWithEverything);
    window.layout()->addWidget(sidebar);
    window.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(fixed->objectName(), QStringLiteral("sidebarMenu"));
    EXPECT_EQ(fixed->width(), CollapsibleAppSidebar::kExpandedWidth);
    EXPECT_TRUE(fixed->drawer()->findChild<QWidget*>(QStringLiteral("drawerToolbar"))->isHidden());
    // A request to collapse a fixed sidebar is ignored, both by the sidebar and by the drawer
    // inside it, so the two cannot get out of step.
    fixed->setCollapsed(true);
    EXPECT_FALSE(fixed->isCollapsed());
    EXPECT_FALSE(fixed->drawer()->isCollapsed());

    auto* toolbar = sidebar->drawer()->findChild<QWidget*>(QStringLiteral("drawerToolbar"));
    EXPECT_FALSE(toolbar->isHidden());
    auto* collapse = sidebar->drawer()->findChild<QToolButton*>(QStringLiteral("drawerCollapseButton"));
    EXPECT_EQ(collapse->toolTip(), QStringLiteral("Collapse navigation"));
    collapse->click();
    EXPECT_TRUE(sidebar->isCollapsed());
    EXPECT_TRUE(sidebar->drawer()->isCollapsed());
    // Checked before any events are pumped: the collapsed state changes at once, while the width
    // follows over the animation. That is why the width is checked just after the wait.
    EXPECT_TRUE(sidebar->isAnimating());
    settle(CollapsibleAppSidebar::kAnimationMs + 150);
    EXPECT_EQ(sidebar->width(), CollapsibleAppSidebar::kCollapsedWidth);
    // The expand button belongs to the rail, and here it works because a collapsible sidebar gives
    // its drawer a toggle, unlike the plain drawer in the rail test.
    sidebar->drawer()->findChild<QToolButton*>(QStringLiteral("drawerRailExpand"))->click();
    settle(CollapsibleAppSidebar::kAnimationMs + 150);
    EXPECT_FALSE(sidebar->isCollapsed());
    EXPECT_EQ(sidebar->width(), CollapsibleAppSidebar::kExpandedWidth);

    // Turning collapsible off shows the full drawer again, without the toolbar.
    sidebar->setCollapsed(true);
    // Called straight after collapsing, without waiting for the animation, so the switch has to
    // undo a collapse still under way. Otherwise the user would be left with a narrow rail and no
    // button to widen it.
    sidebar->setCollapsible(false);
    EXPECT_FALSE(sidebar->isCollapsed());
    EXPECT_FALSE(sidebar->drawer()->hasToggle());
}

// The entry height depends on the window's width: 48 at 1280 and 40 at 1000, so the limit lies
// somewhere between these two.
TEST_F(AppDrawerWidgetTest, TilesAreRoomierOnDesktopWindows) {
    AppDrawer* drawer = addDrawer(ownerWithEverything);
    EXPECT_EQ(tile(*drawer, QStringLiteral("/home"))->height(), 48);
    window.resize(1000, 800);
    QCoreApplication::processEvents();
    // The tile is looked up again after the resize instead of being kept, so the check holds even
    // if the drawer makes new tiles for the new width.
    EXPECT_EQ(tile(*drawer, QStringLiteral("/home"))->height(), 40);
}
