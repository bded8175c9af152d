/*
 * Counts the stored shifts by status in one aggregate query, without loading a shift row.
 */
#include "local_db/app_database.h"
#include "repositories/cashier_shift_repository.h"

namespace qpos {

CashierShiftRepository::ShiftCounts CashierShiftRepository::shiftCounts(AppDatabase& db) {
    // A CASE without ELSE gives NULL, which COUNT(DISTINCT) skips, so shifts that are not open add
    // no cashier. On an empty table the SUMs are NULL and read as 0.
    const QList<QVariantMap> rows = db.rawQuery(
        QStringLiteral("SELECT COUNT(DISTINCT CASE WHEN status = 'open' THEN cashier_user_id END) AS cashiers, "
                       "SUM(status = 'open') AS open, SUM(status = 'closing') AS closing, "
                       "SUM(status = 'closed' AND ABS(COALESCE(difference_amount, 0)) > 0.009) AS short_over FROM "
                       "cashier_shifts"));
    if (rows.isEmpty()) return {};
    const QVariantMap& row = rows.first();
    return {row.value(QStringLiteral("cashiers")).toLongLong(), row.value(QStringLiteral("open")).toLongLong(),
            row.value(QStringLiteral("closing")).toLongLong(), row.value(QStringLiteral("short_over")).toLongLong()};
}

}  // namespace qpos
