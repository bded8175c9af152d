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
const QString kHasNoId = QStringLiteral("trim(COALESCE(customer_id, '')) = ''");
// A sale on customer credit that still owes something.
const QString kOpenCredit = QStringLiteral(
    "(lower(COALESCE(payment_method, '')) LIKE '%utang%' OR lower(COALESCE(payment_method, '')) LIKE '%credit%' "
    "OR lower(COALESCE(payment_method_name, '')) LIKE '%utang%' "
    "OR lower(COALESCE(payment_method_name, '')) LIKE '%credit%' "
    "OR lower(COALESCE(payment_type, '')) LIKE '%credit%') "
    "AND COALESCE(amount_due, 0) > 0.01 "
    "AND lower(trim(COALESCE(status, ''))) NOT IN ('voided', 'refunded')");
const QString kOpenLaundry = QStringLiteral("COALESCE(status, '') <> 'cancelled' AND COALESCE(balance, 0) > 0.01");

std::optional<QDate> dateOf(const QVariant& value) {
    const QDate d = QDate::fromString(readText(value), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Adds a grouped row to the group of its customer id, or of its name key.
CustomerActivityTotals& groupOf(CustomerActivityIndex& index, const QVariantMap& row) {
    const QString id = readText(row.value(QStringLiteral("cid")));
    if (!id.isEmpty()) return index.byCustomerId[id];
    return index.byNameKey[readText(row.value(QStringLiteral("name_key")))];
}

QString groupKeys() {
    return QStringLiteral("CASE WHEN %1 THEN '' ELSE customer_id END AS cid, CASE WHEN %1 THEN %2 ELSE '' END AS "
                          "name_key")
        .arg(kHasNoId, kNameKey);
}

bool tableExists(AppDatabase& db, const QString& table) {
    return !db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .isEmpty();
}

}  // namespace

CustomerActivityIndex CustomerRepository::activityIndex(const QDate& today) {
    deps_.db.ensureCustomerLedgerSchema();
    const QString day = today.toString(Qt::ISODate);
    CustomerActivityIndex index;

    const auto sales = deps_.db.rawQuery(
        QStringLiteral("SELECT %1, COUNT(*) AS n, "
                       "SUM(CASE WHEN lower(status) = 'completed' THEN grand_total ELSE 0 END) AS purchases, "
                       "SUM(CASE WHEN lower(status) = 'completed' AND substr(created_at, 1, 10) = ? "
                       "THEN grand_total ELSE 0 END) AS today_sales, "
                       "SUM(CASE WHEN %2 THEN amount_due ELSE 0 END) AS credit_open, "
                       "SUM(CASE WHEN %2 AND date(due_date) < ? THEN amount_due ELSE 0 END) AS credit_overdue, "
                       "MIN(CASE WHEN %2 THEN date(due_date) END) AS next_due, "
                       "MAX(created_at) AS last_at "
                       "FROM transactions GROUP BY cid, name_key")
            .arg(groupKeys(), kOpenCredit),
        {day, day});
    for (const QVariantMap& row : sales) {
        CustomerActivityTotals& t = groupOf(index, row);
        t.saleCount += readInt(row.value(QStringLiteral("n")));
        t.completedSales += readDouble(row.value(QStringLiteral("purchases")));
        t.completedSalesToday += readDouble(row.value(QStringLiteral("today_sales")));
        t.creditOutstanding += readDouble(row.value(QStringLiteral("credit_open")));
        t.creditOverdue += readDouble(row.value(QStringLiteral("credit_overdue")));
        t.nextCreditDue = dateOf(row.value(QStringLiteral("next_due")));
        t.lastActivityAt = readText(row.value(QStringLiteral("last_at")));
    }

    if (tableExists(deps_.db, QStringLiteral("laundry_orders"))) {
        const auto orders = deps_.db.rawQuery(
            QStringLiteral("SELECT %1, COUNT(*) AS n, "
                           "SUM(CASE WHEN %2 THEN balance ELSE 0 END) AS open_balance, "
                           "SUM(CASE WHEN %2 AND date(pickup_at) < ? THEN balance ELSE 0 END) AS overdue, "
                           "MIN(CASE WHEN %2 THEN date(pickup_at) END) AS next_pickup, "
                           "MAX(created_at) AS last_at "
                           "FROM laundry_orders GROUP BY cid, name_key")
                .arg(groupKeys(), kOpenLaundry),
            {day});
        for (const QVariantMap& row : orders) {
            CustomerActivityTotals part;
            part.laundryCount = readInt(row.value(QStringLiteral("n")));
            part.laundryOutstanding = readDouble(row.value(QStringLiteral("open_balance")));
            part.laundryOverdue = readDouble(row.value(QStringLiteral("overdue")));
            part.nextPickup = dateOf(row.value(QStringLiteral("next_pickup")));
            part.lastActivityAt = readText(row.value(QStringLiteral("last_at")));
            groupOf(index, row).add(part);
        }
    }

    const auto collections = deps_.db.rawQuery(
        QStringLiteral("SELECT customer_id AS cid, SUM(amount) AS collected FROM customer_ledger_entries "
                       "WHERE lower(entry_type) = 'credit' AND substr(created_at, 1, 10) = ? GROUP BY customer_id"),
        {day});
    for (const QVariantMap& row : collections)
        index.byCustomerId[readText(row.value(QStringLiteral("cid")))].collectedToday +=
            readDouble(row.value(QStringLiteral("collected")));
    return index;
}

QList<CustomerSaleLine> CustomerRepository::salesOf(const QString& customerId, const QString& customerName) {
    QList<CustomerSaleLine> out;
    const QString key = CustomerActivityIndex::nameKey(customerName);
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, invoice_number, created_at, status, grand_total, payment_method, "
                       "payment_method_name, payment_type, amount_due, due_date FROM transactions "
                       "WHERE (customer_id = ? AND trim(?) <> '') OR (%1 AND ? <> '' AND %2 = ?) "
                       "ORDER BY created_at DESC, rowid DESC")
            .arg(kHasNoId, kNameKey),
        {customerId, customerId, key, key});
    out.reserve(rows.size());
    for (const QVariantMap& r : rows) {
        CustomerSaleLine line;
        line.id = readText(r.value(QStringLiteral("id")));
        line.invoiceNumber = readText(r.value(QStringLiteral("invoice_number")));
        line.createdAt = readText(r.value(QStringLiteral("created_at")));
        line.status = readText(r.value(QStringLiteral("status")));
        line.grandTotal = readDouble(r.value(QStringLiteral("grand_total")));
        const QString name = readText(r.value(QStringLiteral("payment_method_name"))).trimmed();
        line.paymentMethod = name.isEmpty() ? readText(r.value(QStringLiteral("payment_method"))) : name;
        line.paymentType = readText(r.value(QStringLiteral("payment_type")));
        line.amountDue = readDouble(r.value(QStringLiteral("amount_due")));
        line.dueDate = readText(r.value(QStringLiteral("due_date")));
        out.append(line);
    }
    return out;
}

