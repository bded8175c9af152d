/*
 * Tests the dialogs and the checkout bar around the cart: choosing a product's variants, opening a
 * shift, and the narrow and wide forms of the mobile bar. The tests act on real widgets found by
 * object name and check what reaches the cart or the shift store held by the shared fixture. A
 * choice joins the cart, and a shift is opened, only when the dialog is completed; closing or
 * refusing leaves them unchanged. A last test builds the whole application object to check that
 * its open-shift and receipt-printing hooks are connected.
 */
#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "presentation/screens/pos/open_shift_dialog.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "presentation/screens/pos/variant_selection_dialog.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "widgets/app_text_field.h"

using namespace qpos;

namespace {

class PosDialogsTest : public ::testing::Test {
protected:
    test::PosFlowFixture f;

    // Null when the panel is closed or holds no such dialog. The pointer belongs to the open
    // panel, so it must be fetched again after the dialog is closed and reopened.
    VariantSelectionDialog* variantDialog() {
        QWidget* panel = f.panel("variantSelectionPanel");
        return panel ? panel->findChild<VariantSelectionDialog*>() : nullptr;
    }
};

TEST_F(PosDialogsTest, VariantChoiceJoinsTheCartInTickingOrder) {
    f.flow->chooseVariant(f.host.get(), f.latte);
    VariantSelectionDialog* dialog = variantDialog();
    ASSERT_NE(dialog, nullptr);
    // Size is a required group, so Add stays disabled until one of its options is picked.
    EXPECT_EQ(dialog->noticeText(), "Required: Size");
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    EXPECT_EQ(dialog->findChild<QLabel*>("variantBasePrice")->text(), "PHP 100.00");

    // Pearl is clicked three times: on, off, on again. Taking it off loses its place, so it ends
    // up after Cheese and the line reads "Large, Cheese, Pearl".
    for (const char* option : {"Large", "Pearl", "Cheese", "Pearl", "Pearl"}) dialog->optionCard(option)->click();
    EXPECT_EQ(dialog->noticeText(), "Required options complete");
    // The total covers the size as well: Large adds 15, Cheese and Pearl add 30 together, and 100
    // + 45 gives the 145 charged per unit.
    EXPECT_EQ(dialog->findChild<QLabel*>("variantAddOnTotal")->text(), "PHP 45.00");
    EXPECT_EQ(dialog->findChild<QLabel*>("variantTotal")->text(), "PHP 145.00");
    EXPECT_EQ(dialog->addButton()->accessibleName(), "Add PHP 145.00");
    ASSERT_TRUE(dialog->addButton()->isEnabled());
    dialog->addButton()->click();

    ASSERT_EQ(f.pos->cart().size(), 1);
    const CartItem& line = f.pos->cart().first();
    EXPECT_EQ(line.variantName.value_or(""), "Large, Cheese, Pearl");
    EXPECT_DOUBLE_EQ(line.unitPrice, 145);
    EXPECT_EQ(line.variantDetailLines().first(), "Size: Large +PHP 15.00");
    EXPECT_EQ(f.panel("variantSelectionPanel"), nullptr);
}

TEST_F(PosDialogsTest, VariantDialogClosedAddsNothingAndEscapeCancels) {
    f.flow->chooseVariant(f.host.get(), f.latte);
    VariantSelectionDialog* dialog = variantDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("variantDialogCancel")->text(), "Cancel (Esc)");
    // Completes the required choice first, so the empty cart after Escape shows that a finished
    // selection is dropped too.
    dialog->optionCard("Large")->click();
    // The key is sent to the Add button, not to the panel, so Escape has to work from a control
    // inside the dialog.
    QTest::keyClick(dialog->addButton(), Qt::Key_Escape);
    EXPECT_EQ(f.panel("variantSelectionPanel"), nullptr);
    EXPECT_TRUE(f.pos->cart().isEmpty());

    // Wholesale mode prices the base at the wholesale price.
    Product tea = f.latte;
    tea.wholesalePrice = 80;
    // Set before the dialog is opened, so that its base price is 80 rather than the 100 shown in
    // normal mode.
    f.pos->setWholesaleMode(true);
    f.flow->chooseVariant(f.host.get(), tea);
    ASSERT_NE(variantDialog(), nullptr);
    EXPECT_EQ(variantDialog()->findChild<QLabel*>("variantBasePrice")->text(), "PHP 80.00");
    variantDialog()->findChild<QAbstractButton*>("variantDialogClose")->click();
    EXPECT_TRUE(f.pos->cart().isEmpty());
}

