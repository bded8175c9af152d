// The customer credit reports of the pack: credit sales and overdue accounts
// from the sales, collections, payment history and balances from the
// customer credit ledger.
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <array>
#include <functional>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "models/payment_method_config.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"
#include "utils/iso_time.h"
#include "utils/text_block.h"

namespace qpos::reports {

namespace {

using Service = ComplianceReportService;

// Settled: what is left is a centavo or less.
constexpr double kSettled = 0.01;

// Reads the whole customer table once, so a report can look names up without a query per row. The
// ids are keyed as text, the form in which the ledger's customer_id is looked up. A customer
// without a name still gets an entry, which lets the caller tell a blank name from an unknown id.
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
    // Looks through the remembered values one by one and calls `read` only on a miss. The result
    // then overwrites the slot filled longest ago, not the one least used: with eight slots, the
    // ninth distinct value replaces the first even if that was just asked for. The returned
    // reference points into a slot that a later miss may overwrite, so the caller must copy the
    // text before asking again.
    template <typename Read>
    const QString& of(const QVariant& stored, Read&& read) {
        for (qsizetype i = 0; i < used_; ++i)
            if (reportsql::sameStored(stored, recent_[i].stored)) return recent_[i].held;
        Recent& slot = recent_[next_];
        next_ = (next_ + 1) % qsizetype(recent_.size());
        // Counts the filled slots so the search never looks at an empty one, whose unset value
        // could pass for a stored null. When the eighth insert wraps `next_` to 0 the count
        // becomes 8, and the max keeps it there while `next_` climbs again from 1.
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

// The credit rule over the three stored payment texts of a sale, remembered
// for the last few combinations (there are only a handful).
class CreditRuleCache {
public:
    // Compares the raw stored values, so a hit needs no text conversion at all. All three must
    // match, since the rule reads them together. On a miss a missing method is read as "Cash", the
    // same default readSale gives the sale, so the rule and the printed method agree.
    bool credit(const QVariant& code, const QVariant& type, const QVariant& method) {
        namespace sale = detail::sale;
        for (qsizetype r = 0; r < used_; ++r)
            if (reportsql::sameStored(code, rules_[r].code) && reportsql::sameStored(type, rules_[r].type) &&
                reportsql::sameStored(method, rules_[r].method))
                return rules_[r].credit;
        const bool credit = PaymentMethodConfig::isCreditPayment(sale::textOf(code), sale::textOf(type),
                                                                 sale::textOrOf(method, k("Cash")));
        // The fields are filled by position, so this list must follow the order in which Rule
        // declares them. The raw values are kept, not their texts, because the next lookup
        // compares raw values.
        rules_[next_] = Rule{code, type, method, credit};
        next_ = (next_ + 1) % qsizetype(rules_.size());
        used_ = std::max(used_, next_ == 0 ? qsizetype(rules_.size()) : next_);
        return credit;
    }

private:
    struct Rule {
        QVariant code, type, method;
        bool credit = false;
    };
    std::array<Rule, 8> rules_;
    qsizetype used_ = 0, next_ = 0;
};

// The credit sales for a filter of dates only, newest first and equal times
// last stored first, as the whole-sale read (forEachSale) meets them; the
// sale handed to `visit` has only what the credit reports read filled in.
// Without a date bound the table is read backwards in stored order, which
// is time order almost always; when a stored time rises on the way,
// `restart` is called and the sales are read again by the time index.
class CreditSalesByPosition {
public:
    using Visit = std::function<void(const PosTransaction&)>;

    // `filter_` is only a reference, so the filter must outlive this object. `where_` always gets
    // the credit condition, so the WHERE clause in `read` is never empty. The brackets keep that
    // condition one term when it is joined to the date window with AND.
    CreditSalesByPosition(AppDatabase& db, const ComplianceReportFilter& f)
        : db_(db), filter_(f), window_(reportsql::dateWindow(QStringLiteral("t.created_at"), f)) {
        if (!window_.where.isEmpty()) where_ << window_.where;
        where_ << QStringLiteral("(%1)").arg(reportsql::creditSuperset());
    }

    // With a date bound the first read already goes by time, `inOrder_` stays true and nothing is
    // repeated. Without one, sales may already have reached `visit` when the order breaks, so
    // `restart` has to come before the second read, or those sales would be reported twice.
    void run(const Visit& visit, const std::function<void()>& restart) {
        read(window_.where.isEmpty(), visit);
        if (inOrder_) return;
        restart();
        read(false, visit);
    }

private:
    void read(bool storedOrder, const Visit& visit) {
        // The row callback reads these columns by number, so a column moved or inserted here
        // shifts every `q.value(n)` below: 4 is the method, 10 the method id, 11 the payment type.
        // The aliases matter too, since readWhole builds its map from the field names.
        forEachQueryRow(
            db_,
            QStringLiteral("SELECT t.created_at AS created_at, t.invoice_number AS invoice_number, "
                           "t.customer_name AS customer_name, t.cashier_name AS cashier_name, "
                           "t.payment_method AS payment_method, t.due_date AS due_date, t.grand_total AS grand_total, "
                           "t.amount_due AS amount_due, t.balance_status AS balance_status, "
                           "t.payment_status AS payment_status, t.payment_method_id AS payment_method_id, "
                           "t.payment_type AS payment_type FROM transactions t WHERE %1 ORDER BY %2")
                .arg(where_.join(QStringLiteral(" AND ")), storedOrder ? k("t.rowid DESC") : k("t.created_at DESC")),
            window_.args, [&](const QSqlQuery& q) {
                const QVariant created = q.value(0);
                if (storedOrder) {
                    // Once the order has broken, the remaining rows of this read are passed over;
                    // the second read will deliver them.
                    if (!inOrder_) return;
                    // Going backwards, each time must be no later than the one before. Times of
                    // 10:00, 09:00, 09:30 break at the third row, because 09:00 is less than
                    // 09:30; equal times pass. The first row has nothing to be compared with. The
                    // check comes before the credit rule, so it covers every row the query
                    // returns.
                    inOrder_ = first_ || !reportsql::indexOrderLess(previous_, created);
                    previous_ = created;
                    first_ = false;
                    if (!inOrder_) return;
                }
                // The SQL condition only narrows the rows; this exact rule decides which of them
                // are credit sales.
                if (!rules_.credit(q.value(10), q.value(11), q.value(4))) return;
                if (!created.isValid() || created.isNull())
                    readWhole(q, visit);
                else if (readSale(q, created))
                    visit(std::as_const(sale_));
            });
    }

    // A sale without a stored time: read as the record reads it (its own default time).
    void readWhole(const QSqlQuery& q, const Visit& visit) const {
        // The map holds only the twelve selected columns, so the record's other fields get
        // whatever fromMap gives for an absent column. The dates are then tested against the time
        // fromMap supplied, not against the stored null.
        const QSqlRecord rec = q.record();
        QVariantMap row;
        for (int i = 0; i < rec.count(); ++i) row.insert(rec.fieldName(i), q.value(i));
        const PosTransaction whole = PosTransaction::fromMap(row);
        if (Service::dateMatches(whole.createdAt, filter_)) visit(whole);
    }

    // Fills the sale from the row; false when its time is outside the dates.
    bool readSale(const QSqlQuery& q, const QVariant& created) {
        namespace sale = detail::sale;
        // The stored text is used directly when there is one; the conversion is the fallback for a
        // null pointer.
        const QString* storedCreated = reportsql::storedText(created);
        const QString createdText = storedCreated ? *storedCreated : sale::textOf(created);
        // The dates are checked here once more, so the SQL window alone does not decide. Leaving
        // before the first assignment means a rejected row does not touch `sale_`.
        if ((filter_.from || filter_.to) && !Service::dateMatches(createdText, filter_)) return false;
        // One sale object is reused for all rows, so each field filled below must be set on every
        // row, or the previous sale's value would show through. A visitor must not keep the
        // reference. A report that needs another field has to have it added both to the SELECT and
        // here.
        PosTransaction& t = sale_;
        t.createdAt = texts_.hold(createdText);
        const QVariant invoice = q.value(1);
        const QString* storedInvoice = reportsql::storedText(invoice);
        t.invoiceNumber = texts_.hold(storedInvoice ? *storedInvoice : sale::textOf(invoice));
        // The cache holds plain texts and cannot hold "no name", so a null string stands for it
        // and is turned back into an empty optional on the next line.
        const QString& customer =
            customers_.of(q.value(2), [](const QVariant& v) { return sale::optionalTextOf(v).value_or(QString()); });
        t.customerName = customer.isNull() ? std::nullopt : std::optional<QString>(customer);
        t.cashierName = cashiers_.of(q.value(3), [](const QVariant& v) { return sale::textOrOf(v, k("Cashier")); });
        t.paymentMethod = methods_.of(q.value(4), [](const QVariant& v) { return sale::textOrOf(v, k("Cash")); });
        t.dueDate = dueDates_.of(q.value(5), sale::textOf);
        t.grandTotal = sale::numberOf(q.value(6));
        t.amountDue = sale::numberOf(q.value(7));
        t.balanceStatus = balances_.of(q.value(8), sale::textOf);
        t.paymentStatus = payments_.of(q.value(9), sale::textOf);
        t.paymentMethodId = codes_.of(q.value(10), sale::textOf);
        t.paymentType = types_.of(q.value(11), sale::textOf);
        return true;
    }

    AppDatabase& db_;
    const ComplianceReportFilter& filter_;
    const reportsql::DateWindow window_;
    QStringList where_;
    TextBlock texts_;
    // One cache per column, because the columns read the same stored value differently: a null is
    // "Cashier" for the cashier but "Cash" for the method. A shared cache would hand one column's
    // default to another.
    RepeatedText customers_, cashiers_, methods_, dueDates_, balances_, payments_, codes_, types_;
    CreditRuleCache rules_;
    PosTransaction sale_;
    // `inOrder_` goes false at most once and is never set back; the read by time does not consult
    // it.
    bool inOrder_ = true, first_ = true;
    QVariant previous_;  // the stored time of the row before
};

// The columns of the credit reports.
const char* const kCreditSalesColumns[] = {"Date",     "Invoice",    "Customer",   "Cashier",       "Payment Method",
                                           "Due Date", "Sale Total", "Amount Due", "Balance Status"};
// Each list fixes the order of the cells that its report passes to `out.row`, so a heading and its
// cell must be moved together.
const char* const kOverdueColumns[] = {"Customer", "Invoice", "Due Date", "Overdue Amount", "Cashier", "Status"};
const char* const kCollectionColumns[] = {"Date",        "Customer",      "Payment Method", "Reference Number",
                                          "Amount Paid", "Balance After", "Notes"};
const char* const kPaymentHistoryColumns[] = {"Date",           "Customer",         "Type",   "Invoice",
                                              "Payment Method", "Reference Number", "Amount", "Balance After"};
// "Total Utang" is filled with the debits and "Total Paid" with the credits of the ledger.
const char* const kBalanceColumns[] = {"Customer",        "Phone",      "Credit Status", "Credit Limit",
                                       "Total Utang",     "Total Paid", "Adjustments",   "Remaining Balance",
                                       "Available Credit"};

// A report of the credit family: the customer ledger's tables are made sure
// of before its rows are read.
class CreditReport : public Report {
public:
    using Report::Report;

    // Final, so that a report of this family can only supply creditRows and cannot skip the schema
    // step. The ledger reports query customer_ledger_entries straight away and would fail on a
    // database that lacks the table.
    void rows(const ComplianceReportFilter& f, const RowSink& out) const final {
        db().ensureCustomerLedgerSchema();
        creditRows(f, out);
    }

protected:
    virtual void creditRows(const ComplianceReportFilter& f, const RowSink& out) const = 0;
};

// The credit sales, newest first, each with what is still owed and its
// balance status today.
class CreditSales final : public CreditReport {
public:
    using CreditReport::CreditReport;

    QStringList columns() const override { return columnsOf(kCreditSalesColumns); }

    void creditRows(const ComplianceReportFilter& f, const RowSink& out) const override {
        // Taken once, so that all rows are judged against the same moment even when a long report
        // runs past midnight.
        const QDateTime at = context().now();
        // Text filters need the whole sale, so they go through forEachSale and the full credit
        // test. With dates only, the lighter reader is used. Both branches must produce the same
        // cells in the same order.
        if (!reportsql::onlyDates(f)) {
            forEachSale(
                db(), f, {},
                [&](const PosTransaction& t, const QVariantMap&) {
                    if (!Service::isCreditTransaction(t)) return;
                    out.row({t.createdAt, t.invoiceNumber, t.customerName.value_or(QString()), t.cashierName,
                             t.paymentMethod, t.dueDate, t.grandTotal, Service::amountDue(t),
                             Service::balanceStatus(t, at)});
                },
                reportsql::creditSuperset());
            return;
        }
        // The status is made again only when the due date or whether the
        // sale is settled changes from the row before.
        QString lastDue, lastStatus;
        // `known` forces the work on the first sale. Without it, a first sale that is unsettled
        // and has an empty due date would equal the starting values and be given an empty status.
        bool known = false, lastSettled = false;
        // The remembered status can survive a restart, since it depends on the sale's due date and
        // settled state and not on its position.
        CreditSalesByPosition(db(), f).run(
            [&](const PosTransaction& t) {
                const double due = Service::amountDue(t);
                const bool settled = due <= kSettled;
                if (!known || settled != lastSettled || t.dueDate != lastDue) {
                    lastStatus = Service::balanceStatus(t, at);
                    lastDue = t.dueDate;
                    lastSettled = settled;
                    known = true;
                }
                QVariantList cells;
                // Nine cells, one for each entry of kCreditSalesColumns.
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
                out.row(std::move(cells));
            },
            out.restart);
    }
};

// The credit sales still owed whose due date has passed.
class OverdueAccounts final : public CreditReport {
public:
    using CreditReport::CreditReport;

    QStringList columns() const override { return columnsOf(kOverdueColumns); }

    void creditRows(const ComplianceReportFilter& f, const RowSink& out) const override {
        // Local midnight at the start of today, so a sale due today is not yet overdue. On 15
        // March, a due time of 14 March 23:59 counts as past and 15 March 00:00 does not, whatever
        // the hour now.
        const QDateTime todayStart = context().now().toLocalTime().date().startOfDay();
        const QString overdue = k("Overdue");
        // Whether a due date is before today, worked out again only when the
        // date changes from the sale before.
        QString lastDue;
        bool known = false, lastPast = false;
        // Expects a credit sale and does not test for it: the reader by position has already
        // applied the rule, and the other branch calls isCreditTransaction first.
        const auto add = [&](const PosTransaction& t) {
            const double due = Service::amountDue(t);
            // A balance of 0.01 is dropped and 0.02 stays. Written as a negated comparison, it
            // also drops an amount that is not a number.
            if (!(due > kSettled)) return;
            if (!known || t.dueDate != lastDue) {
                const QDateTime dueAt = parseTimestamp(t.dueDate);
                // A due date that is missing or cannot be parsed gives an invalid time and never
                // counts as past, so such a sale stays out of the report.
                lastPast = dueAt.isValid() && dueAt < todayStart;
                lastDue = t.dueDate;
                known = true;
            }
            if (!lastPast) return;
            out.row({t.customerName.value_or(QString()), t.invoiceNumber, t.dueDate, due, t.cashierName, overdue});
        };
        if (reportsql::onlyDates(f))
            CreditSalesByPosition(db(), f).run(add, out.restart);
        else
            forEachSale(
                db(), f, {},
                [&](const PosTransaction& t, const QVariantMap&) {
                    if (Service::isCreditTransaction(t)) add(t);
                },
                reportsql::creditSuperset());
    }
};

// The customer credit ledger's entries, newest first: every entry (the
// payment history) or the payments only (the collections).
class LedgerEntries final : public CreditReport {
public:
    // Any type other than `collections` gives the payment history.
    LedgerEntries(ComplianceReportType type, const ReportContext& context)
        : CreditReport(context), collections_(type == ComplianceReportType::collections) {}

    QStringList columns() const override {
        return collections_ ? columnsOf(kCollectionColumns) : columnsOf(kPaymentHistoryColumns);
    }

    void creditRows(const ComplianceReportFilter& f, const RowSink& out) const override {
        const QHash<QString, QString> names = customerNames(db());
        // The column names come from the table itself, so the search covers every stored column,
        // including those the report does not show.
        const QStringList columns = db().instance().columnNames(QStringLiteral("customer_ledger_entries"));
        const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("created_at"), f);
        QStringList where;
        // Compared in lower case, so "Credit" and "credit" both count as payments.
        if (collections_) where << QStringLiteral("lower(entry_type) = 'credit'");
        if (!window.where.isEmpty()) where << window.where;
        const QString sql = QStringLiteral("SELECT * FROM customer_ledger_entries%1 ORDER BY created_at DESC")
                                .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND "));
        forEachRow(db(), sql, window.args, [&](const QVariantMap& row) {
            const QString customerId = row.value(k("customer_id")).toString();
            const auto known = names.constFind(customerId);
            // For an id not in the customer table the filters see an empty name, while the row
            // shows the id in its place. A customer filter therefore does not match that id,
            // though the search still reads customer_id among the stored columns.
            const QString name = known == names.constEnd() ? QString() : *known;
            if (!Service::dateMatches(row.value(k("created_at")).toString(), f)) return;
            if (!Service::contains(name, f.customer)) return;
            if (!Service::contains(row.value(k("payment_method")).toString(), f.paymentMethod)) return;
            if (!f.search.trimmed().isEmpty()) {
                QStringList texts;
                for (const QString& c : columns) texts << complianceValueText(row.value(c));
                if (!Service::contains(texts.join(QLatin1Char(' ')) + name, f.search)) return;
            }
            const QString shown = known == names.constEnd() ? customerId : name;
            if (collections_)
                out.row({row.value(k("created_at")), shown, row.value(k("payment_method")),
                         row.value(k("reference_number")), row.value(k("amount")), row.value(k("balance_after")),
                         row.value(k("notes"))});
            else
                out.row({row.value(k("created_at")), shown, row.value(k("entry_type")), row.value(k("invoice_number")),
                         row.value(k("payment_method")), row.value(k("reference_number")), row.value(k("amount")),
                         row.value(k("balance_after"))});
        });
    }

private:
    bool collections_;
};

// Each customer's credit figures from the ledger, by name; without a search
// only those who still owe.
class CustomerBalances final : public CreditReport {
public:
    using CreditReport::CreditReport;

