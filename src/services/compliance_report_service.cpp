// The sales, tax, correction, inventory and reading reports of the pack; the
// customer credit reports are in compliance_report_ledger.cpp.
#include "services/compliance_report_service.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "local_db/app_database.h"
#include "local_db/raw_row_reader.h"
#include "models/detail/sale_values.h"
#include "models/payment_method_config.h"
#include "models/pos_transaction.h"
#include "models/sales_figures.h"
#include "repositories/row_stream.h"
#include "repositories/sale_line_cost.h"
#include "services/compliance_report_sql.h"
#include "services/report_row_store.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"
#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/number_text.h"
#include "utils/text_block.h"

namespace qpos {

namespace {

struct TypeInfo {
    ComplianceReportType type;
    const char* name;
    const char* title;
    const char* category;
};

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

const TypeInfo& infoOf(ComplianceReportType type) { return kTypes[static_cast<int>(type)]; }

QString k(const char* key) { return QString::fromLatin1(key); }

const QString kCompleted = QStringLiteral("completed");
const QString kVoided = QStringLiteral("voided");
const QString kRefunded = QStringLiteral("refunded");

// How a sale counts in the sales reports, as the readings count it
// (models/sales_figures.h): a completed sale whole, a partly refunded one at
// the share that remains of it (its refunds then count what was taken back),
// a voided or refunded one only in its own column. The status is read
// trimmed and in any letter case.
enum class SaleCount { none, counted, voided, refunded };
SaleCount saleCountOf(const QString& status) {
    if (sales_figures::counts(status)) return SaleCount::counted;
    const QString s = status.trimmed().toLower();
    if (s == kVoided) return SaleCount::voided;
    if (s == kRefunded) return SaleCount::refunded;
    return SaleCount::none;
}
// The same classes in SQL over the sale `t` (a missing status reads
// "completed", as the sale record reads it): 1 counted, 2 voided, 3 refunded,
// 0 any other. The plain stored "completed" is tested first.
const QString kSaleCountSql = QStringLiteral(
    "(CASE WHEN t.status = 'completed' THEN 1 ELSE CASE lower(trim(COALESCE(t.status, 'completed'))) "
    "WHEN 'completed' THEN 1 WHEN 'partially_refunded' THEN 1 WHEN 'voided' THEN 2 WHEN 'refunded' THEN 3 "
    "ELSE 0 END END)");
// The share of the sale `t` that counts, as a select-list expression.
const QString& shareSql() { return sales_figures::remainingShareSql(); }
// What a report writes for a sum of money: rounded to the centavo once.
// The sum is first freed of the noise of binary addition (held to a
// millionth), so that the same amounts added in another order (the streamed
// and the database-summed reports) round to the same centavo.
QVariant moneyValue(double sum) { return roundMoney(roundToPlaces(sum, 6)); }
// A sum of quantities, freed of that noise alike (0.1 + 0.2 is 0.3).
QVariant quantityValue(double sum) { return roundToPlaces(sum, 6); }

// Keys in order of first appearance with one accumulator each.
template <typename Acc>
struct Groups {
    QHash<QString, qsizetype> index;
    std::vector<std::pair<QString, Acc>> items;
    Acc& at(const QString& key) {
        auto it = index.constFind(key);
        if (it != index.constEnd()) return items[*it].second;
        index.insert(key, qsizetype(items.size()));
        items.emplace_back(key, Acc{});
        return items.back().second;
    }
};

struct MethodTotals {
    QList<std::pair<QString, double>> totals;
    void add(const QString& method, double amount) {
        const QString key = method.trimmed().isEmpty() ? QStringLiteral("Other") : method;
        for (auto& entry : totals)
            if (entry.first == key) {
                entry.second += amount;
                return;
            }
        totals.append({key, amount});
    }
};

QString dayKey(const QString& createdAt) { return createdAt.left(10); }
QString monthKey(const QString& createdAt) { return createdAt.left(7); }

QVariant count(qint64 n) { return QVariant::fromValue<qint64>(n); }

// The exact date window of the sales `t` in SQL. Stored times are written
// in one ISO form, whose text order is time order; a text that does not
// start with a date can never match a bound.
QStringList exactConditions(const ComplianceReportFilter& f, QVariantList& args) {
    QStringList parts;
    if (f.from || f.to) parts << QStringLiteral("t.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
    if (f.from) {
        parts << QStringLiteral("t.created_at >= ?");
        args << isoTimestamp(f.from->toLocalTime());
    }
    if (f.to) {
        parts << QStringLiteral("t.created_at <= ?");
        args << isoTimestamp(f.to->toLocalTime());
    }
    return parts;
}

QString exactWindow(const ComplianceReportFilter& f, QVariantList& args) {
    const QStringList parts = exactConditions(f, args);
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

}  // namespace

namespace reportsql {

bool onlyDates(const ComplianceReportFilter& f) {
    for (const QString* t :
         {&f.branch, &f.terminal, &f.cashier, &f.paymentMethod, &f.customer, &f.invoiceNumber, &f.search})
        if (!t->trimmed().isEmpty()) return false;
    return true;
}

const QString* storedText(const QVariant& v) {
    if (v.typeId() != QMetaType::QString) return nullptr;
    const auto* text = static_cast<const QString*>(v.constData());
    return text->isNull() ? nullptr : text;
}

bool indexOrderLess(const QVariant& a, const QVariant& b) {
    const bool aMissing = !a.isValid() || a.isNull(), bMissing = !b.isValid() || b.isNull();
    if (bMissing) return false;
    if (aMissing) return true;
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString) return true;
    const QString& x = *static_cast<const QString*>(a.constData());
    const QString& y = *static_cast<const QString*>(b.constData());
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t p = x.at(i).unicode(), q = y.at(i).unicode();
        if (p == q) continue;
        // UTF-16 units order code points except that surrogates (which
        // encode the points above U+FFFF) must come after U+E000..U+FFFF.
        const auto rank = [](char16_t u) { return u >= 0xE000 ? u - 0x800 : (u >= 0xD800 ? u + 0x2000 : u); };
        return rank(p) < rank(q);
    }
    return x.size() < y.size();
}

bool sameStored(const QVariant& a, const QVariant& b) {
    const QString* x = storedText(a);
    const QString* y = storedText(b);
    if (x || y) return x && y && *x == *y;
    return isMissing(a) && isMissing(b);
}

}  // namespace reportsql

namespace {

using reportsql::indexOrderLess;
using reportsql::onlyDates;
using reportsql::sameStored;
using reportsql::storedText;

// Whether stored text bytes are plain ASCII (they read as Latin-1 then).
bool ascii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The first ten characters of a time, as SQL's substr(text, 1, 10) counts
// them (a character outside the BMP is one, not two).
QStringView dayOf(const QString& at) {
    qsizetype units = 0;
    for (int chars = 0; chars < 10 && units < at.size(); ++chars)
        units += (at.at(units).isHighSurrogate() && units + 1 < at.size() && at.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return QStringView(at).left(units);
}

// The texts a sale reads with their stored defaults (PosTransaction::fromMap).
const QString kStatusSql = QStringLiteral("COALESCE(t.status, 'completed')");
const QString kMethodSql = QStringLiteral("COALESCE(t.payment_method, 'Cash')");
// A sale's lines `i` as the quantity index holds them: the item count of a
// sale is read without visiting its lines. Named, since the statistics of an
// older database can still favour the narrower index on the same link.
const QString kItemQuantities =
    QStringLiteral("transaction_items i INDEXED BY idx_transaction_items_quantity");

}  // namespace

const QList<ComplianceReportType>& allComplianceReportTypes() {
    static const QList<ComplianceReportType> all = [] {
        QList<ComplianceReportType> out;
        for (const TypeInfo& info : kTypes) out << info.type;
        return out;
    }();
    return all;
}

QString complianceReportName(ComplianceReportType type) { return QString::fromLatin1(infoOf(type).name); }
QString complianceReportTitle(ComplianceReportType type) { return QString::fromUtf8(infoOf(type).title); }
QString complianceReportCategory(ComplianceReportType type) { return QString::fromLatin1(infoOf(type).category); }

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
        for (const QString& column : std::as_const(result.columns)) values << record.value(column);
        result.rows << values;
    }
    return result;
}

QVariant ComplianceReportResult::value(qsizetype row, const QString& column) const {
    const qsizetype c = columns.indexOf(column);
    return c < 0 ? QVariant() : cell(row, c);
}

qsizetype ComplianceReportResult::rowCount() const { return held ? held->size() : rows.size(); }

QVariant ComplianceReportResult::cell(qsizetype row, qsizetype column) const {
    if (held) return held->cell(row, column);
    if (row < 0 || row >= rows.size()) return {};
    return rows.at(row).value(column);
}

QVariantList ComplianceReportResult::row(qsizetype row) const {
    if (held) return held->row(row);
    return row < 0 || row >= rows.size() ? QVariantList() : rows.at(row);
}

ComplianceReportService::ComplianceReportService(AppDatabase& db, const Clock* clock) : db_(db), clock_(clock) {}

QDateTime ComplianceReportService::now() const { return (clock_ ? *clock_ : Clock::system()).now().toDateTime(); }

// ---- Matching ----

