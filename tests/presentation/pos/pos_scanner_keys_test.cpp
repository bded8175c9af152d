#include <gtest/gtest.h>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "app/core_wiring.h"
#include "models/store_settings.h"
#include "platform/preference_store.h"
#include "presentation/screens/pos/pos_checkout_dialog.h"
#include "services/shortcut_service.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "widgets/app_text_field.h"

using namespace qpos;
using namespace std::chrono_literals;
using qpos::test::drainQueuedCalls;
using qpos::test::waitFor;

namespace {

class PosScannerKeysTest : public ::testing::Test {
protected:
    test::PosFlowFixture f;

    void scan(const QString& code, int terminator = Qt::Key_Return) {
        f.host->setFocus();
        QTest::keyClicks(f.host.get(), code);
        QTest::keyClick(f.host.get(), static_cast<Qt::Key>(terminator));
        drainQueuedCalls();
    }
    double qtyOf(const QString& productId) {
        for (const CartItem& line : f.pos->cart())
            if (line.product.id == productId) return line.quantity;
        return 0;
    }
};

TEST_F(PosScannerKeysTest, FastCodeAddsOnceAndTheSameCodeWithin250MsIsDropped) {
    PosShortcuts& keys = f.keys();
    scan("4800000000017");
    EXPECT_EQ(qtyOf("p-coke"), 1);
    // A second terminator (CR LF) with an empty buffer is no submission.
    QTest::keyClick(f.host.get(), Qt::Key_Enter);
    drainQueuedCalls();
    EXPECT_EQ(qtyOf("p-coke"), 1);
    // The same code submitted again (the search field's submit) within 250 ms is dropped.
    f.clock.advance(249ms);
    keys.submitSearch("4800000000017");
    EXPECT_EQ(qtyOf("p-coke"), 1);
    f.clock.advance(1ms);
    keys.submitSearch("4800000000017");
    EXPECT_EQ(qtyOf("p-coke"), 2);
    // Lower case finds the upper-case SKU; Tab ends a scan as well.
    f.clock.advance(1s);
    scan("ck-1", Qt::Key_Tab);
    EXPECT_EQ(qtyOf("p-coke"), 3);
}

TEST_F(PosScannerKeysTest, QuietPeriodStartCharactersAndTheShortcutSwitch) {
    PosShortcuts& keys = f.keys();
    f.host->setFocus();
    QTest::keyClicks(f.host.get(), "48000");
    EXPECT_EQ(keys.scanner().bufferText(), "48000");
    ASSERT_TRUE(keys.scanner().quietTimer().isActive());
    EXPECT_EQ(keys.scanner().quietTimer().interval(), 450);
    keys.scanner().quietPeriodElapsed();
    EXPECT_EQ(keys.scanner().bufferText(), "");
    QTest::keyClick(f.host.get(), Qt::Key_Return);
    drainQueuedCalls();
    EXPECT_TRUE(f.pos->cart().isEmpty());

    // Only a letter or a digit starts a scan.
    QTest::keyClick(f.host.get(), Qt::Key_Period, Qt::NoModifier);
    EXPECT_EQ(keys.scanner().bufferText(), "");

    // With shortcuts off a scan still reaches the cart (it is no shortcut),
    // the numpad keys do nothing, and F2 still focuses the search.
    f.changeSettings([](StoreSettings& s) { s.enableKeyboardShortcuts = false; });
    scan("4800000000017");
    EXPECT_EQ(qtyOf("p-coke"), 1);
    f.host->setFocus();
    QTest::keyClick(f.host.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(qtyOf("p-coke"), 1);
    QTest::keyClick(f.host.get(), Qt::Key_F2);
    EXPECT_TRUE(f.search->hasFocus());
}

TEST_F(PosScannerKeysTest, LookupOutcomes) {
    f.keys();
    scan("9999000");
    EXPECT_TRUE(f.messaged("Product not found: 9999000"));
    scan("4800000000031");
    EXPECT_TRUE(f.messaged("Product is out of stock: Sold Out Chips"));
    EXPECT_TRUE(f.pos->cart().isEmpty());

    // Two products with one barcode: the match sheet, nothing added until a row is chosen.
    scan("7777");
    QWidget* sheet = f.panel("barcodeMatchPanel");
    ASSERT_NE(sheet, nullptr);
    auto* list = sheet->findChild<QListWidget*>("barcodeMatchList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(1)->text().startsWith("Twin B\nBarcode 7777"));
    EXPECT_TRUE(f.pos->cart().isEmpty());
    emit list->itemActivated(list->item(1));
    EXPECT_EQ(qtyOf("p-twin-b"), 1);
    EXPECT_EQ(f.panel("barcodeMatchPanel"), nullptr);

    // A product with variants opens the variant dialog instead of being added.
    f.clock.advance(1s);
    scan("4800000000024");
    EXPECT_NE(f.panel("variantSelectionPanel"), nullptr);
    EXPECT_EQ(qtyOf("p-tea"), 0);
}

TEST_F(PosScannerKeysTest, ScanIntoTheFocusedSearchFieldGoesThroughItsSubmit) {
    PosShortcuts& keys = f.keys();
    QObject::connect(f.search, &QLineEdit::returnPressed, f.search, [&] { keys.submitSearch(f.search->text()); });
    f.search->setFocus();
    QTest::keyClicks(f.search, "4800000000017");
    EXPECT_EQ(f.search->text(), "4800000000017");  // the characters are the field's
    EXPECT_EQ(keys.scanner().bufferText(), "");
    QTest::keyClick(f.search, Qt::Key_Return);
    EXPECT_EQ(qtyOf("p-coke"), 1);
    EXPECT_EQ(f.search->text(), "");  // cleared afterwards, and still focused
    EXPECT_TRUE(f.search->hasFocus());
}

TEST_F(PosScannerKeysTest, NumpadKeysActOnTheEarliestLineWithoutASelection) {
    f.keys();
    f.pos->addToCartWithQuantity(f.coke, 1);
    f.pos->addToCartWithQuantity(f.latte, 1, QStringLiteral("Large"), 15);
    f.host->setFocus();
    QTest::keyClick(f.host.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(qtyOf("p-coke"), 2);
    QTest::keyClick(f.host.get(), Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(f.host.get(), Qt::Key_Minus);
    EXPECT_EQ(qtyOf("p-coke"), 0);  // reaching zero removes the line without asking
    ASSERT_EQ(f.pos->cart().size(), 1);

    QTest::keyClick(f.host.get(), Qt::Key_Delete);
    QWidget* ask = f.panel("removeCartItemDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QPushButton*>("removeCartItemDialogConfirm")->text(), "Remove (Enter)");
    ask->findChild<QPushButton*>("removeCartItemDialogConfirm")->click();
    EXPECT_TRUE(f.pos->cart().isEmpty());

    // In a text field the numpad keys are the field's.
    f.pos->addToCartWithQuantity(f.coke, 1);
    f.search->setFocus();
    QTest::keyClick(f.search, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(qtyOf("p-coke"), 1);
}

TEST_F(PosScannerKeysTest, FunctionKeysFollowTheSavedMap) {
    f.services->core().preferences().setValue(ShortcutService::kPreferenceKey, R"({"F4":"payment","F9":"none"})");
    PosShortcuts& keys = f.keys();
    EXPECT_EQ(keys.assignments().value("F4"), "payment");
    f.host->setFocus();
    QTest::keyClick(f.host.get(), Qt::Key_F4);
    drainQueuedCalls();
    EXPECT_TRUE(f.messaged("Cart is empty."));
    EXPECT_EQ(f.flow->checkoutDialog(), nullptr);

    f.pos->addToCartWithQuantity(f.coke, 1);
    QTest::keyClick(f.host.get(), Qt::Key_F9);  // assigned "none": nothing
    drainQueuedCalls();
    EXPECT_EQ(f.flow->checkoutDialog(), nullptr);
    // Function keys work while a text field has the focus.
    f.search->setFocus();
    QTest::keyClick(f.search, Qt::Key_F4);
    drainQueuedCalls();
    ASSERT_NE(f.flow->checkoutDialog(), nullptr);
    EXPECT_TRUE(f.flow->checkoutDialog()->amountField()->lineEdit()->hasFocus());

    // F10 before any sale; F8 asks before clearing.
    keys.runAction("print_receipt");
    EXPECT_TRUE(f.messaged("No completed receipt yet."));
    qobject_cast<ModalPanel*>(f.panel("posCheckoutPanel"))->reject();
    keys.runAction("clear_cart");
    QWidget* ask = f.panel("confirmShortcutDialog");
    ASSERT_NE(ask, nullptr);
    ask->findChild<QPushButton*>("confirmShortcutDialogCancel")->click();
    EXPECT_EQ(f.pos->cart().size(), 1);
    keys.runAction("clear_cart");
    f.panel("confirmShortcutDialog")->findChild<QPushButton*>("confirmShortcutDialogConfirm")->click();
    EXPECT_TRUE(f.pos->cart().isEmpty());
    keys.runAction("recall_hold");
    ASSERT_FALSE(f.routes.isEmpty());
    EXPECT_EQ(f.routes.last().first, "/open-bills");
}

}  // namespace

#include <QLabel>

namespace {

TEST(PosShortcutLegend, ChipsForTheAssignedKeys) {
    ShortcutAssignments map = ShortcutService::defaultAssignments();
    map.insert("F6", "none");
    std::unique_ptr<QWidget> legend(buildShortcutLegend(map));
    QStringList chips;
    for (QLabel* chip : legend->findChildren<QLabel*>()) chips << chip->text();
    EXPECT_EQ(chips.size(), 4);
    auto* f9 = legend->findChild<QLabel*>("posShortcutChip_F9");
    ASSERT_NE(f9, nullptr);
    EXPECT_EQ(f9->text(), "F9 Payment");
    EXPECT_EQ(f9->toolTip(), "Payment");
    EXPECT_EQ(legend->findChild<QLabel*>("posShortcutChip_F6"), nullptr);
}

}  // namespace
