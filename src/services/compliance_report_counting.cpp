/*
 * Sorts a sale's status into a counting class and builds the SQL fragments that apply the same
 * rule inside the database. The fragments that classify a sale expect it under the alias t;
 * takeColumns turns it into c and sh, which the totals and counts then read.
 */
#include "services/compliance_report_counting.h"

#include "models/sales_figures.h"

namespace qpos::reportcount {

namespace {

// The statuses with a count of their own, besides the counted ones.
const QString kVoided = QStringLiteral("voided");
const QString kRefunded = QStringLiteral("refunded");

}  // namespace

SaleCount saleCountOf(const QString& status) {
    if (sales_figures::counts(status)) return SaleCount::counted;
    const QString s = status.trimmed().toLower();
    if (s == kVoided) return SaleCount::voided;
    if (s == kRefunded) return SaleCount::refunded;
    return SaleCount::none;
}

// Each arg call fills the lowest markers left, so the order of the chain matters. A status "
// Voided " fails the first test, is trimmed and lowered, and gives 2; a null one falls through to
// COALESCE and gives 1.
const QString& countSql() {
    // The plain stored "completed" is tested first: nearly every sale is one.
    static const QString sql =
        QStringLiteral(
            "(CASE WHEN t.status = '%1' THEN %3 ELSE CASE lower(trim(COALESCE(t.status, '%1'))) "
            "WHEN '%1' THEN %3 WHEN '%2' THEN %3 WHEN '%4' THEN %5 WHEN '%6' THEN %7 ELSE %8 END END)")
            .arg(QLatin1String(sales_figures::kCompleted), QLatin1String(sales_figures::kPartiallyRefunded))
            .arg(int(SaleCount::counted))
            .arg(kVoided)
            .arg(int(SaleCount::voided))
            .arg(kRefunded)
            .arg(int(SaleCount::refunded))
            .arg(int(SaleCount::none));
    return sql;
}

const QString& shareSql() { return sales_figures::remainingShareSql(); }

const QString& countedSql() { return sales_figures::countedSql(); }

const QString& wholeSql() {
    static const QString sql =
        QStringLiteral("COALESCE(t.status, '%1') = '%1'").arg(QLatin1String(sales_figures::kCompleted));
    return sql;
}

const QString& takeColumns() {
    static const QString sql =
        QStringLiteral("%1 AS c, CASE WHEN %1 = 1 THEN %2 END AS sh").arg(countSql(), shareSql());
    return sql;
}

// Rows of another class yield null, which TOTAL skips, and no rows at all give 0.0. The amount is
// pasted in as text, so a sum needs its own parentheses.
QString countedTotal(const QString& amount) {
    return QStringLiteral("TOTAL(CASE WHEN c = 1 THEN %1 * sh END)").arg(amount);
}

QString voidedTotal(const QString& grandTotal) {
    return QStringLiteral("TOTAL(CASE WHEN c = 2 THEN %1 END)").arg(grandTotal);
}

// A counted sale of 100 with share 0.75 adds 25 here; a refunded one adds its full 100.
QString refundedTotal(const QString& grandTotal) {
    return QStringLiteral("TOTAL(CASE WHEN c = 3 THEN %1 WHEN c = 1 THEN %1 * (1 - sh) END)").arg(grandTotal);
}

// Comparisons are 0 or 1, so SUM counts them. A partly refunded sale is in both n and refunds.
const QString& takeCounts() {
    static const QString sql =
        QStringLiteral("SUM(c = 1) AS n, SUM(c = 2) AS voids, SUM(c = 3 OR (c = 1 AND sh < 1)) AS refunds");
    return sql;
}

}  // namespace qpos::reportcount
