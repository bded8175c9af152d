// The catalogue of the pack's reports, the result they fill and the matching
// rules they share; each report family is in its own file
// (compliance_report_<family>.cpp, listed in compliance_report_family.h).
#include "services/compliance_report_service.h"

#include <QSet>
#include <cmath>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "models/payment_method_config.h"
#include "models/pos_transaction.h"
#include "repositories/row_stream.h"
#include "services/compliance_report_family.h"
#include "services/compliance_report_sql.h"
#include "services/report_row_store.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos {

namespace {

// One row of the catalogue: a report type with its identifier, title and grouping text. The texts
// are string literals, so the pointers stay valid for the whole run and a row owns nothing.
struct TypeInfo {
    ComplianceReportType type;
    const char* name;
    const char* title;
    const char* category;
};

// The rows must stand in the declaration order of ComplianceReportType, because infoOf uses the
// enumerator's value as the index. cashierSales, for example, has the value 9 and must be the
// tenth row. A type inserted in the enum but not at the same place here would shift the names,
// titles and categories of the types after it.
const TypeInfo kTypes[] = {
    {ComplianceReportType::dailySales, "dailySales", "Daily Sales Report", "Sales Reports"},
    {ComplianceReportType::monthlySales, "monthlySales", "Monthly Sales Report", "Sales Reports"},
    {ComplianceReportType::invoiceRegister, "invoiceRegister", "Sales Invoice Register", "Invoice Reports"},
    {ComplianceReportType::vatSales, "vatSales", "VAT / Non-VAT Sales Report", "Tax Reports"},
    {ComplianceReportType::nonVatSales, "nonVatSales", "Non-VAT Sales Report", "Tax Reports"},
    {ComplianceReportType::discount, "discount", "Discount Report", "Tax Reports"},
    {ComplianceReportType::seniorPwd, "seniorPwd", "Senior & PWD Report", "Tax Reports"},
    {ComplianceReportType::voids, "voids", "Void Report", "Compliance Reports"},
    {ComplianceReportType::refunds, "refunds", "Refund Report", "Compliance Reports"},
    {ComplianceReportType::cashierSales, "cashierSales", "Cashier Sales Report", "Cashier Reports"},
    {ComplianceReportType::terminalSales, "terminalSales", "Terminal Sales Report", "Terminal Reports"},
    {ComplianceReportType::paymentMethods, "paymentMethods", "Payment Method Report", "Sales Reports"},
    {ComplianceReportType::customerBalances, "customerBalances", "Customer Balance Report", "Customer Ledger Reports"},
    {ComplianceReportType::utangSales, "utangSales", "Utang Sales Report", "Customer Ledger Reports"},
    {ComplianceReportType::collections, "collections", "Collection Report", "Customer Ledger Reports"},
    {ComplianceReportType::overdueAccounts, "overdueAccounts", "Overdue Accounts Report", "Customer Ledger Reports"},
    {ComplianceReportType::paymentHistory, "paymentHistory", "Payment History Report", "Customer Ledger Reports"},
    {ComplianceReportType::productSales, "productSales", "Product Sales Report", "Inventory Reports"},
    {ComplianceReportType::inventoryMovements, "inventoryMovements", "Inventory Movement Report", "Inventory Reports"},
    {ComplianceReportType::auditTrail, "auditTrail", "Audit Trail Report", "Audit Reports"},
    {ComplianceReportType::xReadingHistory, "xReadingHistory", "X-Reading History Report", "Compliance Reports"},
    {ComplianceReportType::zReadingHistory, "zReadingHistory", "Z-Reading History Report", "Compliance Reports"},
    {ComplianceReportType::grandAccumulatedSales, "grandAccumulatedSales", "Grand Accumulated Sales Report",
     "Compliance Reports"},
};

// A plain array access without a range check: the type must be one of the declared enumerators,
// each with its row in kTypes.
const TypeInfo& infoOf(ComplianceReportType type) { return kTypes[static_cast<int>(type)]; }

// The report of a type.
std::unique_ptr<reports::Report> reportOf(ComplianceReportType type, const reports::ReportContext& context) {
    using T = ComplianceReportType;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a new type that has no case yet. Types of one family share a factory, which receives the
    // type to tell them apart.
    switch (type) {
    case T::dailySales:
    case T::monthlySales: return reports::salesByPeriodReport(type, context);
    case T::invoiceRegister: return reports::invoiceRegisterReport(context);
    case T::vatSales:
    case T::nonVatSales:
    case T::discount:
    case T::seniorPwd: return reports::taxReport(type, context);
    case T::cashierSales:
    case T::terminalSales:
    case T::paymentMethods: return reports::groupedSalesReport(type, context);
    case T::customerBalances:
    case T::utangSales:
    case T::collections:
    case T::overdueAccounts:
    case T::paymentHistory: return reports::creditReport(type, context);
    case T::productSales: return reports::productSalesReport(context);
    case T::voids:
    case T::refunds:
    case T::inventoryMovements:
    case T::auditTrail:
    case T::xReadingHistory:
    case T::zReadingHistory:
    case T::grandAccumulatedSales: return reports::tableReport(type, context);
    }
    // Reached only by a value that is none of the enumerators. generate() and generateHeld() both
    // test for null and then give a result without rows.
    return nullptr;
}

}  // namespace

