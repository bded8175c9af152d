// The sales history's reads of TransactionRepository: the filtered list in
// pages, its count and total, the reports center's figures of the list, and
// the category figures of a period. Every
// filter runs in SQL; the period is split into the dated sales, found through
// the created_at index, and the few whose time is not a date (counted as
// created now), found through a partial index of their own.
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "local_db/app_database.h"
#include "local_db/sql_runner.h"
#include "models/category_sales_summary.h"
#include "models/detail/sale_values.h"
#include "models/sales_figures.h"
#include "repositories/row_stream.h"
#include "repositories/transaction_repository.h"
#include "repositories/transaction_repository_history_sql.h"
#include "utils/app_formatters.h"

namespace qpos {

namespace {

const QString kDated = QStringLiteral("t.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
// Written exactly as the partial index's condition, so that SQLite uses it.
const QString kUndated =
    QStringLiteral("NOT (coalesce(created_at, '') GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*')");

// The stored status as the system writes it is tested first: it passes
// without lower() and trim(), which then run only for other spellings.
const QString kListed = QStringLiteral(
    "(t.status IN ('completed', 'voided', 'refunded', 'partially_refunded') OR "
    "lower(trim(t.status)) IN ('completed', 'voided', 'refunded', 'partially_refunded'))");
const QString kCompleted = QStringLiteral("lower(t.status) = 'completed'");

const QString kSearchText = QStringLiteral(
    "lower(coalesce(t.invoice_number, '') || ' ' || coalesce(t.customer_name, '') || ' ' || "
    "coalesce(t.customer_tin, '') || ' ' || coalesce(t.customer_contact, '') || ' ' || "
    "coalesce(t.customer_business_name, ''))");

const QString kHasCategory = QStringLiteral(
    "EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id AND "
    "(CASE WHEN trim(coalesce(i.category_name, '')) = '' THEN 'Uncategorized' ELSE trim(i.category_name) END) = ?)");

const QString& saleColumns() {
    static const QString list = [] {
        QStringList quoted;
        for (const QString& c : PosTransaction::columns())
            quoted << QStringLiteral("t.") + SqlRunner::quoteIdentifier(c);
        return quoted.join(QStringLiteral(", "));
    }();
    return list;
}

}  // namespace

namespace history_sql {

QString datedTerm(const QString& column) { return QString(kDated).replace(QStringLiteral("t.created_at"), column); }

Where filtersOf(const SalesHistoryQuery& q, bool completedOnly, bool withPartlyRefunded) {
    Where w;
    w.add(kListed);
    // A chosen category lists the counted sales with a line of it, a partly
    // refunded one among them, as its Category Sales card counts them.
    if (completedOnly || q.completedOnly || !q.category.isEmpty())
        w.add(withPartlyRefunded || !q.category.isEmpty() ? sales_figures::countedSql() : kCompleted);
    if (!q.search.isEmpty()) w.add(QStringLiteral("instr(%1, ?) > 0").arg(kSearchText), q.search);
    if (!q.category.isEmpty()) w.add(kHasCategory, q.category);
    return w;
}

std::pair<QString, QVariantList> selectOf(const QString& select, const Where& filters, const SalesWindow& window,
                                          const Where& datedOnly) {
    auto part = [&](const Where& w) {
        return QStringLiteral("SELECT %1 FROM transactions t WHERE %2").arg(select, w.sql());
    };
    if (window.unbounded()) return {part(filters), filters.args};
    Where dated = filters;
    dated.terms += datedOnly.terms;
    dated.args += datedOnly.args;
    if (window.fromDate) dated.add(QStringLiteral("t.created_at >= ?"), *window.fromDate);
    if (window.afterTime) dated.add(QStringLiteral("t.created_at > ?"), *window.afterTime);
    if (window.beforeDate) dated.add(QStringLiteral("t.created_at < ?"), *window.beforeDate);
    dated.add(kDated);
    if (!window.holdsUnreadable) return {part(dated), dated.args};
    Where undated = filters;
    undated.add(QString(kUndated).replace(QStringLiteral("created_at"), QStringLiteral("t.created_at")));
    QVariantList args = dated.args;
    args += undated.args;
    return {part(dated) + QStringLiteral(" UNION ALL ") + part(undated), args};
}

}  // namespace history_sql

using history_sql::filtersOf;
using history_sql::selectOf;
using history_sql::Where;

void TransactionRepository::ensureHistoryIndex() {
    if (historyIndexed_) return;
    deps_.db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_transactions_undated ON transactions(created_at) WHERE ") +
        kUndated);
    historyIndexed_ = true;
}

QList<PosTransaction> TransactionRepository::getSalesHistoryPage(const SalesHistoryQuery& query, int offset,
                                                                 int limit) {
    ensureHistoryIndex();
    auto [sql, args] = selectOf(saleColumns() + QStringLiteral(", t.rowid AS history_row"), filtersOf(query, false),
                                query.window);
    sql += QStringLiteral(" ORDER BY created_at DESC, history_row DESC LIMIT ? OFFSET ?");
    args << std::max(0, limit) << std::max(0, offset);
    QList<PosTransaction> out;
    forEachRow(deps_.db, sql, args,
               [&](const QVariantMap& row) { out.append(PosTransaction::fromMap(row, &clock())); });
    return out;
}

SalesHistoryPage TransactionRepository::getSalesHistoryPageAfter(const SalesHistoryQuery& query,
                                                                 const std::optional<SalesHistoryCursor>& after,
                                                                 int limit) {
    ensureHistoryIndex();
    // The list's order is created_at descending, the later stored sale first
    // among equal times (the created_at index's own order read backwards), so
    // a page continues strictly after the last row of the one before: no sale
    // is skipped or repeated, and no earlier page is read again.
    Where filters = filtersOf(query, false);
    Where datedOnly;
    if (after && after->createdAt.isNull()) {
        filters.add(QStringLiteral("(t.created_at IS NULL AND t.rowid < ?)"), after->rowId);
    } else if (after) {
        const QString at = after->createdAt.toString();
        filters.add(QStringLiteral("(t.created_at < ? OR (t.created_at = ? AND t.rowid < ?) OR t.created_at IS NULL)"));
        filters.args << at << at << after->rowId;
        datedOnly.add(QStringLiteral("t.created_at <= ?"), at);
    }
    auto [sql, args] = selectOf(saleColumns() + QStringLiteral(", t.rowid AS history_row"), filters, query.window,
                                datedOnly);
    sql += QStringLiteral(" ORDER BY created_at DESC, history_row DESC LIMIT ?");
    args << std::max(0, limit);
    SalesHistoryPage page;
    forEachRow(deps_.db, sql, args, [&](const QVariantMap& row) {
        page.rows.append(PosTransaction::fromMap(row, &clock()));
        page.last = SalesHistoryCursor{row.value(QStringLiteral("created_at")),
                                       row.value(QStringLiteral("history_row")).toLongLong()};
    });
    return page;
}

SalesHistoryTotals TransactionRepository::getSalesHistoryTotals(const SalesHistoryQuery& query) {
    ensureHistoryIndex();
    deps_.db.ensureCorrectionSchema();  // the refunds of partly refunded sales
    // A counted sale adds what remains of it; the refunds are read (through
    // their sale index) only for the partly refunded ones.
    const auto [inner, args] = selectOf(QStringLiteral("CASE WHEN %1 THEN t.grand_total * %2 ELSE 0 END AS counted")
                                            .arg(sales_figures::countedSql(), sales_figures::remainingShareSql()),
                                        filtersOf(query, false), query.window);
    const auto rows =
        deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, TOTAL(counted) AS total FROM (%1)").arg(inner), args);
    if (rows.isEmpty()) return {};
    return {rows.first().value(QStringLiteral("n")).toInt(),
            detail::sale::numberOf(rows.first().value(QStringLiteral("total")))};
}

SalesHistoryFigures TransactionRepository::getSalesHistoryFigures(const SalesHistoryQuery& query,
                                                                  SalesHistoryTotals* totals) {
    ensureHistoryIndex();
    deps_.db.ensureCorrectionSchema();  // the refunds of partly refunded sales
    // The method as the figures name it: trimmed of blanks, tabs and line
    // breaks, "Other" when nothing is left; letter case kept.
    const QString method = QStringLiteral("trim(coalesce(t.payment_method, ''), ' ' || char(9, 10, 13))");
    const QString& share = sales_figures::remainingShareSql();
    const auto [inner, args] =
        selectOf(QStringLiteral("CASE WHEN %1 = '' THEN 'Other' ELSE %1 END AS method, t.discount_total AS discount, "
                                "CASE WHEN %2 THEN t.tax_total * %3 ELSE 0 END AS tax, "
                                "CASE WHEN %2 THEN t.grand_total * %3 ELSE 0 END AS counted, "
                                "t.grand_total AS grand, t.created_at AS at")
                     .arg(method, sales_figures::countedSql(), share),
                 filtersOf(query, false), query.window);
    // A method first appears in the newest-first list at its newest sale.
    const QString sql = QStringLiteral(
                            "SELECT method, COUNT(*) AS n, TOTAL(counted) AS counted, TOTAL(discount) AS discounts, "
                            "TOTAL(tax) AS tax, TOTAL(grand) AS total, MAX(at) AS newest FROM (%1) "
                            "GROUP BY method ORDER BY newest DESC, method")
                            .arg(inner);
    SalesHistoryFigures figures;
    SalesHistoryTotals sums;
    const auto number = [](const QVariantMap& row, const char* key) {
        return detail::sale::numberOf(row.value(QLatin1String(key)));
    };
    forEachRow(deps_.db, sql, args, [&](const QVariantMap& row) {
        sums.count += row.value(QStringLiteral("n")).toInt();
        sums.completedTotal += number(row, "counted");
        figures.discounts += number(row, "discounts");
        figures.tax += number(row, "tax");
        figures.payments.append({row.value(QStringLiteral("method")).toString(), number(row, "total")});
    });
    if (totals) *totals = sums;
    return figures;
}

QList<CategorySalesSummary> TransactionRepository::getCategorySalesSummariesIn(const SalesWindow& window) {
    ensureHistoryIndex();
    deps_.db.ensureCorrectionSchema();  // the refunds of partly refunded sales
    // Every counted sale. A completed one counts its lines whole. A partly
    // refunded one counts its goods whole (a refund returns money, not
    // goods) and the money that remains of it shared out over its
    // categories in whole centavos, by the share each had of the sale, so
    // that the categories add up to what the sales count to the centavo.
    const auto [sales, args] =
        selectOf(QStringLiteral("t.id, %1 AS share").arg(sales_figures::remainingShareSql()),
                 filtersOf({}, true, true), window);
    const QString sums = QStringLiteral(
        "i.category_name, TOTAL(i.quantity) AS quantity_sold, TOTAL(i.price * i.quantity) AS gross_sales, "
        "TOTAL(i.total) AS net_sales FROM transaction_items i JOIN (%1) s ON s.id = i.transaction_id")
                             .arg(sales);
    CategorySalesGroups groups;
    forEachRow(deps_.db, QStringLiteral("SELECT %1 WHERE s.share >= 1 GROUP BY i.category_name").arg(sums), args,
               [&](const QVariantMap& row) { groups.addRow(row); });

    // The partly refunded sales, category by category.
    struct Part {
        QVariant category;
        double quantity = 0, gross = 0, net = 0;
    };
    QString sale;
    double share = 1;
    QList<Part> parts;
    const auto shareOut = [&] {
        if (parts.isEmpty()) return;
        QList<double> gross, net;
        double grossSum = 0, netSum = 0;
        for (const Part& p : std::as_const(parts)) {
            gross << p.gross;
            net << p.net;
            grossSum += p.gross;
            netSum += p.net;
        }
        const auto centavos = [](double amount) { return std::llround(roundMoney(amount) * 100); };
        const QList<qint64> grossParts = sales_figures::shareOutCentavos(centavos(grossSum * share), gross);
        const QList<qint64> netParts = sales_figures::shareOutCentavos(centavos(netSum * share), net);
        for (qsizetype n = 0; n < parts.size(); ++n)
            groups.addRow({{QStringLiteral("category_name"), parts.at(n).category},
                           {QStringLiteral("quantity_sold"), parts.at(n).quantity},
                           {QStringLiteral("gross_sales"), double(grossParts.at(n)) / 100},
                           {QStringLiteral("net_sales"), double(netParts.at(n)) / 100}});
        parts.clear();
    };
    forEachRow(deps_.db,
               QStringLiteral("SELECT s.id AS sale, s.share AS share, %1 WHERE s.share < 1 "
                              "GROUP BY s.id, i.category_name ORDER BY s.id")
                   .arg(sums),
               args, [&](const QVariantMap& row) {
                   const QString id = row.value(QStringLiteral("sale")).toString();
                   if (id != sale) {
                       shareOut();
                       sale = id;
                       share = detail::sale::numberOf(row.value(QStringLiteral("share")));
                   }
                   parts.append({row.value(QStringLiteral("category_name")),
                                 detail::sale::numberOf(row.value(QStringLiteral("quantity_sold"))),
                                 detail::sale::numberOf(row.value(QStringLiteral("gross_sales"))),
                                 detail::sale::numberOf(row.value(QStringLiteral("net_sales")))});
               });
    shareOut();
    return groups.take();
}

}  // namespace qpos