bool ComplianceReportService::contains(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    return text.contains(q, Qt::CaseInsensitive);
}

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
    const auto set = [](const QString& q) { return !q.trimmed().isEmpty(); };
    if (!dateMatches(t.createdAt, f)) return false;
    if (set(f.branch) && !contains(t.branchId.value_or(QString()), f.branch)) return false;
    if (set(f.terminal) && !contains(t.terminalId.value_or(QString()), f.terminal)) return false;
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

double ComplianceReportService::amountDue(const PosTransaction& sale) {
    if (sale.amountDue > 0) return sale.amountDue;
    const QString paid = QStringLiteral("paid");
    if (sale.balanceStatus.toLower() == paid || sale.paymentStatus.toLower() == paid) return 0;
    return sale.grandTotal;
}

QString ComplianceReportService::balanceStatus(const PosTransaction& sale, const QDateTime& now) {
    if (amountDue(sale) <= 0.01) return QStringLiteral("Paid");
    const QDateTime due = parseTimestamp(sale.dueDate);
    if (!due.isValid()) return QStringLiteral("Not Due Yet");
    const QDate today = now.toLocalTime().date();
    const QDate dueDay = due.date();
    if (dueDay < today) return QStringLiteral("Overdue");
    if (dueDay == today) return QStringLiteral("Due Today");
    return QStringLiteral("Not Due Yet");
}

QString ComplianceReportService::paymentBreakdown(const QList<std::pair<QString, double>>& methodTotals) {
    QStringList parts;
    for (const auto& [method, total] : methodTotals)
        parts << method + QStringLiteral(": ") + QString::number(total, 'f', 2);
    return parts.join(QStringLiteral(" | "));
}

// ---- Reading ----

void ComplianceReportService::forEachRow(const QString& sql, const QVariantList& args,
                                         const std::function<void(const QVariantMap&)>& visit) const {
    qpos::forEachRow(db_, sql, args, visit);
}

void ComplianceReportService::forEachSale(const ComplianceReportFilter& filter, const QString& extraSelect,
                                          const SaleVisitor& visit, const QString& narrow) const {
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), filter);
    QStringList where;
    if (!window.where.isEmpty()) where << window.where;
    if (!narrow.isEmpty()) where << QStringLiteral("(%1)").arg(narrow);
    QString sql =
        QStringLiteral("SELECT %1%2 FROM transactions t%3 ORDER BY t.created_at DESC")
            .arg(reportsql::saleColumns(), extraSelect.isEmpty() ? QString() : QStringLiteral(", ") + extraSelect,
                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        const PosTransaction sale = PosTransaction::fromMap(row);
        if (transactionMatches(sale, filter)) visit(sale, row);
    });
}

ComplianceReportResult ComplianceReportService::generateHeld(ComplianceReportType type,
                                                             const ComplianceReportFilter& f) const {
    auto store = std::make_shared<ReportRowStore>();
    ComplianceReportResult result;
    if (type == ComplianceReportType::invoiceRegister) {
        db_.ensureCorrectionSchema();
        result.type = type;
        result.columns = invoiceRegister(f, {.expect = [&](qsizetype n) { store->reserve(n, 11); },
                                             .row = [&](QVariantList&& cells) { store->append(cells); },
                                             .restart = [&] { store->clear(); },
                                             .store = store.get()});
    } else {
        result = generate(type, f);
        for (const QVariantList& cells : std::as_const(result.rows)) store->append(cells);
        result.rows.clear();
    }
    result.held = std::move(store);
    return result;
}

ComplianceReportResult ComplianceReportService::generate(ComplianceReportType type,
                                                         const ComplianceReportFilter& f) const {
    db_.ensureCorrectionSchema();
    using T = ComplianceReportType;
    switch (type) {
    case T::dailySales: return dailySales(f);
    case T::monthlySales: return monthlySales(f);
    case T::invoiceRegister: {
        ComplianceReportResult result;
        result.type = type;
        result.columns = invoiceRegister(f, {.expect = [&](qsizetype n) { result.rows.reserve(n); },
                                             .row = [&](QVariantList&& cells) { result.rows.append(std::move(cells)); },
                                             .restart = [&] { result.rows.clear(); }});
        return result;
    }
    case T::vatSales:
    case T::discount: return breakdownSums(type, f);
    case T::nonVatSales: return nonVatReport(f);
    case T::seniorPwd: return seniorPwdReport(f);
    case T::voids: return simpleTable(type, QStringLiteral("void_transactions"), QStringLiteral("voided_at"), f);
    case T::refunds: return simpleTable(type, QStringLiteral("refund_transactions"), QStringLiteral("refunded_at"), f);
    case T::cashierSales:
    case T::terminalSales:
    case T::paymentMethods: return groupedTransactions(type, f);
    case T::customerBalances: return customerBalances(f);
    case T::utangSales: return utangSales(f);
    case T::collections:
    case T::paymentHistory: return ledgerEntries(type, f);
    case T::overdueAccounts: return overdueAccounts(f);
    case T::productSales: return productSales(f);
    case T::inventoryMovements:
        return simpleTable(type, QStringLiteral("stock_movements"), QStringLiteral("created_at"), f);
    case T::auditTrail: return simpleTable(type, QStringLiteral("audit_logs"), QStringLiteral("created_at"), f);
    case T::xReadingHistory:
        db_.ensureXReadingSchema();
        return simpleTable(type, QStringLiteral("x_readings"), QStringLiteral("generated_at"), f);
    case T::zReadingHistory:
        db_.ensureZReadingSchema();
        return simpleTable(type, QStringLiteral("z_readings"), QStringLiteral("closed_at"), f);
    case T::grandAccumulatedSales: return grandAccumulated(f);
    }
    return {};
}

// ---- Sales by day and month ----

ComplianceReportResult ComplianceReportService::dailySales(const ComplianceReportFilter& f) const {
    if (onlyDates(f)) return dailySalesSummed(f);
    struct Day {
        double gross = 0, net = 0, discount = 0, vat = 0, voids = 0, refunds = 0, items = 0;
        qint64 count = 0;
        MethodTotals methods;
    };
    Groups<Day> days;
    // A refund returns money, not goods: a counted sale's items count whole.
    const QString extra = QStringLiteral(
                              "CASE WHEN %2 = 1 THEN (SELECT TOTAL(i.quantity) FROM %1 WHERE i.transaction_id = t.id) "
                              "ELSE 0 END AS item_qty, %3 AS counted_share")
                              .arg(kItemQuantities, kSaleCountSql, shareSql());
    forEachSale(f, extra, [&](const PosTransaction& t, const QVariantMap& row) {
        Day& d = days.at(dayKey(t.createdAt));
        switch (saleCountOf(t.status)) {
        case SaleCount::counted: {
            const double share = detail::sale::numberOf(row.value(QStringLiteral("counted_share")));
            d.gross += t.subtotal * share;
            d.net += t.grandTotal * share;
            d.discount += t.discountTotal * share;
            d.vat += t.taxTotal * share;
            d.count += 1;
            d.items += detail::sale::numberOf(row.value(QStringLiteral("item_qty")));
            d.methods.add(t.paymentMethod, t.grandTotal * share);
            d.refunds += t.grandTotal * (1 - share);
            break;
        }
        case SaleCount::voided: d.voids += t.grandTotal; break;
        case SaleCount::refunded: d.refunds += t.grandTotal; break;
        case SaleCount::none: break;
        }
    });
    QList<Record> rows;
    for (const auto& [key, d] : days.items)
        rows << Record{{k("Business Date"), key},
                       {k("Gross Sales"), moneyValue(d.gross)},
                       {k("Net Sales"), moneyValue(d.net)},
                       {k("Transactions"), count(d.count)},
                       {k("Items"), quantityValue(d.items)},
                       {k("Discount"), moneyValue(d.discount)},
                       {k("VAT"), moneyValue(d.vat)},
                       {k("Void Total"), moneyValue(d.voids)},
                       {k("Refund Total"), moneyValue(d.refunds)},
                       {k("Payment Breakdown"), paymentBreakdown(d.methods.totals)}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::dailySales, rows);
}

