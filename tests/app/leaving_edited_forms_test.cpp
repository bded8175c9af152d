// Back leaves a page for the one the user came from, and asks before it drops
// a form's typed edits: driven through the application's own navigator with
// clicks and keys, as the administrator would.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/quorvel_pos_app.h"
#include "presentation/screens/customers/customer_form_screen.h"
#include "presentation/screens/home/home_shell_screen.h"
#include "presentation/screens/products/product_form_screen.h"
#include "presentation/shell/navigator.h"
#include "support/admin_app.h"
#include "support/event_loop.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

QWidget* leaveFormPage(Navigator& nav) { return nav.currentPage(); }

template <typename T>
T* leaveFormOnPage(Navigator& nav, const char* name) {
    return leaveFormPage(nav) ? leaveFormPage(nav)->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

ModalPanel* leaveFormQuestion(QuorvelPosApp* app) {
    auto* panel = app->findChild<ModalPanel*>(QStringLiteral("discardChangesPanel"));
    return panel && !panel->isClosed() && panel->isVisible() ? panel : nullptr;
}

void leaveFormClickBack(Navigator& nav) {
    auto* back = leaveFormOnPage<QToolButton>(nav, "appBarBack");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    test::drainQueuedCalls();
}

// Opens the product list and presses its "+ Add Product".
void leaveFormOpenAddProduct(test::AdminApp& admin) {
    admin.home()->openGuardedRoute("/products");
    test::drainQueuedCalls();
    auto* add = leaveFormOnPage<QPushButton>(admin.nav(), "productAddButton");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    test::drainQueuedCalls();
    ASSERT_EQ(admin.nav().routeStack(), (QStringList{"/home", "/products", "/product-form"}));
}

}  // namespace

// One press of Back leaves one page: an untouched Add Product returns to the
// product list (it went back two pages, to the dashboard).
TEST(LeavingEditedForms, BackFromAnUntouchedAddProductReturnsToTheProducts) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    admin.app()->resize(1366, 768);
    ASSERT_NO_FATAL_FAILURE(leaveFormOpenAddProduct(admin));
    leaveFormClickBack(admin.nav());
    EXPECT_EQ(leaveFormQuestion(admin.app()), nullptr);
    EXPECT_EQ(admin.nav().routeStack(), (QStringList{"/home", "/products"}));
}

// Typed text is not dropped without a question, whichever way Back is asked
// for; Cancel (or Escape on the question) keeps the form and its text,
// Discard returns to the product list.
TEST(LeavingEditedForms, AnEditedProductFormAsksBeforeItIsLeft) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    admin.app()->resize(1024, 768);
    ASSERT_NO_FATAL_FAILURE(leaveFormOpenAddProduct(admin));
    Navigator& nav = admin.nav();
    auto* name = leaveFormOnPage<QLineEdit>(nav, "productNameInput");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Calamansi Juice"));

    struct Way {
        const char* what;
        std::function<void()> askBack;
        std::function<void(ModalPanel*)> keep;
    };
    const Way ways[] = {
        {"the app bar's Back, then Cancel", [&] { leaveFormClickBack(nav); },
         [](ModalPanel* q) {
             QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("discardChangesCancel")), Qt::LeftButton);
         }},
        {"Escape in the field, then Escape on the question",
         [&] {
             QTest::keyClick(leaveFormOnPage<QLineEdit>(nav, "productNameInput"), Qt::Key_Escape);
             test::drainQueuedCalls();
         },
         [](ModalPanel*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Alt+Left on the page, then Enter on the focused Cancel",
         [&] {
             leaveFormPage(nav)->setFocus();
             QTest::keyClick(leaveFormPage(nav), Qt::Key_Left, Qt::AltModifier);
             test::drainQueuedCalls();
         },
         [](ModalPanel* q) {
             ASSERT_EQ(QApplication::focusWidget(), q->findChild<QPushButton*>(QStringLiteral("discardChangesCancel")));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        leaveFormOnPage<QLineEdit>(nav, "productNameInput")->setFocus();
        way.askBack();
        ModalPanel* q = leaveFormQuestion(admin.app());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(nav.currentRoute(), "/product-form");
        way.keep(q);
        test::drainQueuedCalls();
        EXPECT_EQ(leaveFormQuestion(admin.app()), nullptr);
        EXPECT_EQ(nav.currentRoute(), "/product-form");
        EXPECT_EQ(leaveFormOnPage<QLineEdit>(nav, "productNameInput")->text(), "Calamansi Juice");
    }

    leaveFormClickBack(nav);
    ModalPanel* q = leaveFormQuestion(admin.app());
    ASSERT_NE(q, nullptr);
    QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("discardChangesDiscard")), Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(nav.routeStack(), (QStringList{"/home", "/products"}));
}

// Closing the window with an edited customer form asks too; Cancel keeps the
// window, Discard closes it.
TEST(LeavingEditedForms, ClosingTheWindowAsksForAnEditedForm) {
    test::AdminApp admin;
    ASSERT_TRUE(admin.signIn());
    QuorvelPosApp* app = admin.app();
    admin.nav().push("/customer-form");
    test::drainQueuedCalls();
    auto* form = app->findChild<CustomerFormScreen*>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->hasUnsavedChanges());
    QTest::keyClicks(form->field("customerNotesField")->editor(), QStringLiteral("Pays on Fridays"));
    EXPECT_TRUE(form->hasUnsavedChanges());

    EXPECT_FALSE(app->close());
    ModalPanel* q = leaveFormQuestion(app);
    ASSERT_NE(q, nullptr);
    QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("discardChangesCancel")), Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(form->field("customerNotesField")->text(), "Pays on Fridays");

    app->close();
    q = leaveFormQuestion(app);
    ASSERT_NE(q, nullptr);
    QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("discardChangesDiscard")), Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_FALSE(app->isVisible());
}
