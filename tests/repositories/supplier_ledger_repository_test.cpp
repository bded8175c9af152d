/*
 * Checks the supplier ledger from the outside: how names, dates and balances become codes, due
 * dates and statuses, how a receipt opens a payable, how a payment is spread over payables, and
 * what statements and refusals say. Tests either receive purchase orders or write payables by SQL,
 * then compare returned objects with rows read back. The clock stands still until a test advances
 * it, which makes statuses that depend on today predictable. Rows written by SQL bypass the
 * repository, so the fixture itself has to keep the supplier's running balance in step with them.
 */
#include <gtest/gtest.h>

#include "purchasing_fixture.h"

using namespace qpos;
using qpos::test::errorOf;
using qpos::test::PurchasingFixture;

namespace {

// A supplier with payables stored straight into the tables (the clock
// stands at 2026-03-01 10:00).
struct LedgerFixture : PurchasingFixture {
    // Starts at a zero balance because payable() adds to it. The code ACME comes back later as the
    // audit reference and in the statement text.
    LedgerFixture() {
        db().execute(
            "INSERT INTO suppliers (id, supplier_code, name, current_payable_balance, created_at, updated_at) "
            "VALUES ('sup-1', 'ACME', 'Acme', 0, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000')");
    }
    // The original amount is derived as balance plus paid: 50 left and 25 paid stores 75. The
    // status is stored as passed, not worked out from the due date, so it can go stale once a test
    // moves the clock.
    void payable(const QString& id, double balance, const QString& due,
                 const QString& createdAt = "2026-02-01T08:00:00.000", double paid = 0,
                 const QString& status = "not_due") {
        db().execute(
            "INSERT INTO supplier_payables (id, supplier_id, supplier_name, stock_receipt_id, reference_number, "
            "original_amount, paid_amount, balance, due_date, status, created_at, updated_at) "
            "VALUES (?, 'sup-1', 'Acme', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, "sr-" + id, "SR-" + id, balance + paid, paid, balance, due, status, createdAt, createdAt});
        // Keeps the running balance equal to the sum of the stored payables: 800 and then 1000
        // give 1800. Without this the supplier would contradict its own payables.
        db().execute("UPDATE suppliers SET current_payable_balance = current_payable_balance + ? WHERE id = 'sup-1'",
                     {balance});
    }
    // Reads the table again on every call, so it shows the balance after the latest payment.
    // Taking the first entry is unambiguous only while there is one supplier.
    SupplierProfile supplier() { return ledger.getSuppliers().value(0); }
    // The supplier in the input is a snapshot of this moment. A later change to the table does not
    // reach it, which the refusal test uses to block a supplier behind an input that still looks
    // fine.
    SupplierPaymentInput payment(double amount) {
        SupplierPaymentInput in;
        in.supplier = supplier();
        in.amount = amount;
        in.paymentMethod = "Cash";
        in.paymentDate = "2026-03-01";
        in.userName = "Mara Manager";
        return in;
    }
    // Reads the stored row without going through the ledger, so assertions see what a payment
    // wrote. An unknown id gives an empty map.
    QVariantMap payableRow(const QString& id) { return db().query("supplier_payables", {}, "id = ?", {id}).value(0); }
};

}  // namespace

TEST(SupplierLedgerRules, CodesDueDatesAndPayableStatuses) {
    // Letters are upper-cased, runs of other characters become one dash, and dashes at the ends
    // go. A name with nothing usable left falls back to SUPPLIER. The cut to 32 characters comes
    // after the trimming, which is why the last code may end in a dash.
    const QList<std::pair<QString, QString>> codes{
        {" Acme Trading, Inc. ", "ACME-TRADING-INC"},
        {"acme trading", "ACME-TRADING"},
        {"--ACME   TRADING--", "ACME-TRADING"},
        {"ñ", "SUPPLIER"},
        {"", "SUPPLIER"},
        {"Northern Luzon Wholesale Distributors Corp", "NORTHERN-LUZON-WHOLESALE-DISTRIB"},
        {"Abcdefghij Klmnopqrst Uvwxyzabc Def", "ABCDEFGHIJ-KLMNOPQRST-UVWXYZABC-"},
    };
    for (const auto& [name, code] : codes)
        EXPECT_EQ(SupplierLedgerRepository::supplierCodeFor(name), code) << name.toStdString();

    PurchasingFixture f;
    // January 15 plus 30 days is February 14, with the time of day dropped. Negative days count as
    // none, and an unreadable start is replaced by the clock's today: March 1 plus 2 gives March
    // 3.
    EXPECT_EQ(f.ledger.computeDueDate("2026-01-15T14:30:00.000", 30), "2026-02-14");
    EXPECT_EQ(f.ledger.computeDueDate("2026-01-15T14:30:00.000", -5), "2026-01-15");
    EXPECT_EQ(f.ledger.computeDueDate("yesterday-ish", 2), "2026-03-03");

    struct Case {
        QString due;
        double balance, paid;
        QString expected;
    };
    // The order of the checks shows here: a balance of 0.00005 is paid although its date has
    // passed, and 5 already paid makes a payable partial rather than overdue. Only then does the
    // date decide, an empty one counting as overdue.
    const QList<Case> statuses{
        {"2026-02-01", 0.00005, 0, "paid"}, {"2026-02-01", 10, 5, "partial"}, {"2026-02-28", 10, 0, "overdue"},
        {"2026-03-01", 10, 0, "due_today"}, {"2026-03-02", 10, 0, "not_due"}, {"", 10, 0, "overdue"},
    };
    for (const Case& c : statuses)
        EXPECT_EQ(SupplierLedgerRepository::statusForBalanceAndDue(c.due, c.balance, c.paid, "2026-03-01"), c.expected)
            << c.due.toStdString();
}

TEST(SupplierPayables, EachReceiptOpensOnePayableOnTheSupplierOfItsName) {
    PurchasingFixture f;
    f.product("soap");
    const PurchaseOrder first = f.approvedOrder({{"soap", 1, 1000}}, "Acme Trading");
    f.receive(first, {PurchasingFixture::counted(first.items[0], 1, 1000)});
    // Changed between the two receipts, so the first payable keeps its due date of March 1 while
    // the second gets March 1 plus 30 days, March 31.
    f.db().execute("UPDATE suppliers SET default_due_days = 30");
    // The name differs only in letter case and must find the same supplier, whose stored name
    // stays as first written.
    const PurchaseOrder second = f.approvedOrder({{"soap", 1, 800}}, "ACME TRADING");
    const StockReceipt r = f.receive(second, {PurchasingFixture::counted(second.items[0], 1, 800)});

    const auto suppliers = f.ledger.getSuppliers();
    ASSERT_EQ(suppliers.size(), 1);
    EXPECT_EQ(suppliers[0].name, "Acme Trading");
    EXPECT_EQ(suppliers[0].supplierCode, "ACME-TRADING");
    EXPECT_DOUBLE_EQ(suppliers[0].currentPayableBalance, 1800);
    const auto payables = f.ledger.getPayables(suppliers[0].id);
    ASSERT_EQ(payables.size(), 2);
    EXPECT_EQ(payables[0].dueDate, "2026-03-01");
    EXPECT_EQ(payables[0].status, "due_today");
    EXPECT_EQ(payables[1].dueDate, "2026-03-31");
    EXPECT_EQ(payables[1].status, "not_due");
    const auto ledger = f.ledger.getLedger(suppliers[0].id);
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_DOUBLE_EQ(ledger[1].debit, 800);
    // The entries run oldest first, and each carries the balance after it: 1000 from the first
    // receipt plus 800 is 1800.
    EXPECT_DOUBLE_EQ(ledger[1].balanceAfter, 1800);
    EXPECT_EQ(ledger[1].notes, "Payable from stock receipt " + r.receiptNumber);

    // The receipt's payable exists already: it comes back and nothing changes.
    const auto again = f.db().transaction([&] { return f.ledger.createPayableFromReceipt(r, "Mara Manager"); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, payables[1].id);
    EXPECT_EQ(f.count("supplier_ledger_entries"), 2);
    EXPECT_DOUBLE_EQ(f.ledger.getSuppliers().value(0).currentPayableBalance, 1800);
    // The same receipt outside a transaction is an error, even though its payable exists and the
    // call inside a transaction succeeded.
    EXPECT_FALSE(errorOf([&] { f.ledger.createPayableFromReceipt(r, "x"); }).isEmpty());
}

TEST(SupplierPayables, StatusesMoveWithTheDayUntilPaid) {
    LedgerFixture f;
    f.payable("a", 100, "2026-03-02");
    f.payable("b", 50, "2026-02-20", "2026-02-01T08:00:00.000", 25, "partial");
    f.payable("c", 0, "2026-01-01", "2026-01-01T08:00:00.000", 70, "paid");
    // Moves the clock to March 2. Nothing is written, yet the payable stored as not_due now reads
    // as due_today, so the status is worked out anew for the day.
    f.clock.advance(std::chrono::hours(24));
    EXPECT_EQ(f.ledger.getPayables().value(2).status, "due_today");
    f.clock.advance(std::chrono::hours(24));
    const auto payables = f.ledger.getPayables();
    ASSERT_EQ(payables.size(), 3);
    // Payables come by due date: January 1, February 20, March 2. The paid and partial ones keep
    // their status although both dates have passed.
    EXPECT_EQ(payables[0].status, "paid");
    EXPECT_EQ(payables[1].status, "partial");
    EXPECT_EQ(payables[2].status, "overdue");
    const SupplierLedgerSummary s = f.ledger.summary();
    EXPECT_EQ(s.suppliers, 1);
    EXPECT_DOUBLE_EQ(s.totalPayables, 150);
    EXPECT_DOUBLE_EQ(s.overdue, 100);  // the partly paid one is not counted
    EXPECT_DOUBLE_EQ(s.dueToday, 0);
}

TEST(SupplierPayments, SettleTheEarliestDueFirstWithOneLedgerEntryPerPayable) {
    LedgerFixture f;
    // Stored before the payable due earlier, so paying in storing order would give different
    // balances from paying by due date.
    f.payable("mar5", 800, "2026-03-05");
    f.payable("mar1", 1000, "2026-03-01");
    f.audit.calls.clear();
    auto in = f.payment(1500);
    in.paymentMethod = "Bank Transfer";
    in.paymentReference = " BT-77 ";
    const SupplierPayment paid = f.ledger.addPayment(in);

    EXPECT_DOUBLE_EQ(paid.amount, 1500);
    EXPECT_EQ(paid.paymentReference, "BT-77");
    EXPECT_EQ(f.payableRow("mar1").value("status").toString(), "paid");
    EXPECT_DOUBLE_EQ(f.payableRow("mar1").value("balance").toDouble(), 0);
    EXPECT_EQ(f.payableRow("mar5").value("status").toString(), "partial");
    EXPECT_DOUBLE_EQ(f.payableRow("mar5").value("balance").toDouble(), 300);
    EXPECT_DOUBLE_EQ(f.payableRow("mar5").value("paid_amount").toDouble(), 500);
    // Storing order shows the order of settlement. The 1500 first clears the 1000 due March 1,
    // taking the balance from 1800 to 800, and the remaining 500 brings it to 300.
    const auto entries = f.db().query("supplier_ledger_entries", {}, "entry_type = 'payment'", {}, "rowid ASC");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_DOUBLE_EQ(entries[0].value("credit").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(entries[0].value("balance_after").toDouble(), 800);
    EXPECT_DOUBLE_EQ(entries[1].value("credit").toDouble(), 500);
    EXPECT_DOUBLE_EQ(entries[1].value("balance_after").toDouble(), 300);
    EXPECT_EQ(entries[1].value("notes").toString(), "Supplier payment");
    EXPECT_EQ(entries[1].value("payment_reference").toString(), "BT-77");
    EXPECT_EQ(f.count("supplier_payments"), 1);
    EXPECT_DOUBLE_EQ(f.supplier().currentPayableBalance, 300);
    ASSERT_EQ(f.auditActions(), QStringList({"SUPPLIER_PAYMENT_ADDED"}));
    EXPECT_EQ(f.audit.calls[0].options.referenceNumber, "ACME");
    EXPECT_EQ(f.audit.calls[0].options.userId, "u-1");
    // The audit call is made outside the payment's database transaction.
    EXPECT_FALSE(f.audit.calls[0].inTransaction);

    // Exactly what is left, give or take 0.0001, pays everything.
    f.ledger.addPayment(f.payment(300.0001));
    EXPECT_EQ(f.payableRow("mar5").value("status").toString(), "paid");
    // The extra 0.0001 is dropped, not carried over: the supplier ends at 0 and not at a negative
    // balance.
    EXPECT_DOUBLE_EQ(f.supplier().currentPayableBalance, 0);
}

TEST(SupplierPayments, PayablesDueTheSameDayArePaidNewestFirst) {
    LedgerFixture f;
    f.payable("older", 100, "2026-03-05", "2026-02-01T08:00:00.000");
    f.payable("newer", 100, "2026-03-05", "2026-02-10T08:00:00.000");
    // Covers exactly one of the two payables, so the one left untouched reveals the order.
    f.ledger.addPayment(f.payment(100));
    EXPECT_EQ(f.payableRow("newer").value("status").toString(), "paid");
    EXPECT_DOUBLE_EQ(f.payableRow("older").value("balance").toDouble(), 100);
}

TEST(SupplierPayments, RefuseAndWriteNothing) {
    struct Case {
        const char* name;
        // Gets both the fixture and the finished input, so a case can alter the stored data, the
        // user's rights or the request itself.
        std::function<void(LedgerFixture&, SupplierPaymentInput&)> change;
        QString message;
    };
    const QList<Case> cases{
        {"blocked as stored", [](auto& f, auto&) { f.db().execute("UPDATE suppliers SET status = 'blocked'"); },
         "Supplier is blocked."},
        {"blocked as loaded", [](auto&, auto& in) { in.supplier.status = "blocked"; }, "Supplier is blocked."},
        {"no amount", [](auto&, auto& in) { in.amount = 0; }, "Payment amount is required."},
        {"not a number", [](auto&, auto& in) { in.amount = std::nan(""); }, "Payment amount is required."},
        {"reference required",
         [](auto&, auto& in) {
             // A reference of blanks counts as missing, and the message names the payment method.
             in.paymentMethod = "GCash";
             in.requiresReference = true;
             in.paymentReference = "  ";
         },
         "Reference number is required for GCash."},
        {"above the balance", [](auto&, auto& in) { in.amount = 150.001; }, "Payment exceeds supplier balance."},
        {"nothing owed",
         [](auto& f, auto&) { f.db().execute("UPDATE supplier_payables SET balance = 0, status = 'paid'"); },
         "Supplier has no outstanding payable."},
        {"unknown supplier", [](auto&, auto& in) { in.supplier.id = "nobody"; }, "Supplier not found."},
        {"without the right", [](auto& f, auto&) { f.user.rights.remove("supplier_ledger.add_payment"); },
         "You do not have permission to add supplier payments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture f;
        f.payable("a", 150, "2026-03-05");
        auto in = f.payment(100);
        // Has to run after the input is built: the case blocked as stored depends on an input
        // loaded while the supplier was still active in it.
        c.change(f, in);
        EXPECT_EQ(errorOf([&] { f.ledger.addPayment(in); }), c.message);
        EXPECT_EQ(f.count("supplier_payments"), 0);
        // The fixture writes payables without ledger entries, so a single row here could only come
        // from the refused payment.
        EXPECT_EQ(f.count("supplier_ledger_entries"), 0);
        EXPECT_TRUE(f.audit.calls.isEmpty());
    }
}

TEST(SupplierStatements, SumTheLedgerAndNeedTheirRights) {
    LedgerFixture f;
    // A supplier without entries still gets the full heading with zero sums, and nothing below the
    // ledger title.
    EXPECT_EQ(f.ledger.buildStatementText("sup-1"),
              "SUPPLIER STATEMENT OF ACCOUNT\nAcme\nCode: ACME\n\nOpening Balance: PHP 0.00\nPurchases: PHP 0.00\n"
              "Payments: PHP 0.00\nAdjustments: PHP 0.00\nEnding Balance: PHP 0.00\n\nLEDGER\n");
    f.product("soap");
    const PurchaseOrder po = f.approvedOrder({{"soap", 1, 1250}}, "Acme Trading");
    f.receive(po, {PurchasingFixture::counted(po.items[0], 1, 1250)});
    const SupplierProfile acme = f.ledger.getSuppliers("trading").value(0);
    SupplierPaymentInput in = f.payment(250.5);
    // There are two suppliers now, and payment() fills in the first one listed. The payment has to
    // go to the one that owes the 1250.
    in.supplier = acme;
    f.ledger.addPayment(in);

    const SupplierStatement s = f.ledger.statement(acme.id);
    EXPECT_DOUBLE_EQ(s.purchases, 1250);
    EXPECT_DOUBLE_EQ(s.payments, 250.5);
    EXPECT_DOUBLE_EQ(s.endingBalance, 999.5);
    // Skips the eleven lines of heading, blank lines included, to reach the entries. The payment's
    // entry shows the number of the receipt whose payable it settled.
    EXPECT_EQ(f.ledger.buildStatementText(acme.id).section('\n', 11),
              "2026-03-01T10:00:00.000 | purchase | SR-2026-000001 | DR PHP 1,250.00 | CR PHP 0.00 | BAL PHP 1,250.00\n"
              "2026-03-01T10:00:00.000 | payment | SR-2026-000001 | DR PHP 0.00 | CR PHP 250.50 | BAL PHP 999.50\n");
    EXPECT_DOUBLE_EQ(f.ledger.summary().paidThisMonth, 250.5);
    EXPECT_EQ(errorOf([&] { f.ledger.statement("nobody"); }), "Supplier not found.");

    // Taken away first and alone, so the refusal comes from the export right while the right to
    // view is still there.
    f.user.rights.remove("supplier_ledger.export_statement");
    EXPECT_EQ(errorOf([&] { f.ledger.buildStatementText(acme.id); }),
              "You do not have permission to export supplier statements.");
    f.user.rights.remove("supplier_ledger.view");
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { f.ledger.getSuppliers(); }, [&] { f.ledger.getPayables(); }, [&] { f.ledger.getLedger(acme.id); },
             [&] { f.ledger.statement(acme.id); }, [&] { f.ledger.summary(); }})
        EXPECT_EQ(errorOf(read), "You do not have permission to view the supplier ledger.");
}

TEST(SupplierPayments, PaidThisMonthCountsFromTheFirstOfTheMonthOn) {
    LedgerFixture f;
    f.payable("a", 1000, "2026-03-05");
    for (const auto& [date, amount] :
         QList<std::pair<QString, double>>{{"2026-02-28", 100}, {"2026-03-01", 200}, {"2026-04-02", 300}}) {
        auto in = f.payment(amount);
        in.paymentDate = date;
        f.ledger.addPayment(in);
    }
    // The payment dates decide, since all three are recorded at the same clock time. February is
    // left out and there is no upper end: 200 from March 1 and 300 from April 2 give 500.
    EXPECT_DOUBLE_EQ(f.ledger.summary().paidThisMonth, 500);
}
