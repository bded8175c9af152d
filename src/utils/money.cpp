#include "utils/money.h"

#include <cmath>

#include "utils/app_formatters.h"

namespace qpos {

bool isMoneyAmount(double amount) { return std::isfinite(amount) && std::fabs(amount) < kMaxMoneyAmount; }

qint64 toCentavos(double amount) {
    if (!isMoneyAmount(amount)) return 0;
    // roundMoney gives the double nearest to the rounded two-place decimal;
    // below kMaxMoneyAmount that double times 100 lies far within half a
    // centavo of the whole number, so llround returns it exactly.
    return static_cast<qint64>(std::llround(roundMoney(amount) * 100.0));
}

double fromCentavos(qint64 centavos) { return static_cast<double>(centavos) / 100.0; }

QString amountFieldText(double amount) {
    const qint64 centavos = toCentavos(amount);
    const qint64 whole = centavos / 100;
    const qint64 part = centavos % 100;
    const QString sign = centavos < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole < 0 ? -whole : whole) + QLatin1Char('.') +
           QStringLiteral("%1").arg(part < 0 ? -part : part, 2, 10, QLatin1Char('0'));
}

bool covers(double paid, double total) {
    return isMoneyAmount(paid) && isMoneyAmount(total) && toCentavos(paid) >= toCentavos(total);
}

}  // namespace qpos
