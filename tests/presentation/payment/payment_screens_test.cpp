/*
 * Drives the payment screen and the open bills screen by clicking and typing, then checks the
 * messages shown, the callbacks made and, for payments, the rows stored. The payment tests share
 * one fixture: a test prepares shift, rights, settings and cart, calls open() to build the screen
 * over lambdas that record into lists, then confirms and answers the dialog. A payment may pass
 * through buyer checks, manager approval, the confirm dialog, serial capture or device
 * registration before it is stored, and the tests check that a stop at one of these steps stores
 * no sale. The open bills tests need no fixture and feed the screen from local lists.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/accounts_wiring.h"
#include "app/core_wiring.h"
#include "app/pos_flow_wiring.h"
#include "models/store_settings.h"
#include "presentation/screens/open_bills/open_bills_screen.h"
#include "presentation/screens/payment/payment_screen.h"
#include "presentation/screens/pos/buyer_details_section.h"
#include "presentation/screens/pos/device_registration_panel.h"
#include "support/event_loop.h"
#include "support/pos_flow_fixture.h"
#include "support/theme_check.h"
#include "utils/app_error.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/numeric_keypad.h"

using namespace qpos;

namespace {

// The cart must be filled and the shift opened through f; open() is called by the test itself, so
// that these steps and changes of settings can come first.
class PaymentScreenTest : public ::testing::Test {
protected:
    test::PosFlowFixture f;
    QStringList previews;
    // One inner list is added per markSerialsSold call, so the outer size counts calls and the
    // inner size counts units.
    QList<QList<ElectronicsSoldSerialInput>> marked;
    QList<Customer> savedBuyers;
    // Declared after f, so it is destroyed before f and its host widget. The screen is a child of
    // that host, and going first it detaches itself, which keeps the host from deleting it a
    // second time.
    std::unique_ptr<PaymentScreen> screen;

    void open() {
        PaymentScreen::Dependencies deps;
        deps.pos = f.pos.get();
        deps.settings = &f.services->core().settings();
        // Asks the fixture's rights at the time of the call, so a right refused after the screen
        // is open still counts at the next confirm.
        deps.can = [this](const QString& key) { return f.rights.can(key); };
        deps.currentUser = [this] { return std::optional<User>(f.cashier); };
        deps.serialCaptureOn = [] { return true; };
        deps.serials.available = [](const CartItem&) {
            return QList<ElectronicsSerialItem>{{.id = "u1", .serialNumber = "SN-1", .imeiNumber = ""},
                                                {.id = "u2", .serialNumber = "SN-2", .imeiNumber = ""}};
        };
        // The comparison is exact and in capitals, so typing "sold-1" is refused only if the
        // screen turns it into "SOLD-1" before asking.
        deps.serials.isSold = [](const QString& serial, const QString&) { return serial == "SOLD-1"; };
        deps.markSerialsSold = [this](const QString&, const QList<ElectronicsSoldSerialInput>& units, const QString&,
                                      const QString&) { marked << units; };
        deps.saveBuyer = [this](const Customer& c) { savedBuyers << c; };
        deps.openPreview = [this](const QString& id) { previews << id; };
        deps.showMessage = [this](const QString& t) { f.messages << t; };
        deps.clock = &f.clock;
        deps.registerDevice = checkoutDeviceRegistration(*f.services);
        deps.discountApproval = discountApprovalDependencies(*f.services);
        screen = std::make_unique<PaymentScreen>(deps, f.host.get());
        screen->resize(1366, 768);
        screen->show();
    }
    // Returns false when the confirm dialog is not open, so that ASSERT_TRUE around it ends the
    // test at that point rather than going on without an answer.
    bool answerConfirm(bool yes) {
        QWidget* panel = f.panel("paymentConfirmDialog");
        if (!panel) return false;
        panel->findChild<QPushButton*>(yes ? "paymentConfirmDialogConfirm" : "paymentConfirmDialogCancel")->click();
        return true;
    }
    int sales() { return f.count("transactions"); }
};

TEST_F(PaymentScreenTest, CashSaleThroughTheKeypadStoresItAndOpensThePreview) {
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 2);
    open();
    // Fails only if the button is enabled while no cash is typed and the total is above zero; a
    // disabled button or a zero total passes.
    ASSERT_FALSE(screen->confirmButton()->isEnabled() && screen->state().cashText.isEmpty() && f.pos->total() > 0);
    for (const char* key : {"5", "0", "0"})
        screen->keypad()->findChild<QPushButton*>(NumericKeypad::objectNameForKey(key))->click();
    EXPECT_EQ(screen->state().cashText, "500");
    ASSERT_TRUE(screen->state().canConfirm());
    // Read before the sale, because a completed payment empties the cart and the stored row is
    // later compared with this amount.
    const double total = f.pos->total();
    screen->confirm();
    EXPECT_TRUE(screen->state().confirming);
    // Cancel comes first to show that it clears the confirming state and stores nothing, and that
    // the same screen can then be confirmed again.
    ASSERT_TRUE(answerConfirm(false));
    EXPECT_FALSE(screen->state().confirming);
    EXPECT_EQ(sales(), 0);

    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    ASSERT_EQ(sales(), 1);
    ASSERT_EQ(previews.size(), 1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
    // Change is the 500 keyed in less the total. The amounts are doubles, so they are compared
    // within 0.001 rather than for equality.
    EXPECT_EQ(f.count("transactions", "id = ? AND ABS(grand_total - ?) < 0.001 AND ABS(change_amount - ?) < 0.001",
                      {previews.first(), total, 500 - total}),
              1);
}

// Numbering refuses this device: the payment screen offers its registration;
// once the owner's PIN registers it the same sale is stored and previewed.
TEST_F(PaymentScreenTest, ARefusedDeviceIsRegisteredWithAnOwnersPinAndThePaymentCompletes) {
    f.openShift();
    // The PIN given here is the one typed into the registration panel further down, so the two
    // must stay the same.
    f.unregisterThisDevice("4321");
    f.pos->addToCartWithQuantity(f.coke, 1);
    open();
    screen->setCashText("100");
    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    // The confirm dialog was accepted, yet the refusal leaves no row behind; the sale counted
    // later is therefore the first and only one.
    EXPECT_EQ(sales(), 0);
    QWidget* offer = f.panel("deviceRegistrationPanel");
    ASSERT_NE(offer, nullptr);
    // The screen is no longer confirming while the offer is open, so the payment is started anew
    // by the registration rather than left hanging.
    EXPECT_FALSE(screen->state().confirming);
    auto* registration = offer->findChild<DeviceRegistrationPanel*>();
    registration->pinField()->setText("4321");
    ASSERT_TRUE(registration->submit());
    ASSERT_TRUE(test::waitFor([&] { return previews.size() == 1; }));
    EXPECT_EQ(f.panel("deviceRegistrationPanel"), nullptr);
    EXPECT_TRUE(f.messaged("This device is now terminal 001 (Terminal 1) of Main Branch."));
    ASSERT_EQ(sales(), 1);
    // The row must carry an invoice number, which shows that numbering now accepts the device, and
    // the 100 typed before the refusal, which shows that the cash entry outlived the registration.
    EXPECT_EQ(f.count("transactions", "id = ? AND invoice_number <> '' AND ABS(cash_received - 100) < 0.001",
                      {previews.first()}),
              1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
}

// The cashier may not give a discount alone: the manager chosen approves it
// with their PIN before the payment is confirmed. A wrong PIN is said under
// the field and Cancel keeps the screen and the cart as they were.
TEST_F(PaymentScreenTest, ADiscountIsApprovedByAManagerBeforeThePayment) {
    User manager;
    manager.id = "u-mgr";
    manager.name = "Mina";
    manager.username = "mina";
    manager.role = "manager";
    manager.pin = "2468";
    f.services->accounts().users().saveUserLocally(manager, "manager-password-1");
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 2);
    f.pos->setOrderDiscount(5);
    // A precondition: without an unapproved discount, confirm() would not need the approval panel
    // this test looks for.
    ASSERT_TRUE(f.pos->hasUnapprovedDiscount());
    open();
    screen->setCashText("1000");
    // The panel is looked up at each use, not kept in a pointer, because it closes on Cancel and
    // another is opened by the second confirm.
    auto approval = [&] { return f.panel("discountApprovalPanel"); };
    auto pinField = [&] { return approval()->findChild<AppTextField*>("discountManagerPinField"); };
    auto press = [&](const char* name) { approval()->findChild<QPushButton*>(name)->click(); };

    screen->confirm();
    ASSERT_NE(approval(), nullptr);
    // The approval comes before the confirm dialog, so the two must not be open together.
    EXPECT_EQ(f.panel("paymentConfirmDialog"), nullptr);
    EXPECT_EQ(approval()->findChild<QComboBox*>("discountApproverBox")->currentText(), "Mina");
    pinField()->setText("1111");
    press("discountApprovalApprove");
    // The PIN's answer may arrive through the event loop, so the test waits for the error text
    // before reading it.
    ASSERT_TRUE(test::waitFor([&] { return !pinField()->errorText().isEmpty(); }));
    EXPECT_EQ(pinField()->errorText(), "Manager approval failed. Check the PIN.");
    EXPECT_EQ(f.panel("paymentConfirmDialog"), nullptr);
    press("discountApprovalCancel");
    EXPECT_EQ(approval(), nullptr);
    EXPECT_FALSE(screen->state().confirming);
    // size() counts cart lines, not units: two of the same product make one line.
    EXPECT_EQ(f.pos->cart().size(), 1);
    EXPECT_DOUBLE_EQ(f.pos->orderDiscount(), 5);
    EXPECT_EQ(sales(), 0);

    // Cancel approved nothing, so confirming again has to bring the approval panel back.
    screen->confirm();
    ASSERT_NE(approval(), nullptr);
    pinField()->setText("2468");
    press("discountApprovalApprove");
    ASSERT_TRUE(test::waitFor([&] { return f.panel("paymentConfirmDialog") != nullptr; }));
    EXPECT_EQ(approval(), nullptr);
    ASSERT_TRUE(answerConfirm(true));
    ASSERT_EQ(sales(), 1);
    EXPECT_EQ(f.count("transactions", "ABS(discount_total - 5) < 0.001"), 1);
    // The one failure logged is the "1111" attempt; Cancel and the right PIN add no further entry.
    EXPECT_EQ(f.count("audit_logs", "action = 'MANAGER_PIN_FAILED'"), 1);
}

// A method that needs a reference takes the typing into its reference field.
TEST_F(PaymentScreenTest, GCashPutsTheFocusInItsReference) {
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 1);
    open();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // window is activated before focus is checked.
    screen->activateWindow();
    screen->selectMethod("GCash");
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == screen->referenceField()->lineEdit(); }));
}

TEST_F(PaymentScreenTest, RefusalsStoreNothing) {
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 1);
    open();
    // Credit needs a customer and none is chosen, so the refusal comes before the confirm dialog
    // opens.
    screen->selectMethod("Utang / Credit");
    screen->confirm();
    EXPECT_TRUE(f.messaged("Select a customer before using Utang / Credit."));
    EXPECT_EQ(f.panel("paymentConfirmDialog"), nullptr);

    f.refuse({"sales.complete"});
    screen->selectMethod("Cash");
    // 1000 is ample for one item, so the missing right is what stops the sale and not a lack of
    // cash.
    screen->setCashText("1000");
    screen->confirm();
    EXPECT_TRUE(f.messaged("Permission denied. Contact an Owner or Admin."));
    EXPECT_EQ(sales(), 0);
}

TEST_F(PaymentScreenTest, SerialCaptureRefusesRepeatsAndSoldUnitsAndCancelKeepsTheCart) {
    f.openShift();
    // A copy is changed, so the fixture's own product stays unserialized. Quantity 2 then asks for
    // two different serials.
    Product phone = f.coke;
    phone.isSerializedItem = phone.serialNumberRequired = true;
    f.pos->addToCartWithQuantity(phone, 2);
    open();
    screen->setCashText("10000");
    // Gives null while the capture panel is closed, which lets waitFor poll it between units;
    // use() has no such check and needs the panel open.
    auto dialogField = [&](const char* name) {
        QWidget* panel = f.panel("serialCapturePanel");
        return panel ? panel->findChild<AppTextField*>(name) : nullptr;
    };
    auto use = [&] { f.panel("serialCapturePanel")->findChild<QPushButton*>("serialCaptureUse")->click(); };

    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    ASSERT_NE(dialogField("serialCaptureSerialField"), nullptr);
    use();
    EXPECT_TRUE(f.messaged("Enter serial number or IMEI."));
    dialogField("serialCaptureSerialField")->setText("sold-1");
    use();
    EXPECT_TRUE(f.messaged("This serial was already sold."));
    // "sn-9" is not among the available units offered by open(), yet it is accepted as the first
    // of the two, so a typed serial need not be in that list.
    dialogField("serialCaptureSerialField")->setText("sn-9");
    use();
    ASSERT_TRUE(test::waitFor([&] { return dialogField("serialCaptureSerialField") != nullptr; }));
    // Spaces and letter case are ignored when repeats are looked for: " SN-9 " and the earlier
    // "sn-9" count as the same unit.
    dialogField("serialCaptureSerialField")->setText(" SN-9 ");
    use();
    EXPECT_TRUE(f.messaged("This serial is already selected."));
    f.panel("serialCapturePanel")->findChild<QPushButton*>("serialCaptureCancel")->click();
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(f.pos->cart().size(), 1);
    EXPECT_FALSE(screen->state().confirming);
    EXPECT_TRUE(marked.isEmpty());

    // The cancelled capture leaves nothing behind: two serials are asked for again, and SN-9 is
    // not among the units marked.
    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    for (const char* serial : {"SN-1", "SN-2"}) {
        ASSERT_TRUE(test::waitFor([&] { return dialogField("serialCaptureSerialField") != nullptr; }));
        dialogField("serialCaptureSerialField")->setText(serial);
        use();
    }
    ASSERT_EQ(sales(), 1);
    // Both units of the line go out in one call, in the order they were entered, so index 1 is
    // SN-2.
    ASSERT_EQ(marked.size(), 1);
    ASSERT_EQ(marked.first().size(), 2);
    EXPECT_EQ(marked.first()[1].serialNumber, "SN-2");
}

TEST_F(PaymentScreenTest, FractionalSerialQuantityIsRefused) {
    f.openShift();
    Product phone = f.coke;
    phone.isSerializedItem = phone.serialNumberRequired = true;
    // 1.5 units cannot be matched to whole serials. The refusal comes after the confirm dialog and
    // before the capture panel, so no serial is asked for.
    f.pos->addToCartWithQuantity(phone, 1.5);
    open();
    screen->setCashText("10000");
    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    EXPECT_TRUE(f.messaged(phone.name + " needs a whole-number quantity for serial tracking."));
    EXPECT_EQ(f.panel("serialCapturePanel"), nullptr);
    EXPECT_EQ(sales(), 0);
}

TEST_F(PaymentScreenTest, BuyerSavedAfterTheSaleAndRequiredDetailsChecked) {
    // The TIN switch causes the refusal below, saving to the list causes the saveBuyer call, and
    // with the preview off the saved panel is what appears after the sale.
    f.changeSettings([](StoreSettings& s) {
        s.customerInvoiceRequireTin = true;
        s.customerInvoiceSaveToList = true;
        s.receiptPreviewAfterPayment = false;
    });
    f.openShift();
    f.pos->addToCartWithQuantity(f.coke, 1);
    open();
    ASSERT_NE(screen->buyerSection(), nullptr);
    screen->setCashText("1000");
    screen->buyerSection()->findChild<AppTextField*>("buyerNameField")->setText("Ana Cruz");
    screen->confirm();
    EXPECT_TRUE(f.messaged("Customer TIN is required."));
    screen->buyerSection()->findChild<AppTextField*>("buyerTinField")->setText("123-456");
    screen->confirm();
    ASSERT_TRUE(answerConfirm(true));
    ASSERT_EQ(sales(), 1);
    // One entry, although confirm() ran twice: the attempt refused for its missing TIN saved no
    // buyer.
    ASSERT_EQ(savedBuyers.size(), 1);
    EXPECT_EQ(savedBuyers.first().tin, "123-456");
    QWidget* saved = f.panel("paymentSavedPanel");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->findChild<QLabel*>("paymentSavedText")->text(), "Payment saved.");
}

TEST(OpenBillsScreenTest, FilterPayRefusedElsewhereAndVoidWithReason) {
    QStringList messages;
    QList<OpenBillRepository::BillPayment> payments;
    QStringList voids;
    PosTransaction a;
    a.id = "b1";
    a.invoiceNumber = "SI-1";
    a.status = "unpaid";
    a.notes = "Table: 4";
    a.grandTotal = 120;
    // The copy keeps the unpaid status and the total of 120, so the two bills differ in id,
    // number, notes and customer.
    PosTransaction b = a;
    b.id = "b2";
    b.invoiceNumber = "SI-2";
    b.notes = {};
    b.customerName = "Maria";
    QList<PosTransaction> open = {a, b};
    OpenBillsScreen::Dependencies deps;
    deps.loadBills = [&] { return open; };
    deps.pay = [&](const OpenBillRepository::BillPayment& p) {
        // Throws before recording, so a refused payment leaves the list empty and the screen has
        // to turn the error into a message.
        if (p.saleId == "b2") throw AppError::state(OpenBillRepository::kNotOpen);
        payments << p;
    };
    deps.voidBill = [&](const QString& id, const QString& reason) { voids << id + ":" + reason; };
    deps.showMessage = [&](const QString& t) { messages << t; };
    OpenBillsScreen screen(deps);
    screen.resize(1366, 768);
    screen.show();

    // The search ignores case and finds the customer name, which only the second bill has.
    screen.setSearch("maria");
    ASSERT_EQ(screen.shownBills().size(), 1);
    // Cleared before the status filter is set, so that the empty result comes from the filter
    // alone.
    screen.setSearch("");
    screen.setStatusFilter("Kitchen Ready");
    EXPECT_TRUE(screen.shownBills().isEmpty());
    screen.setStatusFilter("All");

    // The panel open now (a closed one may linger until it is deleted).
    auto openPanel = [&](const char* name) -> ModalPanel* {
        for (ModalPanel* p : screen.findChildren<ModalPanel*>(name))
            if (!p->isClosed()) return p;
        return nullptr;
    };
    // The ASSERT inside returns from this lambda only; the test itself goes on, and the checks
    // after the call then fail.
    auto payNow = [&](const PosTransaction& bill) {
        screen.payBill(bill);
        auto* panel = openPanel("openBillPayPanel");
        ASSERT_NE(panel, nullptr);
        panel->findChild<QPushButton*>("openBillPayNow")->click();
    };
    payNow(b);
    EXPECT_TRUE(messages.contains(QStringLiteral("Unable to pay bill: ") + OpenBillRepository::kNotOpen));
    EXPECT_TRUE(payments.isEmpty());
    // With keyboard shortcuts off, F2 leaves the amount alone.
    screen.payBill(a);
    ModalPanel* pay = openPanel("openBillPayPanel");
    ASSERT_NE(pay, nullptr);
    auto* amount = pay->findChild<AppTextField*>("openBillPayAmountField");
    // 1 is less than the 120 owed, so paying stays disabled; had F2 filled in the amount, the text
    // would have changed.
    amount->setText("1");
    QTest::keyClick(amount->lineEdit(), Qt::Key_F2);
    EXPECT_EQ(amount->text(), "1");
    EXPECT_FALSE(pay->findChild<QPushButton*>("openBillPayNow")->isEnabled());
    // Closes the panel holding the typed "1". payNow() opens a new one and leaves its amount
    // untouched, so the 120 received is the bill's own total filled in beforehand.
    pay->reject();
    payNow(a);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments.first().receivedAmount, 120);
    EXPECT_EQ(payments.first().paymentMethod, "Cash");
    EXPECT_TRUE(messages.contains("SI-1 paid and saved to sales."));

    // The bill whose payment was refused can still be voided.
    screen.voidBill(b);
    auto* panel = openPanel("openBillVoidPanel");
    ASSERT_NE(panel, nullptr);
    auto* confirm = panel->findChild<QPushButton*>("openBillVoidConfirm");
    EXPECT_FALSE(confirm->isEnabled()) << "a void needs its reason";
    panel->findChild<AppTextField*>("openBillVoidReasonField")->setText("Customer left");
    confirm->click();
    EXPECT_EQ(voids, QStringList({"b2:Customer left"}));
    EXPECT_TRUE(messages.contains("SI-2 voided."));
}

// A theme switch recolours the count and the bills' status pills in place.
TEST(OpenBillsScreenTest, ASwitchOfThemeRecoloursThePills) {
    test::ThemeScope theme(false);
    PosTransaction bill;
    bill.id = "b1";
    bill.invoiceNumber = "SI-1";
    bill.status = "unpaid";
    bill.grandTotal = 120;
    OpenBillsScreen::Dependencies deps;
    // Only the loader is set, because this test neither pays nor voids a bill.
    deps.loadBills = [bill] { return QList<PosTransaction>{bill}; };
    OpenBillsScreen screen(deps);
    screen.resize(1366, 768);
    screen.show();
    // Lets pending layout and paint events run, so the pills are in place before the theme is
    // switched.
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.shownBills().size(), 1);
    EXPECT_GE(test::expectThemeSwitchFollowed(screen).pills, 3) << "the count, the status and the time";
}

}  // namespace
