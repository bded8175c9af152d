/*
 * Runs the open-bill repository against a fixture database: a bill is held through the cart, then
 * paid, recovered or voided, and the stored rows, stock, ledger and audit entries are read back.
 * Each test, and each row of the failure table, builds its own fixture, so no state passes between
 * them. The payment builders return a valid request that a test may spoil before handing it to
 * markTransactionPaid. Refusals are compared as text through errorOf, so changing the wording of a
 * message breaks these tests.
 */
#include <gtest/gtest.h>

#include "viewmodels/checkout_fixture.h"

using namespace qpos;
using qpos::test::CheckoutFixture;
using qpos::test::errorOf;

namespace {

// Starting state shared by the tests: an open shift, customer c1 already owing 100, and ten teas
// at 60 each. The expected numbers below (120, 8, 220) are derived from these.
struct OpenBillFixture : CheckoutFixture {
    OpenBillFixture() {
        openShift();
        addCustomer("c1", 1000, 100);
        stocked("p-tea", 60, 10);
    }
    // An open bill of two teas (120), stored as the counter stores it.
    QString holdBill() {
        // Two teas at 60 make the 120 that cashPayment subtracts; changing the quantity or price
        // means changing that figure too.
        pos->addToCartWithQuantity(repo->getProductById("p-tea").value(), 2);
        return pos->payLater(kCashier, QStringLiteral("Carla"));
    }
    // With the default 200 the change is 200 - 120 = 80. A received amount under 120 would produce
    // negative change, as nothing here clamps it.
    OpenBillRepository::BillPayment cashPayment(const QString& id, double received = 200) {
        return {.saleId = id,
                .paymentMethod = "Cash",
                .paymentMethodId = "cash",
                .paymentType = "Cash",
                .receivedAmount = received,
                .changeAmount = received - 120};
    }
    // No received amount is given, because a credit sale takes no cash. Customer and due date are
    // both filled in, so a test can remove one of them and know which check answered.
    OpenBillRepository::BillPayment creditPayment(const QString& id) {
        return {.saleId = id,
                .paymentMethod = "Utang / Credit",
                .paymentMethodId = "utang_credit",
                .paymentMethodName = "Utang / Credit",
                .paymentType = "Credit",
                .customerId = "c1",
                .customerName = "Cust c1",
                .dueDate = "2025-02-05"};
    }
    // Reads the transaction row directly instead of through the repository, so the checks see what
    // was really stored.
    QVariantMap bill(const QString& id) { return row("transactions", "id = ?", {id}); }
};

// Follows the stock through the whole sale: 10 while the bill is held, 8 once it is paid, and
// still 8 after the refused second payment.
TEST(OpenBills, AHeldBillTakesNoStockUntilPaidAndPayingTwiceIsBlocked) {
    OpenBillFixture f;
    const QString id = f.holdBill();
    EXPECT_EQ(f.bill(id).value("status").toString(), "unpaid");
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 10);
    ASSERT_EQ(f.bills->getOpenBills().size(), 1);

    f.bills->markTransactionPaid(f.cashPayment(id));
    const QVariantMap paid = f.bill(id);
    EXPECT_EQ(paid.value("status").toString(), "completed");
    EXPECT_EQ(paid.value("bill_status").toString(), "paid");
    EXPECT_DOUBLE_EQ(paid.value("change_amount").toDouble(), 80);
    EXPECT_FALSE(paid.value("inventory_deducted_at").toString().isEmpty());
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 8);

    // The second attempt offers 500 instead of 200, so an overwritten payment row would show up in
    // received_amount below.
    EXPECT_EQ(errorOf([&] { f.bills->markTransactionPaid(f.cashPayment(id, 500)); }), OpenBillRepository::kNotOpen);
    // The refusal is itself audited, so its entry has to outlive the rejected payment; undoing it
    // along with the rest would give 0 here.
    EXPECT_EQ(f.auditCount("OPEN_BILL_DUPLICATE_PAYMENT_BLOCKED"), 1);
    EXPECT_EQ(f.auditCount("OPEN_BILL_PAID"), 1);
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 8);
    EXPECT_EQ(f.count("payments", "transaction_id = ?", {id}), 1);
    EXPECT_DOUBLE_EQ(f.row("payments", "transaction_id = ?", {id}).value("received_amount").toDouble(), 200);
    EXPECT_TRUE(f.bills->getOpenBills().isEmpty());
}

