/*
 * Drives the laundry order dialogs, sheets and compact card as a cashier would: each test opens
 * one through its show function or builds it directly, types and clicks, then reads back the
 * message bar, the widgets and the stored rows. The fixture joins a laundry repository, its view
 * model, a customer fixture and a fake clock in one screen context that is handed to every show
 * function. Widgets are found by object name under a shared window, which also hosts the message
 * bar. Rows written straight to the database reach the view model only after a load, so tests that
 * change them that way load again before opening anything.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "presentation/screens/laundry/laundry_customer_picker.h"
#include "presentation/screens/laundry/laundry_order_details.h"
#include "presentation/screens/laundry/laundry_order_dialog.h"
#include "presentation/screens/laundry/laundry_order_screens.h"
#include "presentation/screens/laundry/laundry_sms_sheets.h"
#include "repositories/laundry_fixture.h"
#include "support/customer_fixture.h"
#include "support/message_bar.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_viewmodel.h"
#include "widgets/app_button.h"
#include "widgets/app_messenger.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_panel.h"
#include "widgets/switch_button.h"

using namespace qpos;

namespace {

// The laundry counter of a terminal, shown in a 1366×768 window: a kilo
// service at 60, Ana (laundry cashier) signed in, the customer list beside.
class LaundryOrderScreens : public ::testing::Test {
protected:
    // The service row has to be in the database before vm.load(), because storedOrder() takes the
    // first loaded service and the new order dialog refuses to open without one. The window is
    // shown so that visibility checks on its children can hold.
    void SetUp() override {
        AppMessenger::reset();
        laundry.clerk.id = "u-ana";
        laundry.clerk.name = "Ana";
        laundry.clerk.role = "laundry_cashier";
        laundry.row("laundry_services", {{"id", "wash"}, {"name", "Wash & Fold"}, {"price", 60}});
        vm.load();
        window.resize(1366, 768);
        window.show();
        AppMessenger::attachHost(&window);
        context.laundry = &vm;
        context.customers = &customers.viewModel;
        context.clock = &clock;
    }
    // The message bar host is detached while the window still exists; the window is a member and
    // is destroyed only after this runs.
    void TearDown() override {
        AppMessenger::attachHost(nullptr);
        AppMessenger::reset();
    }
    template <typename T>
    T* find(const QString& name) {
        return window.findChild<T*>(name);
    }
    // Stores an order of quantity 2 through the repository and returns what createOrder() gives
    // back, so the caller has its id and number. The total is taken as given and need not be 2 ×
    // 60. Without a customerId the order is linked to no customer and counts towards nobody's
    // visits.
    LaundryOrder storedOrder(const QString& name, double total, const QString& customerId = {}) {
        LaundryOrder o;
        o.customerName = name;
        o.customerId = customerId;
        o.contactNumber = "09170001111";
        o.quantity = 2;
        o.total = total;
        o.subtotal = total;
        o.status = "new";
        return laundry.laundry->createOrder(o, vm.services().first());
    }

    // Binds the signed-in clerk to the repository fixture, so both exist before vm, which takes
    // pointers into them.
    struct Counter : test::LaundryFixture {
        test::DrawerUser clerk;
    } laundry;
    LaundryViewModel vm{*laundry.laundry, &laundry.clerk};
    test::CustomerFixture customers;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    // Declared after the view models and the clock, so it is destroyed before them, along with the
    // dialogs still parented to it that use them.
    QWidget window;
    LaundryOrderScreenContext context;
};

}  // namespace

// Walks one dialog from a refused save to a stored order. The first click must leave the panel
// open, so the same dialog can be completed and saved.
TEST_F(LaundryOrderScreens, ANewOrderIsTypedAndSaved) {
    ModalPanel* panel = showLaundryOrderDialog(&window, context);
    ASSERT_NE(panel, nullptr);
    auto* dialog = find<LaundryOrderDialog>("laundryOrderDialog");
    ASSERT_NE(dialog, nullptr);
    // Saving with nothing typed shows what is missing under the fields.
    dialog->saveButton()->click();
    EXPECT_EQ(test::messageBarText(), "Please complete the required fields.");
    EXPECT_EQ(dialog->nameField()->errorText(), "Customer name is required.");
    EXPECT_FALSE(panel->isClosed());

    // Typing a name clears the error at once, without another save.
    QTest::keyClicks(dialog->nameField()->lineEdit(), "Bea");
    EXPECT_EQ(dialog->nameField()->errorText(), "");
    // Selecting the text first makes the typed 2 replace the quantity already in the field instead
    // of being added to it.
    dialog->quantityField()->lineEdit()->selectAll();
    QTest::keyClicks(dialog->quantityField()->lineEdit(), "2");
    // 2 kilos at 60 give a total of 120, and with nothing paid the balance is the same 120.
    EXPECT_TRUE(dialog->summaryTexts().contains("Total PHP 120.00"));
    EXPECT_TRUE(dialog->summaryTexts().contains("Balance PHP 120.00"));
    EXPECT_EQ(dialog->visitsLabel()->text(), "New customer");
    EXPECT_TRUE(find<QLabel>("laundryOrderPayLaterNote")->isVisibleTo(dialog));
    dialog->saveButton()->click();
    EXPECT_EQ(test::messageBarText(), "Laundry order saved.");
    EXPECT_TRUE(panel->isClosed());
    ASSERT_EQ(vm.orders().size(), 1);
    // No payment method was chosen in the dialog, so this is the one a new order starts with.
    EXPECT_EQ(vm.orders().first().paymentMethod, "Pay Later");
}

// Covers the box that saves the typed name as a new customer together with the order. The role has
// to be set twice, once on the customer fixture and once on the laundry clerk, because the two
// view models each have their own signed-in user.
TEST_F(LaundryOrderScreens, TheCashierSavesANewCustomerFromTheDialog) {
    customers.signInAs("laundry_cashier");
    showLaundryOrderDialog(&window, context);
    auto* dialog = find<LaundryOrderDialog>("laundryOrderDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField()->lineEdit(), "Carlo Reyes");
    QTest::keyClicks(dialog->phoneField()->lineEdit(), "0918 765 4321");
    dialog->saveAsNewBox()->click();
    dialog->saveButton()->click();
    EXPECT_EQ(test::messageBarText(), "Customer saved and laundry order created.");
    ASSERT_EQ(customers.viewModel.allCustomers().size(), 1);
    const Customer added = customers.viewModel.allCustomers().first();
    EXPECT_EQ(added.name, "Carlo Reyes");
    // The number is stored in international form: the spaces go and the leading 0 becomes +63, so
    // 0918 765 4321 is kept as +639187654321.
    EXPECT_EQ(added.mobileNumber, "+639187654321");
    ASSERT_EQ(vm.orders().size(), 1);
    EXPECT_EQ(vm.orders().first().customerId, added.id);

    // A viewer's terminal: refused with the reason, the dialog stays open.
    customers.signInAs("viewer");
    laundry.clerk.role = "viewer";
    ModalPanel* panel = showLaundryOrderDialog(&window, context);
    // Searched from the new panel and not from the window, where the dialog of the first half may
    // still be found under the same name.
    dialog = panel->findChild<LaundryOrderDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField()->lineEdit(), "Dina Cruz");
    QTest::keyClicks(dialog->phoneField()->lineEdit(), "09181112222");
    dialog->saveAsNewBox()->click();
    dialog->saveButton()->click();
    EXPECT_EQ(test::messageBarText(), LaundryOrderForm::kAddCustomerRefused);
    EXPECT_FALSE(panel->isClosed());
    // A refused customer stops the order too: both counts stay at the one saved in the first half.
    EXPECT_EQ(customers.viewModel.allCustomers().size(), 1);
    EXPECT_EQ(vm.orders().size(), 1);
}

// Each refusal returns no panel or only puts up a message. The status is changed on the local copy
// alone, so the completed refusal follows from the order passed in; its row is still new.
TEST_F(LaundryOrderScreens, RefusalsBeforeTheDialogOpens) {
    LaundryOrder done = storedOrder("Bea", 120);
    done.status = "completed";
    bool closed = false;
    // The closing callback runs even though no dialog was opened, so a caller waiting for it is
    // not left hanging.
    EXPECT_EQ(showLaundryOrderDialog(&window, context, done, [&] { closed = true; }), nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(test::messageBarText(), laundry_rules::kEditLocked);

    handleLaundryOrderMenu(&window, context, done, "receipt");
    EXPECT_EQ(test::messageBarText(), laundry_rules::kEditLocked);  // a completed order prints: no message
    LaundryOrder open = storedOrder("Cora", 120);
    handleLaundryOrderMenu(&window, context, open, "receipt");
    EXPECT_EQ(test::messageBarText(), "Final receipt is available after completion.");

    // Done last, since storedOrder() needs an active service. The view model keeps its loaded list
    // until load() reads the change.
    laundry.sql().exec("UPDATE laundry_services SET is_active = 0");
    vm.load();
    EXPECT_EQ(showLaundryOrderDialog(&window, context), nullptr);
    EXPECT_EQ(test::messageBarText(), "No laundry services found. Please ask Admin to add services first.");
}

// Opens the dialog through the order menu's edit entry. Changing 2 kilos to 3 prices the order
// again at 3 × 60 = 180, while its number stays the same.
TEST_F(LaundryOrderScreens, TheEditDialogKeepsTheOrder) {
    const LaundryOrder o = storedOrder("Bea", 120);
    handleLaundryOrderMenu(&window, context, o, "edit");
    auto* dialog = find<LaundryOrderDialog>("laundryOrderDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), "Bea");
    EXPECT_EQ(dialog->quantityField()->text(), "2");
    dialog->quantityField()->setText("3");
    dialog->saveButton()->click();
    EXPECT_EQ(test::messageBarText(), "Order updated.");
    const LaundryOrder stored = *laundry.laundry->getOrder(o.id);
    EXPECT_EQ(stored.orderNumber, o.orderNumber);
    EXPECT_EQ(stored.total, 180);
}

// The 30 customers are numbered with two digits, c01 to c30, so that name order is also number
// order and the first page of 25 ends before Customer 26. Only number 7 has a mobile number, which
// makes a search by phone give a single row.
TEST_F(LaundryOrderScreens, ThePickerListsSearchesAndLinks) {
    for (int i = 1; i <= 30; ++i)
        customers.addCustomer({.id = QString("c%1").arg(i, 2, 10, QChar('0')),
                               .name = QString("Customer %1").arg(i, 2, 10, QChar('0')),
                               .mobile = i == 7 ? "+639171234567" : ""});
    customers.viewModel.loadCustomers();
    storedOrder("Someone", 100, "c07");
    showLaundryOrderDialog(&window, context);
    auto* dialog = find<LaundryOrderDialog>("laundryOrderDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->openCustomerPicker();
    auto* picker = find<LaundryCustomerPicker>("laundryCustomerPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->list()->count(), 25);
    EXPECT_EQ(picker->rowSubtitles().value(0), "Laundry visits: 0");
    EXPECT_EQ(picker->rowTitles().contains("Customer 26"), false);
    // The stored number is +639171234567, which contains 917 but not 0917, so the local form typed
    // here finds nothing. The digits 9171234 set below are a part of it and match.
    QTest::keyClicks(picker->searchField()->lineEdit(), "0917-");
    EXPECT_TRUE(picker->showsEmptyState());
    picker->searchField()->setText("9171234");
    ASSERT_EQ(picker->rowTitles(), QStringList{"Customer 07"});
    EXPECT_TRUE(picker->rowSubtitles().first().startsWith("+639171234567 | Laundry visits: 1 | Last: "));
    // The index counts the filtered rows, so 0 is Customer 07 here. Choosing it fills name and
    // phone, links the order and hides the box for saving a new customer.
    picker->choose(0);
    EXPECT_EQ(dialog->nameField()->text(), "Customer 07");
    EXPECT_EQ(dialog->phoneField()->text(), "+639171234567");
    EXPECT_TRUE(dialog->linkedChip()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->saveAsNewBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->visitsLabel()->text(), "Previous laundry orders: 1");
    QTest::keyClicks(dialog->nameField()->lineEdit(), "x");  // typing unlinks
    EXPECT_FALSE(dialog->linkedChip()->isVisibleTo(dialog));
}

// Visits are counted over the orders that share a customer id: two for c-bea, the shown order
// included. The walk-in order has no id and reads as a new customer, although other orders are
// stored.
TEST_F(LaundryOrderScreens, DetailsShowVisitsAndTheSmsHistory) {
    storedOrder("Bea", 100, "c-bea");
    const LaundryOrder second = storedOrder("Bea", 150, "c-bea");
    showLaundryOrderDetails(&window, context, second);
    auto* details = find<LaundryOrderDetailsSheet>("laundryOrderDetails");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->lines().contains("Visits: 2 laundry visits"));
    EXPECT_TRUE(details->lines().contains("Total: PHP 150.00"));
    EXPECT_TRUE(details->lines().contains("Status: New"));
    EXPECT_TRUE(details->lines().contains("Order Type: Store Drop-off"));
    EXPECT_EQ(details->smsRows(), QStringList{"No SMS sent yet."});

    const LaundryOrder walkIn = storedOrder("Walk-in", 80);
    // Built without the panel, as its lines can be read without the sheet being shown.
    LaundryOrderDetailsSheet alone(vm, walkIn);
    EXPECT_TRUE(alone.lines().contains("Visits: New customer"));
}

// The amount starts at the whole balance of 200. Typing 500 is capped at what is owed: the paid
// amount becomes 200, the balance 0, and 200 is what gets stored.
TEST_F(LaundryOrderScreens, SettlingAPaymentAboveTheBalance) {
    LaundryOrder o = storedOrder("Bea", 200);
    ModalPanel* panel = showLaundrySettlePayment(&window, context, o);
    ASSERT_NE(panel, nullptr);
    auto* dialog = find<LaundrySettlePaymentDialog>("laundrySettlePayment");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->amountField()->text(), "200.00");
    dialog->amountField()->setText("500");
    EXPECT_EQ(dialog->newPaidLabel()->text(), "PHP 200.00");
    EXPECT_EQ(dialog->newBalanceLabel()->text(), "PHP 0.00");
    dialog->confirmButton()->click();
    EXPECT_EQ(test::messageBarText(), "Payment updated.");
    EXPECT_TRUE(panel->isClosed());
    const LaundryOrder stored = *laundry.laundry->getOrder(o.id);
    EXPECT_EQ(stored.paidAmount, 200);
    EXPECT_EQ(stored.paymentStatus, "paid");

    // While a move of the order runs the dialog does not open.
    context.hooks.isMoving = [](const QString&) { return true; };
    EXPECT_EQ(showLaundrySettlePayment(&window, context, o), nullptr);
}

// Follows one card through its states. The hooks capture moves and prints by reference, and the
// cards are declared after both lists, so they are gone before the lists are.
TEST_F(LaundryOrderScreens, TheCompactCardFollowsTheRoleAndTheClock) {
    LaundryOrder o = storedOrder("Bea", 200);
    o.status = "completed";
    // Five minutes before the fixture's clock of 9:00. With 10 minutes left to show, the limit is
    // 15 minutes, which is reached exactly when the clock is set to 9:10.
    o.completedAt = "2026-03-02T08:55:00.000";
    QStringList moves, prints;
    context.hooks.moveOrder = [&](const LaundryOrder& order, const QString& to) { moves << order.id + ">" + to; };
    context.hooks.print = [&](const LaundryOrder&, bool receipt) { prints << (receipt ? "receipt" : "stub"); };
    LaundryCompactOrderCard card(context, o, &window);
    card.show();
    EXPECT_TRUE(card.badgeTexts().contains("Hides in 10 min"));
    EXPECT_FALSE(card.stageButton()->isVisible());  // a completed order has no next stage
    ASSERT_TRUE(card.printButton()->isVisible());
    card.printButton()->click();
    EXPECT_EQ(prints, QStringList{"receipt"});
    clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 10)));
    // The fake clock does not tell the card that time has passed; the badge is worked out again
    // when refreshState() is called.
    card.refreshState();
    EXPECT_TRUE(card.badgeTexts().contains("Ready to archive"));

    // An order marked received is handled like a new one: its next stage is washing.
    o.status = "received";
    card.setOrder(o);
    EXPECT_EQ(card.stageButton()->text(), "Start");
    card.stageButton()->click();
    EXPECT_EQ(moves, QStringList{o.id + ">washing"});
    context.hooks.isMoving = [](const QString&) { return true; };
    LaundryCompactOrderCard busy(context, o, &window);
    busy.show();
    EXPECT_EQ(busy.stageButton()->text(), "Saving...");
    EXPECT_FALSE(busy.stageButton()->isEnabled());

    // The role is set before each card is built. Both roles lose the stage and print buttons but
    // keep the More button, whose menu holds one entry.
    for (const char* role : {"viewer", "auditor"}) {
        laundry.clerk.role = role;
        LaundryCompactOrderCard readOnly(context, o, &window);
        readOnly.show();
        EXPECT_FALSE(readOnly.stageButton()->isVisible()) << role;
        EXPECT_FALSE(readOnly.printButton()->isVisible()) << role;
        EXPECT_TRUE(readOnly.moreButton()->isVisible()) << role;
        EXPECT_EQ(readOnly.menuEntries().size(), 1) << role;
    }
}

// The refusals come in a fixed order: a bad number is reported before alerts being disabled. An
// order whose contact number cannot be read opens with an empty phone field.
TEST_F(LaundryOrderScreens, TheSmsDialogRefusesOnTheDesktop) {
    LaundryOrder o = storedOrder("Bea", 200);
    o.contactNumber = "not a number";
    showLaundrySmsDialog(&window, context, o, "ready");
    auto* dialog = find<LaundrySmsDialog>("laundrySmsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->phoneField()->text(), "");
    EXPECT_EQ(dialog->sendButton()->text(), "Send via default");
    dialog->sendButton()->click();
    EXPECT_EQ(test::messageBarText(), "Please enter a valid Philippine mobile number.");
    dialog->phoneField()->setText("0917-123 4567");
    dialog->sendButton()->click();
    EXPECT_EQ(test::messageBarText(), "SMS Alerts is disabled.");
    EXPECT_TRUE(dialog->preview()->toPlainText().startsWith("Hi Bea, your laundry order "));

    // The custom template shows its own text and keeps it across switches.
    dialog->chooseTemplate("custom");
    EXPECT_EQ(dialog->preview()->toPlainText(), "");
    dialog->customField()->setText("See you!");
    EXPECT_EQ(dialog->preview()->toPlainText(), "See you!");
    dialog->chooseTemplate("payment");
    EXPECT_TRUE(dialog->preview()->toPlainText().contains("reminder"));
    // Going back to custom must bring back the typed text, although the payment template replaced
    // the preview in between.
    dialog->chooseTemplate("custom");
    EXPECT_EQ(dialog->preview()->toPlainText(), "See you!");
    // Refused attempts leave no row in the SMS log.
    EXPECT_EQ(laundry.count("SELECT COUNT(*) FROM laundry_sms_logs"), 0);

    LaundrySmsSettings on;
    on.enabled = true;
    vm.saveSmsSettings(on);
    DesktopLaundrySmsService desktop;
    // A second dialog is built on the desktop service directly, so that send() can be called and
    // its returned reason compared. It is declared after that service and so destroyed before it.
    LaundrySmsDialog enabled(vm, desktop, o, "ready", &window);
    enabled.phoneField()->setText("09171234567");
    EXPECT_EQ(enabled.send(), "SMS sending is only supported on Android devices with SIM.");
    // Only the main switch was turned on above, and the created alert is off by default. Its
    // refusal comes back in place of the Android one, so the alert type is checked before the
    // platform.
    enabled.chooseTemplate("created");
    AppMessenger::reset();
    EXPECT_EQ(enabled.send(), "This SMS alert type is disabled.");
    EXPECT_EQ(laundry.count("SELECT COUNT(*) FROM laundry_sms_logs"), 0);
}

// Starts from settings as a phone would have stored them, with a SIM this machine does not have.
// The sheet shows the default SIM, and saving replaces the stored choice with it.
TEST_F(LaundryOrderScreens, TheSmsSettingsSheetOnTheDesktop) {
    LaundrySmsSettings stored;
    stored.selectedSim = "sim-from-a-phone";
    stored.shopName = "Lavandera";
    vm.saveSmsSettings(stored);
    ModalPanel* panel = showLaundrySmsSettings(&window, context);
    ASSERT_NE(panel, nullptr);
    auto* sheet = find<LaundrySmsSettingsSheet>("laundrySmsSettingsSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->permissionLabel()->text(), "Not supported");
    EXPECT_EQ(sheet->simLabel()->text(), "Not detected");
    EXPECT_EQ(sheet->simBox()->currentText(), "Default SIM");
    sheet->enableSwitch()->click();
    // The switch goes back to off after the refusal, so the later save stores alerts as disabled.
    EXPECT_FALSE(sheet->enableSwitch()->isChecked());
    EXPECT_EQ(test::messageBarText(), "SMS sending is only supported on Android devices with SIM.");
    sheet->testPhoneField()->setText("09171234567");
    // Even a valid number does not enable the test button on a platform that cannot send.
    EXPECT_FALSE(sheet->testButton()->isEnabled());
    sheet->paymentBox()->click();
    // A shop name of spaces alone counts as empty, and saving puts the default name in its place.
    sheet->shopField()->setText("  ");
    sheet->saveButton()->click();
    EXPECT_TRUE(panel->isClosed());
    const LaundrySmsSettings saved = laundry.laundry->getSmsSettings();
    EXPECT_EQ(saved.shopName, "Quorvel Laundry");
    EXPECT_EQ(saved.selectedSim, "default");
    EXPECT_TRUE(saved.sendPaymentReminder);
    EXPECT_FALSE(saved.enabled);
    // The view model must hold the same settings as the repository after the save, without a load
    // by the test.
    EXPECT_EQ(vm.smsSettings(), saved);
}
