// The customer screens' reading queries: activity sums and per-customer lists.
#include <QDate>

#include "local_db/app_database.h"
#include "repositories/customer_repository.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// The stored name folded as CustomerActivityIndex::nameKey folds it.
const QString kNameKey =
    QStringLiteral("lower(trim(COALESCE(customer_name, ''), ' ' || char(9) || char(10) || char(13)))");
// NULL, an empty id and an id of spaces all count as no id. The split must agree with the trimmed
// test in rawGroupOf, or the totals and the per-customer lists would place the same row
// differently.
const QString kHasNoId = QStringLiteral("trim(COALESCE(customer_id, '')) = ''");
// A sale on customer credit that still owes something.
const QString kOpenCredit = QStringLiteral(
    "COALESCE(amount_due, 0) > 0.01 "
    "AND lower(trim(COALESCE(status, ''))) NOT IN ('voided', 'refunded') "
    "AND (lower(COALESCE(payment_method, '')) LIKE '%utang%' OR lower(COALESCE(payment_method, '')) LIKE '%credit%' "
    "OR lower(COALESCE(payment_type, '')) LIKE '%credit%')");
// The rows of some customer: the condition of the activity indexes.
const QString kOfACustomer = QStringLiteral("(COALESCE(customer_id, '') <> '' OR COALESCE(customer_name, '') <> '')");
// The threshold drops rounding leftovers: a balance of 0.01 counts as paid, 0.02 as open. A NULL
// status counts as not cancelled.
const QString kOpenLaundry = QStringLiteral("COALESCE(status, '') <> 'cancelled' AND COALESCE(balance, 0) > 0.01");

