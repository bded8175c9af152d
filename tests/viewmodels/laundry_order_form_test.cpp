/*
 * Drives the laundry order form through saving, and then the settling of a balance, the SMS flow
 * and the customer history. OrderCounter seeds services and a supply, loads the view model and
 * builds each form from what the view model and the customer list hold at that moment. A form
 * takes typed text, derive() turns it into totals and field errors, and saveLaundryOrder() checks
 * it, links or adds a customer when asked and stores the order. Orders and customers are reached
 * through separate fixtures, so many tests check both sides for what was written and what was not.
 */
#include <gtest/gtest.h>

#include "repositories/laundry_fixture.h"
#include "support/customer_fixture.h"
#include "viewmodels/laundry_order_form.h"
#include "viewmodels/laundry_order_rules.h"
#include "viewmodels/laundry_settle_payment.h"
#include "viewmodels/laundry_sms_flow.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

namespace {

// A laundry counter (Ana, a laundry cashier) with one kilo service at 60 a
// kilo, and the customer list beside it with the same user signed in.
struct OrderCounter : test::LaundryFixture {
    OrderCounter() {
        signInBoth("laundry_cashier");
        row("laundry_services",
            {{"id", "wash"}, {"name", "Basic Wash & Fold"}, {"price", 60}, {"turnaround_hours", 5.6}});
        row("laundry_services", {{"id", "iron"}, {"name", "Ironing"}, {"price", 15}, {"pricing_type", "per_piece"}});
        addSupply("fab", "Fabcon", "pcs", 100, 12.5);
        // Comes after the rows are stored, because setup() takes services and supplies from the
        // view model and not from the tables.
        vm.load();
    }

    LaundryOrderForm::Setup setup() {
        LaundryOrderForm::Setup s;
        s.services = vm.services();
        s.supplies = vm.supplies();
        s.sms = vm.smsSettings();
        s.paymentMethods = {"Cash", "GCash"};
        // Takes the customers the list has loaded, so a test that adds one directly to the fixture
        // has to call loadCustomers() before it asks for a form.
        s.customers = LaundryCustomerSearch(customers.viewModel.allCustomers());
        s.history = vm.customerHistory();
        // A fixed opening time, from which the default pickup time and the range of pickable days
        // follow exactly.
        s.now = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
        return s;
    }
    LaundryOrderForm form(const std::optional<LaundryOrder>& order = std::nullopt) {
        return LaundryOrderForm(setup(), order);
    }
    LaundryOrderSaveOutcome save(LaundryOrderForm& f) {
        // The rule on who may add customers is left at its default here. The role cases further
        // down show that this default lets a laundry cashier add one and refuses a viewer or an
        // auditor.
        return saveLaundryOrder(f, {vm, &customers.viewModel, &sale.clock, {}});
    }
    // Counts the rows in the table, not the loaded list, so it shows what was really written.
    int customerCount() { return customers.db().instance().scalar("SELECT COUNT(*) FROM customers").toInt(); }
    // The laundry and the customer list see one user (an empty role: nobody).
    void signInBoth(const QString& role) {
        // An empty role clears the id as well; the name stays, but a save then answers that
        // somebody has to sign in.
        clerk.id = role.isEmpty() ? QString() : QStringLiteral("u-ana");
        clerk.name = "Ana";
        clerk.role = role;
        customers.signInAs(role);
    }

    // Declared before the view model, which is handed its address. signInBoth() changes this
    // object in place, so a new role takes effect without building the view model again.
    test::DrawerUser clerk;
    LaundryViewModel vm{*laundry, &clerk};
    test::CustomerFixture customers;
};

}  // namespace

TEST(LaundryOrderForm, ANameOnlyPayLaterDropOffOrder) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    // A new form opens with the kilo service already chosen: 60.00 is its price, and the pickup at
    // 14:00 is 08:00 plus its rounded turnaround.
    EXPECT_EQ(f.quantityText(), "1");
    EXPECT_EQ(f.rateText(), "60.00");
    EXPECT_EQ(f.pickupAt(), QDateTime(QDate(2026, 3, 2), QTime(14, 0)));  // 5.6 hours rounded to 6
    f.setNameText("  Bea  ");
    f.setQuantityText("2");
    const auto outcome = c.save(f);
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, "Laundry order saved.");
    // Read back from the store, so the checks below see the saved values and not those of the
    // form.
    const LaundryOrder stored = *c.laundry->getOrder(outcome.order->id);
    EXPECT_EQ(stored.customerName, "Bea");
    EXPECT_EQ(stored.paidAmount, 0);
    // 2 kilos at 60 give 120, and with nothing paid the whole of it stays as the balance.
    EXPECT_EQ(stored.total, 120);
    EXPECT_EQ(stored.balance, stored.total);
    EXPECT_EQ(stored.paymentStatus, "unpaid");
    EXPECT_EQ(stored.paymentMethod, "Pay Later");
    EXPECT_EQ(stored.status, "new");
    EXPECT_EQ(stored.customerId, "");
    EXPECT_EQ(stored.kilos, 2);
    // The notes are not blank even though none were typed: the form keeps a marked block of its
    // own there, and visibleNotes() leaves that block out.
    EXPECT_TRUE(stored.notes.startsWith(laundry_rules::kMetaStart));
    EXPECT_EQ(laundry_rules::visibleNotes(stored.notes), "");
    EXPECT_TRUE(stored.orderNumber.startsWith("L-"));
    // The "L-" and eight more characters.
    EXPECT_EQ(stored.orderNumber.size(), 10);
    EXPECT_EQ(c.vm.orders().size(), 1);
}

