/*
 * Exercises the customer view model, the summary it builds for each customer, and the directory
 * rules for filters, search and cards. Most tests write rows through the fixture, load, and then
 * compare the figures with sums worked out by hand; the rule tests build summaries in memory
 * instead. Changes are followed through the role check, the ledger or repository, the audit
 * record, the reload and finally the revision bump. The fixture's writes do not reach the view
 * model by themselves, so a load has to come between writing rows and reading summaries.
 */
#include <gtest/gtest.h>

#include "support/customer_fixture.h"
#include "support/event_loop.h"
#include "viewmodels/customer_activity_summary.h"
#include "viewmodels/customer_viewmodel.h"

using namespace qpos;
using qpos::test::CustomerFixture;
using qpos::test::errorOf;

namespace {

// Loads first, because the rows were written behind the view model's back. For an unknown id,
// value() throws and the test fails instead of reading an empty summary.
CustomerSummary summaryOf(CustomerFixture& f, const QString& id) {
    f.viewModel.loadCustomers();
    return f.viewModel.summaryFor(id).value();
}

}  // namespace

// The figures come from the stored rows, summed by the database; today is 2026-12-15.
TEST(CustomerActivitySummary, OwedOverdueAndTodayFollowTheStoredRows) {
    // One customer with one sale per case. The expected due date is empty when nothing is owed or
    // the date cannot be read.
    struct Case {
        const char* what;
        test::SaleRow sale;
        double outstandingCredit;  // the sale's part of what is overdue
        double overdue;
        std::optional<QDate> nextDue;
    };
    const QDate today(2026, 12, 15);
    // A debt due on the present day is the next due date but not yet overdue; it becomes overdue
    // the day after. An unreadable due date leaves the 60 owed, without making it overdue or
    // giving it a date.
    const std::vector<Case> cases{
        {"fully collected credit sale",
         {.id = "s", .customerId = "c", .amountDue = 0, .dueDate = "2026-12-01"},
         0,
         0,
         std::nullopt},
        {"owed and past due",
         {.id = "s", .customerId = "c", .amountDue = 60, .dueDate = "2026-12-14"},
         60,
         60,
         QDate(2026, 12, 14)},
        {"owed, due today", {.id = "s", .customerId = "c", .amountDue = 60, .dueDate = "2026-12-15"}, 60, 0, today},
        {"voided credit sale",
         {.id = "s", .customerId = "c", .amountDue = 60, .dueDate = "2026-12-01", .status = "voided"},
         0,
         0,
         std::nullopt},
        {"cash sale",
         {.id = "s", .customerId = "c", .amountDue = 0, .paymentMethod = "cash", .paymentType = "Cash"},
         0,
         0,
         std::nullopt},
        {"unparsable due date",
         {.id = "s", .customerId = "c", .amountDue = 60, .dueDate = "soon"},
         60,
         0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomerFixture f;
        // The amount owed comes from the customer's balance and the overdue part from the sale
        // rows. Adding a sale row does not raise the balance, so each case has to set it to match.
        f.addCustomer({.id = "c", .name = "Aling Nena", .balance = c.outstandingCredit});
        f.addSale(c.sale);
        const CustomerSummary s = summaryOf(f, "c");
        EXPECT_DOUBLE_EQ(s.outstandingBalance, c.outstandingCredit);
        EXPECT_DOUBLE_EQ(s.overdueAmount, c.overdue);
        EXPECT_EQ(s.nextDueDate, c.nextDue);
        // A voided sale still counts as activity, although it adds nothing to what is owed.
        EXPECT_EQ(s.activityCount, 1);
    }
}

TEST(CustomerActivitySummary, SalesMatchByIdOrByNameOnlyWithoutAnId) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Corner Store", .balance = 0});
    f.addCustomer({.id = "d", .name = "Other", .balance = 0});
    f.addSale({.id = "byid", .customerId = "c", .grandTotal = 100, .paymentMethod = "cash", .paymentType = "Cash"});
    // Carries a name but no customer id, so it goes to the customer of that name, ignoring case
    // and outer spaces.
    f.addSale({.id = "byname",
               .customerName = " corner store ",
               .grandTotal = 40,
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    // The id wins over the name: this sale belongs to "d" although it spells the other customer's
    // name.
    f.addSale({.id = "otherid",
               .customerId = "d",
               .customerName = "Corner Store",
               .grandTotal = 7,
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    f.addSale({.id = "open",
               .customerId = "c",
               .grandTotal = 10,
               .status = "open",
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    f.addSale({.id = "today",
               .customerId = "c",
               .grandTotal = 25,
               .createdAt = "2026-12-15T08:30:00.000",
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    const CustomerSummary s = summaryOf(f, "c");
    // The four are byid, byname, open and today. Purchases leave out the open one: 100 + 40 + 25 =
    // 165.
    EXPECT_EQ(s.activityCount, 4);
    EXPECT_DOUBLE_EQ(s.totalPurchases, 165);  // completed only
    EXPECT_DOUBLE_EQ(s.todaySales, 25);
    EXPECT_EQ(s.lastActivity->date(), QDate(2026, 12, 15));
    EXPECT_EQ(f.viewModel.summaryFor("d")->activityCount, 1);

    const CustomerSummary none = summaryOf(f, "d");
    EXPECT_DOUBLE_EQ(none.totalPurchases, 7);
    // The search matches part of an invoice number without regard to case, and follows the same
    // id-before-name rule as the summaries. Blank text finds nobody, so an empty search box does
    // not count as a match on each invoice.
    EXPECT_EQ(f.viewModel.customersWithInvoice("inv-BYN"), QSet<QString>{"c"});
    EXPECT_EQ(f.viewModel.customersWithInvoice("INV-OTHER"), QSet<QString>{"d"});
    EXPECT_TRUE(f.viewModel.customersWithInvoice("  ").isEmpty());
}

TEST(CustomerActivitySummary, LaundryIsOwedApartFromTheLedger) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Lola", .creditLimit = 1000, .balance = 300});
    // Picked up a day late by the test's calendar, so its unpaid 200 is the overdue amount and its
    // pickup date the next due date. For laundry the pickup date takes the place of a due date.
    f.addLaundry({.id = "l1", .customerId = "c", .total = 200, .paid = 0, .pickupAt = "2026-12-14T17:00:00.000"});
    f.addLaundry({.id = "l2", .customerId = "c", .total = 80, .paid = 0, .status = "cancelled"});
    f.addLaundry({.id = "l3",
                  .customerId = "c",
                  .total = 50,
                  .paid = 0,
                  .status = "Cancelled",
                  .pickupAt = "2026-12-16T09:00:00.000"});
    // Has no customer id and is matched by name in another case. Being fully paid, it adds to the
    // activity but not to the debt.
    f.addLaundry({.id = "l4", .customerName = "LOLA", .total = 90, .paid = 90});
    const CustomerSummary s = summaryOf(f, "c");
    EXPECT_DOUBLE_EQ(s.ledgerBalance, 300);
    EXPECT_DOUBLE_EQ(s.laundryBalance, 250);  // "Cancelled" is not the cancelled status
    // Ledger 300 plus laundry 200 + 50 gives 550. The ledger figure stays apart, so a laundry debt
    // does not change it.
    EXPECT_DOUBLE_EQ(s.outstandingBalance, 550);
    EXPECT_DOUBLE_EQ(s.overdueAmount, 200);
    EXPECT_EQ(s.nextDueDate, QDate(2026, 12, 14));
    EXPECT_EQ(s.activityCount, 4);
    EXPECT_EQ(f.viewModel.laundryOrdersOf(s.customer).size(), 4);
}

TEST(CustomerActivitySummary, CollectedTodayIsTodaysCollectionsNotTodaysSales) {
    CustomerFixture f;
    f.addCustomer({.id = "a", .name = "A", .balance = 500});
    f.addCustomer({.id = "b", .name = "B", .balance = 100});
    // A sale of the same day that must not count: the tile adds up collections, 120.25 + 100 =
    // 220.25, and not the 900 taken in cash.
    f.addSale({.id = "sale",
               .customerId = "a",
               .grandTotal = 900,
               .createdAt = "2026-12-15T08:00:00.000",
               .paymentMethod = "cash",
               .paymentType = "Cash"});
    f.viewModel.recordLedgerPayment({}, "a", {}, "Cash", {}, 120.25, {});
    f.viewModel.recordLedgerPayment({}, "b", {}, "GCash", "REF1", 100, {});
    f.clock.set(QDateTime(QDate(2026, 12, 15), QTime(11, 0)));
    f.viewModel.loadCustomers();
    const auto tiles = customer_directory::overviewTiles(f.viewModel.summaries(), QDate(2026, 12, 15));
    ASSERT_EQ(tiles.size(), 7);
    EXPECT_EQ(tiles[6].label, "Collected Today");
    EXPECT_EQ(tiles[6].value, "PHP 220.25");
    // A keeps 500 - 120.25 = 379.75, while B has paid the whole 100.
    EXPECT_EQ(tiles[3].value, "1");  // only A still owes
}

TEST(CustomerActivitySummary, TypeAndClassification) {
    struct Case {
        QString notes, business;
        double balance;
        QString status;
        const char* type;
        bool vip, inactive;
    };
    // The order of the checks matters when several fit: notes that mention both VIP and wholesale
    // give "VIP". A balance of 50 makes a credit customer, but a leftover of 0.01 does not. Words
    // in the notes and the status are compared without regard to case.
    const std::vector<Case> cases{{"VIP and wholesale buyer", "", 0, "active", "VIP", true, false},
                                  {"", "Tindahan Co", 0, "active", "Business", false, false},
                                  {"wholesale", "", 0, "active", "Wholesale", false, false},
                                  {"Laundry every week", "", 0, "active", "Laundry Customer", false, false},
                                  {"", "", 50, "active", "Credit Customer", false, false},
                                  {"", "", 0.01, "INACTIVE", "Regular", false, true}};
    for (const Case& c : cases) {
        Customer customer{.name = "X",
                          .businessName = c.business,
                          .notes = c.notes,
                          .currentBalance = c.balance,
                          .creditStatus = c.status};
        // The summary is built with no activity at all, so the type must come from the customer
        // record alone.
        const CustomerSummary s = CustomerSummary::build(customer, {});
        EXPECT_EQ(s.customerType(), c.type) << c.type;
        EXPECT_EQ(s.isVip(), c.vip) << c.type;
        EXPECT_EQ(s.isInactive(), c.inactive) << c.type;
    }
    const CustomerSummary empty = CustomerSummary::build(Customer{.name = "Y"}, {});
    // Without activity there is no last date, and the label has to say so instead of formatting an
    // empty value.
    EXPECT_FALSE(empty.lastActivity.has_value());
    EXPECT_EQ(empty.activityCount, 0);
    EXPECT_EQ(customerDateLabel(std::optional<QDateTime>()), "Unknown date");
    EXPECT_EQ(customerDateLabel(std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))), "03/05/2026");
}

TEST(CustomerDirectoryRules, FiltersAndHighBalance) {
    const QDate today(2026, 12, 15);
    // Builds a summary without activity and then sets the due date and overdue amount by hand, so
    // the filters are tested apart from the sums that normally fill these fields.
    const auto summary = [](double limit, double balance, std::optional<QDate> due = {}, double overdue = 0,
                            bool credit = false, QString status = "active") {
        CustomerSummary s = CustomerSummary::build(Customer{.name = "N",
                                                            .creditEnabled = credit,
                                                            .creditLimit = limit,
                                                            .currentBalance = balance,
                                                            .creditStatus = status},
                                                   {});
        s.nextDueDate = due;
        s.overdueAmount = overdue;
        return s;
    };
    using F = CustomerDirectoryFilter;
    struct Case {
        const char* what;
        CustomerSummary s;
        F filter;
        bool shown;
    };
    // A balance is high from 80% of the credit limit, 800 of 1000, or from 5000 when there is no
    // limit; both edges are included. The due-today filter also needs a debt, and the credit
    // filter accepts either enabled credit or a debt left over after credit was switched off.
    const std::vector<Case> cases{
        {"no limit, 4999.99", summary(0, 4999.99), F::highBalance, false},
        {"no limit, 5000", summary(0, 5000), F::highBalance, true},
        {"limit 1000, 800", summary(1000, 800), F::highBalance, true},
        {"limit 1000, 799.99", summary(1000, 799.99), F::highBalance, false},
        {"nothing owed", summary(1000, 0), F::highBalance, false},
        {"due today and owing", summary(0, 10, today), F::dueToday, true},
        {"due today, owes nothing", summary(0, 0, today), F::dueToday, false},
        {"due today is not overdue", summary(0, 10, today), F::overdue, false},
        {"overdue", summary(0, 10, QDate(2026, 12, 1), 10), F::overdue, true},
        {"credit enabled", summary(0, 0, {}, 0, true), F::credit, true},
        {"credit off but owing", summary(0, 5), F::credit, true},
        {"credit off, nothing owed", summary(0, 0), F::credit, false},
        {"inactive", summary(0, 0, {}, 0, false, "Inactive"), F::inactive, true},
        {"active is not inactive", summary(0, 0), F::inactive, false},
    };
    for (const Case& c : cases) EXPECT_EQ(customer_directory::passesFilter(c.s, c.filter, today), c.shown) << c.what;

    CustomerSummary s = summary(0, 0);
    s.customer.name = "Maria Clara";
    s.customer.tin = "123-456";
    EXPECT_TRUE(customer_directory::passesSearch(s, "  CLARA ", false));
    EXPECT_TRUE(customer_directory::passesSearch(s, "123-4", false));
    EXPECT_FALSE(customer_directory::passesSearch(s, "INV-77", false));
    // The last argument says whether an invoice search already matched this customer. It lets the
    // customer through even though no field of theirs contains the text.
    EXPECT_TRUE(customer_directory::passesSearch(s, "INV-77", true));
    EXPECT_EQ(customer_directory::countLabel(1), "1 customer");
    EXPECT_EQ(customer_directory::countLabel(0), "0 customers");
    // 1180 is the first width with three columns, and 679 is already down to one.
    EXPECT_EQ(customer_directory::cardColumns(1180), 3);
    EXPECT_EQ(customer_directory::cardColumns(1179), 2);
    EXPECT_EQ(customer_directory::cardColumns(679), 1);
    // Two cards share 1000 less a gap of 12 between them: 988 / 2 = 494.
    EXPECT_EQ(customer_directory::cardWidth(1000, 2), 494);
    EXPECT_EQ(customer_directory::avatarLetter("  maria"), "M");
    EXPECT_EQ(customer_directory::avatarLetter("  "), "?");
}

TEST(CustomerViewModel, AccessFollowsTheRole) {
    // What each role may do. Managing covers editing stored customers, which is kept apart from
    // adding a new one at the counter.
    struct Case {
        QString role;
        bool signedIn, readOnly, manage, collect, addAtCounter;
    };
    // Role names are trimmed and compared without regard to case, as " AUDITOR" shows. Managers
    // and cashiers collect and add at the counter but do not manage, and a signed-out user is
    // read-only.
    const std::vector<Case> cases{{"owner", true, false, true, true, true},
                                  {"Admin", true, false, true, true, true},
                                  {"manager", true, false, false, true, true},
                                  {"cashier", true, false, false, true, true},
                                  {"laundry_cashier", true, false, false, true, true},
                                  {"viewer", true, true, false, false, false},
                                  {" AUDITOR", true, true, false, false, false},
                                  {"", false, true, false, false, false}};
    for (const Case& c : cases) {
        const auto a = CustomerAccess::forRole(c.signedIn, c.role);
        EXPECT_EQ(a.readOnly, c.readOnly) << c.role.toStdString();
        EXPECT_EQ(a.mayManage, c.manage) << c.role.toStdString();
        EXPECT_EQ(a.mayCollect, c.collect) << c.role.toStdString();
        EXPECT_EQ(a.mayAddAtCounter, c.addAtCounter) << c.role.toStdString();
    }
}

TEST(CustomerViewModel, RefusedChangesWriteNothingAndBumpNothing) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Ana", .balance = 200});
    f.viewModel.loadCustomers();
    // The empty role stands for nobody signed in. The cashier is missing from the second list
    // because that role may collect payments.
    for (const QString role : {"cashier", "viewer", ""}) {
        f.signInAs(role);
        EXPECT_FALSE(errorOf([&] { f.viewModel.saveCustomer(Customer{.name = "New"}); }).isEmpty());
    }
    for (const QString role : {"viewer", "auditor", ""}) {
        f.signInAs(role);
        EXPECT_FALSE(errorOf([&] { f.viewModel.recordLedgerPayment({}, "c", {}, "Cash", {}, 10, {}); }).isEmpty());
    }
    // Checked after both loops, so a single refused call that bumped, wrote an audit record or
    // touched the balance would show up here.
    EXPECT_EQ(f.refresh.revision(), 0);
    EXPECT_EQ(f.audit.calls.size(), 0);
    EXPECT_EQ(f.viewModel.allCustomers().size(), 1);
    EXPECT_DOUBLE_EQ(f.viewModel.summaryFor("c")->ledgerBalance, 200);
}

TEST(CustomerViewModel, ACounterAddsNewCustomersOnly) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Ana", .creditLimit = 500, .balance = 200, .mobile = "+639170000001"});
    f.viewModel.loadCustomers();
    // Being signed out and having the wrong role give different messages, so the user knows
    // whether signing in would help.
    const struct {
        QString role;
        QString message;
    } refusals[] = {{"viewer", "Your role cannot add customers."},
                    {"auditor", "Your role cannot add customers."},
                    {"", "Please sign in before adding a customer."}};
    for (const auto& r : refusals) {
        f.signInAs(r.role);
        EXPECT_EQ(errorOf([&] { f.viewModel.addCustomerAtCounter(Customer{.name = "New"}); }), r.message)
            << r.role.toStdString();
    }
    EXPECT_EQ(f.refresh.revision(), 0);
    EXPECT_EQ(f.audit.calls.size(), 0);

    f.signInAs("laundry_cashier");
    // The counter role is refused by the general save, which can also edit, and may use the
    // separate add call only.
    EXPECT_EQ(errorOf([&] { f.viewModel.saveCustomer(Customer{.name = "New"}); }),
              "Only an owner or an admin can add or edit customers.");
    // Adding under the id of a stored customer never edits it.
    EXPECT_EQ(errorOf([&] { f.viewModel.addCustomerAtCounter(Customer{.id = "c", .name = "Ana Edited"}); }),
              "This customer is already on file.");
    EXPECT_EQ(f.viewModel.summaryFor("c")->customer.name, "Ana");
    EXPECT_DOUBLE_EQ(f.viewModel.summaryFor("c")->ledgerBalance, 200);
    EXPECT_EQ(f.refresh.revision(), 0);

    // No id is given, so the save has to assign one. The new customer is found without an explicit
    // load because adding reloads by itself.
    const Customer added = f.viewModel.addCustomerAtCounter(Customer{.name = "Ben"});
    EXPECT_EQ(f.viewModel.allCustomers().size(), 2);
    EXPECT_TRUE(f.viewModel.summaryFor(added.id).has_value());
    EXPECT_EQ(f.refresh.revision(), 1);
    EXPECT_EQ(f.audit.calls.last().action, "CUSTOMER_INFO_ADDED");
    // The audit record names the user who made the change; the fixture forms that id from "u-" and
    // the role.
    EXPECT_EQ(f.audit.calls.last().options.userId, "u-laundry_cashier");
}

TEST(CustomerViewModel, CashierCollectionSettlesOldestFirstReloadsAndBumps) {
    CustomerFixture f;
    // The balance starts at 0 because the ledger entries below raise it, to 100 + 80 = 180.
    f.addCustomer({.id = "c", .name = "Ana", .balance = 0});
    f.db().transaction([&] {
        for (const auto& [id, total, at] : std::vector<std::tuple<QString, double, QString>>{
                 {"old", 100, "2026-11-01T08:00:00.000"}, {"new", 80, "2026-12-01T08:00:00.000"}}) {
            f.addSale({.id = id,
                       .customerId = "c",
                       .grandTotal = total,
                       .amountDue = total,
                       .dueDate = "2026-12-10",
                       .createdAt = at});
            // The sale row alone creates no debt in the ledger, so each credit sale is posted
            // there as well. Both records must agree on id and total, or the payment could not be
            // spread over the sales.
            f.ledger.createCreditSaleEntry(CreditSale{.saleId = id,
                                                      .invoiceNumber = "INV-" + id,
                                                      .customerId = "c",
                                                      .dueDate = "2026-12-10",
                                                      .grandTotal = total,
                                                      .paymentMethod = "utang_credit",
                                                      .paymentType = "Credit",
                                                      .createdAt = at});
        }
    });
    f.signInAs("cashier");
    f.viewModel.loadCustomers();
    int changes = 0;
    QObject::connect(&f.viewModel, &CustomerViewModel::changed, [&] { ++changes; });
    // The 130 clears the November sale of 100 first and takes the remaining 30 off the December
    // one, which leaves 50. Both were due on the 10th, so those 50 are overdue.
    f.viewModel.recordLedgerPayment({}, "c", "partial", "GCash", "G-1", 130, {});
    const CustomerSummary s = *f.viewModel.summaryFor("c");
    EXPECT_DOUBLE_EQ(s.ledgerBalance, 50);
    EXPECT_DOUBLE_EQ(s.outstandingBalance, 50);
    EXPECT_DOUBLE_EQ(s.overdueAmount, 50);  // only the newer sale still owes
    EXPECT_EQ(f.refresh.revision(), 1);
    // The reload signals at least twice, once when the loading flag goes up and once when it comes
    // down.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(f.audit.calls.last().action, "CUSTOMER_PAYMENT_CREATED");
    EXPECT_EQ(f.audit.calls.last().options.userId, "u-cashier");
    // The ledger itself refuses more than its balance.
    EXPECT_FALSE(errorOf([&] { f.viewModel.recordLedgerPayment({}, "c", {}, "Cash", {}, 50.005, {}); }).isEmpty());
    EXPECT_EQ(f.refresh.revision(), 1);
}

TEST(CustomerViewModel, SaveReloadsBeforeTheBumpAndKeepsAnInactiveStatus) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Ana", .creditLimit = 500, .balance = 100, .status = "inactive"});
    f.viewModel.loadCustomers();
    bool listedAtBump = false;
    // The handler runs inside the bump itself, because a lambda connected without a context object
    // is called directly. It can see two customers only if the reload came first, which is what
    // other screens rely on when they react.
    QObject::connect(&f.refresh, &AppRefreshController::revisionChanged,
                     [&] { listedAtBump = f.viewModel.allCustomers().size() == 2; });
    const Customer added = f.viewModel.saveCustomer(Customer{.name = "Ben"});
    EXPECT_TRUE(listedAtBump);
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(f.audit.calls.last().options.userName, "Olivia Owner");

    // Edits a copy of the stored record, so the inactive status travels along and the save must
    // not reset it to active.
    Customer edited = f.viewModel.summaryFor("c")->customer;
    edited.name = "Ana Cruz";
    EXPECT_EQ(f.viewModel.saveCustomer(edited).creditStatus, "inactive");
    f.signInAs("cashier");
    // Pays off the full 100. Clearing the debt must not reactivate the customer either.
    f.viewModel.recordLedgerPayment({}, "c", {}, "Cash", {}, 100, {});
    EXPECT_EQ(f.viewModel.summaryFor("c")->customer.creditStatus, "inactive");
}

TEST(CustomerViewModel, RevisionsAndFailedLoads) {
    CustomerFixture f;
    f.addCustomer({.id = "c", .name = "Ana"});
    EXPECT_TRUE(f.viewModel.allCustomers().isEmpty());
    int loads = 0;
    // Counts signals sent with the flag down, so it counts finished loads and not started ones.
    QObject::connect(&f.viewModel, &CustomerViewModel::changed, [&] {
        if (!f.viewModel.isLoading()) ++loads;
    });
    f.viewModel.revisions().revisionArrived(0);
    test::drainQueuedCalls();
    f.viewModel.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    // Revision 0 and the repeated 3 are both ignored, which leaves one load out of three arrivals.
    f.viewModel.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(f.viewModel.isStale());
    // Emptying the returned list must not reach the view model's own customers.
    QList<Customer> copy = f.viewModel.customers();
    copy.clear();
    EXPECT_EQ(f.viewModel.allCustomers().size(), 1);

    f.db().execute("ALTER TABLE customers RENAME TO customers_gone");
    // A failed load returns false and keeps an error text instead of throwing. The next successful
    // load has to clear that text, or the screen would go on showing an old failure.
    EXPECT_FALSE(f.viewModel.loadCustomers());
    EXPECT_FALSE(f.viewModel.isLoading());
    EXPECT_FALSE(f.viewModel.loadError().isEmpty());
    EXPECT_EQ(f.viewModel.allCustomers().size(), 1);  // the previous list stays
    f.db().execute("ALTER TABLE customers_gone RENAME TO customers");
    EXPECT_TRUE(f.viewModel.loadCustomers());
    EXPECT_TRUE(f.viewModel.loadError().isEmpty());
}