TEST(OpenBills, ALockLeftByAnInterruptedPaymentIsRecoveredWhenBillsAreListed) {
    OpenBillFixture f;
    const QString id = f.holdBill();
    // Puts the bill in the state of a payment that took the lock and never finished: processing,
    // with a holder and a lock time, but still unpaid.
    f.db().execute(
        "UPDATE transactions SET bill_status = 'processing', bill_locked_by = 'u-cash', "
        "bill_locked_at = '2025-01-06T08:59:00.000' WHERE id = ?",
        {id});
    // Paying does not release a leftover lock by itself; the bill stays refused until the listing
    // below recovers it.
    EXPECT_EQ(errorOf([&] { f.bills->markTransactionPaid(f.cashPayment(id)); }),
              "This open bill is already being processed.");
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 10);

    // Listing has a side effect: it releases the stale lock and still returns the bill in the same
    // call.
    const auto listed = f.bills->getOpenBills();
    ASSERT_EQ(listed.size(), 1);
    const QVariantMap released = f.bill(id);
    EXPECT_EQ(released.value("bill_status").toString(), "recovered");
    EXPECT_EQ(released.value("bill_locked_by").toString(), "");
    EXPECT_EQ(released.value("bill_locked_at").toString(), "");

    // A recovered bill must be payable like one that was never locked, and its two teas leave the
    // stock only now.
    f.bills->markTransactionPaid(f.cashPayment(id));
    EXPECT_EQ(f.bill(id).value("bill_status").toString(), "paid");
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 8);
    // A paid bill is never taken for an interrupted one.
    EXPECT_EQ(f.bills->recoverInterruptedOpenBills(), 0);
}

// A payment that fails at any step leaves the bill as it was: unpaid,
// unlocked, its stock in place, no payment and no ledger entry.
TEST(OpenBills, AFailedPaymentRollsEverythingBack) {
    // arrange changes the database or the user after the bill is held, payment builds the request,
    // and message is the exact refusal expected.
    struct Case {
        const char* name;
        std::function<void(OpenBillFixture&, const QString&)> arrange;
        std::function<OpenBillRepository::BillPayment(OpenBillFixture&, const QString&)> payment;
        QString message;
    };
    const auto credit = [](OpenBillFixture& f, const QString& id) { return f.creditPayment(id); };
    const std::vector<Case> cases = {
        {"credit limit",
         [](OpenBillFixture& f, const QString&) {
             // The customer owes 100 and the bill adds 120, so the new balance of 220 would pass
             // the lowered limit of 150.
             f.db().execute("UPDATE customers SET credit_limit = 150 WHERE id = 'c1'");
         },
         credit, "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP 100.00."},
        {"credit without customer", [](OpenBillFixture&, const QString&) {},
         [](OpenBillFixture& f, const QString& id) {
             auto p = f.creditPayment(id);
             // The customer's name stays in the request, which shows that a name without an id is
             // not enough.
             p.customerId.clear();
             return p;
         },
         "Select a customer before using Utang / Credit."},
        {"credit without due date", [](OpenBillFixture&, const QString&) {},
         [](OpenBillFixture& f, const QString& id) {
             auto p = f.creditPayment(id);
             // A single space must count as no due date, so testing only for an empty string would
             // let this through.
             p.dueDate = " ";
             return p;
         },
         "Due date is required for Utang / Credit sale."},
        {"product deleted",
         [](OpenBillFixture& f, const QString&) { f.db().execute("DELETE FROM products WHERE id = 'p-tea'"); },
         [](OpenBillFixture& f, const QString& id) { return f.cashPayment(id); }, "p-tea no longer exists."},
        {"no right to close bills",
         [](OpenBillFixture& f, const QString&) { f.cashier.rights.remove("sales.close_bill"); },
         [](OpenBillFixture& f, const QString& id) { return f.cashPayment(id); },
         "You do not have permission to close open bills."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case is needed because arrange may delete the product or take away a
        // right, which would spoil the cases after it.
        OpenBillFixture f;
        const QString id = f.holdBill();
        c.arrange(f, id);
        // Read after arrange, since one case deletes the product; the payment must leave whatever
        // stock was there at this point.
        const double stock = f.stockOf("p-tea");
        EXPECT_EQ(errorOf([&] { f.bills->markTransactionPaid(c.payment(f, id)); }), c.message);
        const QVariantMap after = f.bill(id);
        EXPECT_EQ(after.value("status").toString(), "unpaid");
        // Only the lock is ruled out here; which unlocked status the bill returns to is left open.
        EXPECT_NE(after.value("bill_status").toString(), "processing");
        EXPECT_EQ(after.value("inventory_deducted_at").toString(), "");
        EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), stock);
        // Holding the bill writes no movement either, so a single row here could only come from
        // the failed payment.
        EXPECT_EQ(f.count("stock_movements"), 0);
        EXPECT_EQ(f.count("customer_ledger_entries", "sale_id = ?", {id}), 0);
        EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 100);
        EXPECT_EQ(f.auditCount("OPEN_BILL_PAID"), 0);
    }
}

