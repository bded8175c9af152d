/*
 * Checks the home shell on two levels. The layout tests build plain inputs and ask
 * decideHomeShellLayout and its companion functions what body, chrome, buttons, shortcuts and
 * prompt should result, with no widget created. The screen tests use a fixture that signs a user
 * in, opens the shell at a given size and then drives it with keys, clicks, resizes and setting
 * changes, judging the result by the route stack and the widget tree. Sign-in, shift state and
 * dialog hooks have to be in place before the home screen opens, and queued work has to be run
 * before its effect is checked. The open-shift prompt flag is read through static calls, so it can
 * outlive the shell that set it.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/home/home_shell_hooks.h"
#include "presentation/screens/home/home_shell_layout.h"
#include "presentation/screens/home/home_shell_panels.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/shell/app_drawer.h"
#include "presentation/shell/app_shell.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/shell_fixture.h"

using namespace qpos;

namespace {

// A null role means nobody is signed in, so QString() and an empty literal are not the same input.
// The settings setter runs before this returns, which lets callers pass lambdas that capture
// locals by reference. A settings record is present in the result even without a setter; tests
// that need none reset it afterwards.
ShellInputs inputsFor(const QString& role, QStringList modules,
                      const std::function<void(StoreSettings&)>& settings = {},
                      QStringList permissions = {"shift.open", "shift.close"}) {
    ShellInputs in;
    in.signedIn = !role.isNull();
    in.roleText = role;
    // The lists are captured by value because these callbacks are called after the parameters are
    // gone.
    in.moduleEnabled = [modules](const QString& key) { return modules.contains(key); };
    in.can = [permissions](const QString& key) { return permissions.contains(key); };
    StoreSettings s;
    if (settings) settings(s);
    in.settings = s;
    return in;
}

// Folds the header buttons into one string so a single comparison covers which buttons exist,
// their order and whether they are enabled. A disabled button reads "Close Shift / Cash Out
// (off)", and no buttons at all gives an empty string.
QString buttonTooltips(const HomeShellLayout& l) {
    QStringList names;
    for (const ShellHeaderButton& b : l.headerButtons) names << b.tooltip + (b.enabled ? "" : " (off)");
    return names.join(", ");
}

// Uses isVisibleTo(root) so that a button counts when it would show together with root, while one
// hidden on its own or through a parent below root is skipped. Returns null when nothing matches,
// so callers assert before using the result.
QAbstractButton* buttonWithTooltip(QWidget* root, const QString& tooltip) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->toolTip() == tooltip && b->isVisibleTo(root)) return b;
    return nullptr;
}

}  // namespace

// Rows vary role, modules, settings and window size against the chosen body and chrome. Width
// alone does not decide: at 1000 wide an owner gets the sidebar when the window is 700 high and
// the drawer when it is 1200 high. Role text such as " Staff " or "Laundry Cashier" must match
// despite spaces and capitals.
TEST(HomeShellLayoutTest, BodyAndChromeFollowTheRoleAndTheWindow) {
    const QStringList all = {"pos_sales", "laundry_shop", "kitchen_display", "wholesale"};
    // Laundry and kitchen bodies need the store flag as well as the module, so a row that leaves
    // this setter out, such as "laundry off", ends at moduleUnavailable even though the module is
    // listed.
    auto laundryAndKitchen = [](StoreSettings& s) {
        s.enableLaundryShop = true;
        s.enableKitchenDisplay = true;
    };
    struct Case {
        const char* what;
        ShellInputs in;
        QSize size;
        ShellBody body;
        // The rows are filled by position, so the four booleans must keep this order; swapping two
        // of them still compiles.
        bool sidebar, drawer, bottom, cashierTabs;
        const char* title;
    };
    const Case cases[] = {
        {"owner desktop",
         inputsFor("owner", all),
         {1300, 800},
         ShellBody::dashboard,
         true,
         false,
         false,
         false,
         "Quorvel POS"},
        {"owner tall tablet",
         inputsFor("owner", all),
         {1000, 1200},
         ShellBody::dashboard,
         false,
         true,
         false,
         false,
         "Quorvel POS"},
        {"owner wide tablet",
         inputsFor("owner", all),
         {1000, 700},
         ShellBody::dashboard,
         true,
         false,
         false,
         false,
         "Quorvel POS"},
        {"owner phone",
         inputsFor("owner", all),
         {700, 900},
         ShellBody::dashboard,
         false,
         true,
         true,
         false,
         "Quorvel POS"},
        {"manager 1366",
         inputsFor("manager", all),
         {1366, 768},
         ShellBody::dashboard,
         true,
         false,
         false,
         false,
         "Quorvel POS"},
        {"nobody",
         inputsFor(QString(), {}),
         {1300, 800},
         ShellBody::dashboard,
         true,
         false,
         false,
         false,
         "Quorvel POS"},
        // Without the bottom navigation the counter's other pages are in the drawer.
        {"cashier desktop", inputsFor("cashier", all), {1300, 800}, ShellBody::cashier, false, true, false, false, ""},
        {"cashier tablet", inputsFor("Cashier", all), {1000, 1200}, ShellBody::cashier, false, true, false, false, ""},
        {"staff phone", inputsFor(" Staff ", all), {700, 900}, ShellBody::cashier, false, false, true, true, ""},
        {"laundry phone",
         inputsFor("Laundry Cashier", all, laundryAndKitchen),
         {390, 844},
         ShellBody::laundry,
         false,
         false,
         false,
         false,
         ""},
        {"laundry off",
         inputsFor("laundry", all),
         {1300, 800},
         ShellBody::moduleUnavailable,
         false,
         false,
         false,
         false,
         ""},
        {"kitchen desktop",
         inputsFor("kitchen", all, laundryAndKitchen),
         {1300, 800},
         ShellBody::kitchenDisplay,
         false,
         true,
         false,
         false,
         "Quorvel POS"},
        {"kitchen phone",
         inputsFor("kitchen", all, laundryAndKitchen),
         {390, 844},
         ShellBody::kitchenDisplay,
         false,
         true,
         false,
         false,
         "Quorvel POS"},
        {"kitchen print_kot",
         inputsFor("kitchen", all,
                   [](StoreSettings& s) {
                       s.enableKitchenDisplay = true;
                       // The display flag is on here, so the output mode alone is what turns the
                       // kitchen body into moduleUnavailable.
                       s.kitchenOutputMode = "print_kot";
                   }),
         {1300, 800},
         ShellBody::moduleUnavailable,
         false,
         true,
         false,
         false,
         "Quorvel POS"},
        {"kitchen module off",
         inputsFor("kitchen", {"pos_sales"}, laundryAndKitchen),
         {1300, 800},
         ShellBody::moduleUnavailable,
         false,
         true,
         false,
         false,
         "Quorvel POS"},
        {"kiosk owner",
         inputsFor("owner", {"self_service_kiosk"}, [](StoreSettings& s) { s.syncDeviceRole = "Front KIOSK 1"; }),
         {1300, 800},
         ShellBody::kiosk,
         false,
         false,
         false,
         false,
         "Quorvel POS"},
        {"kiosk cashier phone",
         inputsFor("cashier", {"self_service_kiosk"}, [](StoreSettings& s) { s.syncDeviceRole = "kiosk"; }),
         {390, 844},
         ShellBody::kiosk,
         false,
         false,
         true,
         true,
         ""},
        {"kiosk module off",
         inputsFor("owner", {}, [](StoreSettings& s) { s.syncDeviceRole = "kiosk"; }),
         {1300, 800},
         ShellBody::dashboard,
         true,
         false,
         false,
         false,
         "Quorvel POS"},
    };
    for (const Case& c : cases) {
        // Adds the row name to any failure below, since the line number is the same for all rows.
        SCOPED_TRACE(c.what);
        // Shift and sync stay at their defaults because nothing compared in this table is meant to
        // depend on them.
        const HomeShellLayout l = decideHomeShellLayout(c.in, c.size, {}, {});
        EXPECT_EQ(l.body, c.body);
        EXPECT_EQ(l.sidebar, c.sidebar);
        EXPECT_EQ(l.drawer, c.drawer);
        EXPECT_EQ(l.bottomNavigation, c.bottom);
        EXPECT_EQ(l.cashierTabs, c.cashierTabs);
        EXPECT_EQ(l.title, c.title);
    }
}

// A terminal whose device role names a kiosk shows the kiosk as its whole
// body, whoever signs in, while the module is on.
TEST(HomeShellLayoutTest, AKioskTerminalShowsTheKioskForEveryRole) {
    // Each row pairs a role with a device role text. The word "kiosk" is looked for inside the
    // text in any case, so "Lobby Kiosk" and "KiOsK-2" count and "counter" does not.
    struct Case {
        const char* what;
        const char* role;
        QStringList modules;
        const char* deviceRole;
        bool noSettings;
        ShellBody body;
    };
    // Holds the kitchen and laundry modules too, and the loop turns their flags on. Those roles
    // would otherwise have a working body of their own, so the rows prove that the kiosk takes
    // precedence over it.
    const QStringList kiosk = {"self_service_kiosk", "kitchen_display", "laundry_shop", "pos_sales"};
    const Case cases[] = {
        {"kitchen user on a kiosk", "kitchen", kiosk, "kiosk", false, ShellBody::kiosk},
        {"laundry user on a kiosk", "laundry_cashier", kiosk, "Lobby Kiosk", false, ShellBody::kiosk},
        {"manager, mixed case", "manager", kiosk, "KiOsK-2", false, ShellBody::kiosk},
        {"a counter, not a kiosk", "cashier", kiosk, "counter", false, ShellBody::cashier},
        {"blank device role", "owner", kiosk, "", false, ShellBody::dashboard},
        {"no settings record", "owner", kiosk, "kiosk", true, ShellBody::dashboard},
        {"module off for a cashier", "cashier", {"pos_sales"}, "kiosk", false, ShellBody::cashier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellInputs in = inputsFor(c.role, c.modules, [&](StoreSettings& s) {
            s.syncDeviceRole = c.deviceRole;
            s.enableLaundryShop = true;
            s.enableKitchenDisplay = true;
        });
        // Dropping the record also drops the device role set just above, so the "no settings
        // record" row falls back to the owner's dashboard although its text says kiosk.
        if (c.noSettings) in.settings.reset();
        const HomeShellLayout l = decideHomeShellLayout(in, {1366, 768}, {}, {});
        EXPECT_EQ(l.body, c.body);
        // The kiosk mark has to agree with the body: with the device role set but the module off,
        // it is expected to be false as well.
        EXPECT_EQ(l.kioskDevice, c.body == ShellBody::kiosk);
    }
}

// POS follows its module alone and stays on without a settings record. Wholesale, laundry and
// kitchen display need both the module and the store flag, so "flags off" leaves just POS and
// "modules off" leaves nothing.
TEST(HomeShellLayoutTest, SwitchesNeedTheModuleAndTheStoreFlag) {
    struct Case {
        const char* what;
        QStringList modules;
        std::function<void(StoreSettings&)> settings;
        bool noSettings;
        bool pos, wholesale, laundry, kitchen;
    };
    auto on = [](StoreSettings& s) {
        s.enableWholesale = true;
        s.enableLaundryShop = true;
        s.enableKitchenDisplay = true;
    };
    const QStringList all = {"pos_sales", "wholesale", "laundry_shop", "kitchen_display"};
    const Case cases[] = {
        {"all on", all, on, false, true, true, true, true},
        {"flags off", all, {}, false, true, false, false, false},
        {"modules off", {}, on, false, false, false, false, false},
        {"no settings record", all, on, true, true, false, false, false},
        {"print_kot", all,
         [&](StoreSettings& s) {
             on(s);
             // Set after on() so that the kitchen flag stays true and the mode is the one
             // difference from the "all on" row.
             s.kitchenOutputMode = "print_kot";
         },
         false, true, true, true, false},
        {"output mode absent", all,
         [&](StoreSettings& s) {
             on(s);
             // An empty mode must still allow the kitchen display, unlike print_kot.
             s.kitchenOutputMode.clear();
         },
         false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellInputs in = inputsFor("cashier", c.modules, c.settings);
        if (c.noSettings) in.settings.reset();
        const HomeShellLayout l = decideHomeShellLayout(in, {1300, 800}, {}, {});
        EXPECT_EQ(l.posOn, c.pos);
        EXPECT_EQ(l.wholesaleOn, c.wholesale);
        EXPECT_EQ(l.laundryOn, c.laundry);
        EXPECT_EQ(l.kitchenDisplayAllowed, c.kitchen);
    }
}

// Shift rows read loaded, loading, has shift, and sync rows read online, syncing. So {true, true}
// gives "Syncing", {true, false} gives "Online" and the default gives "Offline". Close Shift stays
// in the cashier's list when it cannot be used, marked off, while the Laundry Shop and POS Sales
// buttons are left out entirely when their module or flag is missing.
TEST(HomeShellLayoutTest, TopBarValuesAndHeaderButtons) {
    auto printer = [](StoreSettings& s) {
        s.storeName = "Aling Nena Store";
        s.syncDeviceRole = "Counter 2";
        // The spaces around the name must not stop the printer from counting as set up.
        s.printerUsbDeviceName = "  XP-58 ";
        s.enableLaundryShop = true;
    };
    const QStringList pos = {"pos_sales"};
    const QStringList posLaundry = {"pos_sales", "laundry_shop"};
    struct Case {
        const char* what;
        ShellInputs in;
        ShellShiftState shift;
        ShellSyncState sync;
        QSize size;
        const char* buttons;
        // These two part ways on a phone: the owner keeps the admin actions at 390 wide but loses
        // the sync indicator and the bell.
        bool adminActions, syncAndBell;
        const char* connection;
        // The gap between actions is 8 at 1300 wide and shrinks to 6 at 390.
        int gap;
    };
    const Case cases[] = {
        {"cashier with shift",
         inputsFor("cashier", posLaundry, printer),
         {true, false, true},
         {true, false},
         {1300, 800},
         "Close Shift / Cash Out, Laundry Shop, Printer Setup, Help, Logout",
         false,
         false,
         "Online",
         8},
        {"cashier without shift",
         inputsFor("cashier", pos),
         {true, false, false},
         {true, true},
         {1300, 800},
         "Close Shift / Cash Out (off), Printer Setup, Help, Logout",
         false,
         false,
         "Syncing",
         8},
        {"cashier without shift.close",
         inputsFor("cashier", pos, {}, {"shift.open"}),
         {true, false, true},
         {},
         {390, 844},
         "Close Shift / Cash Out (off), Printer Setup, Help, Logout",
         false,
         false,
         "Offline",
         6},
        {"laundry with pos",
         inputsFor("laundry", posLaundry, printer),
         {},
         {},
         {1300, 800},
         "POS Sales, Printer Setup, Help, Logout",
         false,
         false,
         "Offline",
         8},
        {"laundry without pos",
         inputsFor("laundry", {"laundry_shop"}, printer),
         {},
         {},
         {1300, 800},
         "Printer Setup, Help, Logout",
         false,
         false,
         "Offline",
         8},
        {"kitchen",
         inputsFor("kitchen", posLaundry),
         {},
         {},
         {1300, 800},
         "Printer Setup, Help, Logout",
         false,
         false,
         "Offline",
         8},
        {"owner desktop", inputsFor("owner", pos), {}, {true, false}, {1300, 800}, "", true, true, "Online", 8},
        {"owner phone", inputsFor("owner", pos), {}, {}, {390, 844}, "", true, false, "Offline", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HomeShellLayout l = decideHomeShellLayout(c.in, c.size, c.shift, c.sync);
        EXPECT_EQ(buttonTooltips(l), c.buttons);
        EXPECT_EQ(l.adminActions, c.adminActions);
        EXPECT_EQ(l.syncIndicatorAndBell, c.syncAndBell);
        EXPECT_EQ(l.connectionText, c.connection);
        EXPECT_EQ(l.actionsGap, c.gap);
    }
    const HomeShellLayout l = decideHomeShellLayout(inputsFor("owner", pos, printer), {1300, 800}, {}, {});
    EXPECT_EQ(l.storeName, "Aling Nena Store");
    EXPECT_EQ(l.terminalText, "Counter 2");
    EXPECT_TRUE(l.printerReady);
    // A name made of spaces counts as no printer.
    EXPECT_FALSE(decideHomeShellLayout(inputsFor("owner", pos, [](StoreSettings& s) { s.printerName = "   "; }),
                                       {1300, 800}, {}, {})
                     .printerReady);
    // Once the printer was tried, the chip follows that outcome instead of the settings.
    ShellInputs tried = inputsFor("owner", pos, printer);
    // The settings name a printer here, so the false result can come from nothing but the last
    // outcome. The next case is the reverse: no printer in the settings and a successful outcome.
    tried.printerLastOutcome = false;
    EXPECT_FALSE(decideHomeShellLayout(tried, {1300, 800}, {}, {}).printerReady);
    tried = inputsFor("owner", pos);
    tried.printerLastOutcome = true;
    EXPECT_TRUE(decideHomeShellLayout(tried, {1300, 800}, {}, {}).printerReady);
}

// Laundry shares the owner's letters, a cashier gets P and S, and the kitchen gets none. No
// modules are enabled in these inputs, so the letters depend on the role and the setting alone.
TEST(HomeShellLayoutTest, AltLettersPerGroupAndOnlyWithShortcutsOn) {
    auto keys = [](StoreSettings& s) { s.enableKeyboardShortcuts = true; };
    struct Case {
        const char* role;
        bool on;
        const char* letters;
    };
    const Case cases[] = {
        {"owner", true, "DPIRS"}, {"laundry", true, "DPIRS"}, {"cashier", true, "PS"},
        {"kitchen", true, ""},    {"owner", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.on ? " on" : " off"));
        const HomeShellLayout l = decideHomeShellLayout(
            inputsFor(c.role, {}, c.on ? keys : std::function<void(StoreSettings&)>{}), {1300, 800}, {}, {});
        EXPECT_EQ(l.altLetters, c.letters);
    }
    const HomeShellLayout owner = decideHomeShellLayout(inputsFor("owner", {}, keys), {1300, 800}, {}, {});
    // A lower-case letter has to find the same route as its capital.
    EXPECT_EQ(altShortcutRoute(owner, 'p'), QString("/pos"));
    EXPECT_EQ(altShortcutRoute(owner, 'I'), QString("/inventory"));
    EXPECT_EQ(altShortcutRoute(owner, 'R'), QString("/reports-center"));
    EXPECT_EQ(altShortcutRoute(owner, 'S'), QString("/settings"));
    // An empty route and no route are different answers: D belongs to this role but names no
    // screen to push, while X is not a shortcut at all.
    EXPECT_EQ(altShortcutRoute(owner, 'D'), QString(""));
    EXPECT_EQ(altShortcutRoute(owner, 'X'), std::nullopt);
    const HomeShellLayout cashier = decideHomeShellLayout(inputsFor("cashier", {}, keys), {1300, 800}, {}, {});
    // The letter exists for the owner, so this shows that the lookup respects the letters of the
    // given layout.
    EXPECT_EQ(altShortcutRoute(cashier, 'I'), std::nullopt);
}

// The prompt is due when a cashier or staff user may open a shift, the shift state is loaded and
// not loading, no shift is open and the flag is clear. Each row expecting false changes one of
// these conditions.
TEST(HomeShellLayoutTest, OpenShiftPromptConditions) {
    struct Case {
        const char* what;
        ShellInputs in;
        ShellShiftState shift;
        bool flag;
        bool due;
    };
    const Case cases[] = {
        {"cashier, loaded, no shift", inputsFor("cashier", {}), {true, false, false}, false, true},
        {"staff", inputsFor("staff", {}), {true, false, false}, false, true},
        {"has a shift", inputsFor("cashier", {}), {true, false, true}, false, false},
        {"not loaded", inputsFor("cashier", {}), {false, false, false}, false, false},
        {"loading", inputsFor("cashier", {}), {true, true, false}, false, false},
        {"flag set", inputsFor("cashier", {}), {true, false, false}, true, false},
        {"no shift.open", inputsFor("cashier", {}, {}, {"shift.close"}), {true, false, false}, false, false},
        {"owner", inputsFor("owner", {}), {true, false, false}, false, false},
        {"laundry", inputsFor("laundry", {}), {true, false, false}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(openShiftPromptDue(c.in, c.shift, c.flag), c.due) << c.what;
}

// ---------------------------------------------------------------- the screen

class HomeShellTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so sign-ins, routes and hooks
    // set here do not carry over to the next one.
    test::ShellFixture s;

    void enableShortcuts(bool on = true) {
        s.changeSettings([on](StoreSettings& st) { st.enableKeyboardShortcuts = on; });
        // Lets queued reactions to the setting run, so an already open shell has its new layout
        // before a test sends keys.
        QCoreApplication::processEvents();
    }
    // A dashboard body holding a text field.
    QLineEdit* withTextFieldBody() {
        // The shared pointer lets the factory and the fixture look at the same slot even though
        // the factory runs later. The QPointer inside turns null when the line edit is destroyed,
        // so no stale address is kept.
        auto field = std::make_shared<QPointer<QLineEdit>>();
        s.bodies.dashboard = [field] {
            auto* w = new QWidget;
            w->setObjectName("fakeDashboard");
            auto* v = new QVBoxLayout(w);
            *field = new QLineEdit(w);
            (*field)->setObjectName("dashboardSearch");
            v->addWidget(*field);
            return w;
        };
        fieldHolder_ = field;
        return nullptr;
    }
    // Null until withTextFieldBody has been called and the body built, and null again once that
    // body is destroyed.
    QLineEdit* field() const { return fieldHolder_ ? fieldHolder_->data() : nullptr; }

private:
    std::shared_ptr<QPointer<QLineEdit>> fieldHolder_;
};

// The same key combination is tried in turn with shortcuts off, from inside a text field and from
// the shell itself, so one condition changes at a time. The stack must stay at /home until the
// last of these.
TEST_F(HomeShellTest, AltKeysOpenRoutesOnlyWithShortcutsOnAndOutsideTextFields) {
    withTextFieldBody();
    s.signIn("owner", {"pos_sales"});
    HomeShellScreen* shell = s.openHome({1366, 768});
    ASSERT_TRUE(shell);

    QTest::keyClick(shell, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"}) << "shortcuts off";

    enableShortcuts();
    // The shell was opened before the setting changed, so this also proves that an open shell
    // picks up the change.
    ASSERT_TRUE(shell->currentLayout().shortcutsOn);
    // Qt reports a focus widget for the active window, so the window must be active before the
    // focus checks can mean anything.
    s.stack.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.stack));
    field()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field());
    QTest::keyClick(field(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"}) << "inside a text field";

    // Takes the focus out of the line edit, which would otherwise go on blocking the shortcut.
    shell->setFocus();
    // D yields an empty route, so the key is accepted as a shortcut letter yet leaves the stack
    // alone.
    QTest::keyClick(shell, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"});
    QTest::keyClick(shell, Qt::Key_P);
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"}) << "without Alt";
    QTest::keyClick(shell, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/pos"}));

    // A second shortcut from a screen above the shell replaces it, never piles up.
    s.nav.pop();
    // Holding Shift along with Alt must not stop the shortcut.
    QTest::keyClick(shell, Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/reports-center"}));
}

// Shortcuts are switched on in the settings here, so the role is what keeps the stack unchanged.
TEST_F(HomeShellTest, KitchenUsersHaveNoAltShortcuts) {
    s.signIn("kitchen", {"kitchen_display"});
    enableShortcuts();
    HomeShellScreen* shell = s.openHome({1366, 768});
    for (Qt::Key key : {Qt::Key_P, Qt::Key_S, Qt::Key_I, Qt::Key_D}) QTest::keyClick(shell, key, Qt::AltModifier);
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"});
}

// A guarded route clears whatever lies above the shell before it opens: /home, /inventory,
// /customers becomes /home, /settings. Asking for /home itself changes nothing, even with another
// screen on top. pushRoute differs in that it adds to the stack and keeps what is there.
TEST_F(HomeShellTest, OpenGuardedRouteKeepsTheShellDirectlyBeneath) {
    s.signIn("owner", {});
    HomeShellScreen* shell = s.openHome({1366, 768});
    shell->openGuardedRoute("/home");
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/home"});
    shell->openGuardedRoute("/inventory");
    s.nav.push("/customers");
    shell->openGuardedRoute("/settings");
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/settings"}));
    shell->handleAdminPinnedSelection("/home");
    shell->handleAdminDrawerSelection("/home");
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/settings"}));
    shell->handleAdminDrawerSelection("/sales-history");
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/sales-history"}));
    shell->pushRoute("/printer-setup");
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/sales-history", "/printer-setup"}));
}

// Follows the flag through one full cycle: set when the prompt is scheduled, kept while the dialog
// shows, cleared some time after it closes, then set again by the next rebuild if there is still
// no shift.
TEST_F(HomeShellTest, OpenShiftPromptOnceNotStackedAndClearedAfterTheDialog) {
    int opened = 0;
    std::function<void()> close;
    s.dialogs.openShift = [&](QWidget*, std::function<void()> closed) {
        ++opened;
        // Keeps the callback without calling it, so the dialog counts as open until the test calls
        // close().
        close = closed;
    };
    s.signIn("cashier", {"pos_sales"});
    HomeShellScreen* shell = s.openHome({1366, 768});
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1; }, 1000));
    EXPECT_TRUE(OpenShiftPromptFlag::isSet());

    // Rebuilds while the dialog shows schedule nothing more.
    s.sync.setOnline(true);
    shell->rebuild();
    // Runs anything the rebuilds queued; without this a second prompt could still be waiting and
    // the count would pass too early.
    test::drainQueuedCalls();
    EXPECT_EQ(opened, 1);

    QElapsedTimer sinceClose;
    // Started before close() so that the measured time covers the whole delay.
    sinceClose.start();
    close();
    EXPECT_TRUE(OpenShiftPromptFlag::isSet()) << "cleared only 300 ms after the dialog";
    ASSERT_TRUE(test::waitUntil([] { return !OpenShiftPromptFlag::isSet(); }, 2000));
    EXPECT_GE(sinceClose.elapsed(), HomeShellScreen::kOpenShiftFlagClearMsecs);

    // Closed without a shift: asked again at the next rebuild.
    shell->rebuild();
    ASSERT_TRUE(test::waitUntil([&] { return opened == 2; }, 1000));
    close();
    ASSERT_TRUE(test::waitUntil([] { return !OpenShiftPromptFlag::isSet(); }, 1000));

    // With a shift open nothing is asked.
    s.setActiveShift(true);
    // The flag is clear at this point, so the open shift is the one thing holding the prompt back.
    shell->rebuild();
    test::drainQueuedCalls();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(OpenShiftPromptFlag::isSet());
}

TEST_F(HomeShellTest, NoPromptForACashierWithAShiftOrWithoutShiftOpen) {
    int opened = 0;
    s.dialogs.openShift = [&](QWidget*, std::function<void()> closed) {
        ++opened;
        closed();
    };
    s.signIn("cashier", {"pos_sales"});
    s.setActiveShift(true);
    s.openHome({1366, 768});
    test::drainQueuedCalls();
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(OpenShiftPromptFlag::isSet());

    // The third argument lists permissions to refuse, the opposite of the list given to inputsFor,
    // which names the granted ones.
    s.signIn("cashier", {"pos_sales"}, {"shift.open"});
    s.setActiveShift(false);
    // Opens a fresh shell for the new user; without a shift, the refused permission is what must
    // keep the prompt away.
    s.openHome({1366, 768});
    test::drainQueuedCalls();
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(OpenShiftPromptFlag::isSet());
}

TEST_F(HomeShellTest, CloseShiftButtonNeedsAShiftAndThePermission) {
    int closes = 0;
    // The "no shift" row meets the conditions for the open-shift prompt, so the hook answers at
    // once and no dialog is left waiting.
    s.dialogs.openShift = [](QWidget*, std::function<void()> closed) { closed(); };
    s.dialogs.closeShift = [&](QWidget*) { ++closes; };
    struct Case {
        const char* what;
        QStringList refused;
        bool shift;
        bool enabled;
    };
    const Case cases[] = {
        {"shift and permission", {}, true, true},
        {"no shift", {}, false, false},
        {"no shift.close", {"shift.close"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.signIn("cashier", {"pos_sales"}, c.refused);
        s.setActiveShift(c.shift);
        HomeShellScreen* shell = s.openHome({1366, 768});
        QAbstractButton* button = buttonWithTooltip(shell, "Close Shift / Cash Out");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        // The counter runs on across rows, so each row compares with its own starting value. A
        // click on a disabled button must leave it unchanged.
        const int before = closes;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(closes, before + (c.enabled ? 1 : 0));
    }
}

// Logging out with a shift open takes two steps, a warning and a confirmation. The user stays
// signed in until the second one.
TEST_F(HomeShellTest, LogoutLeavesForLoginAndBackCannotReturn) {
    s.signIn("cashier", {"pos_sales"});
    s.setActiveShift(true);
    HomeShellScreen* shell = s.openHome({1366, 768});
    QAbstractButton* logout = buttonWithTooltip(shell, "Logout");
    ASSERT_TRUE(logout);
    QTest::mouseClick(logout, Qt::LeftButton);
    // The shift is still open: the sign-out asks first and waits.
    EXPECT_TRUE(s.auth.currentUser().has_value());
    QAbstractButton* anyway = nullptr;
    // The search starts at the window because the confirmation need not be a child of the shell.
    // If several buttons carry the name, the last one found is used.
    for (QAbstractButton* b : shell->window()->findChildren<QAbstractButton*>("signOutAnyway")) anyway = b;
    ASSERT_TRUE(anyway);
    anyway->click();
    EXPECT_FALSE(s.auth.currentUser().has_value());
    EXPECT_EQ(s.nav.routeStack(), QStringList{"/login"});
    // Login must be the sole route left, so there is nothing beneath it to pop back to.
    EXPECT_FALSE(s.nav.pop());
    EXPECT_EQ(s.nav.currentRoute(), "/login");
}

// Covers three sources of a body: a notice when no hook supplies one, the unavailable panel when
// the module is listed but its store flag is off, and the widget made by the hook.
TEST_F(HomeShellTest, BodiesComeFromTheHooksOrSayTheyAreNotAvailableYet) {
    s.signIn("owner", {});
    HomeShellScreen* shell = s.openHome({1366, 768});
    auto* panel = qobject_cast<NoticePanel*>(shell->body());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->message(), "Dashboard is not available yet.");

    s.signIn("kitchen", {"kitchen_display"});
    // openHome gives a new shell for the new user, so the pointer is taken again and the old one
    // must not be used after this.
    shell = s.openHome({1366, 768});
    EXPECT_EQ(shell->body()->objectName(), "moduleUnavailablePanel");
    EXPECT_TRUE(shell->findChild<QAbstractButton*>() != nullptr);
    // Changes the setting under an open shell: the body has to move from the unavailable panel to
    // the notice without reopening the screen.
    s.changeSettings([](StoreSettings& st) { st.enableKitchenDisplay = true; });
    QCoreApplication::processEvents();
    panel = qobject_cast<NoticePanel*>(shell->body());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->message(), "Kitchen Display is not available yet.");

    // The body stays the same widget while its kind does not change.
    s.bodies.dashboard = [] {
        auto* w = new QWidget;
        w->setObjectName("fakeDashboard");
        return w;
    };
    s.signIn("manager", {});
    shell = s.openHome({1366, 768});
    QWidget* body = shell->body();
    EXPECT_EQ(body->objectName(), "fakeDashboard");
    // A sync change and a resize each alter the chrome. Comparing pointers afterwards shows that
    // the dashboard was kept and not built anew, which would lose whatever state it holds.
    s.sync.setSyncing(true);
    s.stack.resize(700, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell->currentLayout().drawer);
    EXPECT_EQ(shell->body(), body);
}

// The owner rows at 1400 and 1399 pin the exact width at which the separate admin actions fold
// into one admin-tools button. The sync indicator and bell survive that step and are gone at 700.
TEST_F(HomeShellTest, ChromeWidgetsFollowTheRoleAndTheWidth) {
    struct Case {
        const char* role;
        QSize size;
        bool sidebar, drawer, bottom;
        const char* actions;  // header action names, in order
    };
    const Case cases[] = {
        {"owner",
         {1400, 800},
         true,
         false,
         false,
         "homeSyncIndicator homeNotificationBell adminAction-help adminAction-shifts adminAction-owner "
         "adminAction-closing adminAction-inventory adminAction-customers"},
        {"owner",
         {1399, 800},
         true,
         false,
         false,
         "homeSyncIndicator homeNotificationBell headerAction-help headerAction-admin-tools"},
        {"manager",
         {1300, 800},
         true,
         false,
         false,
         "homeSyncIndicator homeNotificationBell headerAction-help headerAction-admin-tools"},
        {"manager",
         {1000, 1200},
         false,
         true,
         false,
         "homeSyncIndicator homeNotificationBell headerAction-help headerAction-admin-tools"},
        {"owner", {700, 900}, false, true, true, "headerAction-help headerAction-admin-tools"},
        {"cashier",
         {1366, 768},
         false,
         true,
         false,
         "headerAction-close-shift-cash-out headerAction-printer-setup headerAction-help headerAction-logout"},
        {"cashier",
         {390, 844},
         false,
         false,
         true,
         "headerAction-close-shift-cash-out headerAction-printer-setup headerAction-help headerAction-logout"},
        {"kitchen",
         {1366, 768},
         false,
         true,
         false,
         "headerAction-printer-setup headerAction-help headerAction-logout"},
        {"laundry",
         {390, 844},
         false,
         false,
         false,
         "headerAction-pos-sales headerAction-printer-setup headerAction-help headerAction-logout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.size.width()));
        s.signIn(c.role, {"pos_sales", "inventory", "customers"});
        // An open shift enables the cashier's close button and also keeps the open-shift prompt
        // from appearing during the loop.
        s.setActiveShift(true);
        HomeShellScreen* shell = s.openHome(c.size);
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->sidebarMenu() != nullptr, c.sidebar);
        EXPECT_EQ(shell->drawerMenu() != nullptr, c.drawer);
        EXPECT_EQ(shell->appShell()->bottomNavigation() != nullptr, c.bottom);
        QStringList names;
        for (QWidget* w : shell->topbar()->actionWidgets()) {
            QString name = w->objectName();
            // Some actions sit inside a holder widget, so the name of the button within is
            // compared. A holder without a button keeps its own name and shows up as a mismatch.
            if (name.startsWith("headerActionHolder") || name.startsWith("adminActionHolder")) {
                auto* b = w->findChild<QAbstractButton*>();
                name = b ? b->objectName() : name;
            }
            // The gap is a spacer between actions and not an action, so it is left out of the
            // expected names.
            if (name != "homeActionsGap") names << name;
        }
        EXPECT_EQ(names.join(' ').toStdString(), c.actions);
    }
}

// One selection must do both things: close the drawer, so that it does not cover the shell on
// return, and put the route directly above /home.
TEST_F(HomeShellTest, DrawerSelectionClosesTheDrawerAndOpensTheRoute) {
    s.signIn("manager", {"inventory"});
    HomeShellScreen* shell = s.openHome({1000, 1200});
    ASSERT_TRUE(shell->drawerMenu());
    shell->appShell()->openDrawer();
    EXPECT_TRUE(shell->appShell()->isDrawerOpen());
    shell->drawerMenu()->selectRoute("/inventory");
    EXPECT_FALSE(shell->appShell()->isDrawerOpen());
    EXPECT_EQ(s.nav.routeStack(), (QStringList{"/home", "/inventory"}));
}

// Walks one shell through sidebar, drawer and drawer with bottom navigation and back again. The
// body pointer taken at the start has to hold at each size, so the chrome changes around it.
TEST_F(HomeShellTest, OneShellFollowsTheWindowAsItIsResized) {
    s.bodies.dashboard = [] {
        auto* w = new QWidget;
        w->setObjectName("fakeDashboard");
        return w;
    };
    s.signIn("owner", {"pos_sales"});
    HomeShellScreen* shell = s.openHome({1300, 800});
    QWidget* body = shell->body();
    struct Step {
        QSize size;
        bool sidebar, drawer, bottom;
    };
    const Step steps[] = {
        {{1300, 800}, true, false, false}, {{1000, 1200}, false, true, false}, {{700, 900}, false, true, true},
        {{1300, 800}, true, false, false}, {{1000, 700}, true, false, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.size.width()) + "x" + std::to_string(st.size.height()));
        s.stack.resize(st.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(shell->sidebarMenu() != nullptr, st.sidebar);
        EXPECT_EQ(shell->drawerMenu() != nullptr, st.drawer);
        EXPECT_EQ(shell->appShell()->bottomNavigation() != nullptr, st.bottom);
        EXPECT_EQ(shell->body(), body);
    }
    // Two changes before the event loop runs leave one sidebar in place.
    s.stack.resize(1000, 1200);
    s.stack.resize(1300, 800);
    QCoreApplication::processEvents();
    // findChildren searches the whole tree under the shell and counts hidden widgets too, so a
    // sidebar left over from the first resize would make this 2.
    EXPECT_EQ(shell->findChildren<SidebarMenu*>().size(), 1);
}

// The flag is set when the prompt is scheduled, before any dialog exists. If the shell dies in
// between, the flag must still be cleared, or later shells would see it set and not ask.
TEST_F(HomeShellTest, AShellGoneBeforeThePromptRunsClearsTheFlag) {
    int opened = 0;
    s.dialogs.openShift = [&](QWidget*, std::function<void()> closed) {
        ++opened;
        closed();
    };
    s.signIn("cashier", {"pos_sales"});
    // Pushes the route directly and checks the flag at once, so the queued prompt has no chance to
    // run before the shell is replaced.
    s.nav.pushAndRemoveAll("/home");
    EXPECT_TRUE(OpenShiftPromptFlag::isSet());
    s.nav.pushAndRemoveAll("/login");
    // Carries out the pending deletions without running the rest of the event loop, so the shell
    // is destroyed while its prompt is still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.shell(), nullptr);
    ASSERT_TRUE(test::waitUntil([] { return !OpenShiftPromptFlag::isSet(); }, 1000));
    // Checked after the wait, so a prompt that ran late would be counted here.
    EXPECT_EQ(opened, 0);
}