ComplianceReportResult ComplianceReportService::dailySalesSummed(const ComplianceReportFilter& f) const {
    // One pass in stored order, no grouping by the database: each sum is
    // built the way TOTAL builds it (a double added row by row, in stored
    // order, nulls skipped), and every per-row value (number read, method
    // name, the sale's item quantity) is still made by SQL.
    struct Method {
        QString name;
        QString newest;
        qint64 newestRow = 0;  // of the sales at `newest`, the last one stored
        double total = 0;
    };
    struct Day {
        QString key, newest;
        double gross = 0, net = 0, discount = 0, vat = 0, voids = 0, refunds = 0, items = 0;
        qint64 count = 0;
        std::vector<Method> methods;
    };
    QVariantList args;
    const QString window = exactWindow(f, args);
    const QString sql = QStringLiteral(
                            "SELECT t.created_at, %1, CAST(t.grand_total AS REAL), "
                            "CASE WHEN %1 = 1 THEN CAST(t.subtotal AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN CAST(t.discount_total AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN CAST(t.tax_total AS REAL) END, "
                            "CASE WHEN %1 = 1 THEN (SELECT TOTAL(i.quantity) FROM %3 "
                            "WHERE i.transaction_id = t.id) END, "
                            "CASE WHEN %1 <> 1 THEN NULL WHEN t.payment_method IS NULL THEN 'Cash' "
                            "WHEN trim(t.payment_method) = '' THEN 'Other' ELSE t.payment_method END, "
                            "CASE WHEN %1 = 1 THEN %4 END "
                            "FROM transactions t%2 ORDER BY t.rowid")
                            .arg(kSaleCountSql, window, kItemQuantities, shareSql());
    using Kind = RawRowReader::Kind;
    Groups<Day> days;
    Day* last = nullptr;
    QString lastKey;
    RawRowReader q(db_, sql, args);
    // A cell as QVariant::toDouble reads the driver's value; null reads 0.
    const auto num = [&q](int column) -> double {
        switch (q.kind(column)) {
        case Kind::null: return 0;
        case Kind::real: return q.real(column);
        case Kind::integer: return double(q.integer(column));
        default: return q.value(column).toDouble();
        }
    };
    // A cell as QVariant::toString reads the driver's value.
    const auto textAt = [&q](int column) {
        if (q.kind(column) == Kind::text) {
            const QByteArrayView bytes = q.text(column);
            if (ascii(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
        }
        return q.value(column).toString();
    };
    qint64 row = 0;  // rows come in stored order
    while (q.next()) {
        ++row;
        const QString at = textAt(0);
        const QStringView key = dayOf(at);
        if (!last || key != QStringView(lastKey)) {
            lastKey = key.toString();
            last = &days.at(lastKey);
            last->key = lastKey;
        }
        Day& d = *last;
        if (d.newest.isNull() || at > d.newest) d.newest = at;
        const int status = int(q.integer(1));
        const double grand = num(2);
        if (status == 1) {
            const double share = num(8);
            d.gross += num(3) * share;
            d.net += grand * share;
            d.discount += num(4) * share;
            d.vat += num(5) * share;
            d.items += num(6);
            d.refunds += grand * (1 - share);
            d.count += 1;
            const QString method = textAt(7);
            auto m =
                std::find_if(d.methods.begin(), d.methods.end(), [&](const Method& one) { return one.name == method; });
            if (m == d.methods.end()) {
                m = d.methods.insert(d.methods.end(), Method{method, at, row, 0});
            } else if (at >= m->newest) {
                m->newest = at;
                m->newestRow = row;
            }
            m->total += grand * share;
        } else if (status == 2) {
            d.voids += grand;
        } else if (status == 3) {
            d.refunds += grand;
        }
    }
    // Days newest first; a day's methods in the order a newest-first read
    // meets them: by their newest sale, at equal moments the last stored first.
    std::vector<Day*> ordered;
    ordered.reserve(days.items.size());
    for (auto& [key, d] : days.items) ordered.push_back(&d);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Day* a, const Day* b) { return a->newest > b->newest; });
    QList<Record> rows;
    for (Day* d : ordered) {
        std::sort(d->methods.begin(), d->methods.end(), [](const Method& a, const Method& b) {
            return a.newest != b.newest ? a.newest > b.newest : a.newestRow > b.newestRow;
        });
        MethodTotals methods;
        for (const Method& m : d->methods) methods.add(m.name, m.total);
        rows << Record{{k("Business Date"), d->key},
                       {k("Gross Sales"), moneyValue(d->gross)},
                       {k("Net Sales"), moneyValue(d->net)},
                       {k("Transactions"), count(d->count)},
                       {k("Items"), quantityValue(d->items)},
                       {k("Discount"), moneyValue(d->discount)},
                       {k("VAT"), moneyValue(d->vat)},
                       {k("Void Total"), moneyValue(d->voids)},
                       {k("Refund Total"), moneyValue(d->refunds)},
                       {k("Payment Breakdown"), paymentBreakdown(methods.totals)}};
    }
    return ComplianceReportResult::fromRecords(ComplianceReportType::dailySales, rows);
}

ComplianceReportResult ComplianceReportService::monthlySales(const ComplianceReportFilter& f) const {
    struct Month {
        double gross = 0, net = 0, vat = 0, discounts = 0, voids = 0, refunds = 0;
        QSet<QString> days;
    };
    Groups<Month> months;
    if (onlyDates(f)) return monthlySalesSummed(f);
    forEachSale(f, shareSql() + QStringLiteral(" AS counted_share"), [&](const PosTransaction& t, const QVariantMap& row) {
        Month& m = months.at(monthKey(t.createdAt));
        switch (saleCountOf(t.status)) {
        case SaleCount::counted: {
            const double share = detail::sale::numberOf(row.value(QStringLiteral("counted_share")));
            m.gross += t.subtotal * share;
            m.net += t.grandTotal * share;
            m.vat += t.taxTotal * share;
            m.discounts += t.discountTotal * share;
            m.refunds += t.grandTotal * (1 - share);
            m.days.insert(dayKey(t.createdAt));
            break;
        }
        case SaleCount::voided: m.voids += t.grandTotal; break;
        case SaleCount::refunded: m.refunds += t.grandTotal; break;
        case SaleCount::none: break;
        }
    });
    QList<Record> rows;
    for (const auto& [key, m] : months.items)
        rows << Record{{k("Month"), key},
                       {k("Gross Sales"), moneyValue(m.gross)},
                       {k("Net Sales"), moneyValue(m.net)},
                       {k("VAT"), moneyValue(m.vat)},
                       {k("Discounts"), moneyValue(m.discounts)},
                       {k("Voids"), moneyValue(m.voids)},
                       {k("Refunds"), moneyValue(m.refunds)},
                       {k("Average Daily Sales"),
                        m.days.isEmpty() ? count(0) : moneyValue(m.net / double(m.days.size()))}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::monthlySales, rows);
}

ComplianceReportResult ComplianceReportService::monthlySalesSummed(const ComplianceReportFilter& f) const {
    QVariantList args;
    const QString window = exactWindow(f, args);
    // A counted sale's amounts at its share; a refunded one, and what was
    // taken back of a partly refunded one, among the refunds.
    const QString counted = QStringLiteral("TOTAL(CASE WHEN c = 1 THEN %1 * sh END)");
    const QString sql =
        QStringLiteral(
            "SELECT substr(created_at, 1, 7) AS month, %1 AS gross, %2 AS net, %3 AS vat, %4 AS discounts, "
            "TOTAL(CASE WHEN c = 2 THEN grand_total END) AS voids, "
            "TOTAL(CASE WHEN c = 3 THEN grand_total WHEN c = 1 THEN grand_total * (1 - sh) END) AS refunds, "
            "COUNT(DISTINCT CASE WHEN c = 1 THEN substr(created_at, 1, 10) END) AS days, MAX(created_at) AS newest "
            "FROM (SELECT t.created_at, t.subtotal, t.grand_total, t.tax_total, t.discount_total, %5 AS c, "
            "CASE WHEN %5 = 1 THEN %6 END AS sh FROM transactions t%7) GROUP BY month ORDER BY newest DESC")
            .arg(counted.arg(k("subtotal")), counted.arg(k("grand_total")), counted.arg(k("tax_total")),
                 counted.arg(k("discount_total")), kSaleCountSql, shareSql(), window);
    QList<Record> rows;
    forEachRow(sql, args, [&](const QVariantMap& row) {
        const qint64 days = row.value(k("days")).toLongLong();
        const double net = row.value(k("net")).toDouble();
        rows << Record{{k("Month"), row.value(k("month")).toString()},
                       {k("Gross Sales"), moneyValue(row.value(k("gross")).toDouble())},
                       {k("Net Sales"), moneyValue(net)},
                       {k("VAT"), moneyValue(row.value(k("vat")).toDouble())},
                       {k("Discounts"), moneyValue(row.value(k("discounts")).toDouble())},
                       {k("Voids"), moneyValue(row.value(k("voids")).toDouble())},
                       {k("Refunds"), moneyValue(row.value(k("refunds")).toDouble())},
                       {k("Average Daily Sales"), days == 0 ? count(0) : moneyValue(net / double(days))}};
    });
    return ComplianceReportResult::fromRecords(ComplianceReportType::monthlySales, rows);
}

