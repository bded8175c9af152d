/*
 * Covers selling to customers on credit: which payments count as credit, what such a sale posts to
 * the ledger, how a collection pays off open sales, and how customer records are saved around that
 * ledger. LedgerFixture puts the ledger service and the customer repository on one database, clock
 * and audit recorder. Credit sales must be posted inside a transaction the caller opens, so tests
 * wrap them in one, while repository calls are made directly. Results are read back from the
 * tables, the audit calls and the recorded sync rows.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "models/customer.h"
#include "repositories/customer_repository.h"
#include "repositories/stock_sync_hook.h"
#include "services/customer_ledger_service.h"
#include "support/catalog_fixture.h"
#include "utils/clock.h"

using namespace qpos;
using qpos::test::CatalogFixture;
using qpos::test::errorOf;

namespace {

// Notes, for each pushed row, whether the database was still in a transaction. The two lists grow
// together, so an index in one belongs to the same index in the other.
class RecordingCustomerSync : public CustomerSyncHook {
public:
    explicit RecordingCustomerSync(AppDatabase& db) : db_(db) {}
    void customerSaved(const QVariantMap& row) override {
        rows << row;
        inTransaction << db_.inTransaction();
    }
    QList<QVariantMap> rows;
    QList<bool> inTransaction;

private:
    AppDatabase& db_;
};

// Members are built in the order declared at the end of the struct, not in the order of the
// initialiser list: customers takes ledger, customerSync and clock, so it must come last.
struct LedgerFixture : CatalogFixture {
    LedgerFixture()
        : customerSync(db()),
          ledger({.db = db(), .audit = audit, .uuid = {}, .clock = &clock}),
          customers({.db = db(),
                     .audit = audit,
                     .ledger = ledger,
                     .user = &user,
                     .sync = &customerSync,
                     .uuid = {},
                     .clock = &clock}) {
        db().ensureCustomerLedgerSchema();
    }

    // Writes straight to the tables, past the repository, so no audit or sync call is recorded and
    // tests can count from zero. available_credit is stored as 0 whatever the limit, so a
    // different figure later was worked out by the code under test.
    void addCustomer(const QString& id, double limit, double balance, const QString& status = "active",
                     QVariant creditEnabled = 1) {
        db().execute(
            "INSERT INTO customers (id, name, credit_enabled, credit_limit, current_balance, "
            "available_credit, credit_status, created_at) VALUES (?, ?, ?, ?, ?, 0, ?, '2025-01-01')",
            {id, "Cust " + id, creditEnabled, limit, balance, status});
        // An opening debit equal to the balance keeps the ledger and the customer row in
        // agreement; at zero or below there is no entry.
        if (balance > 0)
            db().execute(
                "INSERT INTO customer_ledger_entries (id, customer_id, entry_type, amount, created_at) "
                "VALUES (?, ?, 'debit', ?, '2025-01-01T00:00:00.000')",
                {"opening-" + id, id, balance});
    }

    // Adds an open credit sale that still owes its full total, even when the status is voided or
    // refunded. It posts no ledger entry, so the caller must give addCustomer a balance that
    // covers the sales meant to be owed, such as 900 for sales of 500 and 400.
    void addSale(const QString& id, const QString& customer, double due, const QString& createdAt,
                 const QString& status = "completed") {
        db().execute(
            "INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, customer_id, subtotal, "
            "discount_total, tax_total, grand_total, payment_method, payment_type, cash_received, "
            "change_amount, status, sync_status, created_at, due_date, balance_status, payment_status, "
            "amount_due) VALUES (?, ?, 'u', 'U', ?, ?, 0, 0, ?, 'utang_credit', 'Credit', 0, 0, "
            "?, 'pending', ?, '2025-02-01', 'open', 'credit', ?)",
            {id, "INV-" + id, customer, due, due, status, createdAt, due});
    }

    // Only builds the value; no row is written to transactions. The default id makes two calls
    // describe the same sale, which the retry check relies on.
    CreditSale creditSale(const QString& customer, double total, const QString& saleId = "s-new") {
        return CreditSale{.saleId = saleId,
                          .invoiceNumber = "INV-9",
                          .customerId = customer,
                          .dueDate = "2025-02-01",
                          .grandTotal = total,
                          .paymentMethod = "utang_credit",
                          .paymentType = "Credit",
                          .paymentMethodName = "Utang / Credit",
                          .cashierId = "c-1",
                          .cashierName = "Carla",
                          .createdAt = "2025-01-06T08:00:00.000"};
    }

    // With no match, value(0) gives an empty map rather than failing, and its fields read as 0 or
    // empty text.
    QVariantMap row(const QString& table, const QString& id) { return db().query(table, {}, "id = ?", {id}).value(0); }

    FakeClock clock;
    RecordingCustomerSync customerSync;
    CustomerLedgerService ledger;
    CustomerRepository customers;
};

}  // namespace

// Either the type is "credit" or the method code is "utang_credit", each compared after trimming
// and ignoring case. The whole text must match: "credit_card" and "utang" alone are not credit.
TEST(CustomerLedger, CreditIsRecognisedByTypeOrUtangCodeOnly) {
    struct Case {
        const char* method;
        const char* type;
        bool credit;
    };
    const std::vector<Case> cases = {
        {"utang_credit", "", true},
        {"UTANG_CREDIT ", "Other", true},
        {"gcash", "Credit", true},
        {"card", " credit ", true},
        {"Cash", "Cash", false},
        {"Charge Account", "Other", false},
        {"credit_card", "Card", false},
        {"utang", "", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomerLedgerService::isCreditPayment(c.method, c.type), c.credit) << c.method << "/" << c.type;
}

// The limit may be reached but not passed: 500 owed plus 600 makes 1100 and is refused, while 500
// plus 500 makes exactly 1000, passes, and leaves the status active with no credit available.
TEST(CustomerLedger, CreditLimitIsCheckedInsideTheSaleTransaction) {
    LedgerFixture f;
    f.addCustomer("k", 1000, 500);
    const QString refused =
        errorOf([&] { f.db().transaction([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 600)); }); });
    EXPECT_EQ(refused,
              "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP 500.00.");
    EXPECT_DOUBLE_EQ(f.ledger.currentBalance("k"), 500);

    f.db().transaction([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 500)); });
    EXPECT_DOUBLE_EQ(f.ledger.currentBalance("k"), 1000);
    const auto customer = f.row("customers", "k");
    EXPECT_DOUBLE_EQ(customer.value("current_balance").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(customer.value("available_credit").toDouble(), 0);
    EXPECT_EQ(customer.value("credit_status").toString(), "active");
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "UTANG_SALE_CREATED");
    EXPECT_EQ(f.audit.calls[0].options.userName, "Carla");
    EXPECT_TRUE(f.audit.calls[0].inTransaction);

    // A retry of the same sale posts nothing more.
    f.db().transaction([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 500)); });
    // The customer was already at the limit, where another 500 would make 1500. The retry still
    // ends without an error, so a sale already posted must be recognised before the limit can
    // refuse it.
    EXPECT_DOUBLE_EQ(f.ledger.currentBalance("k"), 1000);

    // Outside a transaction the posting is refused.
    EXPECT_FALSE(errorOf([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 1, "s-2")); }).isEmpty());
}

// A limit of 100 and a sale of 200 make each case fail on the limit, which brings the balance into
// the message. Entries go straight into the ledger while the customer row stays at 0, so the text
// must come from the entries.
TEST(CustomerLedger, CreditLimitMessageRoundsTheBalanceAsMoney) {
    struct Case {
        const char* name;
        QList<std::pair<QString, double>> entries;  // entry type, amount
        QString balanceText;
    };
    // 2.675 is held in binary as slightly less, and plain two-digit formatting would print 2.67;
    // as money it must read 2.68. A balance of -0.004 must lose its sign once rounded to zero.
    const std::vector<Case> cases = {
        {"whole", {{"debit", 500}}, "500.00"},
        {"tie rounds away from zero", {{"debit", 100.005}}, "100.01"},
        {"binary just below a tie", {{"debit", 2.675}}, "2.68"},
        {"sum of parts", {{"debit", 0.1}, {"debit", 0.2}}, "0.30"},
        {"tiny overpayment is zero, never negative zero", {{"debit", 10}, {"credit", 10.004}}, "0.00"},
        {"negative balance keeps its sign", {{"debit", 10}, {"credit", 15.5}}, "-5.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture f;
        f.addCustomer("k", 100, 0);
        int n = 0;
        for (const auto& [type, amount] : c.entries)
            f.db().execute(
                "INSERT INTO customer_ledger_entries (id, customer_id, entry_type, amount, created_at) "
                "VALUES (?, 'k', ?, ?, '2025-01-01T00:00:00.000')",
                {QString("e-%1").arg(++n), type, amount});
        EXPECT_EQ(errorOf([&] { f.db().transaction([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 200)); }); }),
                  "Cannot continue because customer's credit limit will be exceeded. Current balance: PHP " +
                      c.balanceText + ".");
    }
}

TEST(CustomerLedger, DebitEntryShowsTheMethodNameWhileTheCodeDecides) {
    struct Case {
        const char* name;
        QString code;
        QString type;
        QString methodName;
        bool posted;
    };
    const std::vector<Case> cases = {
        {"code and type", "utang_credit", "Credit", "Utang / Credit", true},
        {"type only", "store_account", "Credit", "Store Account", true},
        {"name alone never decides", "gcash", "E-Wallet", "Utang / Credit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture f;
        f.addCustomer("k", 1000, 0);
        CreditSale sale = f.creditSale("k", 40);
        sale.paymentMethod = c.code;
        sale.paymentType = c.type;
        sale.paymentMethodName = c.methodName;
        f.db().transaction([&] { f.ledger.createCreditSaleEntry(sale); });
        const auto rows = f.db().query("customer_ledger_entries", {}, "sale_id = ?", {"s-new"});
        // Stops the case on a wrong count, so that rows[0] below is not read from an empty list. A
        // sale that is not credit ends without an error and with no row.
        ASSERT_EQ(rows.size(), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(rows[0].value("payment_method").toString(), c.methodName);
        }
    }
}

// edit changes one field of the sample sale; nullptr leaves it alone, so that the customer's own
// state is the reason to refuse. The lambdas capture nothing, which is what lets them convert to a
// plain function pointer.
TEST(CustomerLedger, CreditSaleRefusals) {
    struct Case {
        QString status;
        QVariant enabled;
        CreditSale (*edit)(CreditSale);
        QString message;
    };
    // A credit_enabled of 2 is refused just like 0, and a customer id of one space counts as
    // missing rather than unknown.
    const std::vector<Case> cases = {
        {"active", 0, nullptr, "Customer credit is disabled. Enable credit before using Utang."},
        {"active", 2, nullptr, "Customer credit is disabled. Enable credit before using Utang."},
        {"blocked", 1, nullptr, "Customer credit is blocked. Payment cannot be saved as Utang."},
        {"over_limit", 1, nullptr, "Customer credit status must be Active before using Utang / Credit."},
        {"active", 1,
         [](CreditSale s) {
             s.customerId = " ";
             return s;
         },
         "Customer is required for Utang / Credit sale."},
        {"active", 1,
         [](CreditSale s) {
             s.dueDate = "";
             return s;
         },
         "Due date is required for Utang / Credit sale."},
        {"active", 1,
         [](CreditSale s) {
             s.customerId = "nobody";
             return s;
         },
         "Customer record was not found for this credit sale."},
    };
    for (const Case& c : cases) {
        LedgerFixture f;
        f.addCustomer("k", 0, 0, c.status, c.enabled);
        CreditSale sale = f.creditSale("k", 100);
        if (c.edit) sale = c.edit(sale);
        EXPECT_EQ(errorOf([&] { f.db().transaction([&] { f.ledger.createCreditSaleEntry(sale); }); }), c.message);
        EXPECT_EQ(f.db().query("customer_ledger_entries").size(), 0);
    }
    // A cash sale posts nothing, even outside a transaction.
    LedgerFixture f;
    CreditSale cash = f.creditSale("k", 100);
    cash.paymentMethod = "cash";
    cash.paymentType = "Cash";
    // This fixture has no customer k and no open transaction, so the kind of payment is settled
    // before either is needed.
    f.ledger.createCreditSaleEntry(cash);
    EXPECT_EQ(f.db().query("customer_ledger_entries").size(), 0);
}

// Of the 700, 500 closes the older sale and the remaining 200 goes to the newer, which then owes
// 400 - 200 = 200 and stays open as partial. The customer's balance falls from 900 to 200, the
// same as what is still due.
TEST(CustomerLedger, CollectionSettlesOldestSaleFirst) {
    LedgerFixture f;
    f.addCustomer("k", 2000, 900);
    f.addSale("older", "k", 500, "2025-01-02T08:00:00.000");
    f.addSale("newer", "k", 400, "2025-01-03T08:00:00.000");
    const CustomerLedgerEntry entry = f.customers.recordLedgerPayment("k", "paid at counter", "cash", "R-1", 700);
    EXPECT_DOUBLE_EQ(entry.amount, 700);
    EXPECT_DOUBLE_EQ(entry.balanceAfter, 200);
    EXPECT_EQ(entry.createdBy, "u-1");

    const auto older = f.row("transactions", "older");
    EXPECT_DOUBLE_EQ(older.value("amount_due").toDouble(), 0);
    EXPECT_EQ(older.value("balance_status").toString(), "paid");
    EXPECT_EQ(older.value("payment_status").toString(), "paid");
    const auto newer = f.row("transactions", "newer");
    EXPECT_DOUBLE_EQ(newer.value("amount_due").toDouble(), 200);
    EXPECT_EQ(newer.value("balance_status").toString(), "open");
    EXPECT_EQ(newer.value("payment_status").toString(), "partial");

    EXPECT_DOUBLE_EQ(f.row("customers", "k").value("current_balance").toDouble(), 200);
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "CUSTOMER_PAYMENT_CREATED");
    EXPECT_EQ(f.audit.calls[0].options.userName, "Ana Admin");
}

// The voided and refunded sales are the oldest, so without the skip they would swallow the
// payment. Instead 100 closes partly, and the other 150 brings owed from 200 down to 50. The
// capital and spaces in " Refunded " show that neither affects the status comparison.
TEST(CustomerLedger, CollectionSkipsVoidedAndRefundedSales) {
    LedgerFixture f;
    f.addCustomer("k", 2000, 300);
    f.addSale("voided", "k", 500, "2025-01-01T08:00:00.000", "voided");
    f.addSale("refunded", "k", 400, "2025-01-01T09:00:00.000", " Refunded ");
    f.addSale("partly", "k", 100, "2025-01-02T08:00:00.000", "partially_refunded");
    f.addSale("owed", "k", 200, "2025-01-03T08:00:00.000");
    f.customers.recordLedgerPayment("k", "", "cash", "", 250);

    // The sales that owe nothing keep their rows as they were.
    for (const char* id : {"voided", "refunded"}) {
        SCOPED_TRACE(id);
        const auto sale = f.row("transactions", id);
        EXPECT_EQ(sale.value("balance_status").toString(), "open");
        EXPECT_EQ(sale.value("payment_status").toString(), "credit");
        // id is a char pointer; wrapping the literal in QString makes this a comparison of text,
        // not of addresses.
        EXPECT_DOUBLE_EQ(sale.value("amount_due").toDouble(), id == QString("voided") ? 500 : 400);
    }
    EXPECT_DOUBLE_EQ(f.row("transactions", "partly").value("amount_due").toDouble(), 0);
    EXPECT_EQ(f.row("transactions", "partly").value("payment_status").toString(), "paid");
    EXPECT_DOUBLE_EQ(f.row("transactions", "owed").value("amount_due").toDouble(), 50);
    EXPECT_EQ(f.row("transactions", "owed").value("payment_status").toString(), "partial");
    EXPECT_DOUBLE_EQ(f.row("customers", "k").value("current_balance").toDouble(), 50);
}

// An excess of 0.00005 over the balance passes as rounding noise and 0.001 does not. A blocked
// customer may still pay, and paying does not lift the block.
TEST(CustomerLedger, CollectionLimitsAndBlockedStatus) {
    struct Case {
        double balance;
        double amount;
        QString status;
        QString error;
        QString statusAfter;
    };
    const std::vector<Case> cases = {
        {100, 100.00005, "active", "", "active"},
        {100, 100.001, "active", "Payment is greater than the customer balance.", "active"},
        {0, 5, "active", "Payment is greater than the customer balance.", "active"},
        {100, 50, "blocked", "", "blocked"},
        {100, 0, "active", "Payment amount must be greater than zero.", "active"},
    };
    for (const Case& c : cases) {
        LedgerFixture f;
        f.addCustomer("k", 1000, c.balance, c.status);
        EXPECT_EQ(errorOf([&] { f.customers.recordLedgerPayment("k", "", "cash", "", c.amount); }), c.error);
        EXPECT_EQ(f.row("customers", "k").value("credit_status").toString(), c.statusAfter);
        if (c.error.isEmpty()) {
            // Paying 100.00005 against 100 must not leave the balance at -0.00005.
            EXPECT_GE(f.row("customers", "k").value("current_balance").toDouble(), 0);
        }
    }
}

// Available credit is limit minus balance, held at zero from below: 1000 - 200 = 800, but 1000 -
// 1500 gives 0.
TEST(CustomerRepository, NewCustomerGetsIdDerivedCreditAndSignedInAudit) {
    struct Case {
        double limit;
        double balance;
        double available;
    };
    for (const Case& c : std::vector<Case>{{1000, 200, 800}, {1000, 1500, 0}, {0, 0, 0}}) {
        LedgerFixture f;
        const Customer saved = f.customers.saveCustomer(
            Customer{.name = "Mang Juan", .creditLimit = c.limit, .currentBalance = c.balance});
        EXPECT_FALSE(saved.id.isEmpty());
        EXPECT_DOUBLE_EQ(f.row("customers", saved.id).value("available_credit").toDouble(), c.available);
        ASSERT_EQ(f.audit.calls.size(), 1);
        EXPECT_EQ(f.audit.calls[0].action, "CUSTOMER_INFO_ADDED");
        EXPECT_EQ(f.audit.calls[0].module, "customers");
        EXPECT_EQ(f.audit.calls[0].options.userId, "u-1");
        EXPECT_EQ(f.audit.calls[0].options.userName, "Ana Admin");
        EXPECT_FALSE(f.audit.calls[0].options.beforeValue.has_value());
        // The audit call falls inside the transaction, so that the record and its audit entry are
        // kept or dropped together.
        EXPECT_TRUE(f.audit.calls[0].inTransaction);
        ASSERT_EQ(f.customerSync.rows.size(), 1);
        EXPECT_FALSE(f.customerSync.inTransaction[0]);  // pushed after the commit
        EXPECT_EQ(f.customerSync.rows[0].value("store_code").toString(), "MAIN");
    }
}

// Unlike saveCustomer, which updates the row when the id is known, addCustomer must refuse such an
// id and leave no audit call or sync row behind.
TEST(CustomerRepository, AddingOnlyInsertsAndNeverOverwritesAStoredCustomer) {
    LedgerFixture f;
    f.addCustomer("k", 1000, 250);
    const QVariantMap before = f.row("customers", "k");

    const Customer added = f.customers.addCustomer(Customer{.name = "Mang Juan", .mobileNumber = "+639171234567"});
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(f.row("customers", added.id).value("mobile_number").toString(), "+639171234567");
    ASSERT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.audit.calls[0].action, "CUSTOMER_INFO_ADDED");
    EXPECT_EQ(f.audit.calls[0].options.userId, "u-1");
    EXPECT_TRUE(f.audit.calls[0].inTransaction);
    ASSERT_EQ(f.customerSync.rows.size(), 1);
    EXPECT_FALSE(f.customerSync.inTransaction[0]);  // pushed after the commit

    // The id of a stored customer: refused, and that customer stays as it was.
    EXPECT_EQ(errorOf([&] { f.customers.addCustomer(Customer{.id = "k", .name = "Someone Else"}); }),
              "This customer is already on file.");
    EXPECT_EQ(f.row("customers", "k"), before);
    EXPECT_EQ(f.audit.calls.size(), 1);
    EXPECT_EQ(f.customerSync.rows.size(), 1);

    EXPECT_EQ(errorOf([&] { f.customers.addCustomer(Customer{.name = "  "}); }), "Customer name is required.");
    // The repository holds a pointer to user, so clearing the id here signs the user out for the
    // next call.
    f.user.userId.clear();
    EXPECT_EQ(errorOf([&] { f.customers.addCustomer(Customer{.name = "X"}); }),
              "Please sign in before changing customer records.");
    EXPECT_EQ(f.customers.getCustomers().size(), 2);
}

// A form holding an old balance must not overwrite the ledger's. Opened at 0 and saved after a
// sale of 300, it yields a balance of 300 and 2000 - 300 = 1700 available.
TEST(CustomerRepository, EditKeepsTheLedgerBalancePostedMeanwhile) {
    LedgerFixture f;
    f.addCustomer("k", 1000, 0);
    Customer form = f.customers.getCustomers().first();  // the form opens with balance 0
    f.db().transaction([&] { f.ledger.createCreditSaleEntry(f.creditSale("k", 300)); });

    form.name = "Aling Nena";
    form.creditLimit = 2000;
    const Customer saved = f.customers.saveCustomer(form);
    EXPECT_EQ(saved.name, "Aling Nena");
    EXPECT_DOUBLE_EQ(saved.currentBalance, 300);
    EXPECT_DOUBLE_EQ(saved.availableCredit, 1700);
    EXPECT_EQ(saved.creditStatus, "active");
    ASSERT_EQ(f.audit.calls.last().action, "CUSTOMER_INFO_UPDATED");
    // The earlier state comes from the stored row at the time of saving, hence 300 and not the
    // form's 0.
    EXPECT_DOUBLE_EQ(f.audit.calls.last().options.beforeValue->value("current_balance").toDouble(), 300);

    form.creditStatus = "blocked";
    EXPECT_EQ(f.customers.saveCustomer(form).creditStatus, "blocked");
    form.creditStatus = "active";
    form.creditLimit = 100;  // below the balance
    // The form asks for active, but 300 owed against a limit of 100 turns it into over_limit. The
    // form still carries a balance of 0, so the stored one decides.
    EXPECT_EQ(f.customers.saveCustomer(form).creditStatus, "over_limit");
}

TEST(CustomerRepository, ReadsAndOrdering) {
    LedgerFixture f;
    f.db().execute(
        "INSERT INTO customers (id, name, credit_enabled, created_at) VALUES "
        "('a', 'abaca shop', 0, 't'), ('z', 'Zeta Store', 2, 't')");
    const auto list = f.customers.getCustomers();
    ASSERT_EQ(list.size(), 2);
    // Byte order puts capital Z before small a; an order by name that ignores case would give
    // abaca shop first.
    EXPECT_EQ(list[0].name, "Zeta Store");
    // When read, a credit_enabled of 2 counts as enabled, and so does null below; 0 does not.
    // Posting a credit sale is stricter and refuses 2.
    EXPECT_TRUE(list[0].creditEnabled);
    EXPECT_FALSE(list[1].creditEnabled);

    EXPECT_TRUE(Customer::fromMap({{"id", "x"}, {"name", "n"}, {"created_at", "t"}, {"credit_enabled", QVariant()}})
                    .creditEnabled);
    // toMap works out available credit itself, 500 - 100 = 400, and passes over the 0 given in the
    // field.
    Customer derived{.id = "x", .name = "n", .creditLimit = 500, .currentBalance = 100, .availableCredit = 0};
    EXPECT_DOUBLE_EQ(derived.toMap().value("available_credit").toDouble(), 400);

    f.user.userId.clear();
    EXPECT_EQ(errorOf([&] { f.customers.saveCustomer(Customer{.name = "X"}); }),
              "Please sign in before changing customer records.");
}