// The list is built from kTypes on the first call and kept for the rest of the run, so callers may
// hold on to the reference.
const QList<ComplianceReportType>& allComplianceReportTypes() {
    static const QList<ComplianceReportType> all = [] {
        QList<ComplianceReportType> out;
        for (const TypeInfo& info : kTypes) out << info.type;
        return out;
    }();
    return all;
}

QString complianceReportName(ComplianceReportType type) { return QString::fromLatin1(infoOf(type).name); }
// The title is read as UTF-8 and may hold any character, while the name and the category are read
// as Latin-1 and should stay plain ASCII.
QString complianceReportTitle(ComplianceReportType type) { return QString::fromUtf8(infoOf(type).title); }
QString complianceReportCategory(ComplianceReportType type) { return QString::fromLatin1(infoOf(type).category); }

// The first record fixes the columns, and each record is then read by those keys. Records {a: 1,
// b: 2} and {b: 3, c: 4} give the columns a, b and the rows [1, 2] and [empty, 3]. The type is set
// even when there are no records.
ComplianceReportResult ComplianceReportResult::fromRecords(ComplianceReportType type,
                                                           const QList<OrderedMap<QVariant>>& records) {
    ComplianceReportResult result;
    result.type = type;
    if (records.isEmpty()) return result;
    result.columns = records.first().keys();
    result.rows.reserve(records.size());
    for (const auto& record : records) {
        QVariantList values;
        values.reserve(result.columns.size());
        // as_const keeps the loop from detaching the implicitly shared list, which a range-for
        // over a non-const Qt container may do.
        for (const QString& column : std::as_const(result.columns)) values << record.value(column);
        result.rows << values;
    }
    return result;
}

// The header is matched exactly, case included, and the first of two equal headers wins. The row's
// range is left to cell().
QVariant ComplianceReportResult::value(qsizetype row, const QString& column) const {
    const qsizetype c = columns.indexOf(column);
    return c < 0 ? QVariant() : cell(row, c);
}

qsizetype ComplianceReportResult::rowCount() const { return held ? held->size() : rows.size(); }

// A held store takes precedence over `rows`, here as in rowCount() and row(). For plain rows only
// the row index needs a check, since QList::value gives an invalid QVariant for a column outside
// the list, whereas at() requires a valid index.
QVariant ComplianceReportResult::cell(qsizetype row, qsizetype column) const {
    if (held) return held->cell(row, column);
    if (row < 0 || row >= rows.size()) return {};
    return rows.at(row).value(column);
}

QVariantList ComplianceReportResult::row(qsizetype row) const {
    if (held) return held->row(row);
    return row < 0 || row >= rows.size() ? QVariantList() : rows.at(row);
}

// Keeps a reference to the database and the bare clock pointer, owning neither, so both must
// outlive the service. A null clock is allowed and means the system clock, see
// ReportContext::now().
ComplianceReportService::ComplianceReportService(AppDatabase& db, const Clock* clock) : db_(db), clock_(clock) {}

// ---- What the reports share ----

