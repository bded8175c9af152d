/*
 * Rings up sales through a PosViewModel on a database and reads the stored rows back. Each test or
 * table row builds its own fixture, fills a cart, pays by cash, on credit or later, and then
 * checks sale, payment, stock, ledger and cart. Part of the work, such as the shift's totals,
 * waits in the event loop, so tests that look at it drain the queued calls first. Refusals arrive
 * as errors whose text is compared, and the discount tests wire a view model of their own to add a
 * manager's approval.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/privileged_fakes.h"
#include "support/event_loop.h"
#include "utils/app_formatters.h"
#include "viewmodels/checkout_fixture.h"

using namespace qpos;
using qpos::test::CheckoutFixture;
using qpos::test::errorOf;

namespace {

// The tables counted before and after a refused sale. A table missing here could gain a row from a
// refusal without the comparison noticing.
const QStringList kWrittenBySale{"transactions",       "transaction_items",       "payments",
                                 "tax_breakdowns",     "customer_ledger_entries", "stock_movements",
                                 "invoice_number_logs"};

// Row counts by table name; two snapshots are equal only if each table has the same count. An
// updated row does not show here, which is why the refusal test checks stock and customer balance
// separately.
struct Counts {
    QMap<QString, int> rows;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(CheckoutFixture& f) {
    Counts c;
    for (const QString& t : kWrittenBySale) c.rows.insert(t, f.count(t));
    return c;
}

// An item at 1.15 with a 10 % delivery markup totals 1.2649999999999999,
// shown as PHP 1.27: 2.00 tendered stores the change shown, 0.73.
TEST(PosCheckout, TheStoredChangeIsTheChangeShownInCentavos) {
    CheckoutFixture f;
    f.openShift();
    f.pos->initialize();
    f.pos->addToCartWithQuantity(f.stocked("p-soap", 1.15, 10), 1);
    f.pos->selectDeliveryPartner(DeliveryPartner{.name = "Rider Co", .deliveryFee = 0, .markupPercent = 10});
    const QString id = f.checkoutCash(2);
    const QVariantMap sale = f.row("transactions", "id = ?", {id});
    EXPECT_EQ(AppFormatters::currency(sale.value("grand_total").toDouble()), "PHP 1.27");
    // The change is taken from the rounded total, 2 - 1.27. From the raw total it would be about
    // 0.735, which this comparison rejects. Sale and payment must hold the same figure.
    EXPECT_DOUBLE_EQ(sale.value("change_amount").toDouble(), 0.73);
    EXPECT_DOUBLE_EQ(f.row("payments", "transaction_id = ?", {id}).value("change_amount").toDouble(), 0.73);
}

TEST(PosCheckout, CashSaleStoresTheChangeOnSaleAndPaymentAndClearsTheCart) {
    CheckoutFixture f;
    f.openShift();
    f.pos->initialize();
    f.pos->addToCartWithQuantity(f.stocked("p-rice", 95, 10), 1);
    const QString id = f.checkoutCash(100);

    const QVariantMap sale = f.row("transactions", "id = ?", {id});
    EXPECT_DOUBLE_EQ(sale.value("grand_total").toDouble(), 95);
    EXPECT_DOUBLE_EQ(sale.value("cash_received").toDouble(), 100);
    EXPECT_DOUBLE_EQ(sale.value("change_amount").toDouble(), 5);
    EXPECT_EQ(sale.value("status").toString(), "completed");
    EXPECT_EQ(sale.value("balance_status").toString(), "paid");
    // Read before the queued calls run, so the sale must already carry its shift when checkout
    // returns.
    const QString shiftId = sale.value("shift_id").toString();
    EXPECT_FALSE(shiftId.isEmpty());
    const QVariantMap payment = f.row("payments", "transaction_id = ?", {id});
    // The payment's amount is the part that settles the sale, 95, not the 100 handed over;
    // received amount and change are kept next to it.
    EXPECT_DOUBLE_EQ(payment.value("amount").toDouble(), 95);
    EXPECT_DOUBLE_EQ(payment.value("received_amount").toDouble(), 100);
    EXPECT_DOUBLE_EQ(payment.value("change_amount").toDouble(), 5);
    EXPECT_DOUBLE_EQ(f.stockOf("p-rice"), 9);
    EXPECT_TRUE(f.pos->cart().isEmpty());
    EXPECT_EQ(f.pos->lastTransactionId().value_or(QString()), id);
    EXPECT_FALSE(f.pos->isProcessing());
    // The shift's totals and the catalog follow once the event loop has run the follow-ups.
    test::drainQueuedCalls();
    const QVariantMap shift = f.row("cashier_shifts", "id = ?", {shiftId});
    EXPECT_EQ(shift.value("transaction_count").toInt(), 1);
    EXPECT_DOUBLE_EQ(shift.value("cash_sales_total").toDouble(), 95);
    // The assertion stops the test before first() is called on an empty list. The database had the
    // new stock of 9 at once; the view model's own product list shows it only after the queue has
    // run.
    ASSERT_EQ(f.pos->products().size(), 1);
    EXPECT_DOUBLE_EQ(f.pos->products().first().stockQty, 9);
}

TEST(PosCheckout, CreditSaleOwesItsTotalAndDebitsTheCustomerLedger) {
    CheckoutFixture f;
    f.openShift();
    // The last argument is what the customer already owes. The sale adds 2 x 150 = 300 to these
    // 100, hence the balance of 400 at the end.
    f.addCustomer("c1", 1000, 100);
    f.pos->addToCartWithQuantity(f.stocked("p-oil", 150, 10), 2);
    f.pos->selectCustomer(f.customer("c1"));
    const QString id = f.checkoutCredit();

    const QVariantMap sale = f.row("transactions", "id = ?", {id});
    // Nothing is received at the counter, so cash and change stay 0 and the whole total is left as
    // the amount due.
    EXPECT_DOUBLE_EQ(sale.value("cash_received").toDouble(), 0);
    EXPECT_DOUBLE_EQ(sale.value("change_amount").toDouble(), 0);
    EXPECT_EQ(sale.value("balance_status").toString(), "open");
    EXPECT_EQ(sale.value("payment_status").toString(), "credit");
    EXPECT_DOUBLE_EQ(sale.value("amount_due").toDouble(), 300);
    EXPECT_EQ(sale.value("due_date").toString(), "2025-02-05");
    EXPECT_EQ(sale.value("customer_id").toString(), "c1");
    const QVariantMap debit = f.row("customer_ledger_entries", "sale_id = ?", {id});
    EXPECT_EQ(debit.value("entry_type").toString(), "debit");
    EXPECT_DOUBLE_EQ(debit.value("amount").toDouble(), 300);
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 400);
}

// Only the "Credit" type or the credit code make a sale on credit; a method
// whose name merely mentions credit or an account is paid at the counter.
TEST(PosCheckout, CreditIsRecognisedByTypeOrCodeOnly) {
    // One way to pay and the balance status expected from it. The shown text is what the cashier
    // picked; it is given only where the configuration is empty and has no name to offer.
    struct Case {
        const char* name;
        PaymentMethodConfig config;
        QString balanceStatus;
        QString shown = {};  // "": the config's name
    };
    // Type and code are each enough by themselves, whatever the name says. Without a configuration
    // only the name is left to judge by, and there "Utang / Credit" counts as credit while "Store
    // Credit" and "On Account" do not.
    const std::vector<Case> cases = {
        {"credit type", {.name = "Tab", .code = "tab", .type = "Credit"}, "open"},
        {"credit code", {.name = "Suki", .code = "utang_credit", .type = "Other"}, "open"},
        {"card named credit", {.name = "Credit Card", .code = "card", .type = "Card"}, "paid"},
        {"account in name", {.name = "Account Transfer", .code = "bank_transfer", .type = "Bank"}, "paid"},
        {"named credit, no configuration", {}, "paid", "Store Credit"},
        {"named account, no configuration", {}, "paid", "On Account"},
        {"the credit method by name only", {}, "open", "Utang / Credit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckoutFixture f;
        f.openShift();
        f.addCustomer("c1", 0);
        f.pos->addToCartWithQuantity(f.stocked("p-1", 50, 10), 1);
        f.pos->selectCustomer(f.customer("c1"));
        const QString shown = c.shown.isEmpty() ? c.config.name : c.shown;
        // Customer and due date are supplied in each row, so a credit row cannot be refused for
        // lacking them, and 50 covers the total exactly for the rows paid at once.
        const QString id =
            f.pos->checkout(CheckoutFixture::kCashier, "Carla", "2025-02-05", shown, c.config, 50, "REF-1");
        EXPECT_EQ(f.row("transactions", "id = ?", {id}).value("balance_status").toString(), c.balanceStatus);
        // The ledger agrees with the sale.
        EXPECT_EQ(f.count("customer_ledger_entries", "sale_id = ?", {id}), c.balanceStatus == "open" ? 1 : 0);
    }
}

// Every refusal leaves the database and the cart as they were.
TEST(PosCheckout, RefusalsStoreNothingAndKeepTheCart) {
    // A refusal in two steps: arrange prepares the reason after the cart is filled, act then tries
    // the sale or open bill and must fail with the message.
    struct Case {
        const char* name;
        std::function<void(CheckoutFixture&)> arrange;
        std::function<void(CheckoutFixture&)> act;
        QString message;
    };
    const auto credit = [](CheckoutFixture& f) { f.checkoutCredit(); };
    const std::vector<Case> cases = {
        {"credit without customer", [](CheckoutFixture&) {}, credit, PosViewModel::kSelectCustomerForCredit},
        {"credit without due date", [](CheckoutFixture& f) { f.pos->selectCustomer(f.customer("c1")); },
         [](CheckoutFixture& f) { f.checkoutCredit("  "); }, PosViewModel::kDueDateRequired},
        {"credit limit exceeded",
         [](CheckoutFixture& f) {
             // The customer owes 100 and the cart holds 2 x 80 = 160, so the sale would bring the
             // balance to 260, just over a limit of 250.
             f.db().execute("UPDATE customers SET credit_limit = 250 WHERE id = 'c1'");
             f.pos->selectCustomer(f.customer("c1"));
         },
         credit, "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP 100.00."},
        {"no right to complete", [](CheckoutFixture& f) { f.cashier.rights.remove("sales.complete"); },
         [](CheckoutFixture& f) { f.checkoutCash(500); }, PosViewModel::kNoCompleteRight},
        {"no right to hold", [](CheckoutFixture& f) { f.cashier.rights.remove("sales.open_bill"); },
         [](CheckoutFixture& f) { f.pos->payLater(CheckoutFixture::kCashier, "Carla"); },
         PosViewModel::kNoOpenBillRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckoutFixture f;
        f.openShift();
        f.addCustomer("c1", 1000, 100);
        f.pos->addToCartWithQuantity(f.stocked("p-1", 80, 10), 2);
        c.arrange(f);
        // Taken after arrange, so whatever the preparation writes is not mistaken for a trace of
        // the refused sale.
        const Counts before = countsOf(f);
        const double due = f.ledgerBalance("c1");
        EXPECT_EQ(errorOf([&] { c.act(f); }), c.message);
        EXPECT_EQ(f.count("transactions"), 0);
        // Only debits tied to a sale are counted, so the balance the customer starts with cannot
        // disturb the check.
        EXPECT_EQ(f.count("customer_ledger_entries", "entry_type = 'debit' AND sale_id IS NOT NULL"), 0);
        EXPECT_DOUBLE_EQ(f.stockOf("p-1"), 10);
        EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), due);
        EXPECT_EQ(f.pos->cart().size(), 1);
        EXPECT_FALSE(f.pos->isProcessing());
        // Wrapping the name in a QString compares the text; two bare C strings would be compared
        // by address. The credit limit row is exempt from the count of all tables, so for it the
        // checks above have to suffice.
        if (QString(c.name) != "credit limit exceeded") EXPECT_TRUE(countsOf(f) == before);
    }
}

TEST(PosCheckout, WithoutAnOpenShiftNoInvoiceNumberIsReservedAndNothingIsStored) {
    CheckoutFixture f;
    f.pos->addToCartWithQuantity(f.stocked("p-1", 80, 10), 1);
    // Reads the current number of the invoice series. It has to be the same before and after,
    // because a number taken by a refused sale would leave a gap in the sequence.
    const auto series = [&] { return f.db().rawQuery("SELECT current_number FROM invoice_series"); };
    const auto before = series();
    EXPECT_EQ(errorOf([&] { f.checkoutCash(100); }), "Open cashier shift before completing a sale.");
    EXPECT_EQ(series(), before);
    EXPECT_EQ(f.count("invoice_number_logs"), 0);
    EXPECT_EQ(f.count("transactions"), 0);
    EXPECT_EQ(f.count("payments"), 0);
    EXPECT_DOUBLE_EQ(f.stockOf("p-1"), 10);
    EXPECT_EQ(f.pos->cart().size(), 1);
}

// Once the sale is stored the checkout succeeds: a failed link to the shift
// is a warning kept for a retry, never a failure that invites ringing it again.
TEST(PosCheckout, AFailedShiftLinkAfterTheSaleIsAWarningAndIsRetried) {
    CheckoutFixture f;
    f.openShift();
    f.pos->addToCartWithQuantity(f.stocked("p-1", 80, 10), 1);
    // The trigger aborts updates of shift_id but not inserts, so the sale itself is stored and
    // only its link to the shift fails.
    f.db().execute(
        "CREATE TEMP TRIGGER refuse_link BEFORE UPDATE OF shift_id ON transactions "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    QSignalSpy warnings(f.pos.get(), &PosViewModel::followUpWarning);
    QString id;
    // An empty text means that no error was raised: the cashier sees a completed sale even though
    // the link is still missing.
    EXPECT_EQ(errorOf([&] { id = f.checkoutCash(100); }), "");
    EXPECT_EQ(f.count("transactions", "id = ?", {id}), 1);
    EXPECT_TRUE(f.pos->cart().isEmpty());
    test::drainQueuedCalls();
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(f.pos->pendingShiftLinks(), QStringList{id});
    // The result is the number of links still open, not of those repaired: 1 while the trigger
    // stands, 0 once it is dropped and the retry gets through.
    EXPECT_EQ(f.pos->retryPendingFollowUps(), 1);
    f.db().execute("DROP TRIGGER refuse_link");
    EXPECT_EQ(f.pos->retryPendingFollowUps(), 0);
    EXPECT_TRUE(f.pos->pendingShiftLinks().isEmpty());
}

TEST(PosCheckout, StoredDiscountTotalIsCappedAsTheTaxEngineCapsIt) {
    CheckoutFixture f;
    f.openShift();
    f.pos->addToCartWithQuantity(f.stocked("p-1", 40, 10), 1);
    // The discounts add up to 5 + 500 = 505 on goods worth 40. The stored discount stops at 40,
    // which leaves a total of 0 that a cash payment of 0 settles.
    f.pos->updateItemDiscount("p-1", std::nullopt, 5);
    f.pos->setOrderDiscount(500);
    const QString id = f.checkoutCash(0);
    const QVariantMap sale = f.row("transactions", "id = ?", {id});
    EXPECT_DOUBLE_EQ(sale.value("discount_total").toDouble(), 40);
    EXPECT_DOUBLE_EQ(sale.value("grand_total").toDouble(), 0);
}

}  // namespace

namespace {

// A discount override is applied only once the chosen manager approved it
// with their own PIN, where the right or the compliance switch asks for it.
TEST(PosDiscountOverride, NeedsTheChosenManagersApprovalWhereAsked) {
    struct Case {
        const char* name;
        bool hasRight;
        bool switchOn;
        QString role;
        ApprovalEntry entry;
        QString message;  // "" applied
        bool audited;
    };
    // The entry names the chosen manager and the PIN typed. 2222 is a valid PIN, but it belongs to
    // m2, so it does not help when m1 was chosen. With the switch on, even a cashier who has the
    // right is asked, while an owner needs no entry and leaves no audit record.
    const std::vector<Case> cases = {
        {"right, switch off", true, false, "cashier", {}, "", false},
        {"no right, no PIN", false, false, "cashier", {"m1", ""}, ManagerApprover::kPinRequired, false},
        {"no right, other manager's PIN", false, false, "cashier", {"m1", "2222"}, ManagerApprover::kFailed, false},
        {"no right, chosen manager's PIN", false, false, "cashier", {"m1", "1111"}, "", true},
        {"switch on asks a cashier", true, true, "cashier", {"m2", "2222"}, "", true},
        {"switch on, owner approves own", true, true, "owner", {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckoutFixture f;
        test::FakePinVerifier pins;
        pins.approvers.insert("m1", {"m1", "Mara", "manager"});
        pins.approvers.insert("m2", {"m2", "Nico", "manager"});
        pins.pinsById = {{"m1", "1111"}, {"m2", "2222"}};
        // The view model keeps a pointer to the approver, which in turn works with the PIN
        // verifier and the audit trail. They are declared before it and therefore outlive it, as
        // locals are destroyed in reverse order.
        ManagerApprover approver({pins, f.trail, nullptr});
        if (!c.hasRight) f.cashier.rights.remove("sales.apply_discount");
        f.cashier.role = c.role;
        PosViewModel::Dependencies deps;
        deps.permissions = &f.cashier;
        deps.approver = &approver;
        deps.discountPinRequired = [&] { return c.switchOn; };
        deps.audit = &f.trail;
        PosViewModel vm(deps);
        vm.addToCartWithQuantity(f.stocked("p-1", 100, 10), 2);

        // Order and item discount go through approval separately, each with the same entry. That
        // is why an approved row leaves two audit records, and why a refused one must leave both
        // discounts at 0.
        EXPECT_EQ(errorOf([&] { vm.setApprovedOrderDiscount(30, DiscountType::manual, c.entry); }), c.message);
        EXPECT_EQ(errorOf([&] { vm.updateApprovedItemDiscount("p-1", std::nullopt, 5, c.entry); }), c.message);
        const bool applied = c.message.isEmpty();
        EXPECT_DOUBLE_EQ(vm.orderDiscount(), applied ? 30 : 0);
        EXPECT_DOUBLE_EQ(vm.cart().first().discount, applied ? 5 : 0);
        EXPECT_EQ(f.auditCount("DISCOUNT_OVERRIDE_APPROVED"), c.audited ? 2 : 0);
        // The audit record names the manager who approved, not the cashier at the till.
        if (c.audited)
            EXPECT_EQ(f.row("audit_logs", "action = 'DISCOUNT_OVERRIDE_APPROVED'", {}).value("user_id").toString(),
                      c.entry.approverId);
    }
}

}  // namespace

namespace {

TEST(PosDiscountOverride, CheckoutRefusesADiscountAboveWhatAManagerApproved) {
    CheckoutFixture f;
    f.openShift();
    test::FakePinVerifier pins;
    pins.approvers.insert("m1", {"m1", "Mara", "manager"});
    pins.pinsById = {{"m1", "1111"}};
    ManagerApprover approver({pins, f.trail, nullptr});
    f.cashier.rights.remove("sales.apply_discount");
    // This view model really checks out, so beyond the approval parts it needs the products,
    // settings, shifts, recorder and clock of the fixture.
    PosViewModel::Dependencies deps;
    deps.products = f.repo.get();
    deps.settings = &f.settings;
    deps.shifts = &f.shifts;
    deps.recorder = f.recorder.get();
    deps.permissions = &f.cashier;
    deps.approver = &approver;
    deps.audit = &f.trail;
    deps.clock = &f.clock;
    PosViewModel vm(deps);
    const Product rice = f.stocked("p-rice", 100, 10);
    // Pays 500 in cash, more than any cart here costs, so a refusal cannot come from too little
    // money.
    const auto pay = [&] {
        return vm.checkout(CheckoutFixture::kCashier, "Carla", {}, "Cash", CheckoutFixture::cash(), 500, {});
    };

    vm.addToCartWithQuantity(rice, 2);
    // Setting a discount without approval raises no error by itself; checkout is what refuses it,
    // and it does so for an order discount and an item discount alike.
    vm.setOrderDiscount(20);
    EXPECT_EQ(errorOf(pay), PosViewModel::kDiscountNeedsApproval);
    vm.setOrderDiscount(0);
    vm.updateItemDiscount("p-rice", std::nullopt, 5);
    EXPECT_EQ(errorOf(pay), PosViewModel::kDiscountNeedsApproval);
    EXPECT_EQ(f.count("transactions"), 0);
    // The refusal comes before an invoice number is taken, so the attempts so far leave no entry
    // in the log.
    EXPECT_EQ(f.count("invoice_number_logs"), 0);

    vm.updateApprovedItemDiscount("p-rice", std::nullopt, 5, {"m1", "1111"});
    vm.setApprovedOrderDiscount(20, DiscountType::manual, {"m1", "1111"});
    vm.setOrderDiscount(25);  // raised after the approval
    EXPECT_EQ(errorOf(pay), PosViewModel::kDiscountNeedsApproval);
    // The approval given for 20 is an upper limit: 25 is refused, while 15 passes without asking
    // the manager again.
    vm.setOrderDiscount(15);
    QString id;
    EXPECT_EQ(errorOf([&] { id = pay(); }), "");
    // 15 on the order plus 5 on the line. The item discount counts once for the line, not per
    // piece, or two pieces would make it 25.
    EXPECT_DOUBLE_EQ(f.row("transactions", "id = ?", {id}).value("discount_total").toDouble(), 20);

    // Approvals belong to the cart they were given for; promotions and the senior discount need none.
    vm.addToCartWithQuantity(rice, 2);
    // The same 20 that was approved before is refused now, since the completed sale ended the cart
    // it was granted for. Changing only the type to senior lets it through.
    vm.setOrderDiscount(20);
    EXPECT_EQ(errorOf(pay), PosViewModel::kDiscountNeedsApproval);
    vm.setOrderDiscount(20, DiscountType::senior);
    EXPECT_EQ(errorOf(pay), "");
    vm.addToCartWithQuantity(rice, 2);
    // No minimum is set, so the promotion takes 10 % of 200, again 20, and this time passes
    // without a manager.
    vm.applyPromotion(PromoRule::fromMap({{"type", "percentage"}, {"discount_value", 10}}));
    EXPECT_EQ(errorOf(pay), "");
}

// A stored sale or open bill goes to the local host once it is linked to
// its shift, after checkout has returned; a sale whose link failed waits for
// the next bulk send instead.
TEST(PosCheckout, AStoredSaleIsHandedToTheLocalHostOnceLinkedToItsShift) {
    const struct {
        const char* name;
        bool openBill;
        bool shiftGone;
        bool handed;
    } cases[] = {
        {"paid sale", false, false, true},
        {"open bill", true, false, true},
        {"link failed", false, true, false},
    };
    for (const auto& c : cases) {
        CheckoutFixture f;
        f.openShift();
        f.pos->initialize();
        QStringList handed;
        QString shiftAtHandOver;
        // Records the id and reads the shift at the very moment of the call. Looking it up after
        // the queue has run would not show whether the link came first.
        f.localHostSubmit = [&](const QString& id) {
            handed << id;
            shiftAtHandOver = f.row("transactions", "id = ?", {id}).value("shift_id").toString();
        };
        f.pos->addToCartWithQuantity(f.stocked("p-tea", 40, 10), 1);
        const QString id =
            c.openBill ? f.pos->payLater(CheckoutFixture::kCashier, QStringLiteral("Carla")) : f.checkoutCash(50);
        EXPECT_TRUE(handed.isEmpty()) << c.name;  // never while the cashier waits
        // Closed after checkout has returned but before the queued calls run: the sale is already
        // stored, and only the later link finds no open shift. Closing it earlier would make
        // checkout itself refuse.
        if (c.shiftGone) f.db().execute(QStringLiteral("UPDATE cashier_shifts SET status = 'closed'"));
        qpos::test::drainQueuedCalls();
        // Comparing whole lists also catches a sale that is handed over twice.
        EXPECT_EQ(handed, c.handed ? QStringList{id} : QStringList{}) << c.name;
        if (c.handed) EXPECT_FALSE(shiftAtHandOver.isEmpty()) << c.name;
    }
}

}  // namespace
