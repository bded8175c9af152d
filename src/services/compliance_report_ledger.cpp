// The customer credit reports of the pack: credit sales and overdue accounts
// from the sales, collections, payment history and balances from the
// customer credit ledger.
#include <QHash>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "models/pos_transaction.h"
#include "services/compliance_report_service.h"
#include "services/compliance_report_sql.h"
#include "utils/iso_time.h"

namespace qpos {

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

// Settled: what is left is a centavo or less.
constexpr double kSettled = 0.01;

QHash<QString, QString> customerNames(AppDatabase& db) {
    QHash<QString, QString> names;
    for (const QVariantMap& row : db.rawQuery(QStringLiteral("SELECT id, name FROM customers")))
        names.insert(row.value(k("id")).toString(), row.value(k("name")).toString());
    return names;
}

}  // namespace

ComplianceReportResult ComplianceReportService::utangSales(const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    const QDateTime at = now();
    ComplianceReportResult result;
    result.type = ComplianceReportType::utangSales;
    forEachSale(f, {}, [&](const PosTransaction& t, const QVariantMap&) {
        if (!isCreditTransaction(t)) return;
        result.rows << QVariantList{t.createdAt,     t.invoiceNumber,
                                    t.customerName.value_or(QString()),
                                    t.cashierName,   t.paymentMethod,
                                    t.dueDate,       t.grandTotal,
                                    amountDue(t),    balanceStatus(t, at)};
    }, reportsql::creditSuperset());
    if (!result.rows.isEmpty())
        result.columns = {k("Date"),         k("Invoice"),  k("Customer"),   k("Cashier"),       k("Payment Method"),
                          k("Due Date"),     k("Sale Total"), k("Amount Due"), k("Balance Status")};
    return result;
}

ComplianceReportResult ComplianceReportService::overdueAccounts(const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    const QDateTime todayStart = now().toLocalTime().date().startOfDay();
    ComplianceReportResult result;
    result.type = ComplianceReportType::overdueAccounts;
    forEachSale(f, {}, [&](const PosTransaction& t, const QVariantMap&) {
        if (!isCreditTransaction(t)) return;
        const double due = amountDue(t);
        if (!(due > kSettled)) return;
        const QDateTime dueAt = parseTimestamp(t.dueDate);
        if (!dueAt.isValid() || !(dueAt < todayStart)) return;
        result.rows << QVariantList{t.customerName.value_or(QString()), t.invoiceNumber, t.dueDate, due,
                                    t.cashierName, k("Overdue")};
    }, reportsql::creditSuperset());
    if (!result.rows.isEmpty())
        result.columns = {k("Customer"), k("Invoice"), k("Due Date"), k("Overdue Amount"), k("Cashier"), k("Status")};
    return result;
}

