/*
 * Drives a real ExpiryTrackingScreen over the fixture's repositories and checks what a user would
 * see: the batches listed, the figures on the cards, the disposal dialog and the routes asked for.
 * A test seeds its products and batches first and then calls build(), because the screen loads its
 * list when it is shown. Effects are read back from the fixture, as stock and audit calls, and
 * from the message bar. The messenger is shared by the tests, so it is reset before and after each
 * one.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "local_db/app_database.h"
#include "presentation/screens/inventory/expiry_tracking_screen.h"
#include "presentation/screens/inventory/inventory_center_nav.h"
#include "support/inventory_fixture.h"
#include "support/message_bar.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

class ExpiryScreenFlow : public ::testing::Test {
protected:
    void SetUp() override { AppMessenger::reset(); }
    // The screen goes first, while the repositories it points to are still alive. Then the
    // messenger lets go of its host, and the last call delivers events still queued, so none reach
    // the next test.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    void build() {
        ExpiryTrackingScreen::Dependencies deps;
        deps.expiry = &f.expiry;
        deps.settings = &f.settings;
        deps.openRoute = [this](const QString& r) { routes << r; };
        screen = std::make_unique<ExpiryTrackingScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        // The messenger can only be given a host once the screen exists; messages raised by the
        // test then appear in this screen.
        AppMessenger::attachHost(screen.get());
        QCoreApplication::processEvents();
    }
    QStringList shownNames() {
        QStringList out;
        for (int i = 0; i < screen->model()->rowCount(); ++i) out << screen->model()->batchAt(i).productName;
        return out;
    }

    test::InventoryFixture f;
    QStringList routes;
    // Declared after f, so destruction in member order also takes the screen down before the
    // repositories it uses.
    std::unique_ptr<ExpiryTrackingScreen> screen;
};

}  // namespace

TEST_F(ExpiryScreenFlow, LoadsOnceShownAndShowsTheEmptyStateWithoutBatches) {
    build();
    EXPECT_EQ(screen->bodyStack()->currentIndex(), 2);  // "No expiry records yet"
    EXPECT_EQ(screen->metricCaption(2)->text(), "Within 7 days");
}

TEST_F(ExpiryScreenFlow, FiltersAndWarningDaysDecideTheListAndTheCards) {
    const Product milk = f.addProduct("m", "Milk", 30, 1);
    const Product eggs = f.addProduct("e", "Eggs", 30, 1);
    // The second argument is the expiry in days from today and the third the quantity. The one
    // expired batch gives card 0 its "1" and "2 qty"; the batch expiring today still counts as
    // active.
    f.addBatch(milk, -1, 2);
    f.addBatch(eggs, 0, 3);
    f.addBatch(milk, 45, 4);
    build();
    EXPECT_EQ(shownNames(), (QStringList{"Eggs", "Milk"}));  // "Active": today's and the later one
    EXPECT_EQ(screen->metricValue(0)->text(), "1");
    EXPECT_EQ(screen->metricCaption(0)->text(), "2 qty");
    screen->setFilter("Expiring Soon");
    EXPECT_EQ(shownNames(), QStringList{"Eggs"});
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it. With 60 days the batch 45 days away joins today's one: "Expiring Soon" lists both
    // and card 1 shows 2.
    screen->warningDaysBox()->setCurrentIndex(1);
    emit screen->warningDaysBox()->activated(1);  // "60 Days"
    EXPECT_EQ(f.expiry.warningDays(), 60);
    EXPECT_EQ(shownNames(), (QStringList{"Eggs", "Milk"}));
    EXPECT_EQ(screen->metricValue(1)->text(), "2");
    EXPECT_EQ(screen->metricValue(2)->text(), "1");  // critical stays at 7 days
    screen->filterBar()->chip(2)->click();           // "Expired"
    EXPECT_EQ(shownNames(), QStringList{"Milk"});
    screen->findChild<InventoryCenterNav*>()->choose(InventoryCenterSection::stock);
    EXPECT_EQ(routes, QStringList{"/inventory"});
}

TEST_F(ExpiryScreenFlow, DisposalThroughTheDialogChangesBatchStockAndSaysSo) {
    const Product milk = f.addProduct("m", "Milk", 10, 1);
    f.addBatch(milk, -1, 6);
    build();
    screen->setFilter("Expired");
    ExpiryBatchList* list = screen->list();
    const QModelIndex first = list->model()->index(0, 0);
    // The row's buttons are addressed by rectangle, so the click goes to the list's viewport at
    // the centre of the "dispose" area.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->buttonRect(first, expiry_view::Action::dispose).center());
    ModalPanel* panel = screen->findChild<ModalPanel*>(QStringLiteral("expiryActionDialog"));
    ASSERT_NE(panel, nullptr);
    auto* form = panel->findChild<ExpiryActionForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->quantityField()->text(), "6");

    // Text that is not a number is refused before anything is written: the stock stays at 10.
    form->quantityField()->setText("six");
    EXPECT_FALSE(form->confirm());
    EXPECT_EQ(test::messageBarText(), "Dispose quantity is required.");
    EXPECT_DOUBLE_EQ(f.stockOf("m"), 10);

    // Disposing 4 takes the batch from 6 to 2 and the product from 10 to 6.
    form->quantityField()->setText("4");
    form->reasonField()->setText("spoiled");
    EXPECT_TRUE(form->confirm());
    EXPECT_EQ(test::messageBarText(), "Expired stock disposed.");
    EXPECT_DOUBLE_EQ(f.stockOf("m"), 6);
    EXPECT_DOUBLE_EQ(screen->model()->batchAt(0).quantity, 2);
    const auto audit = f.audit.calls;
    ASSERT_FALSE(audit.isEmpty());
    EXPECT_EQ(audit.last().action, "EXPIRY_DISPOSAL");
    EXPECT_EQ(audit.last().options.userName, "System");  // nobody signed in
}

TEST_F(ExpiryScreenFlow, ABatchWithoutStockOpensNoDialog) {
    const Product milk = f.addProduct("m", "Milk", 10, 1);
    const ProductExpiryBatch b = f.addBatch(milk, 30, 1);
    // The quantity is set to zero in the database before build(), so the screen loads the batch as
    // already used up. It is still listed, but no action dialog opens for it.
    f.db().execute("UPDATE product_expiry_batches SET quantity = 0 WHERE id = ?", {b.id});
    build();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    EXPECT_EQ(screen->openAction(screen->model()->batchAt(0), expiry_view::Action::returnToSupplier), nullptr);
}
