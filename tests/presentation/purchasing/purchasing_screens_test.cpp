/*
 * Drives the purchasing, receiving and supplier ledger screens as a user would, against view
 * models backed by the repositories of the shared purchasing fixture. A test prepares orders,
 * receipts or rights, puts a screen into a common host window, then finds child widgets by object
 * name and clicks or fills them. Results are read back from record cards, the message bar and
 * stored data. The message bar is shared by the whole process, so it is reset around each test and
 * sometimes within one. Changes made directly in the repositories reach an open screen only after
 * its view model loads again.
 */
#include <gtest/gtest.h>
#include <memory>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/screens/inventory/inventory_center_nav.h"
#include "presentation/screens/purchasing/purchase_order_editor.h"
#include "presentation/screens/purchasing/purchase_orders_screen.h"
#include "presentation/screens/purchasing/receiving_screen.h"
#include "presentation/screens/purchasing/receiving_sheets.h"
#include "presentation/screens/purchasing/supplier_ledger_screen.h"
#include "repositories/permission_checker.h"
#include "repositories/purchasing_fixture.h"
#include "support/event_loop.h"
#include "support/message_bar.h"
#include "support/theme_check.h"
#include "utils/app_formatters.h"
#include "viewmodels/product_viewmodel.h"
#include "viewmodels/purchase_order_viewmodel.h"
#include "viewmodels/receiving_viewmodel.h"
#include "viewmodels/supplier_ledger_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// Returns the labels in painting order, so a comparison with a QStringList checks order as well as
// presence. With enabledOnly, cards whose buttons are all disabled give an empty list.
QStringList buttonLabels(const RecordCard& card, bool enabledOnly = false) {
    QStringList out;
    for (const CardButton& b : card.buttons)
        if (!enabledOnly || b.enabled) out << b.label;
    return out;
}

