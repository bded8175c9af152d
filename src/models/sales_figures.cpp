#include "models/sales_figures.h"

#include <algorithm>
#include <cmath>

namespace qpos::sales_figures {

bool counts(const QString& status) {
    const QString s = status.trimmed().toLower();
    return s == QLatin1String(kCompleted) || s == QLatin1String(kPartiallyRefunded);
}

double remainingAmount(double grandTotal, double refunded) {
    if (!std::isfinite(grandTotal)) return 0;
    if (grandTotal <= 0) return grandTotal;
    const double taken = std::isfinite(refunded) ? refunded : 0;
    return std::clamp(grandTotal - taken, 0.0, grandTotal);
}

double remainingShare(double grandTotal, double refunded) {
    if (!std::isfinite(grandTotal) || grandTotal <= 0) return 1.0;
    return remainingAmount(grandTotal, refunded) / grandTotal;
}

const QString& countedSql() {
    static const QString condition =
        QStringLiteral("(t.status = 'completed' OR lower(trim(t.status)) IN ('completed', 'partially_refunded'))");
    return condition;
}

const QString& refundedSql() {
    static const QString total =
        QStringLiteral("(SELECT TOTAL(r.refund_amount) FROM refund_transactions r WHERE r.sale_id = t.id)");
    return total;
}

const QString& remainingShareSql() {
    // The plain completed sale is tested first: nearly every sale is one, and
    // it reads no refunds.
    static const QString share = QStringLiteral(
                                     "(CASE WHEN t.status = 'completed' OR t.grand_total <= 0 THEN 1.0 "
                                     "WHEN lower(trim(t.status)) = 'partially_refunded' "
                                     "THEN MAX(0.0, MIN(1.0, (t.grand_total - %1) / t.grand_total)) ELSE 1.0 END)")
                                     .arg(refundedSql());
    return share;
}

}  // namespace qpos::sales_figures