TEST(LaundryOrderForm, PaidAmountsGivePaymentStatuses) {
    const struct {
        const char* paid;
        double storedPaid;
        double balance;
        const char* status;
    } cases[] = {
        {"500", 120, 0, "paid"},              // above the total: the total
        {"119.995", 120, 0, "paid"},          // 0.005 short
        {"119.98", 119.98, 0.02, "partial"},  // 0.02 short
        {"50", 50, 70, "partial"},
    };
    // The total is 2 x 60 = 120 in each case. A shortfall of 0.005 is stored as the full 120,
    // while one of 0.02 stays owed, so the tolerance lies between the two.
    for (const auto& k : cases) {
        OrderCounter c;
        LaundryOrderForm f = c.form();
        f.setNameText("Bea");
        f.setQuantityText("2");
        f.setPaymentOption("pay_now");
        EXPECT_EQ(f.paymentMethod(), "Cash");
        f.setPaidText(k.paid);
        const auto outcome = c.save(f);
        ASSERT_TRUE(outcome.saved) << k.paid;
        const LaundryOrder stored = *c.laundry->getOrder(outcome.order->id);
        EXPECT_DOUBLE_EQ(stored.paidAmount, k.storedPaid) << k.paid;
        // Compared with a margin because 120 - 119.98 does not come out as exactly 0.02 in a
        // double.
        EXPECT_NEAR(stored.balance, k.balance, 1e-9) << k.paid;
        EXPECT_EQ(stored.paymentStatus, k.status) << k.paid;
        EXPECT_EQ(stored.paymentMethod, "Cash");
    }
}

// The payment fields move one another: choosing a status fills in the amount, typing an amount
// sets the status, and the pay-later option resets amount, status and method. The quantity is set
// first so that "paid" has a total of 120 to fill in.
TEST(LaundryOrderForm, PaymentReactions) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setQuantityText("2");
    f.setPaymentOption("pay_now");
    f.setPaymentStatus("paid");
    EXPECT_EQ(f.paidText(), "120.00");
    f.setPaidText("30");
    EXPECT_EQ(f.paymentStatus(), "partial");
    f.setPaidText("120");
    EXPECT_EQ(f.paymentStatus(), "paid");
    f.setPaymentMethod("GCash");
    f.setPaymentOption("pay_later");
    EXPECT_EQ(f.paymentStatus(), "unpaid");
    EXPECT_EQ(f.paidText(), "0.00");
    EXPECT_EQ(f.paymentMethod(), "Pay Later");
    // The GCash chosen earlier is not remembered, since paying later replaced it; the method
    // starts at Cash again.
    f.setPaymentOption("pay_now");
    EXPECT_EQ(f.paymentMethod(), "Cash");
}

TEST(LaundryOrderForm, MissingOrUnreadableValuesAreRefusedUnderTheirFields) {
    const struct {
        std::function<void(LaundryOrderForm&)> change;
        const char* field;
        const char* message;
    } cases[] = {
        {[](LaundryOrderForm& f) { f.setNameText(" "); }, "name", "Customer name is required."},
        {[](LaundryOrderForm& f) { f.setQuantityText("0"); }, "quantity", "Quantity must be greater than 0."},
        {[](LaundryOrderForm& f) { f.setQuantityText(""); }, "quantity", "Quantity must be greater than 0."},
        {[](LaundryOrderForm& f) { f.setQuantityText("2kg"); }, "quantity", "Enter a valid quantity."},
        {[](LaundryOrderForm& f) { f.setFeeText("fifty"); }, "fee", "Enter a valid service fee."},
        {[](LaundryOrderForm& f) { f.setDiscountText("-5"); }, "discount", "Enter a valid discount."},
        {[](LaundryOrderForm& f) {
             f.setPaymentOption("pay_now");
             // The letter O stands between the digits. Text that is not wholly a number is
             // refused, not read as far as it goes.
             f.setPaidText("1O0");
         },
         "paid", "Enter a valid paid amount."},
        {[](LaundryOrderForm& f) {
             // When paying now, a readable 0 counts as a missing amount and not as a payment of
             // nothing.
             f.setPaymentOption("pay_now");
             f.setPaidText("0");
         },
         "paid", "Paid amount is required."},
        {[](LaundryOrderForm& f) {
             f.setPaymentOption("pay_now");
             // Blanks count as no method chosen.
             f.setPaymentMethod(" ");
         },
         "method", "Please select a payment method."},
        {[](LaundryOrderForm& f) {
             // The blank address replaces the valid one set before the change, so spaces do not
             // pass as an address.
             f.setOrderType("delivery");
             f.setAddressText("  ");
         },
         "address", "Address is required for Pick-up or Delivery."},
        {[](LaundryOrderForm& f) { f.setOrderType("pickup"); }, "phone",
         "Please enter a valid Philippine mobile number."},
        {[](LaundryOrderForm& f) { f.setSaveAsNewCustomer(true); }, "phone",
         "Please enter a valid Philippine mobile number."},
    };
    for (const auto& k : cases) {
        OrderCounter c;
        LaundryOrderForm f = c.form();
        // These starting values raise no objection by themselves: "12345" is not a mobile number,
        // but a plain drop-off order does not ask for one. Each case then spoils a value or turns
        // on something that makes a value required.
        f.setNameText("Bea");
        f.setPhoneText("12345");
        f.setAddressText("Purok 1");
        f.setPaidText("50");
        k.change(f);
        // derive() holds its errors back until a save has been tried, and from then on reports
        // them under the names of the fields.
        EXPECT_TRUE(f.derive().errors.isEmpty()) << "errors before a save attempt: " << k.message;
        const auto outcome = c.save(f);
        EXPECT_FALSE(outcome.saved) << k.message;
        EXPECT_EQ(outcome.message, "Please complete the required fields.");
        EXPECT_EQ(f.derive().errors.value(k.field), k.message) << k.message;
        EXPECT_EQ(c.count("SELECT COUNT(*) FROM laundry_orders"), 0) << k.message;
    }
}