// Joins the database side of the purchasing fixture with a host window and one view model per
// area. The signed-in user is the fixture's mutable `user`, so a test changes role or rights there
// before or during the life of a screen.
class PurchasingScreens : public ::testing::Test, public test::PurchasingFixture {
protected:
    void SetUp() override {
        AppMessenger::reset();
        // Cost figures are asserted throughout, so the right to view cost is granted up front;
        // tests that need fewer rights remove them individually.
        user.rights.insert(permission_keys::kViewCost);
        product("rice", 0, 45.5);
        product("oil", 0, 120);
        host = std::make_unique<QWidget>();
        host->resize(1366, 768);
        AppMessenger::attachHost(host.get());
        // The callbacks read `user` at the moment they are called instead of copying it. That is
        // why a right removed or a role changed later in a test affects a screen that already
        // exists.
        actor = {[this] { return user.userName; }, [this] { return user.role; },
                 [this](const QString& key) { return user.can(key); }};
    }
    // The window goes first, taking its child screens with it while the view models they point to
    // are still alive. Only then is the messenger detached, and the last event pass handles what
    // the destruction left queued.
    void TearDown() override {
        host.reset();
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
        QCoreApplication::processEvents();
    }
    // Puts the screen into the window and lets its start run.
    template <typename Screen>
    Screen* show(Screen* screen) {
        // Parenting hands ownership to the host, so tests keep plain pointers and normally never
        // delete a screen. Two screens shown in one test therefore live side by side in the same
        // window.
        screen->setParent(host.get());
        screen->resize(host->size());
        host->show();
        screen->show();
        test::drainQueuedCalls();
        return screen;
    }
    template <typename T>
    T* child(const QString& name) {
        // The lookup is recursive over the whole host, so a name must be unique among everything
        // open at that time. A miss is recorded as a failure but does not stop the test, hence the
        // null checks in the callers. To assert that a widget is absent, call findChild directly.
        T* found = host->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(const QString& name) {
        if (auto* b = child<QAbstractButton>(name)) b->click();
        test::drainQueuedCalls();  // closed sheets and dialogs are gone
    }
    void type(const QString& name, const QString& text) {
        // setText emits textChanged but not textEdited, so only handlers of the former react to
        // text entered this way.
        if (auto* e = child<QLineEdit>(name)) e->setText(text);
    }
    void typeField(const QString& name, const QString& text) {
        if (auto* f = child<AppTextField>(name)) f->setText(text);
    }
    // Chooses the entry whose data is `id` as the user would.
    void choose(const QString& comboName, const QString& id) {
        auto* box = child<QComboBox>(comboName);
        // findData gives -1 for an unknown id, which would clear the selection instead of failing
        // here.
        if (box) pick(comboName, box->findData(id));
    }
    void pick(const QString& comboName, int index) {
        auto* box = child<QComboBox>(comboName);
        if (!box) return;
        // Changing the index in code emits currentIndexChanged but not activated, which Qt
        // reserves for a choice by the user. The signal is emitted by hand so that handlers bound
        // to it run too, even when the index did not change.
        box->setCurrentIndex(index);
        emit box->activated(index);
        QCoreApplication::processEvents();
    }
    PurchaseOrdersScreen* ordersScreen() { return show(new PurchaseOrdersScreen({&orderVm, &productVm, actor})); }
    // Clears the bar between two steps, so that a later assertion cannot pass on a message left
    // over from an earlier one.
    void dropMessages() { AppMessenger::reset(); }

    // As the first member it would be destroyed after the view models, with screens still pointing
    // to them; TearDown resets it earlier for that reason.
    std::unique_ptr<QWidget> host;
    PurchasingUser actor;
    ProductViewModel productVm{*repo, &user};
    PurchaseOrderViewModel orderVm{orders};
    ReceivingViewModel receivingVm{receiving};
    SupplierLedgerViewModel ledgerVm{ledger};
};

TEST_F(PurchasingScreens, ReceivingAndSupplierLedgerLeadTheirPagesWithTheInventoryCentreStrip) {
    QStringList opened;
    // Records routes instead of navigating. It holds a reference to `opened`, which both screens
    // share, so the final list also proves the order of the clicks.
    auto open = [&opened](const QString& route) { opened << route; };
    SupplierLedgerScreen::Dependencies deps;
    deps.ledger = &ledgerVm;
    deps.user = actor;
    deps.clock = &clock;
    deps.openRoute = open;
    auto* ledger = show(new SupplierLedgerScreen(deps));
    auto* receiving = show(new ReceivingScreen({&receivingVm, actor, open}));
    struct Case {
        QVBoxLayout* content;
        InventoryCenterNav* nav;
        InventoryCenterSection marked;
    } cases[] = {{receiving->page()->content(), receiving->nav(), InventoryCenterSection::receiving},
                 {ledger->page()->content(), ledger->nav(), InventoryCenterSection::suppliers}};
    for (const Case& c : cases) {
        ASSERT_NE(c.nav, nullptr);
        EXPECT_EQ(c.content->indexOf(c.nav), 1) << "after the page's hidden failure banner";
        EXPECT_EQ(c.nav->selectedIndex(), static_cast<int>(c.marked));
    }
    // The marked section opens nothing; another one opens its route.
    receiving->nav()->chip(static_cast<int>(InventoryCenterSection::receiving))->click();
    receiving->nav()->chip(static_cast<int>(InventoryCenterSection::suppliers))->click();
    ledger->nav()->chip(static_cast<int>(InventoryCenterSection::suppliers))->click();
    ledger->nav()->chip(static_cast<int>(InventoryCenterSection::lowStock))->click();
    // Four clicks leave two routes: receiving to suppliers gives the first, ledger to low stock
    // the second. The two clicks on a section's own chip add nothing.
    EXPECT_EQ(opened, QStringList({"/supplier-ledger", "/inventory"}));
    // Clicking another chip must not move the mark, because the screen itself has not changed.
    EXPECT_EQ(receiving->nav()->selectedIndex(), static_cast<int>(InventoryCenterSection::receiving));
}

TEST_F(PurchasingScreens, TheSupplierLedgerOpensAtEveryWindowHeight) {
    const PurchaseOrder order = approvedOrder({{"rice", 10, 200}});
    // Receiving the full 10 at 200 leaves 2000 owed, which gives the ledger a supplier card to lay
    // out.
    receive(order, {counted(order.items[0], 10, 200)});
    SupplierLedgerScreen::Dependencies deps;
    deps.ledger = &ledgerVm;
    deps.user = actor;
    deps.clock = &clock;
    // About as tall as the page: the scroll bar stays and the cards settle.
    for (int height : {680, 700, 712, 720, 728, 740, 768}) {
        SCOPED_TRACE(height);
        host->resize(1366, height);
        auto* screen = show(new SupplierLedgerScreen(deps));
        EXPECT_EQ(screen->supplierList()->model().cards().size(), 1);
        // Removed from the host at once, so that the next height starts with a single new screen
        // instead of a pile of old ones.
        delete screen;
    }
}

}  // namespace