QStringList ComplianceReportService::invoiceRegister(const ComplianceReportFilter& f, const RowSink& out) const {
    db_.ensureReprintControlSchema();
    QHash<QString, qint64> reprints;
    forEachRow(QStringLiteral("SELECT reference_number, COUNT(*) AS n FROM invoice_reprints GROUP BY reference_number"),
               {}, [&](const QVariantMap& row) {
                   reprints.insert(row.value(QStringLiteral("reference_number")).toString(),
                                   row.value(QStringLiteral("n")).toLongLong());
               });
    qsizetype emitted = 0;
    const QVariant yes = QStringLiteral("Yes"), no = QStringLiteral("No");
    // Texts repeated over many rows are held once.
    QSet<QString> shared;
    const auto once = [&shared](const QString& text) { return *shared.insert(text); };
    const auto add = [&](const PosTransaction& t) {
        ++emitted;
        out.row(QVariantList{t.invoiceNumber,
                                    t.createdAt,
                                    once(t.customerName.value_or(QString())),
                                    once(t.cashierName),
                                    once(t.terminalId.value_or(QString())),
                                    t.grandTotal,
                                    once(t.status),
                                    t.status == kCompleted ? yes : no,
                                    t.status == kVoided ? yes : no,
                                    t.status.contains(QStringLiteral("refund")) ? yes : no,
                                    count(reprints.value(t.invoiceNumber, 0))});
    };
    if (onlyDates(f)) {
        // Only the dates narrow the register: the database applies them and
        // only the columns the register shows are read, each as the sale
        // record reads it.
        QVariantList args;
        const QString window = exactWindow(f, args);
        qsizetype expected = 0;
        forEachRow(QStringLiteral("SELECT COUNT(*) AS n FROM transactions t%1").arg(window), args,
                   [&](const QVariantMap& row) { expected = row.value(k("n")).toLongLong(); });
        if (out.expect) out.expect(expected);
        namespace sale = detail::sale;
        // The invoice number and the time are the two texts of their own on
        // every row: they share large buffers instead of taking two
        // allocations a row. The other texts repeat: each column remembers
        // the stored bytes it last read and what they gave, so a repeated
        // value is neither converted nor read again.
        TextBlock texts;
        const QString cashier = k("Cashier");
        using Kind = RawRowReader::Kind;
        // A few recent values per column, since texts such as the cashier
        // alternate between a handful of values. Only stored texts and
        // missing values are recognised again (as sameStored has it).
        struct Recent {
            Kind kind = Kind::null;
            QByteArray stored;
            QString held;
            quint64 handle = ReportRowStore::kNotHeld;  // where the store holds it, once written there
        };
        struct Repeated {
            std::array<Recent, 8> recent;
            qsizetype used = 0, next = 0, current = -1;
            QString held;
        };
        ReportRowStore* const direct = out.store;
        // A repeated text written into the store: once as text, then by where it is held.
        const auto addRepeated = [&](Repeated& r) {
            if (r.current < 0) {
                direct->addValue(r.held);
                return;
            }
            Recent& one = r.recent[r.current];
            if (one.handle != ReportRowStore::kNotHeld)
                direct->addHeld(one.handle);
            else
                one.handle = direct->addValue(one.held);
        };
        Repeated customers, cashiers, terminals, statuses;
        QVariant paid, voided, refunded;
        // Whether the column's text changed from the row before.
        const auto reuse = [&](Repeated& r, const RawRowReader& q, int column, auto&& read) -> bool {
            const Kind kind = q.kind(column);
            const bool known = kind == Kind::text || kind == Kind::null;
            const QByteArrayView bytes = kind == Kind::text ? q.text(column) : QByteArrayView();
            if (known)
                for (qsizetype i = 0; i < r.used; ++i) {
                    const Recent& one = r.recent[i];
                    if (one.kind != kind || (kind == Kind::text && QByteArrayView(one.stored) != bytes)) continue;
                    const bool changed = r.current != i;
                    if (changed) {
                        r.current = i;
                        r.held = one.held;
                    }
                    return changed;
                }
            const QString value = once(read(q.value(column)));
            if (!known) {
                // Never recognised again: held for this row only.
                r.current = -1;
                r.held = value;
                return true;
            }
            const qsizetype slot = r.next;
            r.next = (r.next + 1) % qsizetype(r.recent.size());
            r.used = std::max(r.used, r.next == 0 ? qsizetype(r.recent.size()) : r.next);
            r.recent[slot] = Recent{kind, bytes.toByteArray(), value};
            r.current = slot;
            r.held = value;
            return true;
        };
        const auto optionalOrEmpty = [](const QVariant& v) { return sale::optionalTextOf(v).value_or(QString()); };
        // A stored text read as the sale record reads it.
        const auto textCell = [&](const RawRowReader& q, int column) {
            if (q.kind(column) == Kind::text) return texts.hold(q.value(column).toString());
            return texts.hold(sale::textOf(q.value(column)));
        };
        // The register is newest first, equal times last stored first: the
        // order of the time index read backwards. Sales are stored in time
        // order almost always, so a read of the whole table backwards in
        // stored order, without a lookup per row, is tried first; it is
        // kept when its times never rise, else the index order is read.
        bool inOrder = true, first = true;
        // The stored time of the row before, in index order: missing first,
        // then texts by their bytes; any other value is never in order.
        Kind previousKind = Kind::null;
        QByteArray previous;
        quint64 yesHeld = ReportRowStore::kNotHeld, noHeld = ReportRowStore::kNotHeld;
        const auto addFlag = [&](const QVariant& flag) {
            quint64& held = flag == yes ? yesHeld : noHeld;
            if (held != ReportRowStore::kNotHeld)
                direct->addHeld(held);
            else
                held = direct->addValue(flag);
        };
        const auto read = [&](bool storedOrder) {
            // What the store held is gone on a second read.
            for (Repeated* r : {&customers, &cashiers, &terminals, &statuses}) *r = Repeated{};
            yesHeld = noHeld = ReportRowStore::kNotHeld;
            RawRowReader q(db_,
                           QStringLiteral("SELECT t.invoice_number AS invoice_number, t.created_at AS created_at, "
                                          "t.customer_name AS customer_name, t.cashier_name AS cashier_name, "
                                          "t.terminal_id AS terminal_id, t.grand_total AS grand_total, t.status AS "
                                          "status FROM transactions t%1 ORDER BY %2")
                               .arg(window, storedOrder ? k("t.rowid DESC") : k("t.created_at DESC")),
                           args);
            while (q.next()) {
                const Kind createdKind = q.kind(1);
                if (storedOrder) {
                    const QByteArrayView created = createdKind == Kind::text ? q.text(1) : QByteArrayView();
                    // indexOrderLess(previous, created): a missing time never
                    // comes after another; a time that is not text is never ordered.
                    bool less = false;
                    if (createdKind == Kind::null) less = false;
                    else if (previousKind == Kind::null) less = true;
                    else if (createdKind != Kind::text || previousKind != Kind::text) less = true;
                    else less = QByteArrayView(previous).compare(created) < 0;
                    inOrder = first || !less;
                    previousKind = createdKind;
                    previous = created.toByteArray();
                    first = false;
                    if (!inOrder) return;
                }
                if (createdKind == Kind::null) {
                    // The record's own default time.
                    static const char* const kNames[] = {"invoice_number", "created_at",  "customer_name", "cashier_name",
                                                         "terminal_id",    "grand_total", "status"};
                    QVariantMap row;
                    for (int i = 0; i < 7; ++i) row.insert(k(kNames[i]), q.value(i));
                    add(PosTransaction::fromMap(row));
                    continue;
                }
                // The invoice number is read as text only for the reprint count.
                const bool plainInvoice = reprints.isEmpty() && q.kind(0) == Kind::text && ascii(q.text(0));
                const bool plainCreated = createdKind == Kind::text && ascii(q.text(1));
                QString invoice, createdText;
                if (!direct || !plainInvoice) invoice = textCell(q, 0);
                if (!direct || !plainCreated) createdText = textCell(q, 1);
                reuse(customers, q, 2, optionalOrEmpty);
                reuse(cashiers, q, 3, [&](const QVariant& v) { return sale::textOrOf(v, cashier); });
                reuse(terminals, q, 4, optionalOrEmpty);
                if (reuse(statuses, q, 6, [&](const QVariant& v) { return sale::textOrOf(v, kCompleted); })) {
                    const QString& status = statuses.held;
                    paid = status == kCompleted ? yes : no;
                    voided = status == kVoided ? yes : no;
                    refunded = status.contains(QStringLiteral("refund")) ? yes : no;
                }
                const double amount = sale::numberOf(q.value(5));
                const qint64 reprinted = reprints.isEmpty() ? 0 : reprints.value(invoice, 0);
                ++emitted;
                if (direct) {
                    if (invoice.isNull())
                        direct->addLatin1(q.text(0));
                    else
                        direct->addValue(invoice);
                    if (createdText.isNull())
                        direct->addLatin1(q.text(1));
                    else
                        direct->addValue(createdText);
                    addRepeated(customers);
                    addRepeated(cashiers);
                    addRepeated(terminals);
                    direct->addReal(amount);
                    addRepeated(statuses);
                    addFlag(paid);
                    addFlag(voided);
                    addFlag(refunded);
                    direct->addInteger(reprinted);
                    direct->endRow();
                    continue;
                }
                QVariantList cells;
                cells.reserve(11);
                cells.emplace_back(invoice);
                cells.emplace_back(createdText);
                cells.emplace_back(customers.held);
                cells.emplace_back(cashiers.held);
                cells.emplace_back(terminals.held);
                cells.emplace_back(amount);
                cells.emplace_back(statuses.held);
                cells.append(paid);
                cells.append(voided);
                cells.append(refunded);
                cells.append(count(reprinted));
                out.row(std::move(cells));
            }
        };
        read(window.isEmpty());
        if (!inOrder) {
            emitted = 0;
            out.restart();
            read(false);
        }
    } else {
        forEachSale(f, {}, [&](const PosTransaction& t, const QVariantMap&) { add(t); });
    }
    if (emitted == 0) return {};
    return QStringList{k("Invoice Number"), k("Date"), k("Customer"), k("Cashier"),  k("Terminal"), k("Amount"),
                       k("Status"),         k("Paid"), k("Voided"),   k("Refunded"), k("Reprints")};
}

// ---- Tax breakdown reports ----