// Text that is not a real ISO date gives no value, for example "2024-02-30", so callers never
// receive an invalid QDate.
std::optional<QDate> dateOf(const QVariant& value) {
    const QDate d = QDate::fromString(readText(value), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The group of a row grouped by the stored customer id and name: a row
// without an id belongs to its name, folded as CustomerActivityIndex folds it.
CustomerActivityTotals& rawGroupOf(CustomerActivityIndex& index, const QVariantMap& row) {
    const QString id = readText(row.value(QStringLiteral("raw_id")));
    // Indexing creates the group on first use. SQL groups by id and name together, so one id
    // stored under two names arrives as two rows, and both land in this one group.
    if (!id.trimmed().isEmpty()) return index.byCustomerId[id];
    return index.byNameKey[CustomerActivityIndex::nameKey(readText(row.value(QStringLiteral("raw_name"))))];
}

// The rows of `table` that belong to a customer, newest first: those with
// the customer's id, and those without an id under the customer's name.
QList<QVariantMap> rowsOfCustomer(AppDatabase& db, const QString& table, const QString& columns,
                                  const QString& customerId, const QString& customerName) {
    // Folded once here because the SQL compares it with the stored name folded by kNameKey; an
    // unfolded name would miss rows that differ only in case or outer spaces.
    const QString key = CustomerActivityIndex::nameKey(customerName);
    // The id and the key are each bound twice, once to match and once to guard against being
    // empty. Without the guards, a customer with no name would collect every row that has neither
    // id nor name. Column and table names cannot be bound in SQLite, so they are spliced in and
    // must come from constants in the code. The rowid settles the order of rows with the same
    // created_at.
    return db.rawQuery(QStringLiteral("SELECT %1 FROM %2 WHERE (customer_id = ? AND trim(?) <> '') "
                                      "OR (%3 AND ? <> '' AND %4 = ?) ORDER BY created_at DESC, rowid DESC")
                           .arg(columns, table, kHasNoId, kNameKey),
                       {customerId, customerId, key, key});
}

bool tableExists(AppDatabase& db, const QString& table) {
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .isEmpty();
}

}  // namespace

// Runs one grouped query per table and merges the results into a single index. Sales and laundry
// rows go through rawGroupOf, by id or else by folded name, while collections are keyed by id
// alone.
CustomerActivityIndex CustomerRepository::activityIndex(const QDate& today) {
    deps_.db.ensureCustomerLedgerSchema();
    deps_.db.ensureCustomerActivitySchema();
    // Dates are compared as ISO text. For 2024-05-01 the sales range is from "2024-05-01" up to
    // but not including "2024-05-02", so "2024-05-01T09:30" falls inside. The sales query binds
    // the day, the next day, then the day again for the overdue test, in the order its question
    // marks appear.
    const QString day = today.toString(Qt::ISODate);
    CustomerActivityIndex index;

    // FILTER keeps each sum's work to the rows it counts: most sales owe nothing.
    const auto sales = deps_.db.rawQuery(
        QStringLiteral("SELECT customer_id AS raw_id, customer_name AS raw_name, COUNT(*) AS n, "
                       "SUM(grand_total) FILTER (WHERE status = 'completed' OR lower(status) = 'completed') "
                       "AS purchases, "
                       "SUM(grand_total) FILTER (WHERE created_at >= ? AND created_at < ? "
                       "AND (status = 'completed' OR lower(status) = 'completed')) AS today_sales, "
                       "SUM(amount_due) FILTER (WHERE %1) AS credit_open, "
                       "SUM(amount_due) FILTER (WHERE %1 AND date(due_date) < ?) AS credit_overdue, "
                       "MIN(date(due_date)) FILTER (WHERE %1) AS next_due, "
                       "MAX(created_at) AS last_at "
                       "FROM transactions WHERE %2 GROUP BY customer_id, customer_name")
            .arg(kOpenCredit, kOfACustomer),
        {day, today.addDays(1).toString(Qt::ISODate), day});
    for (const QVariantMap& row : sales) {
        CustomerActivityTotals part;
        // Counts sales of every status, voided ones included, while the purchase sums take
        // completed sales only. The last activity time likewise looks at every sale.
        part.saleCount = readInt(row.value(QStringLiteral("n")));
        part.completedSales = readDouble(row.value(QStringLiteral("purchases")));
        part.completedSalesToday = readDouble(row.value(QStringLiteral("today_sales")));
        part.creditOutstanding = readDouble(row.value(QStringLiteral("credit_open")));
        // A part of the outstanding sum, not an addition to it. With today at 2024-05-10, a sale
        // due on 05-09 is overdue and one due on 05-10 is not; a sale without a due date is never
        // overdue.
        part.creditOverdue = readDouble(row.value(QStringLiteral("credit_overdue")));
        // The earliest due date among the open credit sales, which may already have passed.
        part.nextCreditDue = dateOf(row.value(QStringLiteral("next_due")));
        part.lastActivityAt = readText(row.value(QStringLiteral("last_at")));
        // Adds rather than assigns, since several result rows can share one group and the laundry
        // pass below adds to the same groups.
        rawGroupOf(index, row).add(part);
    }

    // A database may have no laundry table, and querying it would then fail. The index is in that
    // case built from sales and collections alone.
    if (tableExists(deps_.db, QStringLiteral("laundry_orders"))) {
        const auto orders =
            deps_.db.rawQuery(QStringLiteral("SELECT customer_id AS raw_id, customer_name AS raw_name, COUNT(*) AS n, "
                                             "SUM(balance) FILTER (WHERE %1) AS open_balance, "
                                             "SUM(balance) FILTER (WHERE %1 AND date(pickup_at) < ?) AS overdue, "
                                             "MIN(date(pickup_at)) FILTER (WHERE %1) AS next_pickup, "
                                             "MAX(created_at) AS last_at "
                                             "FROM laundry_orders WHERE %2 GROUP BY customer_id, customer_name")
                                  .arg(kOpenLaundry, kOfACustomer),
                              {day});
        for (const QVariantMap& row : orders) {
            CustomerActivityTotals part;
            // Cancelled orders are counted here but left out of the balance sums by kOpenLaundry.
            part.laundryCount = readInt(row.value(QStringLiteral("n")));
            part.laundryOutstanding = readDouble(row.value(QStringLiteral("open_balance")));
            // An order is overdue when its pickup date lies before today and it still has an open
            // balance.
            part.laundryOverdue = readDouble(row.value(QStringLiteral("overdue")));
            part.nextPickup = dateOf(row.value(QStringLiteral("next_pickup")));
            part.lastActivityAt = readText(row.value(QStringLiteral("last_at")));
            rawGroupOf(index, row).add(part);
        }
    }

    const auto collections = deps_.db.rawQuery(
        QStringLiteral("SELECT customer_id AS cid, SUM(amount) AS collected FROM customer_ledger_entries "
                       "WHERE lower(entry_type) = 'credit' AND substr(created_at, 1, 10) = ? GROUP BY customer_id"),
        {day});
    // A customer with a collection but no sales or orders gets a group here for the first time.
    for (const QVariantMap& row : collections)
        index.byCustomerId[readText(row.value(QStringLiteral("cid")))].collectedToday +=
            readDouble(row.value(QStringLiteral("collected")));
    return index;
}

QList<CustomerSaleLine> CustomerRepository::salesOf(const QString& customerId, const QString& customerName) {
    QList<CustomerSaleLine> out;
    const auto rows = rowsOfCustomer(deps_.db, QStringLiteral("transactions"),
                                     QStringLiteral("id, invoice_number, created_at, status, grand_total, "
                                                    "payment_method, payment_method_name, payment_type, amount_due, "
                                                    "due_date"),
                                     customerId, customerName);
    out.reserve(rows.size());
    for (const QVariantMap& r : rows) {
        CustomerSaleLine line;
        line.id = readText(r.value(QStringLiteral("id")));
        line.invoiceNumber = readText(r.value(QStringLiteral("invoice_number")));
        line.createdAt = readText(r.value(QStringLiteral("created_at")));
        line.status = readText(r.value(QStringLiteral("status")));
        line.grandTotal = readDouble(r.value(QStringLiteral("grand_total")));
        // The method's own name is preferred, and a blank or missing one falls back to the
        // payment_method value, so older or plainer rows still show something.
        const QString name = readText(r.value(QStringLiteral("payment_method_name"))).trimmed();
        line.paymentMethod = name.isEmpty() ? readText(r.value(QStringLiteral("payment_method"))) : name;
        line.paymentType = readText(r.value(QStringLiteral("payment_type")));
        line.amountDue = readDouble(r.value(QStringLiteral("amount_due")));
        line.dueDate = readText(r.value(QStringLiteral("due_date")));
        out.append(line);
    }
    return out;
}

QList<CustomerLaundryLine> CustomerRepository::laundryOrdersOf(const QString& customerId, const QString& customerName) {
    QList<CustomerLaundryLine> out;
    // Without the table the customer simply has no orders, and the empty list is returned instead
    // of a failed query.
    if (!tableExists(deps_.db, QStringLiteral("laundry_orders"))) return out;
    const auto rows = rowsOfCustomer(deps_.db, QStringLiteral("laundry_orders"),
                                     QStringLiteral("id, order_number, service_name, status, total, paid_amount, "
                                                    "balance, pickup_at, created_at"),
                                     customerId, customerName);
    out.reserve(rows.size());
    for (const QVariantMap& r : rows) {
        CustomerLaundryLine line;
        line.id = readText(r.value(QStringLiteral("id")));
        line.orderNumber = readText(r.value(QStringLiteral("order_number")));
        line.serviceName = readText(r.value(QStringLiteral("service_name")));
        line.status = readText(r.value(QStringLiteral("status")));
        line.total = readDouble(r.value(QStringLiteral("total")));
        line.paidAmount = readDouble(r.value(QStringLiteral("paid_amount")));
        line.balance = readDouble(r.value(QStringLiteral("balance")));
        line.pickupAt = readText(r.value(QStringLiteral("pickup_at")));
        line.createdAt = readText(r.value(QStringLiteral("created_at")));
        out.append(line);
    }
    return out;
}

CustomerRepository::InvoiceMatches CustomerRepository::invoiceMatches(const QString& text) {
    InvoiceMatches out;
    const QString needle = text.trimmed().toLower();
    // An empty search matches nothing. Passed on to SQL it would match every sale with an invoice
    // number, because instr finds an empty text at position 1.
    if (needle.isEmpty()) return out;
    // instr takes the search text literally, so a typed "%" or "_" is no wildcard as it would be
    // with LIKE. DISTINCT keeps a customer with many matching invoices to one row per id and name.
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT DISTINCT customer_id AS raw_id, customer_name AS raw_name FROM transactions "
                       "WHERE %1 AND instr(lower(invoice_number), ?) > 0")
            .arg(kOfACustomer),
        {needle});
    for (const QVariantMap& row : rows) {
        const QString id = readText(row.value(QStringLiteral("raw_id")));
        // The same split as in rawGroupOf, so these ids and name keys can be looked up in the
        // activity index.
        if (!id.trimmed().isEmpty())
            out.customerIds.insert(id);
        else
            out.nameKeys.insert(CustomerActivityIndex::nameKey(readText(row.value(QStringLiteral("raw_name")))));
    }
    return out;
}

}  // namespace qpos