ComplianceReportResult ComplianceReportService::ledgerEntries(ComplianceReportType type,
                                                              const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    const bool collections = type == ComplianceReportType::collections;
    const QHash<QString, QString> names = customerNames(db_);
    const QStringList columns = db_.instance().columnNames(QStringLiteral("customer_ledger_entries"));
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("created_at"), f);
    QStringList where;
    if (collections) where << QStringLiteral("lower(entry_type) = 'credit'");
    if (!window.where.isEmpty()) where << window.where;
    const QString sql = QStringLiteral("SELECT * FROM customer_ledger_entries%1 ORDER BY created_at DESC")
                            .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND "));
    ComplianceReportResult result;
    result.type = type;
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        const QString customerId = row.value(k("customer_id")).toString();
        const auto known = names.constFind(customerId);
        const QString name = known == names.constEnd() ? QString() : *known;
        if (!dateMatches(row.value(k("created_at")).toString(), f)) return;
        if (!contains(name, f.customer)) return;
        if (!contains(row.value(k("payment_method")).toString(), f.paymentMethod)) return;
        if (!f.search.trimmed().isEmpty()) {
            QStringList texts;
            for (const QString& c : columns) texts << complianceValueText(row.value(c));
            if (!contains(texts.join(QLatin1Char(' ')) + name, f.search)) return;
        }
        const QString shown = known == names.constEnd() ? customerId : name;
        if (collections)
            result.rows << QVariantList{row.value(k("created_at")),     shown,
                                        row.value(k("payment_method")), row.value(k("reference_number")),
                                        row.value(k("amount")),         row.value(k("balance_after")),
                                        row.value(k("notes"))};
        else
            result.rows << QVariantList{row.value(k("created_at")),     shown,
                                        row.value(k("entry_type")),     row.value(k("invoice_number")),
                                        row.value(k("payment_method")), row.value(k("reference_number")),
                                        row.value(k("amount")),         row.value(k("balance_after"))};
    });
    if (!result.rows.isEmpty())
        result.columns = collections ? QStringList{k("Date"),           k("Customer"),     k("Payment Method"),
                                                   k("Reference Number"), k("Amount Paid"), k("Balance After"),
                                                   k("Notes")}
                                     : QStringList{k("Date"),           k("Customer"),         k("Type"),
                                                   k("Invoice"),        k("Payment Method"),   k("Reference Number"),
                                                   k("Amount"),         k("Balance After")};
    return result;
}

ComplianceReportResult ComplianceReportService::customerBalances(const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    // The ledger is summed by the database, one row per customer.
    struct Sums {
        double debits = 0, credits = 0, adjustments = 0;
    };
    QHash<QString, Sums> sums;
    forEachRow(QStringLiteral("SELECT CAST(customer_id AS TEXT) AS customer_id, "
                              "TOTAL(CASE WHEN lower(entry_type) = 'debit' THEN amount END) AS debits, "
                              "TOTAL(CASE WHEN lower(entry_type) = 'credit' THEN amount END) AS credits, "
                              "TOTAL(CASE WHEN lower(entry_type) = 'adjustment' THEN amount END) AS adjustments "
                              "FROM customer_ledger_entries GROUP BY CAST(customer_id AS TEXT)"),
               {}, [&](const QVariantMap& row) {
                   sums.insert(row.value(k("customer_id")).toString(),
                               Sums{detail::sale::numberOf(row.value(k("debits"))),
                                    detail::sale::numberOf(row.value(k("credits"))),
                                    detail::sale::numberOf(row.value(k("adjustments")))});
               });
    const bool searching = !f.search.trimmed().isEmpty();
    QList<OrderedMap<QVariant>> rows;
    forEachRow(QStringLiteral("SELECT id, name, mobile_number, credit_status, credit_limit FROM customers "
                              "ORDER BY name ASC"),
               {}, [&](const QVariantMap& row) {
                   const QString name = row.value(k("name")).toString();
                   const QString mobile = row.value(k("mobile_number")).toString();
                   const QString match = name + QLatin1Char(' ') + mobile;
                   if (!contains(match, f.customer) || !contains(match, f.search)) return;
                   const Sums s = sums.value(row.value(k("id")).toString());
                   const double remaining = s.debits - s.credits + s.adjustments;
                   if (remaining <= kSettled && !searching) return;
                   const double limit = detail::sale::numberOf(row.value(k("credit_limit")));
                   const QVariant status = row.value(k("credit_status"));
                   rows << OrderedMap<QVariant>{
                       {k("Customer"), name},
                       {k("Phone"), mobile},
                       {k("Credit Status"), status.isNull() || !status.isValid() ? k("active") : status},
                       {k("Credit Limit"), limit},
                       {k("Total Utang"), s.debits},
                       {k("Total Paid"), s.credits},
                       {k("Adjustments"), s.adjustments},
                       {k("Remaining Balance"), remaining},
                       {k("Available Credit"), limit > 0 ? QVariant(limit - remaining) : QVariant(k("Unlimited"))}};
               });
    return ComplianceReportResult::fromRecords(ComplianceReportType::customerBalances, rows);
}

}  // namespace qpos
