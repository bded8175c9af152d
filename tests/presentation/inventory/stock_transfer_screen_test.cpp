/*
 * Clicks through the stock transfer screen and the branch stock editor over a test database, then
 * checks the widgets, the view model and the stored rows. The transfer tests share one fixture
 * whose counter of finished loads tells a test when the queue has been read again. The editor
 * tests open a dialog over a plain host widget and get its result through a callback that sets a
 * flag. Both fixtures use the application-wide messenger, so they reset it around each test. In
 * the transfer tests extra branches go in before build(), because the screen fills its branch
 * boxes from what it finds then.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "local_db/app_database.h"
#include "presentation/screens/inventory/branch_stock_editor.h"
#include "presentation/screens/inventory/stock_transfer_screen.h"
#include "repositories/stock_transfer_repository.h"
#include "services/module_branch_inventory_service.h"
#include "services/stock_transfer_sync.h"
#include "support/auth_fixture.h"
#include "support/event_loop.h"
#include "support/inventory_fixture.h"
#include "support/message_bar.h"
#include "viewmodels/stock_transfer_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// One text covers three refusals: no destination chosen, the same branch on both sides, and no
// product line.
const QString kRefusal = "Select different branches and at least one product.";

// Runs the screen on a real repository and view model. Members are built in declaration order and
// each relies on the ones above it, so keep that order when adding one.
class TransferScreenFlow : public ::testing::Test {
protected:
    // The messenger is shared by the whole process, so a bar left by an earlier test could
    // otherwise satisfy a message check here.
    void SetUp() override { AppMessenger::reset(); }
    // The screen goes first, while the view model and database it points to still exist. Events
    // still queued then run before the fixture's members are destroyed.
    void TearDown() override {
        screen.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // The id doubles as the branch code. The timestamps are dummy text, as no test here reads
    // them.
    void addBranch(const QString& id, const QString& name) {
        f.db().execute(
            "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES (?, ?, ?, 'active', 'x', "
            "'x')",
            {id, name, id});
    }
    // Products are loaded before the screen exists so that its product box has entries by the time
    // addLine() picks one by index. The screen gets plain pointers to fixture members, which
    // therefore must outlive it.
    void build() {
        f.addProduct("soap", "Soap", 20, 2);
        f.addProduct("rice", "Rice", 50, 5);
        f.products.loadProducts();
        StockTransferScreen::Dependencies deps;
        deps.transfers = &vm;
        deps.products = &f.products;
        deps.settings = &f.settings;
        screen = std::make_unique<StockTransferScreen>(std::move(deps));
        screen->resize(1366, 768);
        screen->show();
        AppMessenger::attachHost(screen.get());
        // "Not loading" alone would also hold before the first load has begun, so one finished
        // load is required too. A failed ASSERT leaves build() but not the calling test.
        ASSERT_TRUE(test::waitUntil([&] { return !vm.isLoading() && loads > 0; }));
    }
    // Opens "Add Product", types the quantity and presses "Add"; whether the dialog closed.
    bool addLine(int productIndex, const QString& quantity) {
        ModalPanel* panel = screen->openAddProduct();
        auto* form = panel->findChild<StockTransferLineForm*>();
        form->productBox()->setCurrentIndex(productIndex);
        form->quantityField()->setText(quantity);
        QTest::mouseClick(form->addButton(), Qt::LeftButton);
        // Read before events are processed, so that the panel pointer is not used after they have
        // run.
        const bool closed = panel->isClosed();
        // A refused dialog is cancelled here so that the next addLine() does not start with the
        // old one still open.
        if (!closed) form->cancel();
        QCoreApplication::processEvents();
        return closed;
    }
    // Works for accepted and refused sends alike: it waits only if the click has started a load. A
    // refused or failed send leaves the view model idle and returns at once.
    void send() {
        // Taken before the click, so that even a reload that finishes quickly counts as a new one.
        const int before = loads;
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        // A sent transfer reloads the queue; a refused one changes nothing.
        if (vm.isLoading()) ASSERT_TRUE(test::waitUntil([&] { return loads > before && !vm.isLoading(); }));
    }
    // The queue model hands out the raw status, such as "in_transit", under Qt::UserRole.
    QString tileStatus(int row) {
        return screen->queueModel()->data(screen->queueModel()->index(row), Qt::UserRole).toString();
    }

    test::InventoryFixture f;
    // Holds the address of the fixture's user, so a test that changes f.user.rights later changes
    // what the repository allows.
    StockTransferRepository repo{{.db = f.db(), .user = &f.user, .clock = &f.clock}};
    StockTransferSync sync{repo, nullptr};
    StockTransferViewModel vm{{repo, sync}};
    // Counts loaded signals. Tests note the value before an action and wait for it to grow, which
    // tells a new load from an old one.
    int loads = 0;
    // Must come after vm and loads, since it connects to the one and increments the other.
    QMetaObject::Connection counting = QObject::connect(&vm, &StockTransferViewModel::loaded, [this] { ++loads; });
    std::unique_ptr<StockTransferScreen> screen;
};

}  // namespace

// With a single branch the source box selects it and the destination box stays without a selection
// (index -1).
TEST_F(TransferScreenFlow, WithOneBranchToBranchStartsEmptyAndSendingIsRefused) {
    build();
    EXPECT_EQ(screen->fromBox()->currentText(), "Main Branch");
    EXPECT_EQ(screen->toBox()->currentIndex(), -1);
    EXPECT_EQ(screen->queueStack()->currentIndex(), 0);  // "No stock transfers"
    // A valid line leaves the missing destination as the sole reason for the refusal.
    ASSERT_TRUE(addLine(0, "2"));
    send();
    EXPECT_EQ(test::messageBarText(), kRefusal);
    // The refusal keeps the entered line and writes no row.
    EXPECT_EQ(vm.lines().size(), 1);
    EXPECT_EQ(test::countRows(f.db(), "stock_transfers"), 0);
}

TEST_F(TransferScreenFlow, TheSameBranchTwiceOrNoLineIsRefused) {
    addBranch("NORTH", "North");
    build();
    EXPECT_EQ(screen->toBox()->currentText(), "North");
    send();  // no line
    EXPECT_EQ(test::messageBarText(), kRefusal);
    ASSERT_TRUE(addLine(0, "1"));
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the test
    // emits it itself.
    screen->toBox()->setCurrentIndex(0);
    emit screen->toBox()->activated(0);  // "Main Branch" on both sides
    // Both refusals use the same text. Without this reset the second check could pass on the first
    // one's bar.
    AppMessenger::reset();
    send();
    EXPECT_EQ(test::messageBarText(), kRefusal);
    EXPECT_EQ(test::countRows(f.db(), "stock_transfers"), 0);
}

TEST_F(TransferScreenFlow, AddProductStaysOpenForZeroNegativeOrWords) {
    build();
    // addLine() returns false when the dialog is still open after "Add". The bad text is streamed
    // so that a failure names the input.
    for (const char* bad : {"0", "-2", "abc", ""}) EXPECT_FALSE(addLine(0, bad)) << bad;
    EXPECT_TRUE(vm.lines().isEmpty());
    ASSERT_TRUE(addLine(1, "1.5"));
    ASSERT_TRUE(addLine(1, "2"));  // the same product again is its own line
    ASSERT_EQ(vm.lines().size(), 2);
    // Chips and their remove buttons are named by line index, so 0 is the 1.5 line added first.
    auto* chip = screen->linesArea()->findChild<QLabel*>("transferLineText0");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), vm.lines()[0].product.name + " x 1.5");
    QTest::mouseClick(screen->linesArea()->findChild<QToolButton*>("transferLineRemove0"), Qt::LeftButton);
    ASSERT_EQ(vm.lines().size(), 1);
    // Both lines hold the same product, so the quantity is what shows that the right one was
    // removed: 1.5 went and 2 stayed.
    EXPECT_DOUBLE_EQ(vm.lines()[0].quantity, 2);
}

// Follows one transfer from sending to receipt, then tries to receive it again.
TEST_F(TransferScreenFlow, ASentTransferHeadsTheQueueAndIsReceived) {
    addBranch("NORTH", "North");
    build();
    ASSERT_TRUE(addLine(0, "3"));
    send();
    EXPECT_TRUE(vm.lines().isEmpty());
    ASSERT_EQ(screen->queueModel()->rowCount(), 1);
    EXPECT_EQ(screen->queueStack()->currentIndex(), 1);
    EXPECT_EQ(tileStatus(0), "in_transit");
    // Either outcome passes: the chips are gone, or the area that holds them is hidden.
    EXPECT_TRUE(screen->linesArea()->findChildren<QLabel*>().isEmpty() || !screen->linesArea()->isVisible());
    EXPECT_EQ(screen->sendButton()->text(), "Send Transfer");
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    const QModelIndex first = screen->queueModel()->index(0);
    // The receive action is an area inside the queue's tile and not a button widget, so it is
    // clicked by position on the viewport.
    const QRect receive = screen->queue()->receiveRect(first);
    ASSERT_TRUE(receive.isValid());
    const int before = loads;
    QTest::mouseClick(screen->queue()->viewport(), Qt::LeftButton, {}, receive.center());
    ASSERT_TRUE(test::waitUntil([&] { return loads > before && !vm.isLoading(); }));
    EXPECT_EQ(tileStatus(0), "received");
    EXPECT_EQ(f.db().query("stock_transfers").value(0)["received_by"], "Ana Admin");
    // A received transfer offers no second receipt.
    const int after = loads;
    // Clicks the spot where the action was while the transfer was in transit.
    QTest::mouseClick(screen->queue()->viewport(), Qt::LeftButton, {}, receive.center());
    // There is nothing to wait for when no load should start, so pending events are run and the
    // counter is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, after);
}

TEST_F(TransferScreenFlow, AFailedSendShowsItsMessageWithRetryAndClearsBusy) {
    addBranch("NORTH", "North");
    build();
    ASSERT_TRUE(addLine(0, "3"));
    // Rights are removed after the screen is built and the line added, so that the send is the
    // step that fails.
    f.user.rights.clear();
    send();
    auto* banner = screen->errorBanner();
    EXPECT_TRUE(banner->isVisibleTo(screen.get()));
    // The banner joins a fixed prefix to the cause reported by the failed step.
    EXPECT_EQ(banner->findChild<QLabel*>("stockTransfersErrorText")->text(),
              "Unable to send the transfer: You do not have permission to adjust stock.");
    EXPECT_FALSE(vm.isBusy());
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    EXPECT_EQ(vm.lines().size(), 1);  // kept for the retry
    f.user.rights.insert("inventory.adjust");
    const int before = loads;
    // Retry repeats the send with the line that was kept, so no product is entered again. Success
    // reloads the queue, hence the wait, and leaves exactly one row.
    QTest::mouseClick(banner->findChild<QPushButton*>("stockTransfersRetryButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return loads > before && !vm.isLoading(); }));
    EXPECT_FALSE(banner->isVisibleTo(screen.get()));
    EXPECT_EQ(test::countRows(f.db(), "stock_transfers"), 1);
}

TEST_F(TransferScreenFlow, AFailedLoadShowsItsMessageAndRetryLoadsAgain) {
    build();
    // Renaming the table makes the next load's query fail without losing any data.
    f.db().execute("ALTER TABLE stock_transfers RENAME TO stock_transfers_away");
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    // Also waits for the failure text, because the view model is idle before the load starts as
    // well.
    ASSERT_TRUE(test::waitUntil([&] { return !vm.isLoading() && !vm.failure().isEmpty(); }));
    EXPECT_TRUE(vm.failure().startsWith("Unable to load stock transfers: ")) << vm.failure().toStdString();
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_EQ(screen->bodyStack()->currentIndex(), 1);
    // The table must be back before Retry is pressed, or the second load would fail in the same
    // way.
    f.db().execute("ALTER TABLE stock_transfers_away RENAME TO stock_transfers");
    QTest::mouseClick(screen->errorBanner()->findChild<QPushButton*>("stockTransfersRetryButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !vm.isLoading() && vm.failure().isEmpty(); }));
}

namespace {

// Opens the editor over a bare host widget and records what its callback delivers.
class BranchEditorFlow : public ::testing::Test {
protected:
    void SetUp() override {
        AppMessenger::reset();
        host.resize(1366, 768);
        host.show();
        AppMessenger::attachHost(&host);
    }
    // The host is detached here because the widget itself is destroyed only after TearDown(), with
    // the other members.
    void TearDown() override {
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // Builds one row in the map form the editor takes. The id is also the code, which is why
    // branch "A" named "Main" is labelled "Main (A)".
    static QVariantMap branch(const char* id, const char* name, int active, double qty = 4) {
        return {{"branch_id", id}, {"branch_name", name},  {"branch_code", id},
                {"quantity", qty}, {"low_stock_level", 1}, {"is_active", active}};
    }
    // Returns null if no dialog was needed; the callback has then already run. The callback writes
    // to this fixture, so it must not run after the test ends.
    ModalPanel* open(const QList<QVariantMap>& list) {
        return showBranchStockEditor(&host, list, branch_stock_editor::kIngredientTitle, "g",
                                     [this](BranchStockAnswer a) {
                                         answered = true;
                                         answer = std::move(a);
                                     });
    }
    QWidget host;
    // Kept apart from the answer because an empty answer looks the same before any callback as
    // after a cancel.
    bool answered = false;
    BranchStockAnswer answer;
};

}  // namespace

// With a single branch there is nothing to choose: the callback runs inside open(), so no wait is
// needed, and the row comes back with is_active changed from 0 to 1.
TEST_F(BranchEditorFlow, OneBranchIsAnsweredActiveWithoutADialog) {
    EXPECT_EQ(open({branch("A", "Main", 0)}), nullptr);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 1);
    EXPECT_EQ(answer->first()["is_active"].toInt(), 1);
    EXPECT_EQ(answer->first()["branch_name"], "Main");
}

// The "all branches" switch starts off because one of the three branches is inactive, and that
// branch's quantity field is disabled until it is ticked.
TEST_F(BranchEditorFlow, AnInactiveBranchStartsOffAndTheSwitchTicksIt) {
    ModalPanel* panel = open({branch("A", "Main", 1), branch("B", "North", 0), branch("C", "South", 1)});
    ASSERT_NE(panel, nullptr);
    auto* editor = panel->findChild<BranchStockEditor*>();
    EXPECT_EQ(panel->findChild<QLabel*>("branchStockTitle")->text(), "Ingredient Branch Stock");
    EXPECT_FALSE(editor->allBranchesSwitch()->isChecked());
    EXPECT_FALSE(editor->branchBox(1)->isChecked());
    EXPECT_FALSE(editor->quantityField(1)->isEnabled());
    EXPECT_EQ(editor->branchBox(0)->text(), "Main (A)");
    EXPECT_EQ(editor->quantityField(0)->text(), "4.0");
    EXPECT_EQ(editor->quantityField(0)->label(), "Stock (g)");
    QTest::mouseClick(editor->allBranchesSwitch(), Qt::LeftButton);
    EXPECT_TRUE(editor->branchBox(1)->isChecked());
    EXPECT_TRUE(editor->quantityField(1)->isEnabled());
    // Turning it off leaves every branch as it is.
    QTest::mouseClick(editor->allBranchesSwitch(), Qt::LeftButton);
    EXPECT_FALSE(editor->allBranchesSwitch()->isChecked());
    EXPECT_TRUE(editor->branchBox(1)->isChecked());
    // Changes the middle row, so that the checks below also show that the answer keeps the order
    // of the input list.
    editor->quantityField(1)->setText("7.5");
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 3);
    EXPECT_EQ((*answer)[1]["branch_id"], "B");
    EXPECT_DOUBLE_EQ((*answer)[1]["quantity"].toDouble(), 7.5);
}

TEST_F(BranchEditorFlow, UntickingAllOrAnUnreadableNumberKeepsTheDialogOpen) {
    ModalPanel* panel = open({branch("A", "Main", 1), branch("B", "North", 1)});
    auto* editor = panel->findChild<BranchStockEditor*>();
    editor->branchBox(0)->setChecked(false);
    // Unticking a single branch is enough to turn the "all branches" switch off.
    EXPECT_FALSE(editor->allBranchesSwitch()->isChecked());
    editor->branchBox(1)->setChecked(false);
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    EXPECT_EQ(test::messageBarText(), "Select at least one branch.");
    EXPECT_FALSE(panel->isClosed());
    editor->branchBox(1)->setChecked(true);
    // Only the second branch is ticked at this point, so its quantity is the one that the message
    // has to name.
    editor->quantityField(1)->setText("lots");
    // Clears the "Select at least one branch." bar before the next message is read.
    AppMessenger::reset();
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    EXPECT_EQ(test::messageBarText(), "Enter the stock (g) of North (B) as a number.");
    EXPECT_FALSE(panel->isClosed());
    EXPECT_FALSE(answered);
}

// Cancelling does call the callback, with an empty answer. Waiting for the flag tells this apart
// from no call at all.
TEST_F(BranchEditorFlow, CancelAnswersNothing) {
    ModalPanel* panel = open({branch("A", "Main", 1), branch("B", "North", 1)});
    QTest::mouseClick(panel->findChild<AppButton*>("branchStockCancel"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(answer.has_value());
}

// Opens the editor twice with the same arguments, first cancelling and then applying, to show that
// rows are written on the second pass alone.
TEST_F(BranchEditorFlow, TheModuleStockIsSavedOnlyWhenTheEditorAnswers) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.ensureBranchTerminalSchema();
    db.execute(
        "INSERT INTO branches (id, name, code, status, created_at, updated_at) VALUES ('NORTH', 'North', 'N', "
        "'active', 'x', 'x')");
    ModuleBranchInventoryService stock{{.db = db}};
    const QString supply = QStringLiteral("laundry_supply");
    std::optional<double> total;
    ModalPanel* panel = editModuleBranchStock(&host, stock, supply, "soap", "L", 30, 5, [&](double t) { total = t; });
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<QLabel*>("branchStockTitle")->text(), "Laundry Supply Branch Stock");
    QTest::mouseClick(panel->findChild<AppButton*>("branchStockCancel"), Qt::LeftButton);
    // Gives a late callback the chance to run before the test checks that no total arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(total.has_value());
    EXPECT_EQ(test::countRows(db, "module_branch_inventory_balances"), 0);

    panel = editModuleBranchStock(&host, stock, supply, "soap", "L", 30, 5, [&](double t) { total = t; });
    auto* editor = panel->findChild<BranchStockEditor*>();
    ASSERT_EQ(editor->rowCount(), 2);  // "Main Branch" and "North", by name
    // No balance is stored yet, so the first branch is offered the whole 30 and the second starts
    // at 0.
    EXPECT_EQ(editor->quantityField(0)->text(), "30.0");
    EXPECT_EQ(editor->quantityField(1)->text(), "0.0");
    editor->quantityField(1)->setText("12");
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return total.has_value(); }));
    // The callback reports the sum over the branches: 30 + 12 = 42.
    EXPECT_DOUBLE_EQ(*total, 42);
    EXPECT_EQ(test::countRows(db, "module_branch_inventory_balances", "is_active = 1"), 2);
}
