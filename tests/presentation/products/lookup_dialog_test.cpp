/*
 * Drives the Add Category dialog of a LookupListScreen with real key events against a fixture
 * catalog. The bed grants permissions and loads products before it builds the screen, then
 * attaches the screen as message host; openAdd clicks the add button and hands back the panel. The
 * test saves one name with Return, then sends Return on an empty field, reading the repository
 * after each to see what was stored.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "presentation/screens/products/product_list_screen.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/theme_scope.h"
#include "viewmodels/product_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

struct LookupDialogBed {
    test::CatalogFixture fx;
    ProductViewModel vm{*fx.repo, &fx.user};
    std::unique_ptr<LookupListScreen> screen;
    LookupDialogBed() {
        AppMessenger::reset();
        fx.user.grantAll();
        vm.loadProducts();
        screen = std::make_unique<LookupListScreen>(LookupListScreen::Kind::categories, vm, ProductListHooks{});
        screen->resize(1024, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        test::drainQueuedCalls();
    }
    ~LookupDialogBed() {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    ModalPanel* openAdd() {
        screen->findChild<QPushButton*>(QStringLiteral("lookupAddButton"))->click();
        QCoreApplication::processEvents();
        return screen->findChild<ModalPanel*>();
    }
    QStringList names() {
        QStringList out;
        for (const Category& c : fx.repo->getCategories()) out << c.name;
        return out;
    }
};

}  // namespace

// Add Category has one primary action: "Save" is the filled button and
// "Cancel" a text button; Return in the name field saves as "Save" does.
TEST(LookupDialogTest, ReturnSavesAndOnlySaveIsPrimary) {
    test::ThemeScope theme;
    LookupDialogBed bed;
    // QPointer turns null when the panel is deleted, so the checks below can look at it after the
    // dialog has gone.
    QPointer<ModalPanel> panel = bed.openAdd();
    ASSERT_TRUE(panel);
    auto* cancel = panel->findChild<AppButton*>(QStringLiteral("lookupCancelButton"));
    auto* save = panel->findChild<AppButton*>(QStringLiteral("lookupSaveButton"));
    ASSERT_TRUE(cancel && save);
    EXPECT_EQ(cancel->role(), AppButton::Role::text);
    EXPECT_EQ(save->role(), AppButton::Role::filled);

    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("lookupNameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Noodles & Instant Food"));
    QTest::keyClick(field, Qt::Key_Return);
    test::drainQueuedCalls();
    EXPECT_EQ(bed.names(), QStringList{"Noodles & Instant Food"});
    // Either outcome counts as closed: the panel already deleted, or still alive but marked
    // closed.
    EXPECT_TRUE(!panel || panel->isClosed());

    // A blank name refused by Return keeps the dialog open.
    panel = bed.openAdd();
    ASSERT_TRUE(panel);
    field = panel->findChild<QLineEdit*>(QStringLiteral("lookupNameField"));
    QTest::keyClick(field, Qt::Key_Return);
    test::drainQueuedCalls();
    EXPECT_TRUE(panel && !panel->isClosed());
    // The count stays at the one category from the first half, so the refused Return stored
    // nothing.
    EXPECT_EQ(bed.names().size(), 1);
    panel->reject();
}