TEST_F(PosDialogsTest, OpenShiftDialogKeepsItsInputsOnRefusal) {
    OpenShiftDialog::Dependencies deps;
    deps.shifts = f.shifts.get();
    deps.settings = &f.services->core().settings();
    deps.clock = &f.clock;
    deps.currentUser = [&] { return std::optional<User>(f.cashier); };
    deps.showMessage = [&](const QString& text) { f.messages << text; };
    // Holds three states: empty while the callback has not run, false when the dialog was refused,
    // true when a shift was opened.
    std::optional<bool> result;

    // Without the right: a message and no dialog.
    deps.can = [](const QString&) { return false; };
    EXPECT_EQ(OpenShiftDialog::open(f.host.get(), deps, [&](bool opened) { result = opened; }), nullptr);
    EXPECT_TRUE(f.messaged("You do not have permission to open a shift."));
    // The callback also runs when no dialog is made, so the caller is not left waiting for an
    // answer.
    EXPECT_EQ(result, false);

    deps.can = [](const QString& key) { return key == QLatin1String("shift.open"); };
    result.reset();
    ModalPanel* panel = OpenShiftDialog::open(f.host.get(), deps, [&](bool opened) { result = opened; });
    ASSERT_NE(panel, nullptr);
    auto* dialog = panel->findChild<OpenShiftDialog*>();
    EXPECT_EQ(dialog->findChild<QLabel*>("openShiftCashier")->text(), "Cashier: Carla");
    // The date comes from the fixture's clock passed in the dependencies, not from the machine,
    // which keeps this text fixed.
    EXPECT_EQ(dialog->findChild<QLabel*>("openShiftDate")->text(), "Date: Jan 06, 2025");
    EXPECT_EQ(dialog->hoursField()->lineEdit()->placeholderText(), "Example: 8");
    // Empty, negative and non-numeric cash are each refused with the same message, hence the count
    // of three below.
    for (const char* bad : {"", "-5", "abc"}) {
        dialog->openingCashField()->setText(bad);
        EXPECT_FALSE(dialog->start()) << bad;
    }
    EXPECT_EQ(f.messages.count("Enter a valid opening cash amount."), 3);
    // A tap beside the dialog leaves it open.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(panel->isClosed());
    // Refused starts and the tap outside do not run the callback; it stays empty until the dialog
    // has a result.
    EXPECT_FALSE(result.has_value());

    dialog->openingCashField()->setText("1500");
    dialog->hoursField()->setText("eight");
    dialog->notesField()->setText("Morning");
    EXPECT_FALSE(dialog->start());  // hours that do not read are refused, never dropped
    // Hours are optional: left empty they are stored as no value, while text such as "eight"
    // blocks the start.
    dialog->hoursField()->setText(QString());
    ASSERT_TRUE(dialog->start());
    EXPECT_EQ(result, true);
    EXPECT_TRUE(f.messaged("Shift opened successfully."));
    ASSERT_TRUE(f.shifts->activeShift().has_value());
    EXPECT_DOUBLE_EQ(f.shifts->activeShift()->openingCash, 1500);
    EXPECT_FALSE(f.shifts->activeShift()->expectedHours.has_value());

    // A second shift is refused by the view model, and the dialog keeps what was typed.
    ModalPanel* again = OpenShiftDialog::open(f.host.get(), deps, {});
    auto* second = again->findChild<OpenShiftDialog*>();
    // 200 is a valid amount, so the refusal can only come from the shift that is already open.
    second->openingCashField()->setText("200");
    EXPECT_FALSE(second->start());
    EXPECT_FALSE(again->isClosed());
    EXPECT_EQ(second->openingCashField()->text(), "200");
    EXPECT_TRUE(f.messaged(CashierShiftViewModel::kAlreadyOpenHere));
}

}  // namespace

#include "app/quorvel_pos_app.h"
#include "presentation/screens/pos/pos_mobile_checkout_bar.h"
#include "support/fake_access_context.h"

namespace {

TEST_F(PosDialogsTest, MobileCheckoutBarFollowsTheCartAndItsWidth) {
    PosMobileCheckoutBar bar(*f.pos);
    int cart = 0, pay = 0;
    QObject::connect(&bar, &PosMobileCheckoutBar::cartRequested, [&] { ++cart; });
    QObject::connect(&bar, &PosMobileCheckoutBar::checkoutRequested, [&] { ++pay; });
    // 339 is the widest compact size: one pixel more, at 340, switches to the wide layout with its
    // longer button texts.
    bar.resize(339, 110);
    bar.show();
    EXPECT_TRUE(bar.isCompact());
    EXPECT_EQ(bar.cartButton()->text(), "Cart");
    EXPECT_EQ(bar.payButton()->text(), "Pay");
    EXPECT_FALSE(bar.payButton()->isEnabled());
    f.pos->addToCartWithQuantity(f.coke, 2);
    // The summary counts cart lines, not units, so two of the same product read as "1 item". The
    // bar picks up the cart's change without being told to refresh.
    EXPECT_EQ(bar.summary()->text(), "1 item");
    ASSERT_TRUE(bar.payButton()->isEnabled());
    // Pay is clicked in the compact layout and the cart button in the wide one, so the counts of 1
    // cover a button in both layouts and show that resizing does not connect a signal twice.
    bar.payButton()->click();
    bar.resize(340, 80);
    EXPECT_FALSE(bar.isCompact());
    EXPECT_EQ(bar.cartButton()->text(), "View Cart");
    EXPECT_EQ(bar.payButton()->text(), "Checkout");
    bar.cartButton()->click();
    EXPECT_EQ(pay, 1);
    EXPECT_EQ(cart, 1);
}

// The application's wiring: the home shell's open-shift dialog is this one,
// and the receipt printer of the services is the one print path of a sale,
// which prints nothing while nobody is signed in.
TEST(PosWiring, HomeShellOpenShiftAndTheReceiptPrinter) {
    test::PosFlowFixture f;
    test::FakeAccessContext access;
    QuorvelPosApp app(f.services.get(), &access);
    // Stops the test if the hook is unset, because calling an empty std::function throws.
    ASSERT_TRUE(static_cast<bool>(app.homeShellDialogs().openShift));
    int closed = 0;
    // Nobody signed in: no "shift.open", so no dialog, and the shell hears it closed.
    app.homeShellDialogs().openShift(&app, [&] { ++closed; });
    EXPECT_EQ(closed, 1);

    std::optional<SaleReceiptPrinter::Outcome> outcome;
    f.services->counter().saleReceiptPrinter().printSaleReceipt("no-such-sale",
                                                      [&](SaleReceiptPrinter::Outcome o) { outcome = o; });
    // Checked without waiting, so the callback has to run before printSaleReceipt() returns.
    EXPECT_EQ(outcome, SaleReceiptPrinter::Outcome::failed);
}

}  // namespace
