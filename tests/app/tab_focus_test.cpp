// Tab and Shift+Tab walked through whole screens of the application at
// 1024x768: every control that takes the focus is one the user can see, and
// while a sheet, a dialog or the drawer is open the focus stays inside it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

QString tabFocusDescribe(const QWidget* w) {
    QStringList path;
    for (const QWidget* p = w; p && path.size() < 4; p = p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
    return path.join(QLatin1Char('/'));
}

// The overlay the focus must stay in: the last shown in-window sheet or
// dialog, else the open drawer's panel; none when nothing covers the page.
QWidget* tabFocusCover(QWidget* window) {
    QWidget* cover = nullptr;
    for (ModalPanel* panel : window->findChildren<ModalPanel*>())
        if (panel->isVisible() && !panel->isClosed()) cover = panel;
    if (cover) return cover;
    auto* drawer = window->findChild<QWidget*>(QStringLiteral("appShellDrawerPanel"));
    return drawer && drawer->isVisible() ? drawer : nullptr;
}

// What is wrong with the focus Tab gave, empty when the user sees it.
QString tabFocusProblem(QWidget* focus, QWidget* window) {
    if (!focus) return QStringLiteral("no focus");
    if (focus->window() != window) return {};
    if (!focus->isVisible()) return QStringLiteral("hidden");
    if (focus->visibleRegion().isEmpty()) return QStringLiteral("cut away or scrolled out of view");
    QWidget* cover = tabFocusCover(window);
    if (cover && cover != focus && !cover->isAncestorOf(focus)) return QStringLiteral("under an open overlay");
    return {};
}

// Presses Tab (or Shift+Tab) `presses` times from the current focus and
// lists every focus that the user could not see.
QStringList tabFocusWalk(QWidget* window, int presses, bool forward = true) {
    QStringList problems;
    for (int i = 0; i < presses; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        const QString problem = tabFocusProblem(now, window);
        if (!problem.isEmpty()) problems << tabFocusDescribe(now) + QStringLiteral(": ") + problem;
    }
    problems.removeDuplicates();
    return problems;
}

class TabFocus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(admin.signIn());
        admin.app()->resize(1024, 768);
        test::drainQueuedCalls();
    }
    void open(const QString& route) {
        admin.home()->openGuardedRoute(route);
        test::drainQueuedCalls();
        ASSERT_EQ(admin.nav().currentRoute(), route);
        admin.nav().currentPage()->setFocus(Qt::OtherFocusReason);
    }
    test::AdminApp admin;
};

}  // namespace

TEST_F(TabFocus, EveryFocusedControlOfAScreenIsShown) {
    for (const char* route : {"/products", "/product-form", "/customer-form", "/reports-center", "/inventory",
                              "/sales-history", "/user-management"}) {
        SCOPED_TRACE(route);
        admin.nav().pushAndRemoveAll(QStringLiteral("/home"));
        test::drainQueuedCalls();
        ASSERT_NO_FATAL_FAILURE(open(QString::fromLatin1(route)));
        EXPECT_EQ(tabFocusWalk(admin.app(), 60), QStringList());
        EXPECT_EQ(tabFocusWalk(admin.app(), 20, false), QStringList());
    }
}

TEST_F(TabFocus, TheHomeShellAndItsOpenDrawer) {
    EXPECT_EQ(tabFocusWalk(admin.app(), 60), QStringList());
    AppShell* shell = admin.home()->appShell();
    ASSERT_NE(shell, nullptr);
    shell->openDrawer();
    test::drainQueuedCalls();
    EXPECT_EQ(tabFocusWalk(admin.app(), 80), QStringList());
    EXPECT_EQ(tabFocusWalk(admin.app(), 20, false), QStringList());
}

// A question over an edited form keeps the focus on its two buttons.
TEST_F(TabFocus, ADialogOverAPageHoldsTheFocus) {
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("/products")));
    QTest::mouseClick(admin.nav().currentPage()->findChild<QPushButton*>(QStringLiteral("productAddButton")),
                      Qt::LeftButton);
    test::drainQueuedCalls();
    auto* name = admin.nav().currentPage()->findChild<QLineEdit*>(QStringLiteral("productNameInput"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Ube Jam"));
    QTest::keyClick(name, Qt::Key_Escape);
    test::drainQueuedCalls();
    ASSERT_NE(tabFocusCover(admin.app()), nullptr);
    EXPECT_EQ(tabFocusWalk(admin.app(), 6), QStringList());
    // The page below was never reached: the typed text is as it was.
    EXPECT_EQ(name->text(), "Ube Jam");
}
