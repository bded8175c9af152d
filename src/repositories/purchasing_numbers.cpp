/*
 * Reads the highest stored number of the branch and prefix, then counts upward until it meets one
 * that no row of the chosen table holds.
 */
#include "repositories/purchasing_numbers.h"

#include "local_db/app_database.h"
#include "utils/lenient.h"

namespace qpos {

QString nextPurchasingNumber(AppDatabase& db, PurchasingDocument document, const QString& branchCode,
                             const QString& prefix) {
    const bool order = document == PurchasingDocument::PurchaseOrder;
    const QString table = order ? QStringLiteral("purchase_orders") : QStringLiteral("stock_receipts");
    const QString column = order ? QStringLiteral("po_number") : QStringLiteral("receipt_number");
    const auto rows = db.rawQuery(QStringLiteral("SELECT %1 AS number FROM %2 WHERE branch_code = ? AND %1 LIKE ? "
                                                 "ORDER BY %1 DESC LIMIT 1")
                                      .arg(column, table),
                                  {branchCode, prefix + QStringLiteral("%")});
    qint64 last = 0;
    if (!rows.isEmpty()) {
        const QString number = readText(rows.first().value(QStringLiteral("number")), QStringLiteral(""));
        bool ok = false;
        // "PO-2026-000041" gives 41, so the first candidate ends in 000042. Without a "-",
        // lastIndexOf returns -1 and the whole text is parsed.
        const qint64 parsed = number.mid(number.lastIndexOf(QLatin1Char('-')) + 1).toLongLong(&ok);
        if (ok) last = parsed;
    }
    const QString taken = QStringLiteral("SELECT 1 FROM %2 WHERE %1 = ? LIMIT 1").arg(column, table);
    QString candidate;
    // The query has no branch filter, so a number held by another branch sends the loop one
    // further. Nothing is reserved here: the number counts as taken once the caller has stored it.
    do {
        candidate = prefix + QStringLiteral("%1").arg(++last, 6, 10, QLatin1Char('0'));
    } while (!db.rawQuery(taken, {candidate}).isEmpty());
    return candidate;
}

}  // namespace qpos
