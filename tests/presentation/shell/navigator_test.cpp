/*
 * Drives a Navigator over a stacked widget with a fake access context, then reads the outcome from
 * the route stack and the object names of the pages. A pushed route leads to its screen, a
 * placeholder or a refusal page, depending on who is signed in, their modules and permissions, and
 * the store's settings. Tests change the fake's fields directly and call notify when an open page
 * must be decided again. The splash tests wait for the event loop, since the splash moves on only
 * after push has returned. The stack and the fake are declared before the navigator, so they
 * outlive it.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <memory>

#include "presentation/screens/home/home_shell_panels.h"
#include "presentation/screens/splash/splash_screen.h"
#include "presentation/shell/navigator.h"
#include "support/event_loop.h"
#include "support/fake_access_context.h"
#include "widgets/notice_panel.h"

using namespace qpos;
using test::FakeAccessContext;

namespace {

// Returns the name of the first direct child that is not hidden, or an empty string without a page
// or such a child. It asks isHidden and not isVisible because several tests never show the stack,
// where isVisible would be false for every widget.
QString shownPage(Navigator& nav) {
    QWidget* page = nav.currentPage();
    if (!page) return {};
    // The gated page holds exactly one visible child page.
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) return w->objectName();
    return {};
}

// Searches the current page at any depth and returns an empty string when there is no such label.
// Unlike shownPage it needs a current page, so push a route first.
QString messageText(Navigator& nav) {
    auto* label = nav.currentPage()->findChild<QLabel*>(QStringLiteral("messageText"));
    return label ? label->text() : QString();
}

}  // namespace

TEST(NavigatorTest, GatesAreDecidedAgainWhenAccessChanges) {
    QStackedWidget stack;
    FakeAccessContext access;
    Navigator nav(&stack, &access);
    nav.setScreenFactory(QStringLiteral("/settings"), [](const QVariant&) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("settingsScreen"));
        return w;
    });
    // The route is pushed only once. Every later page in this test has to come from the navigator
    // deciding again under the same route.
    nav.push(QStringLiteral("/settings"));
    EXPECT_EQ(shownPage(nav), QStringLiteral("signInRequiredPage"));

    access.signInAs(QStringLiteral("manager"));
    access.modules = {"settings"};
    // Role and modules are both in place before notify, so the gate is decided on the finished
    // state. The module is there but the permission is not, hence a refusal for permission.
    access.notify();
    EXPECT_EQ(shownPage(nav), QStringLiteral("permissionDeniedPage"));
    EXPECT_EQ(messageText(nav), QStringLiteral("Permission denied. Contact an Owner or Admin."));
    // The refusal is a page the user can leave: it has the app bar with the menu label.
    auto* title = nav.currentPage()->findChild<QLabel*>(QStringLiteral("appBarTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));

    access.permissions = {"admin.manage_settings"};
    access.notify();
    EXPECT_EQ(shownPage(nav), QStringLiteral("settingsScreen"));

    // The permission is still held at this point, so this shows that a missing module alone takes
    // away a screen that was already open.
    access.modules.clear();
    access.notify();
    EXPECT_EQ(shownPage(nav), QStringLiteral("moduleUnavailablePage"));
}

TEST(NavigatorTest, LaterScreensSayTheyAreNotAvailableYet) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("owner"));
    access.modules = {"inventory"};
    Navigator nav(&stack, &access);
    // The owner has the needed module and no factory is registered for this route, so the gate
    // lets it pass and the placeholder page is what remains.
    nav.push(QStringLiteral("/stock-transfers"));
    EXPECT_EQ(shownPage(nav), QStringLiteral("notAvailablePage"));
    EXPECT_EQ(messageText(nav), QStringLiteral("Stock Transfers is not available yet."));
}

// A route's placeholder page and the home shell's placeholder body are one
// widget: same icon size, same title role, same texts.
TEST(NavigatorTest, PlaceholderPagesAndTheShellBodyShareOneLook) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("owner"));
    access.modules = {"inventory"};
    Navigator nav(&stack, &access);
    nav.push(QStringLiteral("/stock-transfers"));
    auto* page = nav.currentPage()->findChild<NoticePanel*>();
    ASSERT_NE(page, nullptr);
    // The panel comes without a parent to delete it, so the test owns it.
    std::unique_ptr<NoticePanel> body(makeNotAvailableYetPanel(QStringLiteral("Stock Transfers")));
    EXPECT_EQ(page->title(), body->title());
    EXPECT_EQ(page->message(), body->message());
    for (const char* part : {"messageIcon", "messageTitle", "messageText"}) {
        auto* a = page->findChild<QLabel*>(QString::fromLatin1(part));
        auto* b = body->findChild<QLabel*>(QString::fromLatin1(part));
        ASSERT_TRUE(a && b) << part;
        // Style sheet fonts are applied when a widget is polished, normally at its first show.
        // Neither panel is shown, so without this step the fonts and size hints compared below
        // could be the unstyled defaults.
        a->ensurePolished();
        b->ensurePolished();
        EXPECT_EQ(a->property("role"), b->property("role")) << part;
        EXPECT_EQ(a->font().pixelSize(), b->font().pixelSize()) << part;
        EXPECT_EQ(a->sizeHint().height(), b->sizeHint().height()) << part;
    }
}

TEST(NavigatorTest, LogoutClearsTheStackSoBackCannotReturn) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("owner"));
    Navigator nav(&stack, &access);
    nav.push(QStringLiteral("/home"));
    // Removes pages down to /home but keeps /home itself, so the new page lies on top of it.
    // pushAndRemoveAll below keeps nothing.
    nav.pushAndRemoveUntil(QStringLiteral("/reports-center"), QStringLiteral("/home"));
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/reports-center"}));
    nav.pushAndRemoveAll(QStringLiteral("/login"));
    EXPECT_EQ(nav.routeStack(), QStringList{"/login"});
    // The last page cannot be popped: the call reports false and the login page stays.
    EXPECT_FALSE(nav.pop());
    EXPECT_EQ(nav.currentRoute(), QStringLiteral("/login"));
}

TEST(NavigatorTest, SplashRoutesAfterTheRestore) {
    QStackedWidget stack;
    FakeAccessContext access;
    Navigator nav(&stack, &access);
    int restores = 0;
    nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        actions.restoreSession = [&] {
            ++restores;
            // Signs in without notify, so the splash has to look at the access state itself once
            // the restore is done.
            access.signInAs(QStringLiteral("cashier"));
        };
        return new SplashScreen(&access, &nav, actions, nullptr, 10);
    });
    nav.push(QStringLiteral("/"));
    // The splash is still current right after push. Its move comes later from the event loop,
    // which is why the next line waits.
    EXPECT_EQ(nav.currentRoute(), QStringLiteral("/"));
    ASSERT_TRUE(test::waitUntil([&] { return nav.currentRoute() == QStringLiteral("/home"); }, 2000));
    EXPECT_EQ(restores, 1);
    // The splash has been replaced and not covered, so going back cannot return to it.
    EXPECT_EQ(nav.routeStack(), QStringList{"/home"});
}

// A restored owner of a terminal set up as a kitchen display starts on that
// screen, not on the home shell.
TEST(NavigatorTest, SplashTakesTheRestoredUnattendedScreen) {
    QStackedWidget stack;
    FakeAccessContext access;
    Navigator nav(&stack, &access);
    nav.setScreenFactory(QStringLiteral("/kitchen-display"), [](const QVariant&) -> QWidget* { return new QWidget; });
    nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        actions.restoreSession = [&] { access.signInAs(QStringLiteral("owner")); };
        // A restored route takes the place of /home, which the splash chose in the test above
        // where this action was not set.
        actions.restoredRoute = [] { return QStringLiteral("/kitchen-display"); };
        return new SplashScreen(&access, &nav, actions, nullptr, 10);
    });
    nav.push(QStringLiteral("/"));
    // Only the route is checked. The fake grants no modules here, so what the gate shows under
    // that route is no part of this test.
    EXPECT_TRUE(test::waitFor([&] { return nav.currentRoute() == QLatin1String("/kitchen-display"); }));
    EXPECT_EQ(nav.routeStack(), QStringList{"/kitchen-display"});
}

TEST(NavigatorTest, PageTitlesAreTheMenuLabels) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("owner"));
    access.modules = {"pos_sales", "products", "customers"};
    Navigator nav(&stack, &access);
    const std::pair<const char*, const char*> cases[] = {
        {"/pos", "POS"}, {"/products", "Products"}, {"/customers", "Customers"}};
    // No screen factories are registered, so the titles come from pages the navigator builds
    // itself, and these must carry the menu label too.
    for (const auto& [route, label] : cases) {
        SCOPED_TRACE(route);
        nav.pushAndRemoveAll(QString::fromLatin1(route));
        auto* title = nav.currentPage()->findChild<QLabel*>(QStringLiteral("appBarTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromLatin1(label));
    }
}

TEST(NavigatorTest, EscapeAndAltLeftGoBackOnSubPagesOnly) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("manager"));
    access.modules = {"settings"};
    Navigator nav(&stack, &access);
    stack.resize(800, 600);
    // Key presses need a window on screen to be delivered, so the stack is shown here, unlike in
    // the tests that only read state.
    stack.show();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool back;
    };
    // The modifiers must match exactly: Left without Alt and Escape with Shift both leave the page
    // where it is.
    const Case cases[] = {{Qt::Key_Escape, Qt::NoModifier, true},
                          {Qt::Key_Left, Qt::AltModifier, true},
                          {Qt::Key_Left, Qt::NoModifier, false},
                          {Qt::Key_Escape, Qt::ShiftModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        // Each row starts again from /home alone, because a row that goes back and one that stays
        // leave different stacks behind.
        nav.pushAndRemoveAll(QStringLiteral("/home"));
        // A refused page (no permission) goes back like any other sub-page.
        nav.pushAndRemoveUntil(QStringLiteral("/settings"), QStringLiteral("/home"));
        ASSERT_EQ(shownPage(nav), QStringLiteral("permissionDeniedPage"));
        QTest::keyClick(nav.currentPage(), c.key, c.mods);
        EXPECT_EQ(nav.currentRoute(), c.back ? QStringLiteral("/home") : QStringLiteral("/settings"));
    }
    // The home shell itself is not left by the keys.
    nav.pushAndRemoveAll(QStringLiteral("/home"));
    QTest::keyClick(nav.currentPage(), Qt::Key_Escape);
    EXPECT_EQ(nav.routeStack(), QStringList{"/home"});
}

// A refusal on the bottom page (where the start or the sign-in lands) has no
// back arrow to nowhere but "Sign Out"; one above another page goes back.
TEST(NavigatorTest, ARefusalOnTheBottomPageOffersSignOut) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("kitchen"));
    access.modules = {"kitchen_display", "receipt_printer"};  // the kitchen role's default modules
    Navigator nav(&stack, &access);
    stack.resize(800, 600);
    stack.show();
    int signOuts = 0;
    // The action only changes the access state and goes nowhere itself. The move to /login checked
    // after the click must come from the navigator.
    nav.setSignOutAction([&] {
        ++signOuts;
        access.signedIn = false;
        access.notify();
    });
    nav.setScreenFactory(QStringLiteral("/kitchen-display"), [](const QVariant&) -> QWidget* { return new QWidget; });
    nav.pushAndRemoveAll(QStringLiteral("/kitchen-display"));  // the store's display is off
    ASSERT_EQ(shownPage(nav), QStringLiteral("moduleUnavailablePage"));
    auto* back = nav.currentPage()->findChild<QWidget*>(QStringLiteral("appBarBack"));
    ASSERT_NE(back, nullptr);
    // The arrow exists on the bottom page but is not visible. isVisible is meaningful here because
    // the stack was shown above.
    EXPECT_FALSE(back->isVisible());
    auto* out = nav.currentPage()->findChild<QPushButton*>(QStringLiteral("refusalSignOut"));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isVisible());
    EXPECT_EQ(out->text(), QStringLiteral("Sign Out"));
    // Reached by the keyboard: the page's focus is the button.
    nav.currentPage()->setFocus();
    // Real focus needs an active window, which a test run may not get. The focus proxy is accepted
    // as well, since it sends the page's focus to the same button.
    EXPECT_TRUE(out->hasFocus() || nav.currentPage()->focusProxy() == out);
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(nav.routeStack(), QStringList{"/login"});

    // Above another page the refusal goes back as before, without "Sign Out".
    access.signInAs(QStringLiteral("cashier"));
    access.modules = {"pos_sales"};
    nav.pushAndRemoveAll(QStringLiteral("/home"));
    // The cashier has only the sales module, so this page is refused too, but now it lies above
    // /home and has somewhere to go back to.
    nav.push(QStringLiteral("/products"));
    ASSERT_EQ(shownPage(nav), QStringLiteral("moduleUnavailablePage"));
    // The button must not exist at all here, whereas the back arrow on the bottom page above
    // exists and is merely not visible.
    EXPECT_EQ(nav.currentPage()->findChild<QPushButton*>(QStringLiteral("refusalSignOut")), nullptr);
    auto* backAbove = nav.currentPage()->findChild<QAbstractButton*>(QStringLiteral("appBarBack"));
    ASSERT_NE(backAbove, nullptr);
    EXPECT_TRUE(backAbove->isVisible());
    QTest::mouseClick(backAbove, Qt::LeftButton);
    EXPECT_EQ(nav.currentRoute(), QStringLiteral("/home"));
}

// The restored default kitchen user reaches the kitchen display once the
// store runs it: no restaurant module of the user is asked.
TEST(NavigatorTest, TheDefaultKitchenUserReachesTheKitchenDisplay) {
    QStackedWidget stack;
    FakeAccessContext access;
    access.signInAs(QStringLiteral("kitchen"));
    access.modules = {"kitchen_display", "receipt_printer"};
    ModuleFlags flags;
    // The role and modules are the same as in the refusal test above. Only the store's side
    // differs, with the restaurant features and the kitchen display turned on, so that is what
    // opens the screen.
    flags.enableRestaurantFeatures = true;
    access.flags = flags;
    access.kitchenDisplay = true;
    Navigator nav(&stack, &access);
    nav.setScreenFactory(QStringLiteral("/kitchen-display"), [](const QVariant&) -> QWidget* {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("kitchenBoard"));
        return w;
    });
    nav.pushAndRemoveAll(QStringLiteral("/kitchen-display"));
    EXPECT_EQ(shownPage(nav), QStringLiteral("kitchenBoard"));
}

// A terminal set up as a kiosk starts into the kiosk with nobody signed in,
// whatever session was stored.
TEST(NavigatorTest, SplashOnAKioskTerminalOpensTheKioskSignedOut) {
    QStackedWidget stack;
    FakeAccessContext access;
    Navigator nav(&stack, &access);
    int logouts = 0;
    nav.setScreenFactory(QStringLiteral("/"), [&](const QVariant&) -> QWidget* {
        SplashScreen::Actions actions;
        // The stored session belongs to an owner on purpose: the kiosk must still end up signed
        // out, which the single logout counted below confirms.
        actions.restoreSession = [&] { access.signInAs(QStringLiteral("owner")); };
        actions.logout = [&] {
            ++logouts;
            access.signedIn = false;
        };
        actions.restoredRoute = [] { return QStringLiteral("/self-service-kiosk"); };
        actions.kioskTerminal = [] { return true; };
        actions.openKiosk = [&] {
            auto* kiosk = new QWidget;
            kiosk->setObjectName(QStringLiteral("unattendedKiosk"));
            // The kiosk widget is built here and passed in ready-made, so its route needs no
            // screen factory.
            nav.showUnattended(QStringLiteral("/self-service-kiosk"), kiosk);
        };
        return new SplashScreen(&access, &nav, actions, nullptr, 10);
    });
    nav.push(QStringLiteral("/"));
    ASSERT_TRUE(test::waitFor([&] { return nav.currentRoute() == QLatin1String("/self-service-kiosk"); }));
    EXPECT_EQ(nav.routeStack(), QStringList{"/self-service-kiosk"});
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(access.isSignedIn());
    // The name is read from the current page itself and not through shownPage, because the kiosk
    // widget is the page and not a child inside a gated one.
    EXPECT_EQ(nav.currentPage()->objectName(), QStringLiteral("unattendedKiosk"));
}