TEST_F(PurchasingScreens, AnOrderIsCreatedSubmittedAndApprovedFromTheScreen) {
    PurchaseOrdersScreen* screen = ordersScreen();
    EXPECT_TRUE(child<QWidget>("poEmptyState")->isVisible());
    click("poNewButton");
    auto* editor = child<PurchaseOrderEditor>("poEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->lines().size(), 1);
    // Queried without the child helper, because that helper would report the expected absence as a
    // failure.
    EXPECT_EQ(host->findChild<QAbstractButton*>("poLineRemove0"), nullptr) << "one line has no remove button";
    typeField("poSupplierField", "Acme Trading");
    choose("poLineProduct0", "rice");
    // Choosing the product fills in its cost from the fixture, 45.5 for rice, without anything
    // being typed.
    EXPECT_EQ(child<QLineEdit>("poLineCost0")->text(), "45.5");
    type("poLineQty0", "4");
    // 4 x 45.5 = 182; the total follows the quantity field immediately, before saving.
    EXPECT_EQ(child<QLabel>("poTotalLabel")->text(), "Total: " + AppFormatters::currency(182));
    click("poSaveButton");
    EXPECT_EQ(test::messageBarText(), "PO created.");
    EXPECT_EQ(host->findChild<PurchaseOrderEditor*>("poEditor"), nullptr) << "the sheet closed";
    ASSERT_EQ(screen->list()->model().cards().size(), 1);
    EXPECT_EQ(buttonLabels(screen->list()->model().cards()[0]), QStringList({"Edit", "Submit", "Print", "Cancel"}));
    EXPECT_TRUE(screen->list()->model().cards()[0].lines.contains("1 item(s) • " + AppFormatters::currency(182)));

    // The Submit button of the card, clicked where it is painted.
    const QModelIndex first = screen->list()->model().index(0);
    // The card's buttons are painted by a delegate and are not widgets, so there is nothing to
    // find by name. The insets reduce the row to the content area that buttonRects works from, and
    // must match the delegate's padding. Index 1 is Submit, as the label check above establishes.
    const QRect content = screen->list()->visualRect(first).adjusted(16, 16, -16, -24);
    const QList<QRect> rects = RecordCardDelegate::buttonRects(screen->list()->model().cards()[0], content);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, rects[1].center());
    QCoreApplication::processEvents();
    EXPECT_EQ(test::messageBarText(), "PO submitted for approval.");
    EXPECT_EQ(statusOf(orderVm.orders()[0].id), purchase_order_status::kPendingApproval);
    EXPECT_EQ(buttonLabels(screen->list()->model().cards()[0]), QStringList({"Edit", "Approve", "Print", "Cancel"}));
    // Runs the action by id instead of through a painted button; approval is otherwise the same
    // path through the screen, ending in a message and fresh card buttons.
    screen->runAction(orderVm.orders()[0].id, purchasing::PoAction::approve);
    EXPECT_EQ(test::messageBarText(), "PO approved.");
    EXPECT_EQ(buttonLabels(screen->list()->model().cards()[0]), QStringList({"Print", "Close", "Cancel"}));
}

