// The customer credit reports of the pack: credit sales and overdue accounts
// from the sales, collections, payment history and balances from the
// customer credit ledger.
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <array>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "models/payment_method_config.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_service.h"
#include "services/compliance_report_sql.h"
#include "utils/iso_time.h"
#include "utils/text_block.h"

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

// A text column whose values repeat over many rows (a cashier, a method):
// the text is made again only for a stored value unlike the few remembered,
// and rows with the same value share one text.
class RepeatedText {
public:
    template <typename Read>
    const QString& of(const QVariant& stored, Read&& read) {
        for (qsizetype i = 0; i < used_; ++i)
            if (reportsql::sameStored(stored, recent_[i].stored)) return recent_[i].held;
        Recent& slot = recent_[next_];
        next_ = (next_ + 1) % qsizetype(recent_.size());
        used_ = std::max(used_, next_ == 0 ? qsizetype(recent_.size()) : next_);
        slot.stored = stored;
        slot.held = read(stored);
        return slot.held;
    }

private:
    struct Recent {
        QVariant stored;
        QString held;
    };
    std::array<Recent, 8> recent_;
    qsizetype used_ = 0, next_ = 0;
};

// The credit sales for a filter of dates only, newest first and equal times
// last stored first, as the whole-sale read (forEachSale) meets them; the
// sale handed to `visit` has only what the credit reports read filled in.
// Without a date bound the table is read backwards in stored order, which
// is time order almost always; when a stored time rises on the way,
// `restart` is called and the sales are read again by the time index.
template <typename Visit, typename Restart>
void forEachCreditSaleByPosition(AppDatabase& db, const ComplianceReportFilter& f, Visit&& visit, Restart&& restart) {
    namespace sale = detail::sale;
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), f);
    QStringList where;
    if (!window.where.isEmpty()) where << window.where;
    where << QStringLiteral("(%1)").arg(reportsql::creditSuperset());
    const bool dated = f.from || f.to;
    const QString cashier = k("Cashier"), cash = k("Cash");
    TextBlock texts;
    RepeatedText customers, cashiers, methods, dueDates, balances, payments, codes, types;
    // The credit rule over the three stored payment texts, remembered for
    // the last few combinations (there are only a handful).
    struct Rule {
        QVariant code, type, method;
        bool credit = false;
    };
    std::array<Rule, 8> rules;
    qsizetype rulesUsed = 0, nextRule = 0;
    PosTransaction t;
    bool inOrder = true, first = true;
    QVariant previous;  // the stored time of the row before
    const auto read = [&](bool storedOrder) {
        forEachQueryRow(
            db,
            QStringLiteral("SELECT t.created_at AS created_at, t.invoice_number AS invoice_number, "
                           "t.customer_name AS customer_name, t.cashier_name AS cashier_name, "
                           "t.payment_method AS payment_method, t.due_date AS due_date, t.grand_total AS grand_total, "
                           "t.amount_due AS amount_due, t.balance_status AS balance_status, "
                           "t.payment_status AS payment_status, t.payment_method_id AS payment_method_id, "
                           "t.payment_type AS payment_type FROM transactions t WHERE %1 ORDER BY %2")
                .arg(where.join(QStringLiteral(" AND ")), storedOrder ? k("t.rowid DESC") : k("t.created_at DESC")),
            window.args, [&](const QSqlQuery& q) {
                const QVariant created = q.value(0);
                if (storedOrder) {
                    if (!inOrder) return;
                    inOrder = first || !reportsql::indexOrderLess(previous, created);
                    previous = created;
                    first = false;
                    if (!inOrder) return;
                }
                const QVariant code = q.value(10), type = q.value(11), method = q.value(4);
                bool credit = false;
                qsizetype r = 0;
                while (r < rulesUsed &&
                       !(reportsql::sameStored(code, rules[r].code) && reportsql::sameStored(type, rules[r].type) &&
                         reportsql::sameStored(method, rules[r].method)))
                    ++r;
                if (r < rulesUsed) {
                    credit = rules[r].credit;
                } else {
                    credit = PaymentMethodConfig::isCreditPayment(sale::textOf(code), sale::textOf(type),
                                                                  sale::textOrOf(method, cash));
                    rules[nextRule] = Rule{code, type, method, credit};
                    nextRule = (nextRule + 1) % qsizetype(rules.size());
                    rulesUsed = std::max(rulesUsed, nextRule == 0 ? qsizetype(rules.size()) : nextRule);
                }
                if (!credit) return;
                if (!created.isValid() || created.isNull()) {
                    // The record's own default time.
                    const QSqlRecord rec = q.record();
                    QVariantMap row;
                    for (int i = 0; i < rec.count(); ++i) row.insert(rec.fieldName(i), q.value(i));
                    const PosTransaction whole = PosTransaction::fromMap(row);
                    if (ComplianceReportService::dateMatches(whole.createdAt, f)) visit(whole);
                    return;
                }
                const QString* storedCreated = reportsql::storedText(created);
                const QString createdText = storedCreated ? *storedCreated : sale::textOf(created);
                if (dated && !ComplianceReportService::dateMatches(createdText, f)) return;
                t.createdAt = texts.hold(createdText);
                const QVariant invoice = q.value(1);
                const QString* storedInvoice = reportsql::storedText(invoice);
                t.invoiceNumber = texts.hold(storedInvoice ? *storedInvoice : sale::textOf(invoice));
                const QString& customer = customers.of(
                    q.value(2), [](const QVariant& v) { return sale::optionalTextOf(v).value_or(QString()); });
                t.customerName = customer.isNull() ? std::nullopt : std::optional<QString>(customer);
                t.cashierName = cashiers.of(q.value(3), [&](const QVariant& v) { return sale::textOrOf(v, cashier); });
                t.paymentMethod = methods.of(method, [&](const QVariant& v) { return sale::textOrOf(v, cash); });
                t.dueDate = dueDates.of(q.value(5), sale::textOf);
                t.grandTotal = sale::numberOf(q.value(6));
                t.amountDue = sale::numberOf(q.value(7));
                t.balanceStatus = balances.of(q.value(8), sale::textOf);
                t.paymentStatus = payments.of(q.value(9), sale::textOf);
                t.paymentMethodId = codes.of(code, sale::textOf);
                t.paymentType = types.of(type, sale::textOf);
                visit(std::as_const(t));
            });
    };
    read(window.where.isEmpty());
    if (!inOrder) {
        restart();
        read(false);
    }
}

}  // namespace