ComplianceReportResult ComplianceReportService::breakdownSums(ComplianceReportType type,
                                                              const ComplianceReportFilter& f) const {
    const bool vat = type == ComplianceReportType::vatSales;
    const QList<std::pair<QString, QString>> fields =
        vat ? QList<std::pair<QString, QString>>{{k("VATable Sales"), k("vatable_sales")},
                                                 {k("VAT Amount"), k("vat_amount")},
                                                 {k("VAT Exempt Sales"), k("vat_exempt_sales")},
                                                 {k("Zero Rated Sales"), k("zero_rated_sales")},
                                                 {k("Non-VAT Sales"), k("non_vat_sales")}}
            : QList<std::pair<QString, QString>>{{k("Regular Discount"), k("regular_discount")},
                                                 {k("Senior Discount"), k("senior_discount")},
                                                 {k("PWD Discount"), k("pwd_discount")},
                                                 {k("Promo Discount"), k("promo_discount")},
                                                 {k("Manual Discount"), k("manual_discount")}};
    std::vector<double> sums(fields.size(), 0.0);
    QStringList select;
    for (const auto& field : fields) select << QStringLiteral("b.%1 AS b_%1").arg(field.second);
    if (onlyDates(f)) {
        QVariantList args;
        QStringList where = exactConditions(f, args);
        where.prepend(sales_figures::countedSql());
        QStringList totals;
        for (const auto& field : fields)
            totals << QStringLiteral("TOTAL(b.%1 * %2) AS b_%1").arg(field.second, sales_figures::remainingShareSql());
        forEachRow(QStringLiteral("SELECT %1 FROM tax_breakdowns b JOIN transactions t ON t.id = b.transaction_id "
                                  "WHERE %2")
                       .arg(totals.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                   args, [&](const QVariantMap& row) {
                       for (qsizetype i = 0; i < fields.size(); ++i)
                           sums[i] = row.value(QStringLiteral("b_") + fields.at(i).second).toDouble();
                   });
    } else
        forEachCountedBreakdown(
            f, select.join(QStringLiteral(", ")), {}, [&](const PosTransaction&, const QVariantMap& row, double share) {
                for (qsizetype i = 0; i < fields.size(); ++i)
                    sums[i] += detail::sale::numberOf(row.value(QStringLiteral("b_") + fields.at(i).second)) * share;
            });
    Record record;
    for (qsizetype i = 0; i < fields.size(); ++i) record.insert(fields.at(i).first, moneyValue(sums[i]));
    return ComplianceReportResult::fromRecords(type, {record});
}

ComplianceReportResult ComplianceReportService::nonVatReport(const ComplianceReportFilter& f) const {
    QList<Record> rows;
    double total = 0;
    forEachCountedBreakdown(
        f, QStringLiteral("b.non_vat_sales AS b_non_vat_sales"), QStringLiteral("b.non_vat_sales > 0"),
        [&](const PosTransaction& t, const QVariantMap& row, double share) {
            const double amount = detail::sale::numberOf(row.value(QStringLiteral("b_non_vat_sales"))) * share;
            if (!(amount > 0)) return;
            total += amount;
            rows << Record{{k("Invoice Number"), t.invoiceNumber},
                           {k("Date"), t.createdAt},
                           {k("Customer"), t.customerName.value_or(QString())},
                           {k("Non-VAT Total"), moneyValue(amount)}};
        });
    if (!rows.isEmpty())
        rows << Record{{k("Invoice Number"), k("TOTAL")},
                       {k("Date"), QString()},
                       {k("Customer"), QStringLiteral("%1 transaction(s)").arg(rows.size())},
                       {k("Non-VAT Total"), moneyValue(total)}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::nonVatSales, rows);
}

ComplianceReportResult ComplianceReportService::seniorPwdReport(const ComplianceReportFilter& f) const {
    QList<Record> rows;
    forEachCountedBreakdown(
        f, QStringLiteral("b.senior_discount AS b_senior, b.pwd_discount AS b_pwd"),
        QStringLiteral("(b.senior_discount > 0 OR b.pwd_discount > 0)"),
        [&](const PosTransaction& t, const QVariantMap& row, double share) {
            for (const auto& [column, label] : {std::pair{"b_senior", "Senior"}, std::pair{"b_pwd", "PWD"}}) {
                const double amount = detail::sale::numberOf(row.value(k(column))) * share;
                if (!(amount > 0)) continue;
                rows << Record{{k("Type"), k(label)},          {k("Customer Name"), t.customerName.value_or(QString())},
                               {k("ID Number"), QString()},    {k("Invoice Number"), t.invoiceNumber},
                               {k("Discount Amount"), moneyValue(amount)}, {k("Date"), t.createdAt}};
            }
        });
    return ComplianceReportResult::fromRecords(ComplianceReportType::seniorPwd, rows);
}

// ---- Grouped sales ----

ComplianceReportResult ComplianceReportService::groupedTransactions(ComplianceReportType type,
                                                                    const ComplianceReportFilter& f) const {
    struct Group {
        double sales = 0, discounts = 0;
        qint64 count = 0, voids = 0, refunds = 0;
        QString newestInvoice, oldestInvoice;
    };
    Groups<Group> groups;
    if (onlyDates(f) && type == ComplianceReportType::terminalSales) return terminalSalesSummed(f);
    if (onlyDates(f)) {
        // Summed by the database, groups by their newest sale. Cashiers are
        // grouped by the stored name, in the order of the cashier index, and
        // a missing name joins the sales that read as "Cashier" here.
        const bool byCashier = type == ComplianceReportType::cashierSales;
        const QString key = byCashier ? QStringLiteral("t.cashier_name") : kMethodSql;
        QVariantList args;
        const QString window = exactWindow(f, args);
        const QString sql =
            QStringLiteral(
                "SELECT key, TOTAL(CASE WHEN c = 1 THEN grand_total * sh END) AS sales, "
                "TOTAL(CASE WHEN c = 1 THEN discount_total * sh END) AS discounts, "
                "SUM(c = 1) AS n, SUM(c = 2) AS voids, SUM(c = 3 OR (c = 1 AND sh < 1)) AS refunds, "
                "MAX(created_at) AS newest FROM (SELECT %1 AS key, t.grand_total, t.discount_total, t.created_at, "
                "%2 AS c, CASE WHEN %2 = 1 THEN %4 END AS sh FROM transactions t%3) "
                "GROUP BY key ORDER BY newest DESC")
                .arg(key, kSaleCountSql, window, shareSql());
        // Stored values that read as one key (a missing cashier, in a
        // database from before the name was required, and "Cashier") add
        // up into one group.
        forEachRow(sql, args, [&](const QVariantMap& row) {
            const QVariant stored = row.value(k("key"));
            Group& g = groups.at(byCashier && stored.isNull() ? k("Cashier") : stored.toString());
            g.sales += row.value(k("sales")).toDouble();
            g.discounts += row.value(k("discounts")).toDouble();
            g.count += row.value(k("n")).toLongLong();
            g.voids += row.value(k("voids")).toLongLong();
            g.refunds += row.value(k("refunds")).toLongLong();
        });
    } else
        forEachSale(f, shareSql() + QStringLiteral(" AS counted_share"), [&](const PosTransaction& t,
                                                                           const QVariantMap& row) {
            QString key;
            switch (type) {
            case ComplianceReportType::cashierSales: key = t.cashierName; break;
            case ComplianceReportType::terminalSales: key = t.terminalId.value_or(QStringLiteral("Unassigned")); break;
            default: key = t.paymentMethod; break;
            }
            Group& g = groups.at(key);
            switch (saleCountOf(t.status)) {
            case SaleCount::counted: {
                const double share = detail::sale::numberOf(row.value(QStringLiteral("counted_share")));
                g.sales += t.grandTotal * share;
                g.discounts += t.discountTotal * share;
                if (g.count == 0) g.newestInvoice = t.invoiceNumber;
                g.oldestInvoice = t.invoiceNumber;
                g.count += 1;
                if (share < 1) g.refunds += 1;
                break;
            }
            case SaleCount::voided: g.voids += 1; break;
            case SaleCount::refunded: g.refunds += 1; break;
            case SaleCount::none: break;
            }
        });
    const QString keyColumn = type == ComplianceReportType::cashierSales    ? k("Cashier")
                              : type == ComplianceReportType::terminalSales ? k("Terminal")
                                                                            : k("Payment Method");
    QList<Record> rows;
    for (const auto& [key, g] : groups.items) {
        Record r{{keyColumn, key},
                 {k("Sales"), moneyValue(g.sales)},
                 {k("Transactions"), count(g.count)},
                 {k("Discounts"), moneyValue(g.discounts)},
                 {k("Voids"), count(g.voids)},
                 {k("Refunds"), count(g.refunds)}};
        if (type == ComplianceReportType::terminalSales)
            r.insert(k("Invoice Range"),
                     g.count == 0 ? QString() : g.oldestInvoice + QStringLiteral(" - ") + g.newestInvoice);
        rows << r;
    }
    return ComplianceReportResult::fromRecords(type, rows);
}

ComplianceReportResult ComplianceReportService::terminalSalesSummed(const ComplianceReportFilter& f) const {
    // The database sums per stored terminal value; values that read as the
    // same terminal (blank and missing are both "Unassigned") are merged
    // here. Sales are met newest first, ties by the later stored row, as the
    // streamed report meets them.
    struct Newest {
        QVariant at;
        qint64 rowid = 0;
        bool after(const Newest& other) const {  // a missing time sorts last
            if (at.isNull() != other.at.isNull()) return other.at.isNull();
            const int c = at.toString().compare(other.at.toString());
            return c != 0 ? c > 0 : rowid > other.rowid;
        }
    };
    struct Group {
        double sales = 0, discounts = 0;
        qint64 count = 0, voids = 0, refunds = 0;
        Newest newest, newestSold, oldestSold;
        QString newestInvoice, oldestInvoice;
        bool seen = false;
    };
    QVariantList args;
    const QStringList window = exactConditions(f, args);
    const QString windowAnd =
        window.isEmpty() ? QString() : QStringLiteral(" AND ") + window.join(QStringLiteral(" AND "));
    const QString sql =
        QStringLiteral(
            "SELECT terminal, TOTAL(CASE WHEN c = 1 THEN grand_total * sh END) AS sales, "
            "TOTAL(CASE WHEN c = 1 THEN discount_total * sh END) AS discounts, "
            "SUM(c = 1) AS n, SUM(c = 2) AS voids, SUM(c = 3 OR (c = 1 AND sh < 1)) AS refunds "
            "FROM (SELECT t.terminal_id AS terminal, t.grand_total, t.discount_total, %1 AS c, "
            "CASE WHEN %1 = 1 THEN %3 END AS sh FROM transactions t%2) GROUP BY terminal")
            .arg(kSaleCountSql,
                 window.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window.join(QStringLiteral(" AND ")),
                 shareSql());
    struct Stored {
        QVariant terminal;
        double sales, discounts;
        qint64 count, voids, refunds;
    };
    std::vector<Stored> stored;
    forEachRow(sql, args, [&](const QVariantMap& row) {
        stored.push_back({row.value(k("terminal")), row.value(k("sales")).toDouble(),
                          row.value(k("discounts")).toDouble(), row.value(k("n")).toLongLong(),
                          row.value(k("voids")).toLongLong(), row.value(k("refunds")).toLongLong()});
    });
    // The first (or, with `ascending`, the last) sale of one stored terminal
    // value in the order the streamed report meets them.
    const auto edgeSale = [&](const QVariant& terminal, bool soldOnly, bool ascending) {
        QVariantList edgeArgs;
        QString where =
            terminal.isNull() ? QStringLiteral("t.terminal_id IS NULL") : QStringLiteral("t.terminal_id = ?");
        if (!terminal.isNull()) edgeArgs << terminal;
        if (soldOnly) where += QStringLiteral(" AND %1 = 1").arg(kSaleCountSql);
        edgeArgs << args;
        const QString order = ascending ? QStringLiteral("t.created_at ASC, t.rowid ASC")
                                        : QStringLiteral("t.created_at DESC, t.rowid DESC");
        std::pair<Newest, QString> edge;
        forEachRow(QStringLiteral("SELECT t.created_at AS at, t.rowid AS rid, t.invoice_number AS invoice_number "
                                  "FROM transactions t WHERE %1%2 ORDER BY %3 LIMIT 1")
                       .arg(where, windowAnd, order),
                   edgeArgs, [&](const QVariantMap& row) {
                       edge = {Newest{row.value(k("at")), row.value(k("rid")).toLongLong()},
                               detail::sale::text(row, k("invoice_number"))};
                   });
        return edge;
    };
    QHash<QString, Group> byKey;
    for (const Stored& one : stored) {
        const QVariant& terminal = one.terminal;
        const QString key = detail::sale::optionalText({{k("terminal_id"), terminal}}, k("terminal_id"))
                                .value_or(QStringLiteral("Unassigned"));
        Group& g = byKey[key];
        const qint64 sold = one.count;
        g.sales += one.sales;
        g.discounts += one.discounts;
        g.voids += one.voids;
        g.refunds += one.refunds;
        const Newest newest = edgeSale(terminal, false, false).first;
        if (!g.seen || newest.after(g.newest)) g.newest = newest;
        if (sold > 0) {
            const auto [newestAt, newestInvoice] = edgeSale(terminal, true, false);
            const auto [oldestAt, oldestInvoice] = edgeSale(terminal, true, true);
            if (g.count == 0 || newestAt.after(g.newestSold)) {
                g.newestSold = newestAt;
                g.newestInvoice = newestInvoice;
            }
            if (g.count == 0 || g.oldestSold.after(oldestAt)) {
                g.oldestSold = oldestAt;
                g.oldestInvoice = oldestInvoice;
            }
        }
        g.count += sold;
        g.seen = true;
    }
    std::vector<std::pair<QString, Group>> ordered(byKey.keyValueBegin(), byKey.keyValueEnd());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.second.newest.after(b.second.newest); });
    QList<Record> rows;
    for (const auto& [key, g] : ordered)
        rows << Record{
            {k("Terminal"), key},
            {k("Sales"), moneyValue(g.sales)},
            {k("Transactions"), count(g.count)},
            {k("Discounts"), moneyValue(g.discounts)},
            {k("Voids"), count(g.voids)},
            {k("Refunds"), count(g.refunds)},
            {k("Invoice Range"), g.count == 0 ? QString() : g.oldestInvoice + QStringLiteral(" - ") + g.newestInvoice}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::terminalSales, rows);
}