TEST_F(PurchasingScreens, ACashierSeesNoApproveAndCancellingAsksFirst) {
    user.role = "cashier";
    PurchaseOrder pending = orders.submitForApproval(orders.save(input({{"rice"}})), "Mara");
    PurchaseOrdersScreen* screen = ordersScreen();
    EXPECT_EQ(buttonLabels(screen->list()->model().cards()[0]), QStringList({"Edit", "Print", "Cancel"}));
    // A missing button alone would not prove the rule. Calling the action directly must also have
    // no effect for a cashier: no panel comes back and the order stays pending.
    EXPECT_EQ(screen->runAction(pending.id, purchasing::PoAction::approve), nullptr);
    EXPECT_EQ(statusOf(pending.id), purchase_order_status::kPendingApproval);

    // Cancelling returns the confirmation panel and changes nothing yet. Only the Yes button
    // alters the status, so the No path is checked first on the same order.
    ModalPanel* ask = screen->runAction(pending.id, purchasing::PoAction::cancel);
    ASSERT_NE(ask, nullptr);
    click("poCancelConfirmNo");
    EXPECT_EQ(statusOf(pending.id), purchase_order_status::kPendingApproval);
    // This is the helper's text for an empty bar: declining is silent.
    EXPECT_EQ(test::messageBarText(), "<none>");
    screen->runAction(pending.id, purchasing::PoAction::cancel);
    click("poCancelConfirmYes");
    EXPECT_EQ(statusOf(pending.id), purchase_order_status::kCancelled);
    EXPECT_EQ(test::messageBarText(), "PO cancelled.");
    EXPECT_EQ(buttonLabels(screen->list()->model().cards()[0]), QStringList({"Print"}));

    ModalPanel* preview = screen->runAction(pending.id, purchasing::PoAction::print);
    ASSERT_NE(preview, nullptr);
    // One preview holds both copies, separated by a blank line. The flag passed to printable
    // selects the supplier copy when true and the other copy when false.
    const QString text = child<QPlainTextEdit>("poPreviewText")->toPlainText();
    const QString supplierCopy = orderVm.printable(orderVm.orders()[0], true);
    EXPECT_TRUE(text.startsWith(supplierCopy + "\n\n")) << "the supplier copy comes first";
    EXPECT_TRUE(text.endsWith(orderVm.printable(orderVm.orders()[0], false)));
}

// A theme switch recolours the order editor's line and totals cards in place.
TEST_F(PurchasingScreens, ASwitchOfThemeRecoloursTheEditorsCards) {
    test::ThemeScope theme(false);
    PurchaseOrdersScreen* screen = ordersScreen();
    screen->openEditor(std::nullopt);
    auto* editor = child<PurchaseOrderEditor>("poEditor");
    ASSERT_NE(editor, nullptr);
    test::drainQueuedCalls();
    // A QPointer turns null when its widget is destroyed. If the switch rebuilt the line card, the
    // lookup below would find a different widget and the comparison would fail.
    QPointer<QWidget> line = child<QWidget>("poLineCard0");
    EXPECT_GE(test::expectThemeSwitchFollowed(*editor).surfaces, 2) << "a line and the totals";
    EXPECT_EQ(host->findChild<QWidget*>("poLineCard0"), line.data());
}

TEST_F(PurchasingScreens, TheEditorValidatesItsLinesAndKeepsInputOnAFailedSave) {
    PurchaseOrdersScreen* screen = ordersScreen();
    screen->openEditor(std::nullopt);
    auto* editor = child<PurchaseOrderEditor>("poEditor");
    ASSERT_NE(editor, nullptr);
    // Saving reports one problem at a time, in the order supplier, product, then quantity and
    // cost. The supplier error appears on its own field, the line errors in the message bar, so
    // each step repairs just one thing before saving again.
    click("poSaveButton");
    EXPECT_EQ(child<AppTextField>("poSupplierField")->errorText(), "Supplier is required");
    typeField("poSupplierField", "Acme");
    click("poSaveButton");
    EXPECT_EQ(test::messageBarText(), "Select a product for every PO item.");
    dropMessages();
    choose("poLineProduct0", "oil");
    type("poLineCost0", "99");
    choose("poLineProduct0", "rice");
    EXPECT_EQ(child<QLineEdit>("poLineCost0")->text(), "45.5") << "a chosen product overwrites a typed cost";
    // Zero is a readable number but still refused as an order quantity.
    type("poLineQty0", "0");
    click("poSaveButton");
    EXPECT_EQ(test::messageBarText(), "Quantity and cost must be valid.");
    dropMessages();
    type("poLineQty0", "3");
    click("poAddItemButton");
    ASSERT_EQ(editor->lines().size(), 2);
    // The remove button appears once there are two lines; removing the second brings the editor
    // back to one, so an order cannot lose its last line this way.
    EXPECT_NE(host->findChild<QAbstractButton*>("poLineRemove1"), nullptr);
    click("poLineRemove1");
    EXPECT_EQ(editor->lines().size(), 1);

    user.userId.clear();  // signed out meanwhile: the repository refuses
    click("poSaveButton");
    EXPECT_EQ(test::messageBarText(), "Unable to save purchase order.");
    EXPECT_EQ(child<AppTextField>("poSupplierField")->text(), "Acme") << "the sheet keeps its input";
    // The button must be usable again after the refusal, or the kept input could not be saved on a
    // second try.
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(count("purchase_orders"), 0);
}