QList<CustomerLaundryLine> CustomerRepository::laundryOrdersOf(const QString& customerId,
                                                               const QString& customerName) {
    QList<CustomerLaundryLine> out;
    if (!tableExists(deps_.db, QStringLiteral("laundry_orders"))) return out;
    const QString key = CustomerActivityIndex::nameKey(customerName);
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT id, order_number, service_name, status, total, paid_amount, balance, pickup_at, "
                       "created_at FROM laundry_orders "
                       "WHERE (customer_id = ? AND trim(?) <> '') OR (%1 AND ? <> '' AND %2 = ?) "
                       "ORDER BY created_at DESC, rowid DESC")
            .arg(kHasNoId, kNameKey),
        {customerId, customerId, key, key});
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
    if (needle.isEmpty()) return out;
    const auto rows = deps_.db.rawQuery(
        QStringLiteral("SELECT DISTINCT %1 FROM transactions WHERE instr(lower(invoice_number), ?) > 0")
            .arg(groupKeys()),
        {needle});
    for (const QVariantMap& row : rows) {
        const QString id = readText(row.value(QStringLiteral("cid")));
        if (!id.isEmpty()) out.customerIds.insert(id);
        else out.nameKeys.insert(readText(row.value(QStringLiteral("name_key"))));
    }
    return out;
}

}  // namespace qpos