namespace reports {

// Reads the clock anew on each call, so a report that compares many rows with one moment should
// call it once and keep the result.
QDateTime ReportContext::now() const { return (clock ? *clock : Clock::system()).now().toDateTime(); }

// Adding doubles leaves a tiny residue, and the first step to six places removes it before
// roundMoney decides. A sum of 10.124999999999998 is handed on as 10.125, so the residue does not
// tip the final rounding.
QVariant moneyValue(double sum) { return roundMoney(roundToPlaces(sum, 6)); }

QVariant quantityValue(double sum) { return roundToPlaces(sum, 6); }

// The cast matters where char is signed: a byte from 0x80 up would be negative there and pass as
// ASCII. Text that passes reads the same as Latin-1 and as UTF-8, which lets a caller take the
// cheaper Latin-1 conversion. Empty input passes.
bool ascii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Visits the matching sales newest first. SQL narrows by date and by `narrow`, then
// transactionMatches applies the whole filter, dates included, to each row that comes back.
// `extraSelect` and `narrow` become part of the statement's text and refer to the sale as `t`;
// only the date window's values are bound, so neither may bring placeholders of its own.
void forEachSale(AppDatabase& db, const ComplianceReportFilter& filter, const QString& extraSelect,
                 const SaleVisitor& visit, const QString& narrow) {
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), filter);
    QStringList where;
    if (!window.where.isEmpty()) where << window.where;
    // The parentheses keep an OR inside `narrow` from escaping the AND that joins it to the date
    // window.
    if (!narrow.isEmpty()) where << QStringLiteral("(%1)").arg(narrow);
    // The three texts go into one arg() call, which replaces all places in a single pass. With
    // chained calls, a percent sign followed by a digit inside an inserted fragment could be taken
    // for a place marker.
    QString sql =
        QStringLiteral("SELECT %1%2 FROM transactions t%3 ORDER BY t.created_at DESC")
            .arg(reportsql::saleColumns(), extraSelect.isEmpty() ? QString() : QStringLiteral(", ") + extraSelect,
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    // The visitor gets the raw row beside the parsed sale, since the columns added by
    // `extraSelect` are read from the row.
    forEachRow(db, sql, window.args, [&](const QVariantMap& row) {
        const PosTransaction sale = PosTransaction::fromMap(row);
        if (ComplianceReportService::transactionMatches(sale, filter)) visit(sale, row);
    });
}

// The alias must stay the same as the key that takeOf() reads.
QString shareSelect() { return reportcount::shareSql() + QStringLiteral(" AS counted_share"); }

// Works only on rows whose select list included shareSelect(), as the share is looked up under
// that alias.
reportcount::SaleTake takeOf(const PosTransaction& sale, const QVariantMap& row) {
    static const QString share = QStringLiteral("counted_share");
    return {sale.status, detail::sale::numberOf(row.value(share))};
}

}  // namespace reports

// The report pushes its rows through three callbacks into the result. They capture locals by
// reference and so may be called only while rows() runs. `restart` drops what has arrived so far,
// so a report can begin again without doubled rows.
ComplianceReportResult ComplianceReportService::generate(ComplianceReportType type,
                                                         const ComplianceReportFilter& f) const {
    db_.ensureCorrectionSchema();
    ComplianceReportResult result;
    result.type = type;
    const auto report = reportOf(type, {db_, clock_});
    if (!report) return result;
    report->rows(f, {.expect = [&](qsizetype n) { result.rows.reserve(n); },
                     .row = [&](QVariantList&& cells) { result.rows.append(std::move(cells)); },
                     .restart = [&] { result.rows.clear(); }});
    // Headers are set only when there are rows, so an empty report has no columns either, as with
    // fromRecords().
    if (!result.rows.isEmpty()) result.columns = report->columns();
    return result;
}

// Follows the same steps as generate(), but the rows go into a store. The report also receives the
// store itself and can fill it without passing through the row callback.
ComplianceReportResult ComplianceReportService::generateHeld(ComplianceReportType type,
                                                             const ComplianceReportFilter& f) const {
    db_.ensureCorrectionSchema();
    ComplianceReportResult result;
    result.type = type;
    auto store = std::make_shared<ReportRowStore>();
    if (const auto report = reportOf(type, {db_, clock_})) {
        report->rows(f, {.expect = [&](qsizetype n) { store->reserve(n, report->columns().size()); },
                         .row = [&](QVariantList&& cells) { store->append(cells); },
                         .restart = [&] { store->clear(); },
                         .store = store.get()});
        // Asks the store for its size rather than counting callbacks, because rows may have been
        // written to it directly.
        if (store->size() > 0) result.columns = report->columns();
    }
    // Set even when the store is empty, so the result's accessors consistently read from the
    // store. From here on it is shared as const.
    result.held = std::move(store);
    return result;
}

// ---- Matching ----