TEST_F(PurchasingScreens, EditingFillsEveryFieldAndAnEmptyProductListBlocksSaving) {
    // The cost has more decimals than the editor shows. 12.3456 appears as 12.346, and saving
    // without touching the field stores that rounded value, as the last check on this order
    // confirms.
    PurchaseOrderInput in = input({{"rice", 2, 12.3456}});
    in.contactPerson = "Lito";
    in.terms = "30 days";
    // A pending order opens with the submit switch on, so an unchanged save does not quietly
    // present it as a draft.
    in.status = purchase_order_status::kPendingApproval;
    const PurchaseOrder stored = orders.save(in);
    PurchaseOrdersScreen* screen = ordersScreen();
    screen->runAction(stored.id, purchasing::PoAction::edit);
    EXPECT_EQ(child<AppTextField>("poContactField")->text(), "Lito");
    EXPECT_EQ(child<QLineEdit>("poLineCost0")->text(), "12.346");
    EXPECT_TRUE(child<SwitchButton>("poSubmitSwitch")->isChecked());
    click("poSaveButton");
    EXPECT_EQ(test::messageBarText(), "PO updated.");
    EXPECT_DOUBLE_EQ(orders.getPurchaseOrders()[0].items[0].cost, 12.346);

    // A separate view model that this test does not load, so the editor gets an empty product list
    // although the repository holds rice and oil.
    ProductViewModel none(*repo, &user);
    PurchaseOrderEditor empty({&orderVm, &none, actor}, std::nullopt);
    EXPECT_FALSE(empty.saveButton()->isEnabled());
}