TEST(LaundryOrderForm, APhoneIsFreeTextWithoutSmsOrNewCustomer) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setNameText("Bea");
    f.setPhoneText("  call the front desk ");
    const auto outcome = c.save(f);
    ASSERT_TRUE(outcome.saved);
    // The blanks around it are trimmed, but the text is otherwise kept as typed and not turned
    // into a number.
    EXPECT_EQ(outcome.order->contactNumber, "call the front desk");

    // SMS alerts on make the number required.
    LaundryOrderForm::Setup s = c.setup();
    // Changed in the setup because the form goes by the SMS settings it was given when it was
    // built.
    s.sms.enabled = true;
    LaundryOrderForm withSms(s);
    withSms.setNameText("Bea");
    withSms.setPhoneText("front desk");
    // This check counts as a save attempt, which is why derive() shows the phone error right after
    // it although nothing was saved.
    EXPECT_FALSE(withSms.checkRequired());
    EXPECT_TRUE(withSms.derive().errors.contains("phone"));
}

TEST(LaundryOrderForm, SaveAsNewCustomerCreatesOrLinks) {
    OrderCounter c;
    c.customers.addCustomer({.id = "c-ana", .name = "Ana Stored", .mobile = "+63 917 123 4567"});
    c.customers.viewModel.loadCustomers();

    // The same number typed another way links the stored customer.
    LaundryOrderForm linkForm = c.form();
    linkForm.setNameText("Ana");
    linkForm.setPhoneText("0917-123-4567");
    linkForm.setSaveAsNewCustomer(true);
    auto outcome = c.save(linkForm);
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, "Existing customer found. Order linked to customer record.");
    EXPECT_EQ(outcome.order->customerId, "c-ana");
    // Both spellings of the number come to +639171234567, and that is how the stored customer is
    // found. The order then takes the stored name in place of the typed "Ana", and the number in
    // its normal form.
    EXPECT_EQ(outcome.order->customerName, "Ana Stored");
    EXPECT_EQ(outcome.order->contactNumber, "+639171234567");
    EXPECT_EQ(c.customerCount(), 1);

    // A new number creates the customer in the "+63" form.
    LaundryOrderForm newForm = c.form();
    newForm.setNameText(" Carlo ");
    newForm.setPhoneText("0918 765 4321");
    newForm.setSaveAsNewCustomer(true);
    outcome = c.save(newForm);
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, "Customer saved and laundry order created.");
    EXPECT_EQ(c.customerCount(), 2);
    // Looked up by the id the order carries, so this checks the link between the two as well as
    // the new row.
    const auto row =
        c.customers.db().instance().select("SELECT * FROM customers WHERE id = ?", {outcome.order->customerId});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row.first()["name"].toString(), "Carlo");
    EXPECT_EQ(row.first()["mobile_number"].toString(), "+639187654321");
    EXPECT_EQ(row.first()["notes"].toString(), "Laundry Customer");
    EXPECT_EQ(outcome.order->contactNumber, "+639187654321");
}

TEST(LaundryOrderForm, AFailedSaveKeepsTheCustomerForTheRetry) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setNameText("Dina");
    f.setPhoneText("09181112222");
    f.setSaveAsNewCustomer(true);
    // With its table renamed the order cannot be written, while the customer still can, so the
    // save fails halfway.
    c.sql().exec("ALTER TABLE laundry_orders RENAME TO laundry_orders_away");
    auto outcome = c.save(f);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message, "Cannot save laundry order right now. Check the required fields and try again.");
    EXPECT_FALSE(f.isSaving());
    EXPECT_EQ(c.customerCount(), 1);
    // The customer added by the failed save stays, and the form holds on to its id for the next
    // attempt.
    const QString linked = f.linkedCustomerId();
    EXPECT_FALSE(linked.isEmpty());

    c.sql().exec("ALTER TABLE laundry_orders_away RENAME TO laundry_orders");
    outcome = c.save(f);
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    // The retry uses the id linked by the first attempt. Without it, the same person could be
    // added again or reported as an existing customer.
    EXPECT_EQ(c.customerCount(), 1);
    EXPECT_EQ(outcome.order->customerId, linked);
    EXPECT_EQ(c.customers.audit.calls.size(), 1);  // added once, by the cashier
    // The audit names the user signed in on the customer side; the laundry's own clerk has the id
    // "u-ana".
    EXPECT_EQ(c.customers.audit.calls.first().options.userId, "u-laundry_cashier");
}