bool ComplianceReportService::contains(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    return text.contains(q, Qt::CaseInsensitive);
}

// The bounds are turned into local time before the comparison, to match the local timestamps of
// the records. They are moments, not days: an upper bound at 00:00 lets a sale at exactly 00:00
// through but not one a minute later.
bool ComplianceReportService::dateMatches(const QString& moment, const ComplianceReportFilter& filter) {
    if (!filter.from && !filter.to) return true;
    const auto at = LocalTimestamp::parse(moment);
    if (!at) return false;
    if (filter.from && *at < LocalTimestamp(filter.from->toLocalTime())) return false;
    if (filter.to && *at > LocalTimestamp(filter.to->toLocalTime())) return false;
    return true;
}

bool ComplianceReportService::transactionMatches(const PosTransaction& t, const ComplianceReportFilter& f) {
    // The tested texts are only put together for a filter that is set.
    const QChar sp = QLatin1Char(' ');
    // The same blank test as in contains(), which would let a blank query pass anyway, so skipping
    // the call never changes the outcome.
    const auto set = [](const QString& q) { return !q.trimmed().isEmpty(); };
    if (!dateMatches(t.createdAt, f)) return false;
    // A sale without a branch is tested as empty text and therefore fails once a branch filter is
    // set; the terminal works the same way.
    if (set(f.branch) && !contains(t.branchId.value_or(QString()), f.branch)) return false;
    if (set(f.terminal) && !contains(t.terminalId.value_or(QString()), f.terminal)) return false;
    // Id and name are joined with a space, so the query may match either one or run across the
    // join.
    if (set(f.cashier) && !contains(t.cashierId + sp + t.cashierName, f.cashier)) return false;
    if (set(f.paymentMethod) && !contains(t.paymentMethod, f.paymentMethod)) return false;
    if (set(f.customer) && !contains(t.customerName.value_or(QString()) + sp + t.customerTin + sp + t.customerContact +
                                         sp + t.customerBusinessName,
                                     f.customer))
        return false;
    if (set(f.invoiceNumber) && !contains(t.invoiceNumber, f.invoiceNumber)) return false;
    if (set(f.search) && !contains(t.invoiceNumber + sp + t.customerName.value_or(QString()) + sp + t.cashierName + sp +
                                       t.paymentMethod + sp + t.status,
                                   f.search))
        return false;
    return true;
}

bool ComplianceReportService::isCreditTransaction(const PosTransaction& sale) {
    return PaymentMethodConfig::isCreditPayment(sale.paymentMethodId, sale.paymentType, sale.paymentMethod);
}

// The order of the tests decides. A positive stored amount wins, even on a sale marked paid.
// Without one, "paid" in either status, in any letter case, means nothing is owed; otherwise the
// whole sale counts as open. A total of 500 with a stored amount of 120 gives 120; with 0 stored
// and no paid mark it gives 500.
double ComplianceReportService::amountDue(const PosTransaction& sale) {
    if (sale.amountDue > 0) return sale.amountDue;
    const QString paid = QStringLiteral("paid");
    if (sale.balanceStatus.toLower() == paid || sale.paymentStatus.toLower() == paid) return 0;
    return sale.grandTotal;
}

QString ComplianceReportService::balanceStatus(const PosTransaction& sale, const QDateTime& now) {
    // A remainder of 0.01 or less counts as settled, which absorbs rounding leftovers; 0.02 is
    // still open.
    if (amountDue(sale) <= 0.01) return QStringLiteral("Paid");
    const QDateTime due = parseTimestamp(sale.dueDate);
    // An empty or unreadable due date can never make a sale overdue.
    if (!due.isValid()) return QStringLiteral("Not Due Yet");
    const QDate today = now.toLocalTime().date();
    const QDate dueDay = due.date();
    if (dueDay < today) return QStringLiteral("Overdue");
    if (dueDay == today) return QStringLiteral("Due Today");
    return QStringLiteral("Not Due Yet");
}

// Uses the names as they are given; the daily report has already turned blank methods into "Other"
// in MethodTotals. Cash with 100 and Card with 50.5 become "Cash: 100.00 | Card: 50.50", and an
// empty list gives empty text.
QString ComplianceReportService::paymentBreakdown(const QList<std::pair<QString, double>>& methodTotals) {
    QStringList parts;
    for (const auto& [method, total] : methodTotals)
        parts << method + QStringLiteral(": ") + QString::number(total, 'f', 2);
    return parts.join(QStringLiteral(" | "));
}