ComplianceReportResult ComplianceReportService::productSales(const ComplianceReportFilter& f) const {
    struct Product {
        QString name, sku;
        double quantity = 0, amount = 0, profit = 0;
    };
    if (onlyDates(f)) return productSalesSummed(f);
    Groups<Product> products;
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), f);
    const QString sql =
        QStringLiteral(
            "SELECT %1, i.product_id AS i_product_id, i.product_name AS i_product_name, i.sku AS i_sku, "
            "i.quantity AS i_quantity, i.total AS i_total, %3 AS i_cost, %5 AS i_share "
            "FROM transaction_items i JOIN transactions t ON t.id = i.transaction_id "
            "LEFT JOIN products p ON p.id = i.product_id "
            "WHERE %4 = 1%2 ORDER BY i.rowid")
            .arg(reportsql::saleColumns(), window.where.isEmpty() ? QString() : QStringLiteral(" AND ") + window.where,
                 sale_line_cost::kUnitCostSql, kSaleCountSql, shareSql());
    QString lastSale;
    bool lastMatched = false;
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        const QString saleId = row.value(QStringLiteral("id")).toString();
        if (saleId != lastSale || lastSale.isEmpty()) {
            lastSale = saleId;
            lastMatched = transactionMatches(PosTransaction::fromMap(row), f);
        }
        if (!lastMatched) return;
        const QString productId = row.value(QStringLiteral("i_product_id")).toString();
        const bool fresh = !products.index.contains(productId);
        Product& p = products.at(productId);
        if (fresh) {
            p.name = row.value(QStringLiteral("i_product_name")).toString();
            p.sku = row.value(QStringLiteral("i_sku")).toString();
        }
        const double qty = detail::sale::numberOf(row.value(QStringLiteral("i_quantity")));
        const double total = detail::sale::numberOf(row.value(QStringLiteral("i_total")));
        const double cost = detail::sale::numberOf(row.value(QStringLiteral("i_cost")));
        const double share = detail::sale::numberOf(row.value(QStringLiteral("i_share")));
        // The goods of a partly refunded sale stay sold; its money, and so
        // its profit, counts at the share that remains.
        p.quantity += qty;
        p.amount += total * share;
        p.profit += (total - cost * qty) * share;
    });
    QList<Record> rows;
    for (const auto& [id, p] : products.items)
        rows << Record{{k("Product"), p.name},
                       {k("SKU"), p.sku},
                       {k("Quantity Sold"), quantityValue(p.quantity)},
                       {k("Sales Amount"), moneyValue(p.amount)},
                       {k("Profit"), moneyValue(p.profit)}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::productSales, rows);
}

namespace {

// Text keys (product ids) by their bytes, as SQLite compares them. Texts sit
// in one block in the order they were added and a slot holds a key's hash
// and number, so a look-up touches one slot and, on a match, the key's bytes.
class TextKeys {
public:
    // The index added with `key`, or -1.
    qsizetype find(std::string_view key) const {
        if (slots_.empty()) return -1;
        const Slot& slot = slots_[probe(key, hashOf(key))];
        return slot.key < 0 ? -1 : values_[size_t(slot.key)];
    }
    // Adds `key` (not yet a key) with its index.
    void add(std::string_view key, qsizetype index) {
        if ((values_.size() + 1) * 2 > slots_.size()) rehash(std::max<size_t>(1024, slots_.size() * 2));
        const quint32 hash = hashOf(key);
        slots_[probe(key, hash)] = {hash, qint32(values_.size())};
        bytes_.append(key);
        ends_.push_back(bytes_.size());
        values_.push_back(index);
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 key = -1;  // the key's number, -1 when free
    };
    static quint32 hashOf(std::string_view key) { return quint32(std::hash<std::string_view>{}(key)); }
    std::string_view keyOf(qint32 key) const {
        const size_t begin = key == 0 ? 0 : ends_[size_t(key) - 1];
        return std::string_view(bytes_).substr(begin, ends_[size_t(key)] - begin);
    }
    // The slot of the key, or the free slot where it would go.
    size_t probe(std::string_view key, quint32 hash) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.key < 0 || (slot.hash == hash && keyOf(slot.key) == key)) return i;
        }
    }
    void rehash(size_t size) {
        slots_.assign(size, Slot{});
        const size_t mask = size - 1;
        for (qint32 key = 0; key < qint32(values_.size()); ++key) {
            const quint32 hash = hashOf(keyOf(key));
            size_t i = hash & mask;
            while (slots_[i].key >= 0) i = (i + 1) & mask;
            slots_[i] = {hash, key};
        }
    }
    std::string bytes_;
    std::vector<size_t> ends_;  // per key number, where its bytes end
    std::vector<qsizetype> values_;
    std::vector<Slot> slots_;
};