TEST(LaundryOrderForm, WhoMayAddTheNewCustomer) {
    const char* refusedRole =
        "Your role cannot add customers. Choose an existing customer or turn off \"Save as new customer\".";
    const struct {
        const char* role;
        bool handedRule;  // the rule handed to the save (else the laundry's own)
        bool adds;
        const char* message;
    } cases[] = {
        {"laundry_cashier", true, true, "Customer saved and laundry order created."},
        {"cashier", true, true, "Customer saved and laundry order created."},
        {"manager", true, true, "Customer saved and laundry order created."},
        {"laundry_cashier", false, false, refusedRole},
        {"viewer", true, false, refusedRole},
        {"auditor", true, false, refusedRole},
        {"", true, false, "Sign in to work on laundry orders."},
    };
    for (const auto& k : cases) {
        OrderCounter c;
        // This customer has another number than the one typed below, so the typed one matches
        // nobody and the save has to ask whether it may add a customer. It also makes the count
        // start at 1.
        c.customers.addCustomer({.id = "c-ana", .name = "Ana Stored", .mobile = "+63 917 123 4567"});
        c.customers.viewModel.loadCustomers();
        // The counter was built with a laundry cashier signed in, so the role under test has to
        // replace it before the form is made and saved.
        c.signInBoth(k.role);
        LaundryOrderForm f = c.form();
        f.setNameText("Carlo");
        f.setPhoneText("0918 765 4321");
        f.setSaveAsNewCustomer(true);
        LaundryOrderSaveDeps deps{c.vm, &c.customers.viewModel, &c.sale.clock, {}};
        // A true flag leaves the default rule in place, and a false one puts in a rule that
        // refuses everybody. That is how the laundry cashier appears in the table with both
        // answers.
        if (!k.handedRule) deps.mayAddCustomer = [] { return false; };
        const auto outcome = saveLaundryOrder(f, deps);
        EXPECT_EQ(outcome.saved, k.adds) << k.role;
        EXPECT_EQ(outcome.message, k.message) << k.role;
        EXPECT_FALSE(f.isSaving());
        if (!k.adds) {
            // A refusal comes before anything is written: there is no new customer, no order, no
            // link left on the form and no audit entry.
            EXPECT_EQ(c.customerCount(), 1) << k.role;
            EXPECT_EQ(c.count("SELECT COUNT(*) FROM laundry_orders"), 0) << k.role;
            EXPECT_TRUE(f.linkedCustomerId().isEmpty());
            EXPECT_TRUE(c.customers.audit.calls.isEmpty());
            continue;
        }
        EXPECT_EQ(c.customerCount(), 2) << k.role;
        const auto row =
            c.customers.db().instance().select("SELECT * FROM customers WHERE id = ?", {outcome.order->customerId});
        ASSERT_EQ(row.size(), 1) << k.role;
        EXPECT_EQ(row.first()["mobile_number"].toString(), "+639187654321");
        EXPECT_EQ(c.customers.audit.calls.last().action, "CUSTOMER_INFO_ADDED");
        // The stored customer it did not match is untouched.
        EXPECT_EQ(c.customers.viewModel.summaryFor("c-ana")->customer.name, "Ana Stored");
    }

    // A number on file links that customer even for a user who may not add one.
    OrderCounter linker;
    linker.customers.addCustomer({.id = "c-ana", .name = "Ana Stored", .mobile = "+63 917 123 4567"});
    linker.customers.viewModel.loadCustomers();
    LaundryOrderForm f = linker.form();
    f.setNameText("Ana");
    f.setPhoneText("09171234567");
    f.setSaveAsNewCustomer(true);
    const auto outcome =
        saveLaundryOrder(f, {linker.vm, &linker.customers.viewModel, &linker.sale.clock, {}, [] { return false; }});
    ASSERT_TRUE(outcome.saved) << outcome.message.toStdString();
    EXPECT_EQ(outcome.message, "Existing customer found. Order linked to customer record.");
    EXPECT_EQ(outcome.order->customerId, "c-ana");
    EXPECT_EQ(linker.customerCount(), 1);
}

TEST(LaundryOrderForm, EditingKeepsNumberTimeAndStatusAndReplacesTheBlock) {
    OrderCounter c;
    LaundryOrderForm first = c.form();
    first.setNameText("Bea");
    first.setOrderType("delivery");
    // The bar and the equals sign have to survive being stored and read back, as the reopened form
    // shows below.
    first.setAddressText("Purok 2 | Gate=3");
    first.setPhoneText("09171234567");
    first.setFeeText("40");
    first.setNotesText("fragile");
    const LaundryOrder created = *c.save(first).order;
    EXPECT_EQ(created.total, 100);  // 60 and the fee

    // Given a stored order, the form edits it: the fields start from its values, including
    // address, fee and type of order.
    LaundryOrderForm edit = c.form(created);
    EXPECT_TRUE(edit.isEditing());
    EXPECT_EQ(edit.addressText(), "Purok 2 | Gate=3");
    EXPECT_EQ(edit.feeText(), "40.00");
    EXPECT_EQ(edit.orderType(), "delivery");
    EXPECT_EQ(edit.notesText(), "fragile");
    edit.setOrderType("drop_off");  // the fee still counts
    edit.setQuantityText("3");
    const auto outcome = c.save(edit);
    ASSERT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.message, "Order updated.");
    const LaundryOrder stored = *c.laundry->getOrder(created.id);
    EXPECT_EQ(stored.orderNumber, created.orderNumber);
    EXPECT_EQ(stored.createdAt, created.createdAt);
    EXPECT_EQ(stored.status, "new");
    // 3 kilos at 60 make 180, and the fee of 40 brings it to 220.
    EXPECT_EQ(stored.total, 220);
    // Saving again puts a new block in place of the old one. If it were added behind it, old and
    // new values would stand side by side in the notes.
    EXPECT_EQ(stored.notes.count(laundry_rules::kMetaStart), 1);
    EXPECT_EQ(laundry_rules::visibleNotes(stored.notes), "fragile");
    EXPECT_EQ(laundry_rules::orderMeta(stored.notes).value("order_type"), "drop_off");
    EXPECT_EQ(laundry_rules::orderMeta(stored.notes).value("fee"), "40.00");
    // The edit updated the existing row and did not add a second one.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM laundry_orders"), 1);
}

