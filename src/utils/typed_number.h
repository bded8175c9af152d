#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace qpos {

// The one reader of the amounts and quantities a user types into a field
// (cash, prices, costs, quantities, hours, limits). Blanks around the text are
// ignored; what is left must be ASCII digits with at most one decimal point
// ("12", "12.5", ".5", "12."), the whole part either plain or grouped by
// commas every three digits ("1,250.50" reads 1250.5, "12,345,678" reads
// 12345678). Everything else reads as nothing: the blank text, a sign, an
// exponent, grouping anywhere else ("1,5", "12,50", ",250", "1,250,0"), a
// second point, letters ("abc", "12abc") and a number too large for a double.
// A field that gets nothing refuses the text with its own message; it never
// stores 0 or a default in its place.
std::optional<double> readTypedNumber(QStringView text);

// The same for fields that take whole numbers only (copies, days): the same
// digits and grouping without a decimal point; a value above the qint64 range
// reads as nothing.
std::optional<qint64> readTypedWholeNumber(QStringView text);

}  // namespace qpos
