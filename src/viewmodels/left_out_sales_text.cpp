/*
 * Words the count of left-out sales, quoting the first reason only.
 */
#include "viewmodels/left_out_sales_text.h"

namespace qpos {

QString leftOutSalesSentence(const QStringList& reasons) {
    if (reasons.isEmpty()) return {};
    QString first = reasons.first().trimmed();
    // "Sold twice" becomes "Sold twice."; a blank reason stays empty and selects the wording
    // without one.
    if (!first.isEmpty() && !first.endsWith(QLatin1Char('.'))) first += QLatin1Char('.');
    if (reasons.size() == 1)
        return first.isEmpty() ? QStringLiteral("1 received sale was left out.")
                               : QStringLiteral("1 received sale was left out: ") + first;
    QString text = QStringLiteral("%1 received sales were left out.").arg(reasons.size());
    if (!first.isEmpty()) text += QStringLiteral(" The first: ") + first;
    return text;
}

}  // namespace qpos