// A stored value as an ORDER BY of its column (BINARY texts) orders it:
// nulls, then numbers by value, then texts, then blobs, by their bytes.
struct OrderedValue {
    using Kind = RawRowReader::Kind;
    int rank = 0;  // 0 null, 1 number, 2 text, 3 blob
    bool integer = false;
    qint64 i = 0;
    double r = 0;
    std::string bytes;

    void read(const RawRowReader& q, int column) {
        switch (q.kind(column)) {
        case Kind::null: rank = 0; return;
        case Kind::integer: rank = 1, integer = true, i = q.integer(column); return;
        case Kind::real: rank = 1, integer = false, r = q.real(column); return;
        case Kind::text: {
            rank = 2;
            const QByteArrayView v = q.text(column);
            bytes.assign(v.data(), size_t(v.size()));
            return;
        }
        case Kind::blob: {
            rank = 3;
            const QByteArrayView v = q.blob(column);
            bytes.assign(v.data(), size_t(v.size()));
            return;
        }
        }
    }
    // Negative, 0 or positive as `a` sorts before, with or after `b`.
    friend int compare(const OrderedValue& a, const OrderedValue& b) {
        if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
        if (a.rank == 0) return 0;
        if (a.rank == 1) {
            if (a.integer && b.integer) return (a.i > b.i) - (a.i < b.i);
            // long double holds every 64-bit integer exactly.
            const long double x = a.integer ? static_cast<long double>(a.i) : a.r;
            const long double y = b.integer ? static_cast<long double>(b.i) : b.r;
            return (x > y) - (x < y);
        }
        const int c = a.bytes.compare(b.bytes);
        return (c > 0) - (c < 0);
    }
};

// One read transaction over several statements: every one sees the same
// moment of the database while other connections keep writing. Inside a
// transaction already open on the connection, that one holds the moment.
class ReadSnapshot {
public:
    explicit ReadSnapshot(AppDatabase& db) : db_(db), own_(!db.inTransaction()) {
        if (!own_) return;
        try {
            db_.instance().exec(QStringLiteral("BEGIN"));
        } catch (const AppError&) {
            own_ = false;  // a transaction begun outside AppDatabase
        }
    }
    ~ReadSnapshot() {
        if (!own_) return;
        try {
            db_.instance().exec(QStringLiteral("COMMIT"));
        } catch (...) {}
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    AppDatabase& db_;
    bool own_;
};

// The rowids of the lines that count for no sale, in ascending order: their
// sale's rowid is in `notCounted` (sorted), or there is no such sale. The
// sales' ids and the lines' sale ids are walked side by side, both read in
// the order of their indexes; false when one did not come in the order
// expected (nothing is answered then).
bool linesOfNoCountedSale(AppDatabase& db, const std::vector<qint64>& notCounted, std::vector<qint64>& out) {
    RawRowReader sales(db, QStringLiteral("SELECT t.id, t.rowid FROM transactions t ORDER BY t.id"));
    OrderedValue sale, previousSale;
    bool counted = false;
    bool more = sales.next();
    if (more) {
        sale.read(sales, 0);
        counted = !std::binary_search(notCounted.begin(), notCounted.end(), sales.integer(1));
    }
    RawRowReader lines(db, QStringLiteral("SELECT i.transaction_id, i.rowid FROM transaction_items i "
                                          "ORDER BY i.transaction_id"));
    OrderedValue line, previousLine;
    bool first = true;
    while (lines.next()) {
        line.read(lines, 0);
        if (!first && compare(previousLine, line) > 0) return false;
        first = false;
        while (more && compare(sale, line) < 0) {
            std::swap(previousSale, sale);
            more = sales.next();
            if (!more) break;
            sale.read(sales, 0);
            if (compare(previousSale, sale) > 0) return false;
            counted = !std::binary_search(notCounted.begin(), notCounted.end(), sales.integer(1));
        }
        if (!(more && counted && line.rank != 0 && compare(sale, line) == 0)) out.push_back(lines.integer(1));
        std::swap(previousLine, line);
    }
    std::sort(out.begin(), out.end());
    return true;
}

}  // namespace

ComplianceReportResult ComplianceReportService::productSalesSummed(const ComplianceReportFilter& f) const {
    // Each amount is added as SQL's TOTAL adds it (a double from 0, nulls
    // skipped) and in the order a GROUP BY over the join adds the lines: with
    // a date window the window's sales by time (the indexes that find them),
    // each sale's lines by quantity; with none every line in stored order. A
    // product's name and SKU are those of its first stored line, and
    // products come in the order of that line.
    using Kind = RawRowReader::Kind;
    QVariantList args;
    QStringList where = exactConditions(f, args);
    const bool windowed = !where.isEmpty();
    where.prepend(QStringLiteral("%1 = 'completed'").arg(kStatusSql));
    const QString lineColumns = QStringLiteral("i.rowid, i.product_id, i.quantity, i.total, i.total - %1 * i.quantity")
                                    .arg(sale_line_cost::kUnitCostLookupSql);
    const QString joinedSql =
        QStringLiteral(
            "SELECT %1 FROM transactions t JOIN transaction_items i ON i.transaction_id = t.id WHERE %2 "
            "ORDER BY %3")
            .arg(lineColumns, where.join(QStringLiteral(" AND ")),
                 windowed ? QStringLiteral("t.created_at, t.rowid, i.quantity, i.rowid") : QStringLiteral("i.rowid"));

    ReadSnapshot snapshot(db_);
    // Without a window every line is read once, skipping the lines of no
    // counted sale, which are found first from the indexes alone (the join
    // again when that fails).
    bool joined = windowed;
    std::vector<qint64> skipped;
    if (!joined) {
        // Any status but "completed" (a missing one reads "completed").
        std::vector<qint64> notCounted;
        {
            RawRowReader q(db_, QStringLiteral("SELECT t.rowid FROM transactions t "
                                               "WHERE t.status < 'completed' OR t.status > 'completed'"));
            while (q.next()) notCounted.push_back(q.integer(0));
        }
        std::sort(notCounted.begin(), notCounted.end());
        joined = !linesOfNoCountedSale(db_, notCounted, skipped);
        if (joined) skipped.clear();
    }

    struct Product {
        qint64 firstLine = 0;
        QString name, sku;
        double quantity = 0, amount = 0, profit = 0;
    };
    std::vector<Product> products;
    TextKeys index;
    std::vector<std::pair<OrderedValue, qsizetype>> otherIndex;  // ids stored as anything but text
    // The product of the line the reader is on (its id in column 1).
    const auto productOf = [&](const RawRowReader& q, qint64 line) -> Product& {
        qsizetype at = -1;
        if (q.kind(1) == Kind::text) {
            const QByteArrayView bytes = q.text(1);
            const std::string_view key(bytes.data(), size_t(bytes.size()));
            at = index.find(key);
            if (at < 0) {
                at = qsizetype(products.size());
                index.add(key, at);
                products.push_back({line});
            }
        } else {
            // GROUP BY's equality: nulls together, numbers by value.
            OrderedValue key;
            key.read(q, 1);
            const auto it = std::find_if(otherIndex.cbegin(), otherIndex.cend(),
                                         [&](const auto& one) { return compare(one.first, key) == 0; });
            if (it != otherIndex.cend()) {
                at = it->second;
            } else {
                at = qsizetype(products.size());
                otherIndex.emplace_back(std::move(key), at);
                products.push_back({line});
            }
        }
        Product& p = products[size_t(at)];
        p.firstLine = std::min(p.firstLine, line);
        return p;
    };
    {
        RawRowReader q(
            db_,
            joined ? joinedSql : QStringLiteral("SELECT %1 FROM transaction_items i ORDER BY i.rowid").arg(lineColumns),
            args);
        // A null reads as 0, and a sum begun at +0 is never -0, so adding
        // the 0 leaves it as skipping the null does.
        const auto add = [&q](double& sum, int column) { sum += q.real(column); };
        auto skip = skipped.cbegin();
        while (q.next()) {
            const qint64 line = q.integer(0);
            if (!joined) {
                while (skip != skipped.cend() && *skip < line) ++skip;
                if (skip != skipped.cend() && *skip == line) continue;
            }
            Product& p = productOf(q, line);
            add(p.quantity, 2);
            add(p.amount, 3);
            add(p.profit, 4);
        }
    }
    {
        // The other counted sales (partly refunded ones, a status written
        // another way): their goods count whole, their money at the share
        // that remains.
        QVariantList otherArgs;
        QStringList others = exactConditions(f, otherArgs);
        others.prepend(QStringLiteral("t.status IS NOT NULL AND t.status <> 'completed' AND %1 = 1").arg(kSaleCountSql));
        RawRowReader q(db_,
                       QStringLiteral("SELECT %1, %2 FROM transactions t JOIN transaction_items i "
                                      "ON i.transaction_id = t.id WHERE %3 ORDER BY i.rowid")
                           .arg(lineColumns, shareSql(), others.join(QStringLiteral(" AND "))),
                       otherArgs);
        while (q.next()) {
            Product& p = productOf(q, q.integer(0));
            const double share = q.real(5);
            p.quantity += q.real(2);
            p.amount += q.real(3) * share;
            p.profit += q.real(4) * share;
        }
    }
    std::stable_sort(products.begin(), products.end(),
                     [](const Product& a, const Product& b) { return a.firstLine < b.firstLine; });
    // The names and SKUs of the products' first lines.
    constexpr size_t kChunk = 500;
    for (size_t from = 0; from < products.size(); from += kChunk) {
        const size_t to = std::min(products.size(), from + kChunk);
        QStringList ids;
        QHash<qint64, size_t> byLine;
        for (size_t n = from; n < to; ++n) {
            ids << QString::number(products[n].firstLine);
            byLine.insert(products[n].firstLine, n);
        }
        RawRowReader q(db_, QStringLiteral("SELECT i.rowid, i.product_name, i.sku FROM transaction_items i "
                                           "WHERE i.rowid IN (%1)")
                                .arg(ids.join(QLatin1Char(','))));
        while (q.next()) {
            Product& p = products[byLine.value(q.integer(0))];
            p.name = q.value(1).toString();
            p.sku = q.value(2).toString();
        }
    }
    QList<Record> rows;
    rows.reserve(qsizetype(products.size()));
    for (const Product& p : products)
        rows << Record{{k("Product"), p.name},
                       {k("SKU"), p.sku},
                       {k("Quantity Sold"), quantityValue(p.quantity)},
                       {k("Sales Amount"), moneyValue(p.amount)},
                       {k("Profit"), moneyValue(p.profit)}};
    return ComplianceReportResult::fromRecords(ComplianceReportType::productSales, rows);
}