TEST(LaundryOrderForm, OpeningIsRefusedForLockedOrdersAndInactiveServices) {
    OrderCounter c;
    LaundryOrder open;
    open.serviceId = "wash";
    open.status = "new";
    // Each order from here on differs from the open one in a single respect, so each refusal has
    // one cause.
    LaundryOrder deducted = open;
    deducted.washingSuppliesDeducted = true;
    LaundryOrder done = open;
    done.status = "completed";
    LaundryOrder cancelled = open;
    cancelled.status = "cancelled";
    LaundryOrder sold = open;
    sold.salesTransactionId = "s-1";
    LaundryOrder gone = open;
    // No service in the list has this id, and the form treats an order whose service is not listed
    // as one with an inactive service.
    gone.serviceId = "retired";
    const QString locked = laundry_rules::kEditLocked;
    const struct {
        std::optional<LaundryOrder> order;
        std::optional<QString> refusal;
    } cases[] = {{std::nullopt, std::nullopt},
                 {open, std::nullopt},
                 {deducted, locked},
                 {done, locked},
                 {cancelled, locked},
                 {sold, locked},
                 {gone, QString(LaundryOrderForm::kInactiveService)}};
    // An empty answer means that the form may open, for a new order as well as for an open one.
    for (const auto& k : cases) EXPECT_EQ(LaundryOrderForm::openRefusal(c.vm.services(), k.order), k.refusal);
    // Without any service even a new order is refused, as there would be nothing to choose.
    EXPECT_EQ(LaundryOrderForm::openRefusal({}, std::nullopt), QString(LaundryOrderForm::kNoServices));
}

TEST(LaundryOrderForm, CustomersLinkAndUnlink) {
    OrderCounter c;
    c.customers.addCustomer({.id = "c-1", .name = "Ana Cruz", .mobile = "+639171234567"});
    c.customers.addCustomer({.id = "c-2", .name = "Anabel", .mobile = ""});
    c.customers.addCustomer({.id = "c-3", .name = "Anatoly", .mobile = ""});
    c.customers.addCustomer({.id = "c-4", .name = "Anakin", .mobile = ""});
    c.customers.viewModel.loadCustomers();
    LaundryOrderForm f = c.form();
    f.setNameText("ana");
    // All four names begin with "ana" when case is ignored, but the list of suggestions stops at
    // three.
    EXPECT_EQ(f.suggestions().size(), 3);
    f.linkCustomer(f.suggestions().first());
    EXPECT_FALSE(f.linkedCustomerId().isEmpty());
    EXPECT_FALSE(f.saveAsNewCustomer());
    f.setNameText(f.nameText() + "x");  // typing unlinks
    EXPECT_TRUE(f.linkedCustomerId().isEmpty());
    EXPECT_EQ(f.visitText(), "New customer");
}

TEST(LaundryOrderForm, ServicesRatesAndAddOns) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setRateText("70");
    f.setQuantityType("piece");
    EXPECT_EQ(f.rateText(), "70");  // only the quantity type changed
    // Unlike a change of quantity type, choosing a service does replace the typed rate, here 70 by
    // 15.00, and sets the quantity type to that of the service.
    ASSERT_TRUE(f.chooseService("iron"));
    EXPECT_EQ(f.rateText(), "15.00");
    EXPECT_EQ(f.quantityType(), "piece");
    EXPECT_TRUE(f.recipe().isEmpty());

    // A supply add-on prices itself from the supply's cost.
    f.setAddOnType("supply");
    f.chooseSupply("fab");
    EXPECT_EQ(f.addOnPriceText(), "12.50");
    f.setAddOnQuantityText("2");
    // The price is for the whole add-on and follows the quantity: 2 x 12.50 = 25.00.
    EXPECT_EQ(f.addOnPriceText(), "25.00");
    // An empty answer means the add-on was taken; otherwise the answer is the message to show.
    EXPECT_EQ(f.addAddOn(), std::nullopt);
    ASSERT_EQ(f.addOns().size(), 1);
    EXPECT_EQ(laundry_rules::addOnLabel(f.addOns().first()), "Fabcon 2 pcs PHP 25.00");
    // The entry goes back to a quantity of 1 once its add-on is in the list.
    EXPECT_EQ(f.addOnQuantityText(), "1");

    // A manual add-on says what it lacks and adds nothing.
    f.setAddOnType("manual");
    const struct {
        const char* name;
        const char* quantity;
        const char* price;
        const char* answer;
    } cases[] = {{"", "1", "10", "Enter the add-on name."},
                 {"Ironing", "x", "10", "Enter a valid add-on quantity."},
                 {"Ironing", "0", "10", "Add-on quantity must be greater than 0."},
                 {"Ironing", "1", "ten", "Enter a valid add-on price."},
                 {"Ironing", "1", "", "Enter the add-on total price."}};
    for (const auto& k : cases) {
        f.setAddOnNameText(k.name);
        f.setAddOnQuantityText(k.quantity);
        f.setAddOnPriceText(k.price);
        EXPECT_EQ(f.addAddOn(), std::optional<QString>(k.answer)) << k.answer;
    }
    EXPECT_EQ(f.addOns().size(), 1);
    // A refused entry stays in its fields. Name and quantity still stand from the last case, so
    // the price is all that is missing.
    f.setAddOnPriceText("30");
    EXPECT_EQ(f.addAddOn(), std::nullopt);
    f.setQuantityText("4");
    const auto d = f.derive();
    // 4 pieces at 15 make 60; the add-ons are not part of the service total.
    EXPECT_EQ(d.computation.serviceTotal, 60);
    // The service at 60, Fabcon at 25 and the manual add-on at 30.
    EXPECT_EQ(d.total, 115);
    // Index 0 is Fabcon, the first one added, so 60 + 30 = 90 remains.
    f.removeAddOn(0);
    EXPECT_EQ(f.derive().total, 90);
}