ComplianceReportResult ComplianceReportService::utangSales(const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    const QDateTime at = now();
    ComplianceReportResult result;
    result.type = ComplianceReportType::utangSales;
    if (reportsql::onlyDates(f)) {
        // The status is made again only when the due date or whether the
        // sale is settled changes from the row before.
        QString lastDue, lastStatus;
        bool known = false, lastSettled = false;
        forEachCreditSaleByPosition(
            db_, f,
            [&](const PosTransaction& t) {
                const double due = amountDue(t);
                const bool settled = due <= kSettled;
                if (!known || settled != lastSettled || t.dueDate != lastDue) {
                    lastStatus = balanceStatus(t, at);
                    lastDue = t.dueDate;
                    lastSettled = settled;
                    known = true;
                }
                QVariantList cells;
                cells.reserve(9);
                cells.emplace_back(t.createdAt);
                cells.emplace_back(t.invoiceNumber);
                cells.emplace_back(t.customerName.value_or(QString()));
                cells.emplace_back(t.cashierName);
                cells.emplace_back(t.paymentMethod);
                cells.emplace_back(t.dueDate);
                cells.emplace_back(t.grandTotal);
                cells.emplace_back(due);
                cells.emplace_back(lastStatus);
                result.rows.append(std::move(cells));
            },
            [&] { result.rows.clear(); });
    } else {
        forEachSale(
            f, {},
            [&](const PosTransaction& t, const QVariantMap&) {
                if (!isCreditTransaction(t)) return;
                result.rows << QVariantList{t.createdAt,   t.invoiceNumber, t.customerName.value_or(QString()),
                                            t.cashierName, t.paymentMethod, t.dueDate,
                                            t.grandTotal,  amountDue(t),    balanceStatus(t, at)};
            },
            reportsql::creditSuperset());
    }
    if (!result.rows.isEmpty())
        result.columns = {k("Date"),     k("Invoice"),    k("Customer"),   k("Cashier"),       k("Payment Method"),
                          k("Due Date"), k("Sale Total"), k("Amount Due"), k("Balance Status")};
    return result;
}

ComplianceReportResult ComplianceReportService::overdueAccounts(const ComplianceReportFilter& f) const {
    db_.ensureCustomerLedgerSchema();
    const QDateTime todayStart = now().toLocalTime().date().startOfDay();
    ComplianceReportResult result;
    result.type = ComplianceReportType::overdueAccounts;
    const QString overdue = k("Overdue");
    // Whether a due date is before today, worked out again only when the
    // date changes from the sale before.
    QString lastDue;
    bool known = false, lastPast = false;
    const auto add = [&](const PosTransaction& t) {
        const double due = amountDue(t);
        if (!(due > kSettled)) return;
        if (!known || t.dueDate != lastDue) {
            const QDateTime dueAt = parseTimestamp(t.dueDate);
            lastPast = dueAt.isValid() && dueAt < todayStart;
            lastDue = t.dueDate;
            known = true;
        }
        if (!lastPast) return;
        result.rows << QVariantList{
            t.customerName.value_or(QString()), t.invoiceNumber, t.dueDate, due, t.cashierName, overdue};
    };
    if (reportsql::onlyDates(f))
        forEachCreditSaleByPosition(db_, f, add, [&] { result.rows.clear(); });
    else
        forEachSale(
            f, {},
            [&](const PosTransaction& t, const QVariantMap&) {
                if (isCreditTransaction(t)) add(t);
            },
            reportsql::creditSuperset());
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
        result.columns =
            collections ? QStringList{k("Date"),        k("Customer"),      k("Payment Method"), k("Reference Number"),
                                      k("Amount Paid"), k("Balance After"), k("Notes")}
                        : QStringList{k("Date"),           k("Customer"),         k("Type"),   k("Invoice"),
                                      k("Payment Method"), k("Reference Number"), k("Amount"), k("Balance After")};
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