// ---- Table extracts ----

ComplianceReportResult ComplianceReportService::simpleTable(ComplianceReportType type, const QString& table,
                                                            const QString& dateColumn,
                                                            const ComplianceReportFilter& f) const {
    ComplianceReportResult result;
    result.type = type;
    SqlRunner& runner = db_.instance();
    if (!runner.tableExists(table)) return result;
    const QStringList columns = runner.columnNames(table);
    // A table without a terminal column (or without any cashier column) has
    // no row that a terminal (or cashier) filter can match.
    static const QStringList kCashierColumns = {k("cashier_id"), k("cashier_name"), k("generated_by_name"),
                                                k("user_name")};
    const bool hasTerminal = columns.contains(k("terminal_id"));
    if (!hasTerminal && !f.terminal.trimmed().isEmpty()) return result;
    const reportsql::DateWindow window = reportsql::dateWindow(SqlRunner::quoteIdentifier(dateColumn), f);
    const QString sql = QStringLiteral("SELECT * FROM %1%2 ORDER BY rowid")
                            .arg(SqlRunner::quoteIdentifier(table),
                                 window.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window.where);
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        if (!dateMatches(row.value(dateColumn).toString(), f)) return;
        if (!f.search.trimmed().isEmpty()) {
            QStringList texts;
            for (const QString& c : columns) texts << complianceValueText(row.value(c));
            if (!contains(texts.join(QLatin1Char(' ')), f.search)) return;
        }
        if (!contains(hasTerminal ? row.value(k("terminal_id")).toString() : QString(), f.terminal)) return;
        if (!f.cashier.trimmed().isEmpty()) {
            QStringList who;
            for (const QString& c : kCashierColumns) who << row.value(c).toString();
            if (!contains(who.join(QLatin1Char(' ')), f.cashier)) return;
        }
        QVariantList values;
        values.reserve(columns.size());
        for (const QString& c : columns) values << row.value(c);
        result.rows << values;
    });
    if (!result.rows.isEmpty()) result.columns = columns;
    return result;
}

ComplianceReportResult ComplianceReportService::grandAccumulated(const ComplianceReportFilter& f) const {
    db_.ensureZReadingSchema();
    ComplianceReportFilter dateOnly;
    dateOnly.from = f.from;
    dateOnly.to = f.to;
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("closed_at"), dateOnly);
    const QString sql = QStringLiteral(
                            "SELECT z_reading_number, business_date, previous_accumulated_total, current_sales_total, "
                            "current_accumulated_total, closed_at FROM z_readings%1 ORDER BY closed_at DESC")
                            .arg(window.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + window.where);
    QList<Record> rows;
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        if (!dateMatches(row.value(k("closed_at")).toString(), dateOnly)) return;
        rows << Record{{k("Z Reading"), row.value(k("z_reading_number"))},
                       {k("Business Date"), row.value(k("business_date"))},
                       {k("Previous Total"), row.value(k("previous_accumulated_total"))},
                       {k("Current Period Total"), row.value(k("current_sales_total"))},
                       {k("Accumulated Total"), row.value(k("current_accumulated_total"))}};
    });
    return ComplianceReportResult::fromRecords(ComplianceReportType::grandAccumulatedSales, rows);
}

bool complianceMoneyColumn(ComplianceReportType type, const QString& column) {
    using T = ComplianceReportType;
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
        static const char* const kEnds[] = {"_sales", "_sale", "_total", "_cash", "_amount", "_price", "_cost"};
        for (const char* end : kEnds)
            if (c.endsWith(QLatin1String(end))) return true;
        return c == QLatin1String("amount") || c == QLatin1String("cash_in") || c == QLatin1String("cash_out");
    }
    default: break;
    }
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

QList<bool> complianceMoneyColumns(const ComplianceReportResult& result) {
    QList<bool> out;
    out.reserve(result.columns.size());
    for (const QString& c : result.columns) out << complianceMoneyColumn(result.type, c);
    return out;
}

QString complianceCellText(const QVariant& value, bool money) {
    if (money && isNumberValue(value)) {
        const double amount = value.toDouble();
        if (std::isfinite(amount)) return fixedText(amount, 2);
    }
    return complianceValueText(value);
}

QString complianceValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return numberText(value.toDouble());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
    }
}

}  // namespace qpos

namespace qpos::reportsql {

DateWindow dateWindow(const QString& column, const ComplianceReportFilter& filter) {
    DateWindow window;
    if (!filter.from && !filter.to) return window;
    QStringList parts{column + QStringLiteral(" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'")};
    if (filter.from) {
        parts << column + QStringLiteral(" >= ?");
        window.args << isoDate(filter.from->toLocalTime().date().addDays(-1));
    }
    if (filter.to) {
        parts << column + QStringLiteral(" < ?");
        window.args << isoDate(filter.to->toLocalTime().date().addDays(2));
    }
    window.where = parts.join(QStringLiteral(" AND "));
    return window;
}

const QString& saleColumns() {
    // Only what the reports read of a sale; the rest keeps its default.
    static const QString list = [] {
        static const char* const kRead[] = {"id",
                                            "invoice_number",
                                            "branch_id",
                                            "terminal_id",
                                            "cashier_id",
                                            "cashier_name",
                                            "customer_name",
                                            "customer_tin",
                                            "customer_contact",
                                            "customer_business_name",
                                            "subtotal",
                                            "discount_total",
                                            "tax_total",
                                            "grand_total",
                                            "payment_method",
                                            "status",
                                            "created_at",
                                            "payment_method_id",
                                            "payment_type",
                                            "due_date",
                                            "balance_status",
                                            "payment_status",
                                            "amount_due"};
        QStringList quoted;
        for (const char* c : kRead)
            quoted << QStringLiteral("t.") + SqlRunner::quoteIdentifier(QString::fromLatin1(c)) +
                          QStringLiteral(" AS ") + SqlRunner::quoteIdentifier(QString::fromLatin1(c));
        return quoted.join(QStringLiteral(", "));
    }();
    return list;
}

const QString& creditSuperset() {
    // The rule: type "Credit" (trimmed, any case), a code that is
    // "utang_credit", or no code and a shown name that folds to it. Over
    // printable ASCII each of those texts holds "credit", or "utang" then
    // "credit", in any case (LIKE folds ASCII case).
    static const QString condition = [] {
        QStringList parts;
        for (const char* column : {"payment_type", "payment_method_id", "payment_method"}) {
            const QString c = QStringLiteral("t.") + QString::fromLatin1(column);
            parts << QStringLiteral("(typeof(%1) NOT IN ('text', 'null') OR %1 GLOB '*[^ -~]*')").arg(c);
        }
        parts << QStringLiteral("t.payment_type LIKE '%credit%'")
              << QStringLiteral("t.payment_method_id LIKE '%utang%credit%'")
              << QStringLiteral("t.payment_method LIKE '%utang%credit%'");
        return parts.join(QStringLiteral(" OR "));
    }();
    return condition;
}

}  // namespace qpos::reportsql

namespace qpos {

void ComplianceReportService::forEachCountedBreakdown(
    const ComplianceReportFilter& filter, const QString& select, const QString& where,
    const std::function<void(const PosTransaction&, const QVariantMap&, double)>& visit) const {
    const reportsql::DateWindow window = reportsql::dateWindow(QStringLiteral("t.created_at"), filter);
    QStringList conditions{sales_figures::countedSql()};
    if (!where.isEmpty()) conditions << where;
    if (!window.where.isEmpty()) conditions << window.where;
    // transaction_id is NOT NULL in every stored schema: it is the link.
    const QString sql = QStringLiteral(
                            "SELECT %1, %2, %3 AS counted_share FROM tax_breakdowns b "
                            "JOIN transactions t ON t.id = b.transaction_id WHERE %4 ORDER BY b.rowid")
                            .arg(reportsql::saleColumns(), select, sales_figures::remainingShareSql(),
                                 conditions.join(QStringLiteral(" AND ")));
    forEachRow(sql, window.args, [&](const QVariantMap& row) {
        const PosTransaction sale = PosTransaction::fromMap(row);
        if (!transactionMatches(sale, filter)) return;
        visit(sale, row, detail::sale::numberOf(row.value(QStringLiteral("counted_share"))));
    });
}

}  // namespace qpos