TEST(LaundryOrderForm, SummaryAndPreviewLines) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setQuantityText("3.5");
    f.setFeeText("20");
    f.setDiscountText("10");
    f.setPaymentOption("pay_now");
    f.setPaidText("100");
    QStringList rows;
    // Joined into text so that one comparison covers labels, amounts and their order.
    // QString::number() writes whole amounts without decimals, hence "210".
    for (const auto& [label, amount] : f.summaryRows()) rows << label + "=" + QString::number(amount);
    // 3.5 kilos at 60 make 210, the fee and the discount bring that to 220, and 100 paid leaves
    // 120. The discount is listed as a negative amount.
    EXPECT_EQ(rows, (QStringList{"Service Price=210", "Included Supply Cost=0", "Pick-up / Delivery Fee=20",
                                 "Discount=-10", "Total=220", "Paid=100", "Balance=120"}));
    EXPECT_EQ(f.previewLines().value(0), "Actual: 3.5 kg | Billable: 3.5 | Actual / Range");
    EXPECT_EQ(f.previewLines().value(1), "Rate PHP 60.00 | Service PHP 210.00");
    f.setPickupDay(QDate(2026, 3, 5));
    // Picking a day drops the time of day: the default pickup was at 14:00, and the new one is at
    // midnight.
    EXPECT_EQ(f.pickupAt(), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    // The form was opened on 2 March 2026, and pickable days run from the day before to the same
    // date one year later.
    EXPECT_EQ(f.firstPickableDay(), QDate(2026, 3, 1));
    EXPECT_EQ(f.lastPickableDay(), QDate(2027, 3, 2));
}

TEST(LaundrySettlePayment, SettlesAtMostTheBalance) {
    LaundryOrder o;
    o.id = "o1";
    o.total = 300;
    o.paidAmount = 100;
    o.balance = 200;
    o.paymentMethod = "Cash";
    const struct {
        const char* typed;
        double newPaid;
        double newBalance;
        const char* status;  // nullptr: nothing happens
    } cases[] = {{"500", 300, 0, "paid"},
                 {"199.995", 300, 0, "paid"},
                 {"199.98", 299.98, 0.02, "partial"},
                 {"50", 150, 150, "partial"},
                 {"0", 100, 200, nullptr}};
    for (const auto& k : cases) {
        LaundrySettlePayment p(o, nullptr);
        // The amount starts as the whole balance, not the total, since 100 of the 300 is already
        // paid.
        EXPECT_EQ(p.paidText(), "200.00");
        p.setPaidText(k.typed);
        // What is typed is limited to the balance and added to the 100 paid before: 500 counts as
        // 200 and gives 300, while 50 gives 150. An amount 0.005 short, such as 199.995, settles
        // the order in full.
        EXPECT_DOUBLE_EQ(p.newPaid(), k.newPaid) << k.typed;
        // In plain doubles 300 - 299.98 is too far from 0.02 for this comparison, so the balance
        // has to come out rounded.
        EXPECT_DOUBLE_EQ(p.newBalance(), k.newBalance) << k.typed;
        // The answer holds a refusal, an updated order or neither. A typed 0 gives neither, as it
        // is no error but also no payment.
        const auto answer = p.confirm("2026-03-02T09:00:00.000");
        EXPECT_EQ(answer.refusal, std::nullopt);
        if (!k.status) {
            EXPECT_FALSE(answer.order.has_value());
            continue;
        }
        ASSERT_TRUE(answer.order.has_value());
        EXPECT_EQ(answer.order->paymentStatus, k.status) << k.typed;
        EXPECT_EQ(answer.order->updatedAt, "2026-03-02T09:00:00.000");
    }
    LaundrySettlePayment unreadable(o, nullptr);
    // Two letters O, not zeros: the text is refused and not taken as 2.
    unreadable.setPaidText("2OO");
    EXPECT_EQ(unreadable.confirm("now").refusal, "Enter a valid paid amount.");
}

TEST(LaundrySettlePayment, ReferenceMethodsAskForTheirReference) {
    LaundryOrder o;
    o.total = 120;
    o.balance = 0;  // nothing recorded as owed: the total is
    StoreSettings store;
    PaymentMethodConfig gcash = PaymentMethodConfig::fromName("GCash");
    // Stops the test if this method no longer asks for a reference, since the checks below rest on
    // it.
    ASSERT_TRUE(gcash.requiresReferenceNumber);
    store.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), gcash};
    LaundrySettlePayment p(o, &store);
    EXPECT_EQ(p.paidText(), "120.00");
    // The choices are the methods set up in the store, in their order there.
    EXPECT_EQ(p.methods(), (QStringList{"Cash", "GCash"}));
    EXPECT_FALSE(p.needsReference());
    p.setMethod("GCash");
    ASSERT_TRUE(p.needsReference());
    // The refusal is built from the label in the method's configuration, so it changes along with
    // that label.
    EXPECT_EQ(p.confirm("now").refusal, gcash.referenceLabel + " is required.");
    p.setReferenceText(" 1234 ");
    p.setMethod("Cash");  // a reference typed before is still stored
    const auto answer = p.confirm("now");
    ASSERT_TRUE(answer.order.has_value());
    EXPECT_EQ(answer.order->paymentReference, "1234");
    EXPECT_EQ(answer.order->paymentMethod, "Cash");
}

