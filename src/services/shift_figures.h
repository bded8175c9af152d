#pragma once

#include <QString>
#include <optional>

#include "models/cashier_shift.h"

// The cash figures and texts of a cashier shift shared by the shift screens
// and the shift closing report, so that both always show the same values.
namespace qpos::shift_rules {

// ---- amounts -------------------------------------------------------------

// A cash amount typed into the shift dialogs, read by the one reader of typed
// amounts (utils/typed_number.h: "1,000.50" reads 1000.5; "1,00", "-5" and
// "abc" are refused) and a money amount (utils/money.h: twenty typed digits
// are refused). None when it is refused.
std::optional<double> parseCashText(const QString& text);

// The expected shift hours typed into an open-shift dialog: a blank field
// gives no hours; a text that reads gives its number (the view model refuses
// 0); a text that does not read is refused.
struct ExpectedHoursText {
    std::optional<double> hours;
    bool refused = false;
};
ExpectedHoursText parseExpectedHours(const QString& text);

// Whether a counted drawer came out right. Amounts are compared in whole
// centavos, so float noise never reads as a shortage of PHP 0.00 and any
// shortage of at least one centavo reads as "Short".
enum class Balance { balanced, shortage, over };
Balance balanceOf(double difference);
QString balanceLabel(Balance balance);  // "Balanced", "Short", "Over"

// The cash figures of a shift as every screen and the closing report show
// them, from one rule so that they always add up: expected = opening + cash
// sales + cash in - cash out; actual = the counted cash (0 when none);
// difference = actual - expected for a closed shift with a count (negative
// is short), the stored difference for a closed shift without one, 0 while
// open. All in whole centavos.
struct ShiftFigures {
    double expected = 0;
    double actual = 0;
    double difference = 0;
    Balance balance = Balance::balanced;
};
ShiftFigures shiftFigures(const CashierShift& shift);

// The status chip of a shift card: "Open Active" while open, else the balance.
struct StatusChip {
    enum class Tone { blue, green, red, orange };
    QString label;
    Tone tone = Tone::blue;
};
StatusChip shiftStatusChip(const CashierShift& shift);
StatusChip::Tone balanceTone(Balance balance);

// ---- texts ---------------------------------------------------------------

// Whole minutes of a duration (truncated, absolute): "45m" under an hour,
// else "8h 5m".
QString compactDuration(qint64 seconds);
// Always hours and minutes: "0h 0m", "8h 5m".
QString hoursMinutes(qint64 seconds);
// An ISO-8601 text in local time as "MMM dd, yyyy hh:mm a"; `fallback`
// when it does not parse.
QString shiftDateTime(const QString& iso, const QString& fallback);
// label + ": " + the amount as money.
QString moneyMetric(const QString& label, double amount);
// Hours with two decimals + " hrs".
QString hoursText(double hours);

}  // namespace qpos::shift_rules
