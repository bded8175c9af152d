/*
 * Reads typed amounts by checking every character first and converting afterwards. The whole part
 * loses its grouping commas, a fraction is appended if there is one, and std::from_chars converts
 * the plain digits independently of the locale. Any broken rule gives nullopt rather than a
 * partial number.
 */
#include "utils/typed_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace qpos {

namespace {

// QChar::isDigit would also accept digits of other scripts, which the narrowing to char below
// would corrupt.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digits of a whole part, plain ("1250") or grouped by commas every three
// digits ("1,250"); nothing for any other text. An empty part stays empty.
std::optional<std::string> wholeDigits(QStringView whole) {
    std::string digits;
    digits.reserve(size_t(whole.size()));
    const qsizetype firstComma = whole.indexOf(QLatin1Char(','));
    if (firstComma < 0) {
        for (const QChar c : whole) {
            if (!isAsciiDigit(c)) return std::nullopt;
            digits.push_back(char(c.unicode()));
        }
        return digits;
    }
    // A leading group of one to three digits, then groups of ",ddd".
    if (firstComma < 1 || firstComma > 3) return std::nullopt;
    qsizetype run = 0;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole.at(i);
        if (c == QLatin1Char(',')) {
            // The first comma is exempt, as its group was measured above. In "1,25,000" the second
            // comma finds a run of 2 and the text is refused.
            if (i > firstComma && run != 3) return std::nullopt;
            run = 0;
            continue;
        }
        if (!isAsciiDigit(c)) return std::nullopt;
        digits.push_back(char(c.unicode()));
        ++run;
    }
    // No comma follows the last group, so its length is checked here: "1,250" ends with a run of
    // 3, "1,25" with 2.
    if (run != 3) return std::nullopt;
    return digits;
}

}  // namespace

std::optional<double> readTypedNumber(QStringView text) {
    const QStringView t = text.trimmed();
    // Splits at the first point; a second one lands in the fraction and fails the digit test
    // there.
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? t : t.left(point);
    const QStringView fraction = point < 0 ? QStringView() : t.mid(point + 1);
    const auto digits = wholeDigits(whole);
    if (!digits) return std::nullopt;
    // Refuses blank text and a lone ".", while "12." passes and is converted as "12".
    if (digits->empty() && fraction.isEmpty()) return std::nullopt;
    // "0" in place of a missing whole part, so ".5" reads as "0.5".
    std::string number = digits->empty() ? std::string("0") : *digits;
    if (!fraction.isEmpty()) {
        number.push_back('.');
        for (const QChar c : fraction) {
            if (!isAsciiDigit(c)) return std::nullopt;
            number.push_back(char(c.unicode()));
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> readTypedWholeNumber(QStringView text) {
    // A decimal point is not a digit, so "12.0" is refused here.
    const auto digits = wholeDigits(text.trimmed());
    if (!digits || digits->empty()) return std::nullopt;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    // Overflow shows up as an error code: 9223372036854775807 is accepted, one more is not.
    if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

}  // namespace qpos