// Paid in cash, what the customer hands over gives the change; less cash
// than the payment, or cash that cannot be read, is refused. Other methods
// take no cash.
TEST(LaundrySettlePayment, CashReceivedGivesTheChange) {
    LaundryOrder o;
    o.total = 690;
    o.balance = 690;
    StoreSettings store;
    store.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("GCash")};
    const struct {
        const char* cash;
        double received;
        double change;
        const char* refusal;  // nullptr: the payment is taken
    } cases[] = {{"", 690, 0, nullptr},
                 {"1000", 1000, 310, nullptr},
                 {"690.00", 690, 0, nullptr},
                 {"689.99", 689.99, 0, "Cash received is less than the paid amount."},
                 {"abc", 690, 0, "Enter a valid cash received amount."}};
    // The payment is left at its starting value, the whole 690, and the cash alone varies. There
    // is no tolerance here: cash one cent short is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash);
        LaundrySettlePayment p(o, &store);
        ASSERT_TRUE(p.takesCash());
        p.setCashText(QString::fromLatin1(c.cash));
        // Empty and unreadable cash both count as the exact 690 while typing, but confirm()
        // accepts just the empty one. Cash that falls short shows a change of 0 and not a negative
        // amount.
        EXPECT_DOUBLE_EQ(p.cashReceived(), c.received);
        EXPECT_DOUBLE_EQ(p.change(), c.change);
        const auto answer = p.confirm("now");
        if (c.refusal) {
            EXPECT_EQ(answer.refusal, QString::fromLatin1(c.refusal));
            EXPECT_FALSE(answer.order.has_value());
        } else {
            ASSERT_TRUE(answer.order.has_value());
            EXPECT_DOUBLE_EQ(answer.order->paidAmount, 690);  // the order keeps what was paid
        }
    }
    LaundrySettlePayment wallet(o, &store);
    wallet.setMethod("GCash");
    EXPECT_FALSE(wallet.takesCash());
}

namespace {

// A SIM sender for the paths a desktop never reaches.
struct ScriptedSmsSender : LaundrySmsService {
    bool success = true;
    // Each attempt as phone, SIM and message, noted before the answer is given and so kept for
    // failed ones too.
    QStringList sent;
    bool isSupported() const override { return true; }
    bool permissionGranted() const override { return true; }
    QList<SmsSimOption> getSimOptions() override { return {{"sim-2", "Globe"}}; }
    LaundrySmsSendResult sendSms(const QString& message, const QString& phone, const QString& sim) override {
        sent << phone + "|" + sim + "|" + message;
        return {success, success ? "SMS sent." : "Carrier refused."};
    }
};

}  // namespace

TEST(LaundrySmsFlow, TheDesktopRefusesEveryAttemptAndLogsNothing) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setNameText("Bea");
    const LaundryOrder order = *c.save(f).order;
    DesktopLaundrySmsService desktop;
    LaundrySmsSettings on;
    on.enabled = true;
    on.sendReady = true;
    // Switches off this one type, so "created" is stopped by its own switch while "ready" gets as
    // far as the number and the device.
    on.sendOrderCreated = false;
    const struct {
        LaundrySmsSettings settings;
        const char* type;
        const char* phone;
        const char* shown;
    } cases[] = {
        {LaundrySmsSettings{}, "ready", "0917-123 4567", "SMS Alerts is disabled."},
        {on, "created", "09171234567", "This SMS alert type is disabled."},
        {on, "ready", "09171234567", "SMS sending is only supported on Android devices with SIM."},
        {on, "custom", "09171234567", "SMS sending is only supported on Android devices with SIM."},
        {on, "ready", "12345", "Please enter a valid Philippine mobile number."},
    };
    // The last case shows the order of the checks: the desktop could not send anyway, yet the
    // answer is about the number, so the number is looked at before the device.
    for (const auto& k : cases)
        EXPECT_EQ(sendLaundrySms(c.vm, desktop, k.settings, order, k.type, k.phone, "hello"), k.shown) << k.type;
    // An attempt that does not reach a sender leaves no log entry.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM laundry_sms_logs"), 0);
    // Asked directly, the desktop sender refuses in other words than the flow above, which shows
    // that the flow answers without passing on the sender's own message.
    EXPECT_EQ(desktop.sendSms("x", "+639171234567", "default").message,
              "SMS sending is only available on Android devices with an active SIM.");
}

