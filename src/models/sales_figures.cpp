/*
 * Works out how much of a stored sale still counts after refunds, once in C++ and once as SQL
 * fragments, and splits centavo amounts by weight. Both forms spell out the same status and
 * clamping rules, so a change to one needs the same change in the other. The remaining share
 * embeds the refund total as a subquery.
 */
#include "models/sales_figures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qpos::sales_figures {

bool counts(const QString& status) {
    const QString s = status.trimmed().toLower();
    return s == QLatin1String(kCompleted) || s == QLatin1String(kPartiallyRefunded);
}

double remainingAmount(double grandTotal, double refunded) {
    if (!std::isfinite(grandTotal)) return 0;
    if (grandTotal <= 0) return grandTotal;
    // A refund that is not finite counts as none. The clamp turns 100 less 130 into 0 and stops a
    // negative refund from raising the sale above its total.
    const double taken = std::isfinite(refunded) ? refunded : 0;
    return std::clamp(grandTotal - taken, 0.0, grandTotal);
}

double remainingShare(double grandTotal, double refunded) {
    if (!std::isfinite(grandTotal) || grandTotal <= 0) return 1.0;
    return remainingAmount(grandTotal, refunded) / grandTotal;
}

QList<qint64> shareOutCentavos(qint64 centavos, const QList<double>& weights) {
    QList<qint64> parts(weights.size(), 0);
    if (weights.isEmpty()) return parts;
    long double sum = 0;
    for (double w : weights)
        if (std::isfinite(w) && w > 0) sum += w;
    if (!(sum > 0)) {
        parts[0] = centavos;
        return parts;
    }
    // Shared out as a positive amount; a negative one gets its sign back.
    const bool negative = centavos < 0;
    const qint64 whole = negative ? -centavos : centavos;
    qint64 given = 0;
    std::vector<std::pair<long double, qsizetype>> remainders;
    remainders.reserve(size_t(weights.size()));
    for (qsizetype i = 0; i < weights.size(); ++i) {
        const double w = weights.at(i);
        if (!(std::isfinite(w) && w > 0)) continue;
        const long double exact = static_cast<long double>(whole) * w / sum;
        const qint64 floor = static_cast<qint64>(std::floor(exact));
        parts[i] = floor;
        given += floor;
        remainders.emplace_back(exact - static_cast<long double>(floor), i);
    }
    // Must be stable so that ties keep the earlier part first: 100 over weights 1, 1, 1 floors to
    // 33 each, and the centavo left makes it 34, 33, 33.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each floor drops less than one centavo, so fewer centavos are left than there are weighted
    // parts and one pass is enough.
    for (size_t n = 0; given < whole && n < remainders.size(); ++n, ++given) parts[remainders[n].second] += 1;
    if (negative)
        for (qint64& p : parts) p = -p;
    return parts;
}

const QString& countedSql() {
    // The exact test adds no rows, since the second test matches that spelling too; it settles the
    // plain case without trimming.
    static const QString condition =
        QStringLiteral("(t.status = 'completed' OR lower(trim(t.status)) IN ('completed', 'partially_refunded'))");
    return condition;
}

const QString& refundedSql() {
    // TOTAL gives 0.0 when no refund exists, where SUM would give NULL and turn the whole share
    // into NULL.
    static const QString total =
        QStringLiteral("(SELECT TOTAL(r.refund_amount) FROM refund_transactions r WHERE r.sale_id = t.id)");
    return total;
}

// A sale of 200 with 50 refunded gives 0.75. Voided and refunded sales fall to the ELSE and get
// 1.0, so a query must also filter with countedSql() to leave them out.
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
