// The "Sales & Profit Report" of the sales history's filtered sales: one
// pass of the database over the included lines, grouped per cashier.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "local_db/app_database.h"
#include "models/detail/sale_values.h"
#include "models/financial_report.h"
#include "models/sales_figures.h"
#include "repositories/row_stream.h"
#include "repositories/sale_line_cost.h"
#include "repositories/transaction_repository.h"
#include "repositories/transaction_repository_history_sql.h"
#include "utils/clock.h"

namespace qpos {

namespace {

double num(const QVariantMap& row, const char* key) { return detail::sale::numberOf(row.value(QLatin1String(key))); }

// A stored time as a date-time; invalid when it is not ISO-8601.
QDateTime parsed(const QString& text) { return QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs); }

}  // namespace

FinancialReport TransactionRepository::getFinancialReport(const SalesHistoryQuery& query) {
    ensureHistoryIndex();
    deps_.db.ensureCorrectionSchema();  // the refunds of partly refunded sales
    SalesHistoryQuery completed = query;
    completed.completedOnly = true;
    const auto [sales, args] = history_sql::selectOf(
        QStringLiteral("t.id AS id, t.created_at AS created_at, coalesce(t.cashier_id, '') AS cid, "
                       "coalesce(t.cashier_name, 'Cashier') AS cname, coalesce(t.payment_method, 'Cash') AS pm, "
                       "coalesce(t.discount_total, 0) AS discount_total, coalesce(t.shift_id, '') AS shift_id, "
                       "%1 AS share")
            .arg(sales_figures::remainingShareSql()),
        history_sql::filtersOf(completed, true, true), completed.window);

    FinancialReport report;
    const auto bounds =
        deps_.db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, MIN(CASE WHEN %2 THEN created_at END) AS lo, "
                                         "MAX(CASE WHEN %2 THEN created_at END) AS hi, "
                                         "TOTAL(CASE WHEN %2 THEN 0 ELSE 1 END) AS undated FROM (%1)")
                              .arg(sales, history_sql::datedTerm(QStringLiteral("created_at"))),
                          args);
    if (bounds.isEmpty() || bounds.first().value(QStringLiteral("n")).toInt() == 0) return report;
    report.summary.transactionCount = bounds.first().value(QStringLiteral("n")).toInt();

    // One pass over the included lines, summed per sale. The order discount
    // (discount_total beyond the item discounts) is spread over the lines by
    // gross, and a line's net is clamped at 0. When no line can reach the
    // clamp (each line's discount share of its gross stays within what the
    // order discount leaves) the sale's net is simply gross − discounts;
    // only the other sales are summed again line by line. A partly refunded
    // sale counts at the share that remains of it: its money (gross,
    // discounts, net) and its cost alike, as the dashboard counts it, so its
    // profit is that share of the whole sale's. Its items count whole: a
    // refund returns money, not goods (as the readings and the category
    // figures count them).
    const QString lines =
        QStringLiteral(
            "WITH s AS (%1), "
            "ps AS (SELECT s.id, s.created_at, s.cid, s.cname, s.pm, s.shift_id, s.discount_total AS dt, s.share AS "
            "sh, "
            "      TOTAL(coalesce(i.quantity, 0)) AS q, "
            "      TOTAL(coalesce(i.price, 0) * coalesce(i.quantity, 0)) AS g, "
            "      TOTAL(coalesce(i.discount, 0)) AS d, "
            "      MAX(CASE WHEN coalesce(i.price, 0) * coalesce(i.quantity, 0) > 0 "
            "          THEN coalesce(i.discount, 0) / (i.price * i.quantity) ELSE 2 END) AS ratio, "
            "      TOTAL(%2 * coalesce(i.quantity, 0)) AS cost, "
            "      TOTAL(%3) AS fallback "
            "      FROM s JOIN transaction_items i ON i.transaction_id = s.id "
            "      LEFT JOIN products p ON p.id = i.product_id GROUP BY s.id), "
            "po AS (SELECT *, max(0.0, dt - d) AS o FROM ps), "
            "px AS (SELECT *, CASE WHEN g > 0 THEN d + o ELSE d END AS disc, "
            "      CASE WHEN g > 0 AND ratio <= 1 - o / g THEN g - d - o ELSE "
            "          (SELECT TOTAL(max(0.0, coalesce(x.price, 0) * coalesce(x.quantity, 0) - coalesce(x.discount, 0) "
            "              - CASE WHEN po.g > 0 THEN coalesce(x.price, 0) * coalesce(x.quantity, 0) / po.g * po.o "
            "                ELSE 0 END)) "
            "           FROM transaction_items x WHERE x.transaction_id = po.id) END AS net "
            "      FROM po) "
            // MAX(created_at) makes cname that of the cashier's newest sale.
            "SELECT cid, MAX(created_at) AS newest, cname, "
            "coalesce((SELECT u.role FROM users u WHERE CAST(u.id AS TEXT) = px.cid ORDER BY u.rowid DESC LIMIT 1), "
            "'') "
            "    AS role, "
            "TOTAL(g * sh) AS gross, TOTAL(disc * sh) AS disc, TOTAL(net * sh) AS net, TOTAL(cost * sh) AS cost, "
            "TOTAL((net - cost) * sh) AS profit, TOTAL(q) AS q, COUNT(*) AS txns, TOTAL(fallback) AS fallback, "
            "TOTAL(CASE WHEN lower(pm) = 'cash' THEN net * sh ELSE 0 END) AS cash, "
            "TOTAL(CASE WHEN lower(pm) = 'cash' THEN 0 ELSE net * sh END) AS noncash, "
            "group_concat(DISTINCT CASE WHEN trim(shift_id) <> '' THEN trim(shift_id) END) AS shifts "
            "FROM px GROUP BY cid")
            .arg(sales, sale_line_cost::kUnitCostSql, sale_line_cost::kFallbackSql);
    QHash<QString, QSet<QString>> shiftsOf;
    forEachRow(deps_.db, lines, args, [&](const QVariantMap& row) {
        CashierProfitRow c;
        c.cashierId = row.value(QStringLiteral("cid")).toString();
        c.cashierName = row.value(QStringLiteral("cname")).toString();
        c.role = row.value(QStringLiteral("role")).toString();
        c.grossSales = num(row, "gross");
        c.discounts = num(row, "disc");
        c.netSales = num(row, "net");
        c.costOfGoods = num(row, "cost");
        c.grossProfit = num(row, "profit");
        c.cashSales = num(row, "cash");
        c.nonCashSales = num(row, "noncash");
        c.itemsSold = num(row, "q");
        c.transactionCount = row.value(QStringLiteral("txns")).toInt();
        const QStringList ids = row.value(QStringLiteral("shifts")).toString().split(u',', Qt::SkipEmptyParts);
        shiftsOf.insert(c.cashierId, QSet<QString>(ids.begin(), ids.end()));
        report.summary.fallbackCostLines += int(num(row, "fallback"));
        report.summary.itemsSold += c.itemsSold;
        report.summary.grossSales += c.grossSales;
        report.summary.discounts += c.discounts;
        report.summary.netSales += c.netSales;
        report.summary.costOfGoods += c.costOfGoods;
        report.summary.grossProfit += c.grossProfit;
        report.cashiers.append(c);
    });
    std::stable_sort(
        report.cashiers.begin(), report.cashiers.end(),
        [](const CashierProfitRow& a, const CashierProfitRow& b) { return a.grossProfit > b.grossProfit; });
    if (report.cashiers.isEmpty()) return report;

    // The window of the included sales; a sale whose time is not a date counts as created now.
    const QVariantMap& b = bounds.first();
    QDateTime lo = parsed(b.value(QStringLiteral("lo")).toString());
    QDateTime hi = parsed(b.value(QStringLiteral("hi")).toString());
    if (num(b, "undated") > 0 || !lo.isValid() || !hi.isValid()) {
        const QDateTime now = clock().nowDateTime();
        lo = lo.isValid() ? std::min(lo, now) : now;
        hi = hi.isValid() ? std::max(hi, now) : now;
    }
    forEachRow(deps_.db,
               QStringLiteral("SELECT CAST(id AS TEXT) AS id, CAST(cashier_user_id AS TEXT) AS uid, opened_at, status "
                              "FROM cashier_shifts"),
               {}, [&](const QVariantMap& row) {
                   const QString id = row.value(QStringLiteral("id")).toString();
                   const QString uid = row.value(QStringLiteral("uid")).toString();
                   const QDateTime opened = parsed(row.value(QStringLiteral("opened_at")).toString());
                   const bool inWindow = opened.isValid() && opened >= lo && opened <= hi;
                   const bool open = row.value(QStringLiteral("status")).toString().toLower() == QLatin1String("open");
                   for (CashierProfitRow& c : report.cashiers) {
                       if (!shiftsOf.value(c.cashierId).contains(id) && !(inWindow && uid == c.cashierId)) continue;
                       (open ? c.openShifts : c.closedShifts) += 1;
                   }
               });
    return report;
}

}  // namespace qpos