TEST(LaundrySmsFlow, AReachedSenderIsLoggedAsItAnswered) {
    OrderCounter c;
    LaundryOrderForm f = c.form();
    f.setNameText("Bea");
    const LaundryOrder order = *c.save(f).order;
    LaundrySmsSettings on;
    // The switch for "ready" is not set here, so the message goes out on that setting's default.
    on.enabled = true;
    on.selectedSim = "sim-2";
    ScriptedSmsSender sender;
    EXPECT_EQ(sendLaundrySms(c.vm, sender, on, order, "ready", "0917 123 4567", "Ready!"), "SMS sent.");
    // The same sender now refuses. Its message goes back to the caller and into the log, where a
    // successful send leaves the error empty.
    sender.success = false;
    EXPECT_EQ(sendLaundrySms(c.vm, sender, on, order, "ready", "0917 123 4567", "Again"), "Carrier refused.");
    // The number was put into its "+63" form before it reached the sender, and the log holds that
    // same form.
    EXPECT_EQ(sender.sent, (QStringList{"+639171234567|sim-2|Ready!", "+639171234567|sim-2|Again"}));
    // Sorted by rowid so that the rows come in the order of the two sends.
    const auto rows = c.sql().select(
        "SELECT status, error_message, phone_number, selected_sim, message_type, order_no, sent_by "
        "FROM laundry_sms_logs ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["status"].toString(), "sent");
    EXPECT_EQ(rows[0]["error_message"].toString(), "");
    EXPECT_EQ(rows[1]["status"].toString(), "failed");
    EXPECT_EQ(rows[1]["error_message"].toString(), "Carrier refused.");
    EXPECT_EQ(rows[0]["phone_number"].toString(), "+639171234567");
    EXPECT_EQ(rows[0]["selected_sim"].toString(), "sim-2");
    EXPECT_EQ(rows[0]["order_no"].toString(), order.orderNumber);
    EXPECT_EQ(rows[0]["sent_by"].toString(), "Ana");
    const auto logs = c.vm.getSmsLogs(order.id);
    ASSERT_EQ(logs.size(), 2);
}

TEST(LaundrySmsFlow, TheSettingsSheetRules) {
    OrderCounter c;
    LaundrySmsSettings stored;
    stored.enabled = true;
    stored.selectedSim = "sim-9";
    // Written straight to the store, so the view model has to load again before smsSettings()
    // shows it.
    c.laundry->saveSmsSettings(stored);
    c.vm.load();
    DesktopLaundrySmsService desktop;
    LaundrySmsSettingsForm form(c.vm.smsSettings(), desktop);
    EXPECT_EQ(form.working().selectedSim, "default");  // unknown SIM
    EXPECT_EQ(form.simOptions(), (QList<SmsSimOption>{{"default", "Default SIM"}}));
    EXPECT_EQ(form.permissionText(), "Not supported");
    EXPECT_EQ(form.simText(), "Not detected");
    // The stored settings had alerts on, but this device cannot send: the switch answers with the
    // reason and the working copy ends up off.
    EXPECT_EQ(form.setEnabled(true),
              std::optional<QString>("SMS sending is only supported on Android devices with SIM."));
    EXPECT_FALSE(form.working().enabled);
    EXPECT_FALSE(form.testEnabled("09171234567", false));
    // The shop name and the footer are both blank here. A blank name falls back to the default,
    // while a blank footer is simply stored empty.
    const LaundrySmsSettings saved = form.toSave("   ", "  ");
    EXPECT_EQ(saved.shopName, "Quorvel Laundry");
    EXPECT_EQ(saved.footer, "");
    c.vm.saveSmsSettings(saved);
    // Store and view model have to agree after the save, since the forms get their SMS settings
    // from the view model.
    EXPECT_EQ(c.laundry->getSmsSettings(), saved);
    EXPECT_EQ(c.vm.smsSettings(), saved);
    EXPECT_FALSE(c.laundry->getSmsSettings().enabled);

    // Where a SIM sender exists the switch and the test send work.
    ScriptedSmsSender sim;
    LaundrySmsSettingsForm able(LaundrySmsSettings{}, sim);
    EXPECT_EQ(able.setEnabled(true), std::nullopt);
    able.selectSim("sim-2");
    EXPECT_TRUE(able.testEnabled("09171234567", false));
    // The same valid number, but with the second argument true the test send is not available.
    EXPECT_FALSE(able.testEnabled("09171234567", true));
    // A blank test message is replaced by a default text, as the sender's list shows next.
    EXPECT_EQ(able.sendTest(" ", "09171234567"), "SMS sent.");
    EXPECT_EQ(sim.sent, QStringList{"+639171234567|sim-2|Test SMS from Quorvel Laundry."});
}

TEST(LaundryViewModel, CustomerHistoryComesFromAllStoredOrders) {
    OrderCounter c;
    for (const char* id : {"o1", "o2", "o3"}) {
        LaundryOrderForm f = c.form();
        f.setNameText("Bea");
        // Two spellings of one number. If the history compared them as typed, it would see two
        // customers.
        f.setPhoneText(id == QString("o3") ? "0917 000 1111" : "09170001111");
        ASSERT_TRUE(c.save(f).saved);
    }
    const LaundryCustomerHistory history = c.vm.customerHistory();
    // A name is found whatever its case, and the next line finds the same three orders by the
    // number alone.
    EXPECT_EQ(history.visitCount("bea", "", ""), 3);
    EXPECT_EQ(history.visitCount("", "+639170001111", ""), 3);
    EXPECT_EQ(c.vm.customerHistory().groups().size(), 1);  // stored in one form
    // The details of the newest order look for the newest among the others.
    const LaundryOrder newest = c.vm.orders().first();
    // The times are set by hand so that the newest order lies exactly one day after the other two.
    c.db.execute("UPDATE laundry_orders SET created_at = '2026-03-01T07:00:00.000' WHERE id <> ?", {newest.id});
    c.db.execute("UPDATE laundry_orders SET created_at = '2026-03-02T07:00:00.000' WHERE id = ?", {newest.id});
    const LaundryCustomerHistory besides = c.vm.customerHistoryBesides(*c.laundry->getOrder(newest.id));
    EXPECT_EQ(besides.lastOrderCreatedAt("Bea", "", ""), "2026-03-01T07:00:00.000");
    // The order itself is left out when looking for the last one, which gives 1 March, but it
    // still counts as a visit, so the number stays at 3.
    EXPECT_EQ(besides.visitCount("Bea", "", ""), 3);
}
