/*
 * Turns the recorded amounts of a cashier shift into the figures, labels and colours shown for it,
 * and typed text into amounts and hours. The functions keep no state and can be called in any
 * order. A shift goes through shiftFigures, which reduces its cash to a difference; balanceOf
 * turns that into a verdict, and balanceLabel and balanceTone turn the verdict into words and
 * colour. shiftStatusChip runs this whole path for a closed shift.
 */
#include "services/shift_figures.h"

#include <QDateTime>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/money.h"
#include "utils/typed_number.h"

namespace qpos::shift_rules {

std::optional<double> parseCashText(const QString& text) {
    const std::optional<double> value = readTypedNumber(text);
    if (!value || !isMoneyAmount(*value)) return std::nullopt;
    return value;
}

ExpectedHoursText parseExpectedHours(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    const std::optional<double> hours = readTypedNumber(text);
    // A text that does not read leaves the hours empty and sets the refused flag. The blank case
    // above returns with the flag unset, so callers can tell "nothing typed" from "typed wrongly".
    return {hours, !hours};
}

Balance balanceOf(double difference) {
    const qint64 cents = toCentavos(difference);
    if (cents < 0) return Balance::shortage;
    if (cents > 0) return Balance::over;
    return Balance::balanced;
}

QString balanceLabel(Balance balance) {
    switch (balance) {
    case Balance::shortage: return QStringLiteral("Short");
    case Balance::over: return QStringLiteral("Over");
    case Balance::balanced: break;
    }
    return QStringLiteral("Balanced");
}

ShiftFigures shiftFigures(const CashierShift& shift) {
    // The sums are done in integer centavos so that repeated additions gather no float error.
    // Opening 1000, sales 500, cash in 200 and cash out 100 give 160000; a count of 1550 gives
    // 155000, so the difference is -5000, a shortage of 50.00.
    const qint64 expected = toCentavos(shift.openingCash) + toCentavos(shift.cashSalesTotal) +
                            toCentavos(shift.cashInTotal) - toCentavos(shift.cashOutTotal);
    const qint64 actual = toCentavos(shift.closingCash.value_or(0));
    qint64 difference = 0;
    // Without a count, actual is 0, and subtracting would report the whole expected cash as
    // missing; the stored difference is used instead.
    if (!shift.isOpen()) difference = shift.closingCash ? actual - expected : toCentavos(shift.differenceAmount);
    ShiftFigures f;
    f.expected = fromCentavos(expected);
    f.actual = fromCentavos(actual);
    f.difference = fromCentavos(difference);
    f.balance = balanceOf(f.difference);
    return f;
}

StatusChip::Tone balanceTone(Balance balance) {
    switch (balance) {
    case Balance::shortage: return StatusChip::Tone::red;
    case Balance::over: return StatusChip::Tone::orange;
    case Balance::balanced: break;
    }
    return StatusChip::Tone::green;
}

StatusChip shiftStatusChip(const CashierShift& shift) {
    if (shift.isOpen()) return {QStringLiteral("Open Active"), StatusChip::Tone::blue};
    const Balance b = shiftFigures(shift).balance;
    return {balanceLabel(b), balanceTone(b)};
}

QString compactDuration(qint64 seconds) {
    // Integer division drops the seconds before the sign is removed: 3900 gives 65 minutes, "1h
    // 5m", and -119 gives 1, "1m".
    const qint64 minutes = std::llabs(seconds / 60);
    if (minutes < 60) return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString hoursMinutes(qint64 seconds) {
    const qint64 minutes = std::llabs(seconds / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString shiftDateTime(const QString& iso, const QString& fallback) {
    const QDateTime parsed = parseTimestamp(iso);
    if (!parsed.isValid()) return fallback;
    const QDateTime local = parsed.toLocalTime();
    return AppFormatters::date(local) + QLatin1Char(' ') + AppFormatters::time(local);
}

QString moneyMetric(const QString& label, double amount) {
    return label + QStringLiteral(": ") + AppFormatters::currency(amount);
}

QString hoursText(double hours) { return QString::number(hours, 'f', 2) + QStringLiteral(" hrs"); }

}  // namespace qpos::shift_rules
