#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/cashier_shift.h"

// How the laundry screen's cash register reads what the cashier typed and
// shows the open shift. The shift rules themselves belong to
// CashierShiftViewModel; these only turn texts into the amounts it is given.
namespace qpos::laundry_register {

inline const QString kOpened = QStringLiteral("Register opened.");
inline const QString kClosed = QStringLiteral("Register closed.");
inline const QString kBadOpeningCash = QStringLiteral("Enter a valid opening cash amount.");

// An empty "Opening Cash" opens with 0; a text the typed-number reader reads
// gives its amount ("1,000" is 1000); anything else ("1,0", "abc") is
// refused (none), as the shift dialogs refuse it.
std::optional<double> openingCash(const QString& text);
// An empty or unreadable "Actual Cash" is -1, which the shift rules refuse
// as a negative count.
double countedCash(const QString& text);
// An empty or unreadable "Amount" is 0, which the shift rules refuse.
double movementAmount(const QString& text);
// "Cash in saved." / "Cash out saved."
QString movementSaved(const QString& type);
// "Cash In" for "cash_in", else "Cash Out".
QString movementTitle(const QString& type);

struct Line {
    QString label;
    QString value;
    bool operator==(const Line&) const = default;
};
// The eight lines of an open shift: the cash figures as money, the number of
// sales and the short date it opened.
QList<Line> shiftLines(const CashierShift& shift);

}  // namespace qpos::laundry_register