bool complianceMoneyColumn(ComplianceReportType type, const QString& column) {
    using T = ComplianceReportType;
    // The types listed here are judged by patterns in their stored column names; the others fall
    // through to the exact headers in kMoney. The grand accumulated sales belong to the second
    // group, although the same factory builds them as the table extracts.
    switch (type) {
    case T::voids:
    case T::refunds:
    case T::inventoryMovements:
    case T::auditTrail:
    case T::xReadingHistory:
    case T::zReadingHistory: {
        // A stored column, named in lower case with underscores.
        const QString c = column.trimmed().toLower();
        if (c.contains(QLatin1String("count")) || c.contains(QLatin1String("quantity")) ||
            c.contains(QLatin1String("number")))
            return false;
        // The underscore is part of each ending: "gross_sales" matches, a bare "sales" does not.
        // "cash_in" and "cash_out" carry the word in front, so they are compared whole below.
        static const char* const kEnds[] = {"_sales", "_sale", "_total", "_cash", "_amount", "_price", "_cost"};
        for (const char* end : kEnds)
            if (c.endsWith(QLatin1String(end))) return true;
        return c == QLatin1String("amount") || c == QLatin1String("cash_in") || c == QLatin1String("cash_out");
    }
    default: break;
    }
    // Matched exactly, case included, so a header renamed in a report must be renamed here too, or
    // its amounts lose their two fixed decimals. The set applies to all types that reach it, so a
    // header that is money in one report and a count in another cannot be listed.
    static const QSet<QString> kMoney = {
        // sales by day, month, cashier, terminal and method; products
        QStringLiteral("Gross Sales"), QStringLiteral("Net Sales"), QStringLiteral("Discount"), QStringLiteral("VAT"),
        QStringLiteral("Void Total"), QStringLiteral("Refund Total"), QStringLiteral("Discounts"),
        QStringLiteral("Average Daily Sales"), QStringLiteral("Sales"), QStringLiteral("Sales Amount"),
        QStringLiteral("Profit"),
        // the register and the tax reports
        QStringLiteral("Amount"), QStringLiteral("VATable Sales"), QStringLiteral("VAT Amount"),
        QStringLiteral("VAT Exempt Sales"), QStringLiteral("Zero Rated Sales"), QStringLiteral("Non-VAT Sales"),
        QStringLiteral("Regular Discount"), QStringLiteral("Senior Discount"), QStringLiteral("PWD Discount"),
        QStringLiteral("Promo Discount"), QStringLiteral("Manual Discount"), QStringLiteral("Non-VAT Total"),
        QStringLiteral("Discount Amount"),
        // the grand accumulated sales
        QStringLiteral("Previous Total"), QStringLiteral("Current Period Total"), QStringLiteral("Accumulated Total"),
        // the customer credit reports
        QStringLiteral("Sale Total"), QStringLiteral("Amount Due"), QStringLiteral("Overdue Amount"),
        QStringLiteral("Amount Paid"), QStringLiteral("Balance After"), QStringLiteral("Credit Limit"),
        QStringLiteral("Total Utang"), QStringLiteral("Total Paid"), QStringLiteral("Adjustments"),
        QStringLiteral("Remaining Balance"), QStringLiteral("Available Credit")};
    // The monthly report's voids and refunds are amounts; the grouped
    // reports' are counts (whole numbers, never written as money).
    if (type == T::monthlySales && (column == QLatin1String("Voids") || column == QLatin1String("Refunds")))
        return true;
    return kMoney.contains(column);
}

// Lets a caller settle the question once per column and pass the flag to complianceCellText for
// each cell.
QList<bool> complianceMoneyColumns(const ComplianceReportResult& result) {
    QList<bool> out;
    out.reserve(result.columns.size());
    for (const QString& c : result.columns) out << complianceMoneyColumn(result.type, c);
    return out;
}

QString complianceCellText(const QVariant& value, bool money) {
    if (money && isNumberValue(value)) {
        const double amount = value.toDouble();
        // Infinity and NaN have no two-decimal form and fall through to the general text, as do
        // null and text values in a money column.
        if (std::isfinite(amount)) return fixedText(amount, 2);
    }
    return complianceValueText(value);
}

QString complianceValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    // Reals are singled out because their text must come from numberText; integers already give
    // plain digits through toString().
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return numberText(value.toDouble());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
    }
}

}  // namespace qpos
