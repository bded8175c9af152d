#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qpos {

// Numbers written as text: the shortest form that reads back to the same
// double, with ".0" for whole numbers ("12.0", "0.1", "-3.0"). Magnitudes from
// 1e-6 up to (not including) 1e21 are written in plain decimals, others with an
// exponent ("1e+21", "1.5e-7"). NaN and infinities are "NaN", "Infinity" and
// "-Infinity".
QString numberText(double value);

// Plain decimal text with exactly `places` fraction digits, rounded half away
// from zero on the shortest decimal form of the value, so 1.005 gives "1.01"
// and 2.675 gives "2.68" although their binary values lie just below. A value
// that rounds to zero has no minus sign. No grouping. Non-finite values give
// the same words as numberText.
QString fixedText(double value, int places);

// The value rounded to `places` decimals as fixedText rounds it. Non-finite
// values are returned unchanged; -0.0 becomes 0.0.
double roundToPlaces(double value, int places);

// Strict decimal parse: optional surrounding white space, an optional sign,
// digits with an optional decimal point (".5" and "5." included) and an
// optional exponent. No grouping commas, no hexadecimal, no "NaN" or
// "Infinity"; a value out of the double range is rejected.
std::optional<double> parseDecimal(QStringView text);

}  // namespace qpos
