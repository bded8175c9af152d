/*
 * Sets up the customer ledger, repository and view model on one database and one fixed clock, then
 * fills the tables with plain SQL. The add helpers skip the ledger and the repository, so a test
 * can start from any state, including ones those classes would not produce. What the helpers write
 * must therefore agree between tables by itself, as the opening ledger entry does with the
 * customer's balance.
 */
#include "support/customer_fixture.h"

#include "local_db/app_database.h"

namespace qpos::test {

namespace {
// An empty text, never NULL (the text columns are NOT NULL).
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }
}  // namespace

// The members are built in the order the header declares them: the ledger needs the database,
// audit and clock, the repository needs the ledger, and the view model needs the repository.
// Moving a declaration would hand out a member that is not built yet.
CustomerFixture::CustomerFixture()
    : audit(fresh.db()),
      clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0))),
      ledger({.db = fresh.db(), .audit = audit, .uuid = {}, .clock = &clock}),
      repository({.db = fresh.db(),
                  .audit = audit,
                  .ledger = ledger,
                  .user = &user,
                  .sync = nullptr,
                  .uuid = {},
                  .clock = &clock}),
      viewModel({.repository = repository, .user = &user, .clock = &clock}) {
    db().ensureCustomerLedgerSchema();
    // Only the role and name are set. No rights are granted here, so can() answers false for every
    // key until a test fills user.rights.
    user.role = QStringLiteral("owner");
    user.userName = QStringLiteral("Olivia Owner");
    viewModel.revisions().follow(&refresh);
}

// Role "cashier" gives the user id "u-cashier". An empty role clears the id as well, but userName
// keeps its last value.
void CustomerFixture::signInAs(const QString& role) {
    user.role = role;
    user.userId = role.isEmpty() ? QString() : QStringLiteral("u-") + role;
}

void CustomerFixture::addCustomer(const CustomerRow& r) {
    db().execute(QStringLiteral("INSERT INTO customers (id, name, mobile_number, business_name, notes, credit_enabled, "
                                "credit_limit, current_balance, available_credit, credit_status, created_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01T08:00:00.000')"),
                 {r.id, r.name, text(r.mobile), text(r.businessName), text(r.notes), r.creditEnabled ? 1 : 0,
                  r.creditLimit, r.balance, Customer::derivedAvailableCredit(r.creditLimit, r.balance), r.status});
    // Keeps the ledger in step with current_balance: a balance of 250 gets one debit of 250 with
    // balance_after 250. A zero or negative balance gets no entry.
    if (r.balance > 0)
        db().execute(QStringLiteral("INSERT INTO customer_ledger_entries (id, customer_id, invoice_number, entry_type, "
                                    "amount, balance_after, created_at) VALUES (?, ?, 'OPENING', 'debit', ?, ?, "
                                    "'2026-01-01T08:00:00.000')"),
                     {QStringLiteral("opening-") + r.id, r.id, r.balance, r.balance});
}

void CustomerFixture::addSale(const SaleRow& r) {
    const QString invoice = r.invoiceNumber.isEmpty() ? QStringLiteral("INV-") + r.id : r.invoiceNumber;
    // grandTotal fills both subtotal and grand_total, as discount and tax are 0. amountDue is
    // stored as given and not worked out from the total, so a credit sale with money still open
    // must set it. An empty customerId becomes NULL.
    db().execute(
        QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, customer_id, "
                       "customer_name, subtotal, discount_total, tax_total, grand_total, payment_method, "
                       "payment_type, cash_received, change_amount, status, sync_status, created_at, due_date, "
                       "balance_status, payment_status, amount_due) VALUES (?, ?, 'c-1', 'Carla', ?, ?, ?, 0, "
                       "0, ?, ?, ?, 0, 0, ?, 'pending', ?, ?, '', '', ?)"),
        {r.id, invoice, r.customerId.isEmpty() ? QVariant() : QVariant(r.customerId), text(r.customerName),
         r.grandTotal, r.grandTotal, r.paymentMethod, r.paymentType, r.status, r.createdAt, text(r.dueDate),
         r.amountDue});
}

void CustomerFixture::addLaundry(const LaundryRow& r) {
    // The balance is derived: a total of 300 with 100 paid stores 200. Unlike a sale, an order
    // without a customer stores an empty customer_id, not NULL; an empty pickup time does become
    // NULL.
    db().execute(
        QStringLiteral("INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, "
                       "service_id, service_name, total, status, pickup_at, created_at, customer_id, "
                       "paid_amount, balance) VALUES (?, ?, ?, '', 'svc', 'Wash & Fold', ?, ?, ?, ?, ?, ?, ?)"),
        {r.id, QStringLiteral("LO-") + r.id, text(r.customerName), r.total, r.status,
         r.pickupAt.isEmpty() ? QVariant() : QVariant(r.pickupAt), r.createdAt, text(r.customerId), r.paid,
         r.total - r.paid});
}

}  // namespace qpos::test