TEST_F(PurchasingScreens, AnOrderIsReceivedInPartAndInFullAndReturnedFrom) {
    auto* screen = show(new ReceivingScreen({&receivingVm, actor}));
    EXPECT_FALSE(screen->receiveButton()->isEnabled());
    EXPECT_EQ(screen->openReceiveSheet(), nullptr);
    EXPECT_EQ(test::messageBarText(), "No approved purchase orders ready for receiving.");
    // Ten boxes of 12 units at 12.5 a box. Quantities on the sheets count boxes, while stock
    // counts single units.
    const PurchaseOrder order = approvedOrder({{"rice", 10, 12.5, "Box", 12}});
    // The order was approved behind the screen's back; loading makes it appear and enables the
    // receive button.
    receivingVm.load();
    EXPECT_EQ(screen->readyLabel()->text(), "1 approved purchase order(s) available");
    ASSERT_TRUE(screen->receiveButton()->isEnabled());
    click("receivingReceiveButton");
    EXPECT_EQ(child<QLineEdit>("receiveCost0")->text(), "12.50");
    // Unreadable text counts as no quantity, so the sheet reports that nothing was entered.
    type("receiveReceived0", "abc");
    click("receiveSaveButton");
    EXPECT_EQ(test::messageBarText(), "Enter at least one received quantity.");
    type("receiveReceived0", "1,000");
    click("receiveSaveButton");
    EXPECT_EQ(test::messageBarText(), "Rice exceeds remaining PO quantity.") << "1,000 reads as 1000";
    type("receiveReceived0", "6");
    type("receiveDamaged0", "1");
    type("receiveReason0", "Wet");
    type("receiveFreight", "1,000");
    click("receiveSaveButton");
    EXPECT_EQ(test::messageBarText(), "Stock receipt saved.");
    EXPECT_EQ(host->findChild<ReceiveSheet*>("receiveSheet"), nullptr);
    // Of 6 boxes received 1 is damaged, so 5 x 12 = 60 units reach the stock, starting from 0.
    EXPECT_DOUBLE_EQ(stockOf("rice"), 60);
    ASSERT_EQ(screen->list()->model().cards().size(), 1);
    EXPECT_EQ(screen->list()->model().cards()[0].chip, "Partially Received");
    EXPECT_DOUBLE_EQ(receivingVm.receipts()[0].freight, 1000);

    dropMessages();
    click("receivingReceiveStockButton");
    // The damaged box still counts as due: 10 - 5 good ones leaves 5, and receiving exactly those
    // completes the order.
    type("receiveReceived0", "5");
    click("receiveSaveButton");
    EXPECT_EQ(test::messageBarText(), "Stock receipt saved.");
    EXPECT_EQ(statusOf(order.id), purchase_order_status::kReceived);
    EXPECT_EQ(screen->readyLabel()->text(), "0 approved purchase order(s) available");
    EXPECT_FALSE(screen->receiveButton()->isEnabled());

    dropMessages();
    // A copy, because saving the return changes the stored data, and the same receipt is needed
    // again for the preview.
    const StockReceipt latest = receivingVm.receipts()[0];
    ASSERT_NE(screen->openReturnSheet(latest), nullptr);
    auto* sheet = child<ReturnSheet>("returnSheet");
    EXPECT_EQ(sheet->quantityLabel(), "Quantity (Box)");
    type("returnQuantity", "1,5");
    typeField("returnReasonField", "Dented");
    click("returnSaveButton");
    EXPECT_EQ(test::messageBarText(), "Return quantity is required.") << "1,5 does not read";
    type("returnQuantity", "2");
    click("returnSaveButton");
    EXPECT_EQ(test::messageBarText(), "Supplier return saved.");
    // The second delivery raised the stock to 120 units; returning 2 boxes takes off 2 x 12 = 24.
    EXPECT_DOUBLE_EQ(stockOf("rice"), 96);

    ModalPanel* preview = screen->showPreview(latest);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(child<QPlainTextEdit>("receiptPreviewText")->toPlainText().startsWith("STOCK RECEIPT\n"));
}