TEST(OpenBills, PayingOnCreditPostsTheLedgerDebitAndTheActingUserIsRecorded) {
    OpenBillFixture f;
    const QString id = f.holdBill();
    // The user changes after the bill is held, so u-mgr and Mara in the payment and audit rows can
    // only come from whoever is signed in when it is paid.
    f.cashier.userId = "u-mgr";
    f.cashier.userName = "Mara";
    f.bills->markTransactionPaid(f.creditPayment(id));

    const QVariantMap paid = f.bill(id);
    EXPECT_EQ(paid.value("customer_id").toString(), "c1");
    EXPECT_EQ(paid.value("balance_status").toString(), "open");
    EXPECT_EQ(paid.value("payment_status").toString(), "credit");
    EXPECT_DOUBLE_EQ(paid.value("amount_due").toDouble(), 120);
    EXPECT_DOUBLE_EQ(paid.value("cash_received").toDouble(), 0);
    // The payment row carries the full 120 although cash_received is 0: it records what was
    // settled on credit, not money taken in.
    EXPECT_DOUBLE_EQ(f.row("payments", "transaction_id = ?", {id}).value("amount").toDouble(), 120);
    EXPECT_EQ(f.row("payments", "transaction_id = ?", {id}).value("cashier_id").toString(), "u-mgr");
    const QVariantMap debit = f.row("customer_ledger_entries", "sale_id = ?", {id});
    EXPECT_EQ(debit.value("entry_type").toString(), "debit");
    EXPECT_DOUBLE_EQ(debit.value("amount").toDouble(), 120);
    // The opening 100 plus the 120 debit.
    EXPECT_DOUBLE_EQ(f.ledgerBalance("c1"), 220);
    const QVariantMap audit = f.row("audit_logs", "action = 'OPEN_BILL_PAID'", {});
    EXPECT_EQ(audit.value("user_id").toString(), "u-mgr");
    EXPECT_EQ(audit.value("user_name").toString(), "Mara");
}

// A bill paid by a method whose name merely mentions credit is paid, not owed.
TEST(OpenBills, ANameThatMentionsCreditDoesNotMakeAPaymentCredit) {
    OpenBillFixture f;
    const QString id = f.holdBill();
    // paymentType is left unset, so the method name is the only hint of credit, and it must not be
    // enough to post a debit.
    f.bills->markTransactionPaid({.saleId = id, .paymentMethod = "Store Credit", .receivedAmount = 120});
    EXPECT_EQ(f.bill(id).value("balance_status").toString(), "paid");
    EXPECT_EQ(f.count("customer_ledger_entries", "sale_id = ?", {id}), 0);
}

TEST(OpenBills, CancellingABillNeedsTheRightAndAReasonAndGivesBackOnlyStockItTook) {
    OpenBillFixture f;
    const QString held = f.holdBill();
    f.cashier.rights.remove("compliance.void");
    EXPECT_EQ(errorOf([&] { f.bills->voidOpenBill(held, "Walked out"); }),
              "You do not have permission to void open bills.");
    f.cashier.rights.insert("compliance.void");
    // A reason of blanks is treated as missing, and the refusal leaves the bill unpaid.
    EXPECT_EQ(errorOf([&] { f.bills->voidOpenBill(held, "  "); }), "Void reason is required.");
    EXPECT_EQ(f.bill(held).value("status").toString(), "unpaid");

    f.cashier.userId = "u-mgr";
    f.bills->voidOpenBill(held, "Walked out");
    EXPECT_EQ(f.bill(held).value("status").toString(), "voided");
    EXPECT_EQ(f.bill(held).value("bill_status").toString(), "cancelled");
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 10);
    EXPECT_EQ(f.count("stock_movements"), 0);
    EXPECT_EQ(f.row("audit_logs", "action = 'OPEN_BILL_VOIDED'", {}).value("user_id").toString(), "u-mgr");
    // Voiding a cancelled bill again returns quietly without a second audit entry, while voiding a
    // paid one further down raises an error.
    f.bills->voidOpenBill(held, "Again");
    EXPECT_EQ(f.auditCount("OPEN_BILL_VOIDED"), 1);

    // A bill whose stock moved before it became an open bill gets it back.
    const QString legacy = f.holdBill();
    // A filled inventory_deducted_at marks the stock as already taken, even when it holds a word
    // instead of a time.
    f.db().execute("UPDATE transactions SET inventory_deducted_at = 'legacy_open_bill' WHERE id = ?", {legacy});
    // Lowers the stock by the bill's two teas to match that mark, so giving them back must end at
    // 8 + 2 = 10.
    f.db().execute("UPDATE products SET stock_qty = 8 WHERE id = 'p-tea'");
    f.bills->voidOpenBill(legacy, "Duplicate order");
    EXPECT_DOUBLE_EQ(f.stockOf("p-tea"), 10);
    // A paid bill is no longer an open bill to cancel.
    const QString paid = f.holdBill();
    f.bills->markTransactionPaid(f.cashPayment(paid));
    EXPECT_EQ(errorOf([&] { f.bills->voidOpenBill(paid, "Late"); }), OpenBillRepository::kNotOpen);
}

}  // namespace
