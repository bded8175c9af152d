/*
 * Puts names holding an ampersand on chips, one through the POS screen's category row and one
 * through the laundry order dialog, and checks that the ampersand shows. Qt reads a single & in a
 * button's text as the mark of an Alt key, so each test asks two things of the same text: what
 * mnemonicShown makes of it and whether QKeySequence finds a mnemonic in it. Both build their
 * screen over fixture data and reach the widgets by object name.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeySequence>
#include <QTest>
#include <QToolButton>

#include "presentation/screens/laundry/laundry_order_dialog.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "repositories/laundry_fixture.h"
#include "support/customer_fixture.h"
#include "support/event_loop.h"
#include "support/pos_screen_fixture.h"
#include "support/theme_scope.h"
#include "utils/clock.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/chip_row.h"
#include "widgets/literal_text.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The chip of a row whose label (as the shop typed it) is `label`.
QPushButton* literalChipOf(ChipRow* row, const QString& label) {
    // The test of row in the loop condition makes a null row give null, just as a label no chip
    // carries does. The label is compared through the chipLabel property, since the chip's text
    // has to be written so that Qt sees no mnemonic in it.
    for (int i = 0; row && i < row->count(); ++i)
        if (row->chip(i)->property("chipLabel").toString() == label) return row->chip(i);
    return nullptr;
}

}  // namespace

// A category named with an ampersand shows on the POS chip as typed, with no
// letter marked for Alt, and the chip filters the grid.
TEST(UserTextLiteralTest, APosCategoryChipShowsItsAmpersand) {
    test::ThemeScope theme;
    test::PosScreenFixture fx;
    const QString noodles = QStringLiteral("Noodles & Instant Food");
    fx.setProducts({test::sampleProduct("n1", "Pancit Canton", 16.5, 100, noodles),
                    test::sampleProduct("d1", "Cola", 20, 5, "Drinks")});
    PosScreen* screen = fx.open({1366, 768});
    auto* categories = screen->findChild<ChipRow*>(QStringLiteral("categoryRow"));
    ASSERT_NE(categories, nullptr);
    QPushButton* chip = literalChipOf(categories, noodles);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(mnemonicShown(chip->text()), noodles);
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty()) << "no Alt key is bound to the I";
    QTest::mouseClick(chip, Qt::LeftButton);
    test::drainQueuedCalls();
    // Of the two products only n1 has this category, so one product with that id shows the filter
    // matched the name as typed.
    ASSERT_EQ(screen->displayedProducts().size(), 1);
    EXPECT_EQ(screen->displayedProducts().first().id, "n1");
}

// A laundry add-on typed as "Fold & Pack" shows on its chip as typed.
TEST(UserTextLiteralTest, ALaundryAddOnChipShowsItsAmpersand) {
    test::ThemeScope theme;
    AppMessenger::reset();
    // The clerk is kept beside the fixture because the view model takes its address; declared
    // before vm, it outlives it.
    struct Counter : test::LaundryFixture {
        test::DrawerUser clerk;
    } laundry;
    laundry.clerk.id = "u-ana";
    laundry.clerk.name = "Ana";
    laundry.clerk.role = "laundry_cashier";
    laundry.row("laundry_services", {{"id", "wash"}, {"name", "Wash & Fold"}, {"price", 60}});
    LaundryViewModel vm{*laundry.laundry, &laundry.clerk};
    vm.load();
    test::CustomerFixture customers;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    QWidget window;
    window.resize(1366, 768);
    window.show();
    AppMessenger::attachHost(&window);
    LaundryOrderScreenContext context;
    context.laundry = &vm;
    context.customers = &customers.viewModel;
    context.clock = &clock;
    ModalPanel* panel = showLaundryOrderDialog(&window, context);
    ASSERT_NE(panel, nullptr);
    auto* dialog = window.findChild<LaundryOrderDialog*>(QStringLiteral("laundryOrderDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>(QStringLiteral("laundryOrderMoreOptions"))->click();
    // findData picks the entry by its data, so neither its place in the list nor its shown wording
    // matters here.
    dialog->addOnTypeBox()->setCurrentIndex(dialog->addOnTypeBox()->findData(QStringLiteral("manual")));
    dialog->addOnNameField()->setText(QStringLiteral("Fold & Pack"));
    dialog->addOnPriceField()->setText(QStringLiteral("20"));
    dialog->addAddOnButton()->click();
    test::drainQueuedCalls();
    auto* chip = dialog->findChild<QToolButton*>(QStringLiteral("laundryOrderAddOnChip0"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(mnemonicShown(chip->text()).startsWith(QStringLiteral("Fold & Pack"))) << chip->text().toStdString();
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty());
    panel->reject();
    // The host is a local of this test, so it is detached while it still exists.
    AppMessenger::attachHost(nullptr);
    AppMessenger::reset();
}