    QStringList columns() const override { return columnsOf(kBalanceColumns); }

    void creditRows(const ComplianceReportFilter& f, const RowSink& out) const override {
        // The ledger is summed by the database, one row per customer.
        struct Sums {
            double debits = 0, credits = 0, adjustments = 0;
        };
        // Grouping by the id as text puts 7 and '7' into one group and gives the same key as the
        // text of the customer's own id. TOTAL returns 0.0, not null, when no entry of a type
        // exists. Entries of any other type add to none of the three sums. The filter's dates are
        // not applied, so the sums cover the whole ledger.
        QHash<QString, Sums> sums;
        forEachRow(db(),
                   QStringLiteral("SELECT CAST(customer_id AS TEXT) AS customer_id, "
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
        // Only the search text lifts the limit to those who owe; a customer filter alone still
        // hides settled accounts.
        const bool searching = !f.search.trimmed().isEmpty();
        forEachRow(db(),
                   QStringLiteral("SELECT id, name, mobile_number, credit_status, credit_limit FROM customers "
                                  "ORDER BY name ASC"),
                   {}, [&](const QVariantMap& row) {
                       const QString name = row.value(k("name")).toString();
                       const QString mobile = row.value(k("mobile_number")).toString();
                       // Name and mobile number are joined, so either filter can match on either
                       // of them.
                       const QString match = name + QLatin1Char(' ') + mobile;
                       if (!Service::contains(match, f.customer) || !Service::contains(match, f.search)) return;
                       // A customer without ledger entries gets zero sums, and so appears only in
                       // a search. Ledger entries whose customer is not in the customer table have
                       // no row here.
                       const Sums s = sums.value(row.value(k("id")).toString());
                       // Debits raise the debt, credits lower it, and adjustments count with their
                       // own sign. With debits 1500, credits 600 and an adjustment of -100, 800
                       // remains; under a limit of 2000 that leaves 1200 available. An overpaid
                       // account comes out negative and counts as settled below.
                       const double remaining = s.debits - s.credits + s.adjustments;
                       if (remaining <= kSettled && !searching) return;
                       const double limit = detail::sale::numberOf(row.value(k("credit_limit")));
                       const QVariant status = row.value(k("credit_status"));
                       // Only a null status becomes "active"; an empty text is shown as stored. A
                       // limit of zero or less means "Unlimited", while a real limit can give a
                       // negative available credit: 500 with 800 owed shows -300.
                       out.row({name, mobile, status.isNull() || !status.isValid() ? k("active") : status, limit,
                                s.debits, s.credits, s.adjustments, remaining,
                                limit > 0 ? QVariant(limit - remaining) : QVariant(k("Unlimited"))});
                   });
    }
};

}  // namespace

std::unique_ptr<Report> creditReport(ComplianceReportType type, const ReportContext& context) {
    using T = ComplianceReportType;
    // Any type not named here ends in the customer balances, so a new credit report needs its own
    // case.
    switch (type) {
    case T::utangSales: return std::make_unique<CreditSales>(context);
    case T::overdueAccounts: return std::make_unique<OverdueAccounts>(context);
    case T::collections:
    case T::paymentHistory: return std::make_unique<LedgerEntries>(type, context);
    default: return std::make_unique<CustomerBalances>(context);
    }
}

}  // namespace qpos::reports