TEST_F(PurchasingScreens, PayAndStatementFollowTheRightsAndThePaymentSheetPays) {
    const PurchaseOrder order = approvedOrder({{"rice", 10, 200}});
    receive(order, {counted(order.items[0], 10, 200)});
    // A second supplier whose goods cost nothing. The ledger is expected to show one card only, so
    // this receipt adds none.
    approvedOrder({{"oil", 1, 0}}, "Zero Supplies");
    receive(orders.getPurchaseOrders()[0], {counted(orders.getPurchaseOrders()[0].items[0], 1, 0)});
    // Both rights go before the screen is built, so its first cards already carry disabled
    // buttons.
    user.rights.remove(QStringLiteral("supplier_ledger.add_payment"));
    user.rights.remove(QStringLiteral("supplier_ledger.export_statement"));
    SupplierLedgerScreen::Dependencies deps;
    deps.ledger = &ledgerVm;
    deps.user = actor;
    deps.clock = &clock;
    auto* screen = show(new SupplierLedgerScreen(deps));
    ASSERT_EQ(screen->supplierList()->model().cards().size(), 1);
    const RecordCard acme = screen->supplierList()->model().cards()[0];
    EXPECT_EQ(buttonLabels(acme), QStringList({"Pay", "Statement"})) << "shown although disabled";
    EXPECT_EQ(buttonLabels(acme, true), QStringList());
    EXPECT_EQ(screen->openPaymentSheet(ledgerVm.suppliers()[0]), nullptr);

    user.rights.insert(QStringLiteral("supplier_ledger.add_payment"));
    user.rights.insert(QStringLiteral("supplier_ledger.export_statement"));
    // Cards keep the enabled state they were built with; loading rebuilds them under the restored
    // rights.
    ledgerVm.load();
    EXPECT_EQ(buttonLabels(screen->supplierList()->model().cards()[0], true), QStringList({"Pay", "Statement"}));
    SupplierProfile zero = ledgerVm.suppliers()[0];
    // Only this local copy is set to zero. The stored balance stays at 2000 for the payment that
    // follows.
    zero.currentPayableBalance = 0;
    EXPECT_EQ(screen->openPaymentSheet(zero), nullptr) << "nothing owed, nothing to pay";

    ASSERT_NE(screen->openPaymentSheet(ledgerVm.suppliers()[0]), nullptr);
    auto* sheet = child<SupplierPaymentSheet>("supplierPaymentSheet");
    EXPECT_EQ(child<QComboBox>("paymentMethodPicker")->count(), 6);
    EXPECT_EQ(child<QAbstractButton>("paymentDateButton")->text().endsWith("Payment Date: 2026-03-01"), true);
    // Index 1 requires a reference number and index 0 does not. Switching back after the refusal
    // lets the same amount be saved without one.
    pick("paymentMethodPicker", 1);
    EXPECT_EQ(sheet->referenceLabel(), "GCash Reference Number");
    type("paymentAmount", "1,250.50");
    click("paymentSaveButton");
    EXPECT_EQ(test::messageBarText(), "Reference number is required for GCash.");
    pick("paymentMethodPicker", 0);
    EXPECT_EQ(sheet->referenceLabel(), "Reference Number optional");
    // A date before the range is moved to its first day instead of being rejected: 2019-05-01
    // becomes 2020-01-01.
    sheet->setPaymentDate(QDate(2019, 5, 1));
    EXPECT_EQ(sheet->paymentDate(), QDate(2020, 1, 1)) << "the picker's range holds";
    sheet->setPaymentDate(QDate(2026, 2, 28));
    click("paymentSaveButton");
    EXPECT_EQ(test::messageBarText(), "Supplier payment saved.");
    // 10 x 200 = 2000 owed, less 1250.50 paid, leaves 749.50; the separator in the typed amount is
    // accepted.
    EXPECT_DOUBLE_EQ(ledgerVm.suppliers()[0].currentPayableBalance, 2000 - 1250.5);
    // Reads the row itself to show that the chosen day was stored, not the day first shown on the
    // button.
    EXPECT_EQ(db().rawQuery("SELECT payment_date FROM supplier_payments").value(0).value("payment_date").toString(),
              "2026-02-28");

    ModalPanel* statement = screen->showStatement(ledgerVm.suppliers()[0]);
    ASSERT_NE(statement, nullptr);
    EXPECT_FALSE(child<QPlainTextEdit>("supplierStatementText")->toPlainText().isEmpty());
    // The search narrows the supplier list alone; the payables keep their card.
    ledgerVm.setSearch("nobody");
    EXPECT_TRUE(child<QWidget>("supplierEmptyState")->isVisible());
    EXPECT_EQ(screen->payableList()->model().cards().size(), 1);
}

TEST_F(PurchasingScreens, AFailedLoadShowsItsErrorWithARetry) {
    user.rights.remove(QStringLiteral("supplier_ledger.view"));
    SupplierLedgerScreen::Dependencies deps;
    deps.ledger = &ledgerVm;
    deps.user = actor;
    auto* screen = show(new SupplierLedgerScreen(deps));
    // With nothing loaded yet, a failure takes over the whole page. The loading flag must still be
    // cleared.
    EXPECT_EQ(screen->page()->state(), PurchasingPage::State::failed);
    EXPECT_FALSE(ledgerVm.isLoading());
    EXPECT_EQ(screen->page()->failureLabel()->text(), "You do not have permission to view the supplier ledger.");
    user.rights.insert(QStringLiteral("supplier_ledger.view"));
    screen->page()->retryButton()->click();
    EXPECT_EQ(screen->page()->state(), PurchasingPage::State::content);
    EXPECT_FALSE(screen->page()->failureBanner()->isVisible());

    // A later failure keeps the lists on screen under a banner with its own retry.
    user.rights.remove(QStringLiteral("supplier_ledger.view"));
    screen->page()->refreshButton()->click();
    EXPECT_EQ(screen->page()->state(), PurchasingPage::State::content);
    EXPECT_TRUE(screen->page()->failureBanner()->isVisible());
    user.rights.insert(QStringLiteral("supplier_ledger.view"));
    // The banner's retry is a different button from the one on the failed page, so both ways back
    // are exercised.
    click("supplierLedgerBannerRetry");
    EXPECT_FALSE(screen->page()->failureBanner()->isVisible());
}
