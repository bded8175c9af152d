/*
 * Checks the menus around the home shell in two layers. The first calls the rule functions
 * directly: a ShellInputs value goes in, and the sections, search results or tap effects that come
 * out are written as short strings and compared with tables. The second builds the real sheets,
 * dialogs and bars on a fake shell context that records each request as text, so a click can be
 * followed from the button to the route or dialog it asks for. Lookups of buttons and panels go by
 * object name. The last test compares the More sheet with the drawer over many combinations of
 * role, module and permission.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "presentation/screens/home/home_shell_context.h"
#include "presentation/screens/home/home_shell_menus.h"
#include "presentation/shell/drawer_groups.h"
#include "presentation/shell/screen_search.h"
#include "support/message_bar.h"
#include "viewmodels/route_catalog.h"
#include "widgets/app_messenger.h"

using namespace qpos;

namespace {

// ---------------------------------------------------------------------------
// Inputs and a recording shell context
// ---------------------------------------------------------------------------

// Builds a ShellInputs snapshot: a role, its module switches and
// permissions, and (when asked for) a settings record.
struct In {
    // What a test does not set keeps its ShellInputs default. That is used on purpose, for example
    // to have no settings record at all.
    ShellInputs v;

    // Naming a role also signs the user in; a plain ShellInputs{} stands for nobody signed in.
    In& role(const QString& r) {
        v.signedIn = true;
        v.roleText = r;
        return *this;
    }
    // A second call replaces the first set and does not add to it, so tests join lists with +
    // beforehand. The lambda holds its own copy of the set, which lets the list be a temporary.
    In& modules(const QStringList& keys) {
        const QSet<QString> set(keys.begin(), keys.end());
        v.moduleEnabled = [set](const QString& k) { return set.contains(k); };
        return *this;
    }
    In& permissions(const QStringList& keys) {
        const QSet<QString> set(keys.begin(), keys.end());
        v.can = [set](const QString& p) { return set.contains(p); };
        return *this;
    }
    // Sets the same callback as permissions(), so of the two the later call wins.
    In& allPermissions() {
        v.can = [](const QString&) { return true; };
        return *this;
    }
    // Starts from default settings. An empty edit therefore gives a record with each flag at its
    // default, which is not the same as having no record; the bottom bar cases test the second.
    In& store(const std::function<void(StoreSettings&)>& edit) {
        StoreSettings s;
        edit(s);
        v.settings = s;
        return *this;
    }
    In& advanced() {
        v.advancedMode = true;
        return *this;
    }
    In& businessType(const QString& t) {
        v.businessType = t;
        return *this;
    }
    In& complianceStoreType(const QString& t) {
        v.complianceStoreType = t;
        return *this;
    }
    // Lets a chain of builder calls stand wherever a ShellInputs is expected, as in the case
    // tables and the calls to the menu functions.
    operator ShellInputs() const { return v; }
};

In owner() { return In().role(QStringLiteral("owner")).allPermissions(); }

class FakeHomeShellContext : public HomeShellContext {
public:
    FakeHomeShellContext() { host.setObjectName(QStringLiteral("shellHost")); }
    // The bottom bar is built from the context without separate inputs, so what it finds here is
    // this default environment unless a test changes it.
    const ShellEnvironment& environment() const override { return env; }
    QWidget* hostWidget() override { return &host; }
    // The prefix records which way a route was opened. A menu that used pushRoute() instead would
    // leave "push:" and fail the comparison, even with the right route.
    void openGuardedRoute(const QString& route) override { calls << QStringLiteral("route:") + route; }
    void pushRoute(const QString& route) override { calls << QStringLiteral("push:") + route; }
    bool hasActiveShift() const override { return activeShift; }
    void showOpenShiftDialog() override { calls << QStringLiteral("openShift"); }
    void showCloseShiftDialog() override { calls << QStringLiteral("closeShift"); }
    void showAdminShiftReport() override { calls << QStringLiteral("shiftReport"); }
    void showDrawerClosingDialog() override { calls << QStringLiteral("drawerClosing"); }
    void logoutToLogin() override { calls << QStringLiteral("logout"); }

    ShellEnvironment env;
    QWidget host;
    // Set by the test and not changed by the dialog calls: recording "openShift" does not start a
    // shift.
    bool activeShift = false;
    QStringList calls;
};

// "Core[Dashboard,Settings!,Help] Customers[Customers]": each section with
// its entries, "!" marking a locked one.
QString describe(const std::vector<MoreMenuSection>& sections) {
    QStringList parts;
    for (const MoreMenuSection& s : sections) {
        QStringList entries;
        for (const MoreMenuAction& a : s.actions) entries << a.label + (a.enabled ? QString() : QStringLiteral("!"));
        parts << s.title + QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return parts.join(QLatin1Char(' '));
}

// The same notation for a flat list, used for search results and header actions: the labels joined
// by commas, with no section names.
QString describe(const std::vector<MoreMenuAction>& entries) {
    QStringList out;
    for (const MoreMenuAction& a : entries) out << a.label + (a.enabled ? QString() : QStringLiteral("!"));
    return out.join(QLatin1Char(','));
}

// The section as it reads with the products and inventory modules on. Cases with those modules off
// spell it out instead, because each entry then carries the "!".
const QString kInventorySection =
    QStringLiteral("Inventory[Products,Inventory,Stock Transfers,Purchase Orders,Receiving,Suppliers]");

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

TEST(HomeShellMenuRulesTest, MoreSheetSectionsFollowRoleModulesAndMode) {
    // The modules the back office entries need. Coffee shop is left out and added by name in the
    // cases that turn on it.
    const QStringList backOffice = {"settings", "customers", "products", "inventory", "reports"};
    // The coffee shop depends on this store flag as well as on its module; the case with the flag
    // off shows the entry disappearing, not being locked.
    auto withCoffee = [](StoreSettings& s) { s.enableCoffeeShop = true; };
    struct Case {
        const char* name;
        ShellInputs in;
        QString expected;
    };
    // An entry can be missing or locked, and the table keeps the two apart. A role without a right
    // to a section does not see it: the cashier has inventory and reports on, yet gets neither
    // section. An administrative role sees the section with "!" on what its modules or permissions
    // close. The coffee shop needs its module, its flag, and either advanced mode or the matching
    // business type, so mini_mart in basic mode leaves it out.
    const std::vector<Case> cases = {
        {"cashier: core and customers only",
         In().role("cashier").modules({"settings", "customers", "inventory", "reports"}),
         "Core[Dashboard,Settings,Help] Customers[Customers]"},
        {"staff in any case with a qualifying module gets operations and, holding its right, the drawer log only",
         In().role("  Staff ")
             .modules({"settings", "coffee_shop", "inventory", "reports"})
             .allPermissions()
             .store(withCoffee)
             .advanced(),
         "Core[Dashboard,Settings,Help] Customers[Customers!] Operations[Coffee Shop] Reports[Cash Drawer Logs]"},
        {"owner, basic mode, mini mart: no coffee shop",
         owner().modules(backOffice + QStringList{"coffee_shop"}).store(withCoffee).businessType("mini_mart"),
         "Core[Dashboard,Settings,Help] Customers[Customers] " + kInventorySection +
             " Reports[Reports Center,Cash Drawer Logs] Compliance[Compliance Center,Reprint History]"},
        {"owner, advanced mode: coffee shop",
         owner().modules(backOffice + QStringList{"coffee_shop"}).store(withCoffee).advanced(),
         "Core[Dashboard,Settings,Help] Customers[Customers] Operations[Coffee Shop] " + kInventorySection +
             " Reports[Reports Center,Cash Drawer Logs] Compliance[Compliance Center,Reprint History]"},
        {"owner, basic mode, coffee shop business: coffee shop",
         owner().modules(backOffice + QStringList{"coffee_shop"}).store(withCoffee).businessType("coffee_shop"),
         "Core[Dashboard,Settings,Help] Customers[Customers] Operations[Coffee Shop] " + kInventorySection +
             " Reports[Reports Center,Cash Drawer Logs] Compliance[Compliance Center,Reprint History]"},
        {"coffee module on but the store flag off",
         owner().modules({"coffee_shop"}).store([](StoreSettings&) {}).advanced(),
         "Core[Dashboard,Settings!,Help] Customers[Customers!] "
         "Inventory[Products!,Inventory!,Stock Transfers!,Purchase Orders!,Receiving!,Suppliers!] "
         "Reports[Reports Center!] Compliance[Compliance Center,Reprint History!]"},
        {"manager without financial.view_sales: reports locked, no compliance",
         In().role("manager").modules(backOffice).permissions({"inventory.view"}),
         "Core[Dashboard,Settings,Help] Customers[Customers] " + kInventorySection + " Reports[Reports Center!]"},
        {"manager with the drawer right: the cash drawer log",
         In().role("manager").modules(backOffice).permissions({"financial.view_cash_drawer"}),
         "Core[Dashboard,Settings,Help] Customers[Customers] " + kInventorySection +
             " Reports[Reports Center!,Cash Drawer Logs]"},
        {"the drawer right with reports off: not listed, as in the drawer",
         In().role("manager").modules({"settings"}).permissions({"financial.view_cash_drawer"}),
         "Core[Dashboard,Settings,Help] Customers[Customers!] "
         "Inventory[Products!,Inventory!,Stock Transfers!,Purchase Orders!,Receiving!,Suppliers!] "
         "Reports[Reports Center!]"},
        {"cashier with the drawer right: the cash drawer log, no reports center",
         In().role("cashier").modules({"settings", "customers", "reports"}).permissions({"financial.view_cash_drawer"}),
         "Core[Dashboard,Settings,Help] Customers[Customers] Reports[Cash Drawer Logs]"},
        {"cashier with the history module: Sales History",
         In().role("cashier").modules({"settings", "customers", "sales_history"}),
         "Core[Dashboard,Settings,Help] Customers[Customers] Operations[Sales History]"},
        {"owner with the history module: Sales History before the business modules",
         owner().modules(backOffice + QStringList{"sales_history", "coffee_shop"}).store(withCoffee).advanced(),
         "Core[Dashboard,Settings,Help] Customers[Customers] Operations[Sales History,Coffee Shop] " +
             kInventorySection +
             " Reports[Reports Center,Cash Drawer Logs] Compliance[Compliance Center,Reprint History]"},
        {"manager with financial.view_sales but reports off",
         In().role("manager")
             .modules({"settings", "customers", "products", "inventory"})
             .permissions({"financial.view_sales"}),
         "Core[Dashboard,Settings,Help] Customers[Customers] " + kInventorySection +
             " Reports[Reports Center!] Compliance[Compliance Center]"},
        {"every operations entry in advanced mode",
         In().role("cashier")
             .modules({"laundry_shop", "electronics_appliances", "order_display", "restaurant_features",
                       "queueing_system", "self_service_kiosk"})
             .store([](StoreSettings& s) {
                 // The four flags go with four of the modules above. Restaurant features adds no
                 // entry of its own but has to be on for the order display. Queueing follows the
                 // compliance store type set below, and the kiosk shows here with no flag of its
                 // own.
                 s.enableLaundryShop = true;
                 s.enableElectronicsAppliances = true;
                 s.enableOrderDisplay = true;
                 s.enableRestaurantFeatures = true;
             })
             .complianceStoreType("queueing_system")
             .advanced(),
         "Core[Dashboard,Settings!,Help] Customers[Customers!] "
         "Operations[Laundry Shop,Electronics,Order Display,Queueing,Kiosk]"},
        {"basic mode: business types and the kiosk device role decide",
         In().role("cashier")
             .modules(
                 {"laundry_shop", "electronics_appliances", "order_display", "self_service_kiosk", "queueing_system"})
             .store([](StoreSettings& s) {
                 s.enableLaundryShop = true;
                 // On by module and flag, yet absent from the expected text: in basic mode the
                 // laundry business type does not bring in electronics.
                 s.enableElectronicsAppliances = true;
                 s.enableOrderDisplay = true;  // restaurant features off: no order display
                 // The device role is free text. It counts as a kiosk when the word occurs
                 // somewhere in it, in any case.
                 s.syncDeviceRole = QStringLiteral("Front KIOSK 2");
             })
             .businessType("laundry"),  // no compliance configuration: no queueing
         "Core[Dashboard,Settings!,Help] Customers[Customers!] Operations[Laundry Shop,Kiosk]"},
        {"computer shop business shows electronics; its store flag off hides it",
         In().role("cashier")
             .modules({"electronics_appliances"})
             .store([](StoreSettings&) {})
             .businessType("computer_shop"),
         "Core[Dashboard,Settings!,Help] Customers[Customers!]"},
        {"computer shop business with the electronics flag",
         In().role("cashier")
             .modules({"electronics_appliances"})
             .store([](StoreSettings& s) { s.enableElectronicsAppliances = true; })
             .businessType("computer_shop"),
         "Core[Dashboard,Settings!,Help] Customers[Customers!] Operations[Electronics]"},
        {"queueing needs the queueing store type",
         In().role("cashier").modules({"queueing_system"}).complianceStoreType("retail"),
         "Core[Dashboard,Settings!,Help] Customers[Customers!]"},
        {"nobody signed in: the administrative group, everything locked", ShellInputs{},
         "Core[Dashboard,Settings!,Help] Customers[Customers!] "
         "Inventory[Products!,Inventory!,Stock Transfers!,Purchase Orders!,Receiving!,Suppliers!] Reports[Reports "
         "Center!]"},
    };
    // describe() turns the result into one string, so a failure prints both menus in full beside
    // the name of the case.
    for (const Case& c : cases) EXPECT_EQ(describe(moreMenuSections(c.in)), c.expected) << c.name;
}

TEST(HomeShellMenuRulesTest, MoreSheetRoutesAndTheHelpEffect) {
    int helpShown = 0;
    ShellMenuEffects effects;
    effects.showGeneralHelp = [&] { ++helpShown; };
    // Settings and customers stay switched off here. Their entries are locked but must still carry
    // their routes, which the joined list below includes.
    const auto sections = moreMenuSections(owner().modules({"inventory", "reports", "sales_history"}), effects);
    QStringList routes;
    for (const auto& s : sections)
        for (const auto& a : s.actions) routes << a.label + QLatin1Char('=') + a.route;
    // Help has an empty route because it works through its callback. Two routes differ from their
    // labels: Suppliers leads to the supplier ledger and Compliance Center to the command center.
    EXPECT_EQ(routes.join(QLatin1Char(' ')),
              "Dashboard=/home Settings=/settings Help= Customers=/customers Sales History=/sales-history "
              "Products=/products Inventory=/inventory "
              "Stock Transfers=/stock-transfers Purchase Orders=/purchase-orders Receiving=/receiving "
              "Suppliers=/supplier-ledger Reports Center=/reports-center Cash Drawer Logs=/cash-drawer-logs "
              "Compliance Center=/compliance-command-center "
              "Reprint History=/reprint-history");
    // Help is the third entry of the first section. at() throws if that section ever gets shorter,
    // where plain indexing would read past the end.
    const MoreMenuAction& help = sections.front().actions.at(2);
    // Calling an empty std::function throws, so the callback is checked before it is used.
    ASSERT_TRUE(bool(help.onTap));
    help.onTap();
    EXPECT_EQ(helpShown, 1);
}

TEST(HomeShellMenuRulesTest, BottomNavigationDestinations) {
    auto labels = [](bool cashierLike) {
        QStringList out;
        for (const auto& d : bottomNavDestinations(cashierLike)) out << d.label;
        return out.join(QLatin1Char(','));
    };
    // The positions matter as much as the words, since bottomNavTap() takes an index. Bills is 1
    // for a cashier but 2 for the others, and the second bar has no Customers or Shift.
    EXPECT_EQ(labels(true), "POS,Bills,Customers,Shift,More");
    EXPECT_EQ(labels(false), "Home,POS,Bills,Reports,More");
}

TEST(HomeShellMenuRulesTest, BottomNavigationTaps) {
    auto payLaterOnly = [](StoreSettings& s) { s.enablePayLater = true; };
    auto restaurantPayLater = [](StoreSettings& s) {
        s.enablePayLater = true;
        s.enableRestaurantFeatures = true;
    };
    // Leaves out open_bills on purpose: with this set a cashier gets to the open bills through
    // pos_sales, while a manager does not.
    const QStringList counterModules = {"restaurant_features", "pos_sales"};
    struct Case {
        const char* name;
        bool cashierLike;
        int index;
        ShellInputs in;
        bool activeShift;
        BottomNavEffect effect;
        // Holds the route for openRoute and the message for toast. For the remaining effects it is
        // empty.
        QString value;
    };
    // Where open bills are not available, the two bars part ways: a cashier gets the toast and an
    // admin is sent to the sales history. The settings have to allow them as well, through both
    // pay later and restaurant features, and a missing settings record counts as not allowed. An
    // index past the last button has no effect.
    const std::vector<Case> cases = {
        {"cashier POS: the body already shows it", true, 0, In().role("cashier"), false, BottomNavEffect::none, ""},
        {"cashier Bills, pay later on, restaurant off", true, 1,
         In().role("cashier").modules({"restaurant_features", "open_bills", "pos_sales"}).store(payLaterOnly), false,
         BottomNavEffect::toast, "Open Bills is not enabled."},
        {"admin Bills, pay later on, restaurant off", false, 2,
         owner().modules({"restaurant_features", "open_bills", "pos_sales"}).store(payLaterOnly), false,
         BottomNavEffect::openRoute, "/sales-history"},
        {"cashier Bills: pos_sales is enough without open_bills", true, 1,
         In().role("Cashier").modules(counterModules).store(restaurantPayLater), false, BottomNavEffect::openRoute,
         "/open-bills"},
        {"manager Bills: needs open_bills", false, 2,
         In().role("manager").modules(counterModules).store(restaurantPayLater), false, BottomNavEffect::openRoute,
         "/sales-history"},
        {"manager Bills with open_bills", false, 2,
         In().role("manager").modules(counterModules + QStringList{"open_bills"}).store(restaurantPayLater), false,
         BottomNavEffect::openRoute, "/open-bills"},
        {"cashier Bills with no settings record", true, 1, In().role("cashier").modules(counterModules), false,
         BottomNavEffect::toast, "Open Bills is not enabled."},
        {"cashier Customers", true, 2, In().role("cashier"), false, BottomNavEffect::openRoute, "/customers"},
        {"cashier Shift without a shift opens one", true, 3, In().role("cashier"), false,
         BottomNavEffect::openShiftDialog, ""},
        {"cashier Shift with a shift closes it", true, 3, In().role("cashier"), true, BottomNavEffect::closeShiftDialog,
         ""},
        {"cashier More", true, 4, In().role("cashier"), false, BottomNavEffect::moreMenu, ""},
        {"admin Home", false, 0, owner(), false, BottomNavEffect::none, ""},
        {"admin POS", false, 1, owner(), false, BottomNavEffect::openRoute, "/pos"},
        {"admin Reports", false, 3, owner(), false, BottomNavEffect::openRoute, "/reports-center"},
        {"admin More", false, 4, owner(), false, BottomNavEffect::moreMenu, ""},
        {"an index outside the bar", false, 5, owner(), false, BottomNavEffect::none, ""},
    };
    for (const Case& c : cases) {
        // Both parts are compared, because a right effect with a wrong route would otherwise pass.
        const BottomNavTap tap = bottomNavTap(c.cashierLike, c.index, c.in, c.activeShift);
        EXPECT_EQ(tap.effect, c.effect) << c.name;
        EXPECT_EQ(tap.value, c.value) << c.name;
    }
}

TEST(HomeShellMenuRulesTest, SearchEntriesAndMatching) {
    const QStringList all = {"pos_sales", "customers", "products", "inventory", "reports", "settings"};
    // Settings exist here with pay later at its default, which leaves Open Bills out of the search
    // completely.
    const ShellInputs payLaterOff = owner().modules(all).store([](StoreSettings&) {});
    // Pay later brings the entry in, but with restaurant features off it is locked, even though
    // its module is on.
    const ShellInputs payLaterOnRestaurantOff =
        owner().modules(all + QStringList{"open_bills"}).store([](StoreSettings& s) { s.enablePayLater = true; });
    // The module open_bills is missing here. The entry is still usable, since staff count as
    // counter users and pos_sales is enough for them.
    const ShellInputs openBills =
        In().role("staff").modules(all + QStringList{"restaurant_features"}).store([](StoreSettings& s) {
            s.enablePayLater = true;
            s.enableRestaurantFeatures = true;
        });
    struct Case {
        const char* name;
        ShellInputs in;
        QString query;
        QString expected;
    };
    // A filter must keep what the entries say about themselves: "o" still returns Open Bills with
    // its lock mark. That query drops Settings, the one label without an o. A query of blanks is
    // the same as an empty one, and a match may lie inside a word, as "tory" in Inventory.
    const std::vector<Case> cases = {
        {"empty query lists all; pay later off drops open bills", payLaterOff, "",
         "Dashboard,POS,Customers,Products,Inventory,Reports Center,Settings"},
        {"pay later off: open bills absent whatever is typed", payLaterOff, "open", ""},
        {"pay later on, restaurant off: open bills locked", payLaterOnRestaurantOff, "",
         "Dashboard,POS,Open Bills!,Customers,Products,Inventory,Reports Center,Settings"},
        {"open bills usable for a counter user", openBills, "BILL", "Open Bills"},
        {"capitals with blanks around", payLaterOnRestaurantOff, "  REP  ", "Reports Center"},
        {"one letter o", payLaterOnRestaurantOff, "o",
         "Dashboard,POS,Open Bills!,Customers,Products,Inventory,Reports Center"},
        {"inner match", payLaterOff, "tory", "Inventory"},
        {"nothing matches", payLaterOff, "zzz", ""},
        {"blank query lists all", payLaterOff, "   ",
         "Dashboard,POS,Customers,Products,Inventory,Reports Center,Settings"},
        {"modules off lock all but the dashboard", ShellInputs{}, "",
         "Dashboard,POS!,Customers!,Products!,Inventory!,Reports Center!,Settings!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(matchSearchEntries(searchEntries(c.in), c.query)), c.expected) << c.name;
    EXPECT_EQ(normalizedSearchQuery("  REP  "), "rep");
}

// Where none of its own entries holds the text, search finds every other
// screen the shell lets the user open, by its title however it is written.
TEST(HomeShellMenuRulesTest, SearchFindsEveryScreenTheUserMayOpenByItsTitle) {
    ShellInputs in = owner().modules({"pos_sales", "customers", "products", "inventory", "reports", "settings",
                                      "sales_history"});
    // Stands for the shell's own answer on which routes open. All are allowed but one, and
    // "kitchen" in the table below must then find nothing.
    in.routeOpens = [](const QString& route) { return route != QLatin1String("/kitchen-display"); };
    const auto entries = searchEntries(in);
    // The further screens are kept in a list of their own, because searchResults() turns to them
    // when the first list has no match.
    const auto more = moreSearchEntries(in);
    for (const MoreMenuAction& a : more)
        for (const MoreMenuAction& own : entries) EXPECT_NE(a.route, own.route) << a.label.toStdString();
    struct Case {
        const char* query;
        QString expected;
    };
    // The search's own entries come first and shut out the rest: "rep" gives Reports Center alone,
    // although Reprint History holds the same letters. "reprint" matches none of them, so the
    // further screens are searched. Those also answer to other wordings, such as "End of Day" for
    // the Z Reading or the words of a route, and an empty query lists the own entries alone.
    const std::vector<Case> cases = {
        {"", "Dashboard,POS,Customers,Products,Inventory,Reports Center,Settings"},
        {"Z-Reading", "Z Reading"},
        {"  x-READING ", "X Reading"},
        {"zreading", "Z Reading"},
        {"Compliance Center", "Compliance Center"},
        {"Compliance Command Center", "Compliance Center"},
        {"Reading", "X Reading,Z Reading"},
        {"rep", "Reports Center"},
        {"reprint", "Reprint History"},
        {"audit", "Audit Trail"},
        {"End of Day", "Z Reading"},
        {"users & permissions", "Users"},
        {"history", "Sales History,Reprint History,Shift History"},
        {"kitchen", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(searchResults(entries, more, QString::fromUtf8(c.query))), c.expected) << c.query;

    // Goes through the screens open for these inputs and searches each by its catalogue label, so
    // a screen added later is covered without a new row in the table.
    for (const QString& route : screensOpenNow(in)) {
        const QString label = catalogRoute(route).label;
        bool found = false;
        // Other screens may match the same label. It is enough that the wanted route is among the
        // results.
        for (const MoreMenuAction& a : searchResults(entries, more, label)) found = found || a.route == route;
        EXPECT_TRUE(found) << label.toStdString();
    }

    // What the shell refuses is not offered: a cashier finds no Z-Reading.
    ShellInputs cashier = In().role("cashier").modules({"pos_sales", "sales_history"});
    // The cashier may open two routes. The Z Reading is left out of the results, not shown as
    // locked.
    cashier.routeOpens = [](const QString& route) {
        return route == QLatin1String("/pos") || route == QLatin1String("/sales-history");
    };
    EXPECT_EQ(describe(searchResults(searchEntries(cashier), moreSearchEntries(cashier), "Z-Reading")), "");
    EXPECT_EQ(describe(searchResults(searchEntries(cashier), moreSearchEntries(cashier), "sales")), "Sales History");
}

TEST(ScreenSearchTest, TitlesMatchWhateverMarksTheTextCarries) {
    struct Case {
        const char* title;
        const char* query;
        bool match;
    };
    // Case, blanks, hyphens and underscores do not count once the query holds letters, so
    // "ZREADING" equals "Z Reading". Marks are not simply dropped, though: "&" finds the title
    // that has one, and "-" alone finds nothing in "Stock Transfers", where an emptied query would
    // have matched. An empty or blank query matches any title.
    const Case cases[] = {
        {"Z Reading", "Z-Reading", true},   {"Z Reading", "z_reading", true},   {"Z Reading", "ZREADING", true},
        {"Z Reading", "  z reading ", true}, {"Z Reading", "x-reading", false}, {"Roles & Permissions", "s & p", true},
        {"Roles & Permissions", "&", true}, {"Stock Transfers", "-", false},    {"Anything", "", true},
        {"Anything", "   ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchMatches(QString::fromUtf8(c.title), QString::fromUtf8(c.query)), c.match)
            << c.title << " / " << c.query;
    // The title has no "command" in it; the match comes from the words of the route. The next
    // check shows that sharing just "center" is not enough.
    EXPECT_TRUE(screenMatches(QStringLiteral("/compliance-command-center"), QStringLiteral("Compliance Center"),
                              QStringLiteral("command center")));
    EXPECT_FALSE(screenMatches(QStringLiteral("/reports-center"), QStringLiteral("Reports Center"),
                               QStringLiteral("command center")));
    // These routes exist in the app but must not be offered as search results.
    for (const char* left : {"/", "/login", "/dashboard", "/payment", "/receipt-preview", "/transaction-details"})
        EXPECT_FALSE(searchableScreenRoutes().contains(QString::fromLatin1(left))) << left;
    EXPECT_TRUE(searchableScreenRoutes().contains(QStringLiteral("/z-reading")));

    // Without the shell's own answer, the route's module, permissions and role decide.
    ShellInputs nobody;
    // Its routeOpens callback is not set, and with no user or module the point of sale stays
    // closed.
    EXPECT_FALSE(routeOpensNow(nobody, QStringLiteral("/pos")));
    EXPECT_FALSE(routeOpensNow(owner().modules({}), QStringLiteral("/pos")));
    EXPECT_TRUE(routeOpensNow(owner().modules({"pos_sales"}), QStringLiteral("/pos")));
    // A route that the catalogue does not know is refused, even for an owner with all permissions.
    EXPECT_FALSE(routeOpensNow(owner().modules({"reports"}), QStringLiteral("/nowhere")));
    // The reports module is on, but a manager with no permissions given is still refused.
    EXPECT_FALSE(routeOpensNow(In().role("manager").modules({"reports"}), QStringLiteral("/audit-trail")));
}

TEST(HomeShellMenuRulesTest, HelpTopics) {
    const HelpTopic pos = helpTopic("pos");
    EXPECT_EQ(pos.title, "POS Quick Help");
    ASSERT_EQ(pos.lines.size(), 5);
    EXPECT_EQ(pos.lines.first(), "Search or scan a product.");
    EXPECT_EQ(pos.lines.last(), "Receipts can be previewed or reprinted from Sales History.");
    // The lookup is exact: "POS" in capitals falls back to the general help, as do the empty
    // string and topics without a text of their own.
    for (const char* other : {"dashboard", "", "inventory", "POS"}) {
        const HelpTopic general = helpTopic(QString::fromLatin1(other));
        EXPECT_EQ(general.title, "Quorvel POS Help") << other;
        ASSERT_EQ(general.lines.size(), 4) << other;
        EXPECT_EQ(general.lines.first(), "Use POS for new sales.");
        EXPECT_EQ(general.lines.last(), "Use Sales History as the reference for completed sales.");
    }
}

TEST(HomeShellMenuRulesTest, AdminHeaderActionsByWidth) {
    struct Case {
        int width;
        bool mobile;
        QString expected;
    };
    // The labelled buttons need both a width of at least 1400 and a layout that is not mobile.
    // 1399 falls just short, and 1400 on mobile gets the short form too.
    const Case cases[] = {
        {1400, false, "Help,Shifts,Owner,Closing,Inventory,Customers"},
        {1920, false, "Help,Shifts,Owner,Closing,Inventory,Customers"},
        {1399, false, "Help,Admin tools"},
        {1400, true, "Help,Admin tools"},
        {390, true, "Help,Admin tools"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(adminHeaderActions(c.width, c.mobile)), c.expected) << c.width << " " << c.mobile;
        // Ties the yes-or-no function to the list itself, so the two cannot come to use different
        // limits.
        EXPECT_EQ(showsLabelledAdminActions(c.width, c.mobile), c.expected.contains("Shifts"));
    }
    QStringList routes;
    for (const auto& a : adminHeaderActions(1400, false)) routes << a.route;
    // The empty places are Help, Shifts and Closing, which act through callbacks. Owner, Inventory
    // and Customers carry a route.
    EXPECT_EQ(routes.join(QLatin1Char(',')), ",,/mobile-owner,,/inventory,/customers");
}

TEST(HomeShellMenuRulesTest, AdminToolsWithInventoryOff) {
    struct Case {
        QStringList modules;
        QString expected;
    };
    // The inventory module governs all five stock entries together, from Inventory to Supplier
    // Ledger, and Customers follows its own. Owner Mobile and the Operations section stay open in
    // both cases.
    const Case cases[] = {
        {{"customers"},
         "Operations[Help,Cashier Shifts,Daily Drawer Closing] Business[Owner Mobile,Inventory!,Stock Transfers!,"
         "Purchase Orders!,Receiving!,Supplier Ledger!,Customers]"},
        {{"inventory"},
         "Operations[Help,Cashier Shifts,Daily Drawer Closing] Business[Owner Mobile,Inventory,Stock Transfers,"
         "Purchase Orders,Receiving,Supplier Ledger,Customers!]"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(adminToolsSections(owner().modules(c.modules))), c.expected);

    QStringList effects;
    ShellMenuEffects e;
    e.showGeneralHelp = [&] { effects << "help"; };
    e.showAdminShiftReport = [&] { effects << "shifts"; };
    e.showDrawerClosing = [&] { effects << "closing"; };
    // Each action of the first section has to carry a callback, or this call would throw. Running
    // them in list order also proves that each one is wired to its own effect.
    for (const auto& a : adminToolsSections(ShellInputs{}, e).front().actions) a.onTap();
    EXPECT_EQ(effects.join(QLatin1Char(',')), "help,shifts,closing");
}

TEST(HomeShellMenuRulesTest, FormatShortTime) {
    struct Case {
        QTime time;
        const char* expected;
    };
    // Hour 0 is written as 12 AM and hour 12 as 12 PM; 13:07 becomes 13 - 12 = 1, padded to "01:07
    // PM". Seconds are cut off, so 11:59:59 is still 11:59. QTime() is invalid and gives an empty
    // text, unlike QTime(0, 0), which is midnight.
    const Case cases[] = {
        {QTime(0, 5), "12:05 AM"},       {QTime(9, 30), "09:30 AM"},
        {QTime(11, 59, 59), "11:59 AM"}, {QTime(12, 0), "12:00 PM"},
        {QTime(13, 7), "01:07 PM"},      {QTime(23, 59), "11:59 PM"},
        {QTime(0, 0), "12:00 AM"},       {QTime(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatShortTime(c.time), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(HomeShellMenuRulesTest, ObjectNames) {
    EXPECT_EQ(menuObjectName("moreEntry", "Reports Center"), "moreEntry-reports-center");
    // The blanks and the slash between "Shift" and "Cash" become a single hyphen. The widget tests
    // below find their buttons by such names, so a change of label also changes the name.
    EXPECT_EQ(menuObjectName("headerAction", "Close Shift / Cash Out"), "headerAction-close-shift-cash-out");
    EXPECT_EQ(menuObjectName("bottomNav", "POS"), "bottomNav-pos");
}

// ---------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------

class HomeShellMenuWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages left by an earlier test are dropped before the new host is attached.
        AppMessenger::reset();
        ctx = std::make_unique<FakeHomeShellContext>();
        ctx->host.resize(390, 844);
        // The host must be shown, because openPanel() asks for isVisible(), which is false for a
        // child of a hidden window.
        ctx->host.show();
        AppMessenger::attachHost(&ctx->host);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // Guarded pointers, as deleting one panel may take another with it. That entry then reads
        // null, and deleting null does nothing.
        QList<QPointer<ModalPanel>> panels;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* panel = qobject_cast<ModalPanel*>(w)) panels.append(panel);
        for (const QPointer<ModalPanel>& panel : panels) delete panel.data();
        // Detached before ctx is reset, since the host widget lives inside ctx and the messenger
        // must not keep a pointer to it.
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        ctx.reset();
        QCoreApplication::processEvents();
    }

    // The open panel of that name, or null.
    static ModalPanel* openPanel(const QString& name) {
        // Searches all widgets of the application, so a panel is found whatever its parent is. The
        // visibility test drops a closed panel that still waits for its deletion.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* panel = qobject_cast<ModalPanel*>(w))
                if (panel->objectName() == name && panel->isVisible()) return panel;
        return nullptr;
    }
    static void click(QWidget* root, const QString& name) {
        auto* button = root->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // click() runs the button's handlers at once and does not need the widget to be on screen;
        // the bars built further down are clicked without being shown. On a disabled button it
        // does nothing.
        button->click();
        QCoreApplication::processEvents();
    }
    // The search tiles currently listed (ignoring ones waiting to be deleted).
    static QStringList searchTiles(ModalPanel* panel) {
        // Filtering may leave old tiles waiting in deleteLater(). Plain event processing outside a
        // running loop does not carry those deletions out, so they are sent here by hand before
        // counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (auto* b : panel->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QLatin1String("searchEntry-"))) out << b->text();
        return out;
    }

    // Held by pointer so that SetUp() and TearDown() decide when the host is created and destroyed
    // relative to the messenger.
    std::unique_ptr<FakeHomeShellContext> ctx;
};

TEST_F(HomeShellMenuWidgetTest, MoreSheetAnchoredToTheHostBottom) {
    ModalPanel* panel = showMoreMenu(*ctx, owner().modules({"inventory", "settings"}));
    ASSERT_EQ(openPanel("moreMenuSheet"), panel);
    EXPECT_EQ(panel->placement(), ModalPanel::Placement::bottomSheet);
    EXPECT_FALSE(panel->isWindow()) << "drawn inside the host's window, not a window of its own";
    EXPECT_EQ(panel->parentWidget(), &ctx->host);
    // The panel covers the host completely, barrier included; panelRect() is the sheet drawn
    // inside it.
    EXPECT_EQ(panel->geometry(), ctx->host.rect());
    // QRect's bottom() is top + height - 1, so a sheet touching the lower edge of an 844 pixel
    // host ends at 843.
    EXPECT_EQ(panel->panelRect().bottom(), panel->height() - 1);
    EXPECT_EQ(panel->panelRect().width(), 390);
    EXPECT_GT(panel->panelRect().top(), 0) << "the barrier stays visible above the sheet";
    auto* title = panel->findChild<QLabel*>("sheetTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "More");
    EXPECT_NE(panel->findChild<QWidget*>("moreSection-inventory"), nullptr);
    // With these modules no operations entry is left, and an empty section must not leave its
    // heading behind.
    EXPECT_EQ(panel->findChild<QWidget*>("moreSection-operations"), nullptr);
    EXPECT_EQ(panel->findChild<QWidget*>("moreEntry-stock-transfers")->width(), 150);
}

TEST_F(HomeShellMenuWidgetTest, MoreSheetEntries) {
    struct Case {
        const char* entry;
        bool closes;
        QStringList calls;
        QString notice;
    };
    const Case cases[] = {
        {"moreEntry-inventory", true, {"route:/inventory"}, "<none>"},
        {"moreEntry-dashboard", true, {}, "<none>"},
        {"moreEntry-settings", false, {}, moduleUnavailableNotice()},
        {"moreEntry-reports-center", false, {}, moduleUnavailableNotice()},
    };
    for (const Case& c : cases) {
        AppMessenger::reset();
        ctx->calls.clear();
        ModalPanel* panel = showMoreMenu(*ctx, owner().modules({"inventory"}));
        // The spy has to be connected before the click, since the sheet may finish during it.
        QSignalSpy finished(panel, &ModalPanel::finished);
        click(panel, c.entry);
        EXPECT_EQ(finished.count(), c.closes ? 1 : 0) << c.entry;
        EXPECT_EQ(openPanel("moreMenuSheet") != nullptr, !c.closes) << c.entry;
        EXPECT_EQ(ctx->calls, c.calls) << c.entry;
        EXPECT_EQ(test::messageBarText(), c.notice) << c.entry;
        if (!c.closes) {
            QWidget* bar = AppMessenger::currentBar();
            ASSERT_EQ(bar->parentWidget(), panel->parentWidget()) << c.entry;
            // Qt draws later children above earlier ones, so the order in children() is the
            // stacking order. The notice has to come after the sheet, or the barrier would cover
            // it.
            const QObjectList& stack = panel->parentWidget()->children();
            EXPECT_GT(stack.indexOf(bar), stack.indexOf(panel)) << "the notice shows above the sheet";
            // A locked entry leaves the sheet open; it is closed by hand so that the next case
            // starts with none.
            panel->reject();
        }
        // Carries out the pending deletion of the sheet, after which the messenger must be back on
        // the shell's host.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(AppMessenger::host(), &ctx->host) << "messages go back to the shell";
    }
}

TEST_F(HomeShellMenuWidgetTest, MoreSheetHelpOpensTheGeneralHelp) {
    // A cashier with no modules at all: help does not depend on any of them.
    ModalPanel* more = showMoreMenu(*ctx, In().role("cashier"));
    QSignalSpy finished(more, &ModalPanel::finished);
    click(more, "moreEntry-help");
    EXPECT_EQ(finished.count(), 1);
    // Looked up after the click. The first sheet has finished by then, and the help is a panel of
    // its own.
    ModalPanel* help = openPanel("screenHelpSheet");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->findChild<QLabel*>("sheetTitle")->text(), "Quorvel POS Help");
    EXPECT_EQ(help->findChildren<QLabel*>("helpLine").size(), 4);
}

TEST_F(HomeShellMenuWidgetTest, SheetClosesOnATapOutsideOrADownwardDrag) {
    ModalPanel* panel = showMoreMenu(*ctx, owner());
    QSignalSpy finished(panel, &ModalPanel::finished);
    // Twelve pixels below the sheet's top edge. The point is in the panel's coordinates, as the
    // mouse events go to the panel itself.
    const QPoint inside(panel->panelRect().center().x(), panel->panelRect().top() + 12);
    QTest::mouseClick(panel, Qt::LeftButton, {}, inside);
    EXPECT_EQ(finished.count(), 0) << "a tap on the sheet itself keeps it";
    QTest::mousePress(panel, Qt::LeftButton, {}, inside);
    // 30 pixels is too short to close the sheet, while the 120 pixels used further down are
    // enough. The limit lies somewhere between the two.
    QTest::mouseMove(panel, inside + QPoint(0, 30));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, inside + QPoint(0, 30));
    EXPECT_EQ(finished.count(), 0) << "a short drag springs back";
    // This point lies in the barrier near the top left corner, outside the sheet at the bottom.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(ctx->calls.isEmpty());

    // The first sheet is finished, so the long drag needs a new one with its own spy and its own
    // starting point.
    ModalPanel* again = showMoreMenu(*ctx, owner());
    QSignalSpy closed(again, &ModalPanel::finished);
    const QPoint start(again->panelRect().center().x(), again->panelRect().top() + 12);
    QTest::mousePress(again, Qt::LeftButton, {}, start);
    QTest::mouseMove(again, start + QPoint(0, 120));
    QTest::mouseRelease(again, Qt::LeftButton, {}, start + QPoint(0, 120));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(HomeShellMenuWidgetTest, GlobalSearchDialog) {
    // The dialog is meant for a desktop size here, unlike the phone-sized host from SetUp().
    ctx->host.resize(1366, 768);
    QCoreApplication::processEvents();
    const QStringList modules = {"pos_sales", "customers", "products", "inventory", "reports", "settings"};
    // Pay later adds Open Bills to the seven usual entries, which makes the eight counted below.
    // With restaurant features off it is the locked one used later in this test.
    ModalPanel* panel =
        showGlobalSearch(*ctx, owner().modules(modules).store([](StoreSettings& s) { s.enablePayLater = true; }));
    ASSERT_EQ(openPanel("globalSearchDialog"), panel);
    EXPECT_EQ(panel->placement(), ModalPanel::Placement::centredDialog);
    EXPECT_EQ(panel->findChild<QLabel*>("dialogTitle")->text(), "Search navigation");
    auto* field = panel->findChild<QLineEdit*>("globalSearchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Search screens");
    EXPECT_EQ(panel->focusWidget(), field);
    EXPECT_EQ(panel->content()->width(), 480);
    EXPECT_EQ(searchTiles(panel).size(), 8);

    // Measured with the full list and compared after each filter, as a dialog that shrank with its
    // matches would jump while the user types.
    const int fullHeight = panel->panelRect().height();
    field->setText("  REP  ");
    EXPECT_EQ(searchTiles(panel), QStringList{"Reports Center"});
    EXPECT_EQ(panel->panelRect().height(), fullHeight) << "the dialog keeps its height while the list filters";
    EXPECT_EQ(panel->panelRect().center().y(), panel->rect().center().y());
    auto* close = panel->findChild<QPushButton*>("globalSearchClose");
    // Maps the button's lower edge into the panel, so that both values are in the same
    // coordinates.
    EXPECT_LE(close->mapTo(panel, QPoint(0, close->height())).y(), panel->panelRect().bottom())
        << "the Close button stays inside the dialog";
    field->setText("zzz");
    EXPECT_TRUE(searchTiles(panel).isEmpty());
    auto* none = panel->findChild<QLabel*>("globalSearchEmpty");
    ASSERT_NE(none, nullptr) << "no match says so";
    EXPECT_EQ(none->text(), "No screen matches \"zzz\".");
    // Enter with no match must do nothing: no route is requested and the dialog stays.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(ctx->calls.isEmpty());
    EXPECT_EQ(panel->panelRect().height(), fullHeight);
    EXPECT_TRUE(panel->isVisible()) << "an empty list keeps the dialog";
    field->setText("bills");
    click(panel, "searchEntry-open-bills");
    EXPECT_TRUE(panel->isVisible()) << "a locked entry keeps the dialog";
    EXPECT_EQ(test::messageBarText(), moduleUnavailableNotice());
    EXPECT_TRUE(ctx->calls.isEmpty());

    // The keyboard alone: Down walks into the matches, Up back to the field,
    // Enter opens the focused match.
    field->setText("rep");
    // Connected after the locked click and the empty Enter, so it counts just the closing by
    // keyboard.
    QSignalSpy finished(panel, &ModalPanel::finished);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_NE(panel->focusWidget(), nullptr);
    // One Down from the field lands on the first match. With "rep" there is a single one, so the
    // name is certain.
    EXPECT_EQ(panel->focusWidget()->objectName(), "searchEntry-reports-center");
    QTest::keyClick(panel->focusWidget(), Qt::Key_Up);
    EXPECT_EQ(panel->focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Down);
    // Sent to the focused match, not to the field, so this covers Enter on a tile.
    QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(ctx->calls, QStringList{"route:/reports-center"});
}

TEST_F(HomeShellMenuWidgetTest, GlobalSearchOpensTheZReadingByItsTitle) {
    ctx->host.resize(1366, 768);
    QCoreApplication::processEvents();
    ShellInputs in = owner().modules({"pos_sales", "customers", "products", "inventory", "reports", "settings",
                                      "sales_history"});
    // Opens each catalogue screen, which gives the search a long list to fall back on.
    in.routeOpens = [](const QString&) { return true; };
    ModalPanel* panel = showGlobalSearch(*ctx, in);
    auto* field = panel->findChild<QLineEdit*>("globalSearchField");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(searchTiles(panel).contains("Z Reading")) << "the list of an empty search stays the search's own";
    const int fullHeight = panel->panelRect().height();
    field->setText("l");  // in no entry of the search's own: every screen with an l
    EXPECT_GT(searchTiles(panel).size(), 12);
    EXPECT_EQ(panel->panelRect().height(), fullHeight) << "more matches scroll inside the list's height";
    auto* scroll = panel->findChild<QScrollArea*>("globalSearchScroll");
    ASSERT_NE(scroll, nullptr);
    // Newly added tiles get their sizes through a posted layout request. Until it is delivered,
    // the heights read below could be those from before the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (auto* b : panel->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QLatin1String("searchEntry-")))
            EXPECT_EQ(b->height(), b->sizeHint().height()) << "a match keeps its height: " << b->text().toStdString();
    field->setFocus();
    // Each key goes to whatever has the focus at that moment: the first one leaves the field, the
    // other eleven step from tile to tile. More than 12 matches were checked above, so the walk
    // does not run past the end.
    for (int i = 0; i < 12; ++i) QTest::keyClick(panel->focusWidget(), Qt::Key_Down);
    QWidget* focused = panel->focusWidget();
    ASSERT_NE(focused, nullptr);
    // Maps a point just inside the tile's corner to the viewport. It lies within the viewport only
    // if the list has scrolled along with the focus.
    EXPECT_TRUE(scroll->viewport()->rect().contains(focused->mapTo(scroll->viewport(), QPoint(1, 1))))
        << "the focused match is scrolled into view";
    field->setText("Z-Reading");
    EXPECT_EQ(searchTiles(panel), QStringList{"Z Reading"});
    // A search that finds something in the further screens must not leave the "no match" label
    // standing.
    EXPECT_EQ(panel->findChild<QLabel*>("globalSearchEmpty"), nullptr);
    field->setText("Compliance Center");
    EXPECT_EQ(searchTiles(panel), QStringList{"Compliance Center"});
    field->setText("z reading");
    QSignalSpy finished(panel, &ModalPanel::finished);
    click(panel, "searchEntry-z-reading");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(ctx->calls, QStringList{"route:/z-reading"});
}

TEST_F(HomeShellMenuWidgetTest, SearchDashboardAndCloseOnlyClose) {
    // Dashboard is what the shell already shows, so choosing it does the same as Close: the dialog
    // finishes and no route is requested.
    for (const char* button : {"searchEntry-dashboard", "globalSearchClose"}) {
        ModalPanel* panel = showGlobalSearch(*ctx, owner());
        QSignalSpy finished(panel, &ModalPanel::finished);
        click(panel, button);
        EXPECT_EQ(finished.count(), 1) << button;
        EXPECT_TRUE(ctx->calls.isEmpty()) << button;
    }
}

TEST_F(HomeShellMenuWidgetTest, BottomNavigationBar) {
    struct Case {
        bool cashierLike;
        bool activeShift;
        const char* destination;
        QStringList calls;
        QString toast;
        const char* opens;
    };
    // The same button can differ by user: Bills shows a message to a cashier and opens the sales
    // history for an admin, as the default environment does not allow open bills. Shift asks to
    // open or to close depending on activeShift.
    const Case cases[] = {
        {true, false, "bottomNav-pos", {}, "<none>", nullptr},
        {true, false, "bottomNav-bills", {}, "Open Bills is not enabled.", nullptr},
        {true, false, "bottomNav-customers", {"route:/customers"}, "<none>", nullptr},
        {true, false, "bottomNav-shift", {"openShift"}, "<none>", nullptr},
        {true, true, "bottomNav-shift", {"closeShift"}, "<none>", nullptr},
        {true, false, "bottomNav-more", {}, "<none>", "moreMenuSheet"},
        {false, false, "bottomNav-home", {}, "<none>", nullptr},
        {false, false, "bottomNav-pos", {"route:/pos"}, "<none>", nullptr},
        {false, false, "bottomNav-bills", {"route:/sales-history"}, "<none>", nullptr},
        {false, false, "bottomNav-reports", {"route:/reports-center"}, "<none>", nullptr},
    };
    for (const Case& c : cases) {
        AppMessenger::reset();
        ctx->calls.clear();
        ctx->activeShift = c.activeShift;
        // Built without a parent, so the test owns the bar and the pointer deletes it at the end
        // of each round.
        std::unique_ptr<QWidget> bar(buildBottomNavigation(*ctx, c.cashierLike));
        EXPECT_EQ(bar->objectName(), "bottomNavigation");
        EXPECT_EQ(bar->height(), kBottomNavigationHeight);
        EXPECT_EQ(bar->findChildren<QAbstractButton*>().size(), 5);
        click(bar.get(), c.destination);
        EXPECT_EQ(ctx->calls, c.calls) << c.destination;
        EXPECT_EQ(test::messageBarText(), c.toast) << c.destination;
        // openPanel() is asked only when a panel is expected, because a null name stands for none.
        ModalPanel* opened = c.opens ? openPanel(c.opens) : nullptr;
        EXPECT_EQ(opened != nullptr, c.opens != nullptr) << c.destination;
        // Closes the More sheet so that it is not taken for one opened by a later case.
        if (opened) opened->reject();
    }
}

TEST_F(HomeShellMenuWidgetTest, AdminHeaderActions) {
    QWidget bar;
    // At 1400 the six labelled buttons are created as children of bar, which is why they can be
    // found and clicked through it.
    const QList<QWidget*> wide = buildAdminHeaderActions(*ctx, 1400, false, &bar);
    ASSERT_EQ(wide.size(), 6);
    struct Case {
        const char* button;
        QStringList calls;
    };
    const Case cases[] = {
        {"adminAction-shifts", {"shiftReport"}},         {"adminAction-owner", {"route:/mobile-owner"}},
        {"adminAction-closing", {"drawerClosing"}},      {"adminAction-inventory", {"route:/inventory"}},
        {"adminAction-customers", {"route:/customers"}},
    };
    for (const Case& c : cases) {
        ctx->calls.clear();
        auto* button = bar.findChild<QAbstractButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_GE(button->sizeHint().height(), 42);
        // The tooltip repeats the label on the wide buttons. The icon buttons of the narrow form
        // need it more, and one of them is checked below.
        EXPECT_EQ(button->toolTip(), button->text());
        click(&bar, c.button);
        EXPECT_EQ(ctx->calls, c.calls) << c.button;
    }
    click(&bar, "adminAction-help");
    ModalPanel* help = openPanel("screenHelpSheet");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->findChild<QLabel*>("sheetTitle")->text(), "Quorvel POS Help");
    // The help sheet is closed before the narrow form is tried, so that the next panel found is
    // the one opened by it.
    help->reject();

    QWidget narrow;
    // One pixel less switches to the two icon buttons. Their names start with "headerAction"
    // instead of "adminAction", so the two forms cannot be mixed up in a lookup.
    const QList<QWidget*> two = buildAdminHeaderActions(*ctx, 1399, false, &narrow);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(narrow.findChild<QAbstractButton*>("headerAction-help")->toolTip(), "Help");
    click(&narrow, "headerAction-admin-tools");
    EXPECT_NE(openPanel("adminToolsSheet"), nullptr);
}

TEST_F(HomeShellMenuWidgetTest, IconHeaderButton) {
    struct Case {
        bool mobile;
        bool withCallback;
        int side;
        int gap;
    };
    // Mobile makes the button smaller, 38 instead of 42, and the gap to its left narrower, 4
    // instead of 6. The third case has no callback.
    const Case cases[] = {{false, true, 42, 6}, {true, true, 38, 4}, {false, false, 42, 6}};
    for (const Case& c : cases) {
        int taps = 0;
        // Left empty, it tells headerActionButton() that there is nothing to do, and the button
        // comes out disabled.
        std::function<void()> callback;
        if (c.withCallback) callback = [&] { ++taps; };
        std::unique_ptr<QWidget> holder(headerActionButton("logout", callback, "Logout", c.mobile));
        auto* button = holder->findChild<QAbstractButton*>("headerAction-logout");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(c.side, c.side));
        EXPECT_EQ(holder->layout()->contentsMargins().left(), c.gap);
        EXPECT_EQ(button->toolTip(), "Logout");
        EXPECT_EQ(button->isEnabled(), c.withCallback);
        // A real mouse click is sent this time, not click(), so the holder is shown first. On the
        // disabled button the count has to stay at 0.
        holder->show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(taps, c.withCallback ? 1 : 0);
    }
}

TEST_F(HomeShellMenuWidgetTest, AdminToolsWithInventoryOff) {
    struct Case {
        const char* entry;
        bool closes;
        QStringList calls;
    };
    // Only the customers module is on, so the two stock entries are locked. Shifts and drawer
    // closing reach the shell as dialog requests, while the other two ask for a route.
    const Case cases[] = {
        {"moreEntry-inventory", false, {}},
        {"moreEntry-supplier-ledger", false, {}},
        {"moreEntry-owner-mobile", true, {"route:/mobile-owner"}},
        {"moreEntry-customers", true, {"route:/customers"}},
        {"moreEntry-cashier-shifts", true, {"shiftReport"}},
        {"moreEntry-daily-drawer-closing", true, {"drawerClosing"}},
    };
    for (const Case& c : cases) {
        AppMessenger::reset();
        ctx->calls.clear();
        ModalPanel* panel = showAdminToolsMenu(*ctx, owner().modules({"customers"}));
        ASSERT_EQ(openPanel("adminToolsSheet"), panel);
        EXPECT_EQ(panel->findChild<QLabel*>("sheetTitle")->text(), "Admin Tools");
        auto* button = panel->findChild<QAbstractButton*>(c.entry);
        ASSERT_NE(button, nullptr) << c.entry;
        // The button itself stays clickable when locked and carries a property for it. A disabled
        // one could not show the notice that is expected after the click.
        EXPECT_EQ(button->property("locked").toBool(), !c.closes) << c.entry;
        click(panel, c.entry);
        EXPECT_EQ(openPanel("adminToolsSheet") != nullptr, !c.closes) << c.entry;
        EXPECT_EQ(ctx->calls, c.calls) << c.entry;
        EXPECT_EQ(test::messageBarText(), c.closes ? QStringLiteral("<none>") : moduleUnavailableNotice()) << c.entry;
        if (!c.closes) panel->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HomeShellMenuWidgetTest, HelpSheetForEachTopic) {
    // One topic with its own text and one that falls back to the general help. Title and line
    // count are compared with helpTopic(), so new wording does not break this test.
    for (const char* topic : {"pos", "dashboard"}) {
        ModalPanel* panel = showScreenHelp(*ctx, QString::fromLatin1(topic));
        ASSERT_EQ(openPanel("screenHelpSheet"), panel);
        EXPECT_EQ(panel->findChild<QLabel*>("sheetTitle")->text(), helpTopic(topic).title);
        EXPECT_EQ(panel->findChildren<QLabel*>("helpLine").size(), helpTopic(topic).lines.size());
        panel->reject();
        // Deletes the rejected sheet before the next one opens under the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

// Whoever may open the sales history or the cash drawer logs finds each in
// both menus, and nobody else finds it in either.
TEST(HomeShellMenuRulesTest, RecordScreensListedAlikeInTheMoreSheetAndTheDrawer) {
    // Looks for the label alone, so a locked entry counts as listed. The drawer is asked by route
    // instead, because find() takes one.
    auto moreLists = [](const ShellInputs& in, const QString& label) {
        for (const MoreMenuSection& s : moreMenuSections(in))
            for (const MoreMenuAction& a : s.actions)
                if (a.label == label) return true;
        return false;
    };
    auto drawerLists = [](const ShellInputs& in, const QString& route) {
        for (const DrawerGroupData& g : buildDrawerGroups(in))
            if (g.find(route)) return true;
        return false;
    };
    // Four module sets, two permission sets and six roles give 48 combinations, each compared in
    // both menus.
    const QStringList modulesSets[] = {{}, {"sales_history"}, {"reports"}, {"sales_history", "reports", "pos_sales"}};
    const QStringList permissionSets[] = {{}, {"financial.view_cash_drawer"}};
    int listed = 0;
    for (const char* role : {"cashier", "staff", "manager", "owner", "auditor", "kitchen"})
        for (const QStringList& modules : modulesSets)
            for (const QStringList& permissions : permissionSets) {
                const ShellInputs in = In().role(QString::fromLatin1(role)).modules(modules).permissions(permissions);
                // Adds the role, modules and permissions to each failure inside this round;
                // without it the four checks could not be told apart between rounds.
                SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromLatin1(role), modules.join(','), permissions.join(','))
                                 .toStdString());
                // The expected values are worked out from modules and permissions, without the
                // role: a kitchen user with the module is expected to find the sales history just
                // like an owner.
                const bool history = modules.contains("sales_history");
                // The drawer log needs both the reports module and the permission; either one
                // alone keeps it out of both menus.
                const bool drawerLog =
                    modules.contains("reports") && permissions.contains("financial.view_cash_drawer");
                EXPECT_EQ(moreLists(in, "Sales History"), history);
                EXPECT_EQ(drawerLists(in, "/sales-history"), history);
                EXPECT_EQ(moreLists(in, "Cash Drawer Logs"), drawerLog);
                EXPECT_EQ(drawerLists(in, "/cash-drawer-logs"), drawerLog);
                // Each bool adds 0 or 1. Per role the history is expected in 4 rounds and the
                // drawer log in 2, so the six roles bring the sum to 36.
                listed += history + drawerLog;
            }
    // Guards the tables themselves: if they were changed so that neither screen is expected
    // anywhere, all the comparisons above could pass on false alone.
    EXPECT_GT(listed, 0);
}
