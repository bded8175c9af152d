/*
 * Converts between doubles and decimal text, rounding on decimal digits instead of by binary
 * arithmetic. numberText writes the shortest form that reads back as the same double; fixedText
 * and roundToPlaces share fixedString, so a rounded number agrees with its fixed text. These start
 * from the digits and point position split out by shortestDecimal, which needs a finite value, so
 * NaN and infinities are handled before it is called. parseDecimal goes the other way, checking
 * the syntax itself before from_chars converts a normalised ASCII copy.
 */
#include "utils/number_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace qpos {

namespace {

// The shortest decimal digits of |value|: digits without leading zeros and
// the position of the decimal point counted from the first digit
// (value = 0.DIGITS x 10^pointPos). Zero gives "0" with pointPos 1.
struct Decimal {
    bool negative = false;
    std::string digits;
    int pointPos = 1;
};

// Splits the scientific form from to_chars: 1234.5 prints as "1.2345e+03", giving digits "12345"
// and pointPos 4. An infinity or NaN has no exponent to parse, and std::stoi would throw.
Decimal shortestDecimal(double value) {
    Decimal d;
    // The sign bit also marks -0.0 as negative, which a comparison with 0 would miss.
    d.negative = std::signbit(value);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    for (char c : mantissa)
        if (c != '.') d.digits.push_back(c);
    d.pointPos = exponent + 1;
    if (d.digits == "0") d.pointPos = 1;
    return d;
}

QString nonFinite(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// "[-]INT.FRAC" with exactly `places` fraction digits, half away from zero.
std::string fixedString(double value, int places) {
    if (places < 0) places = 0;
    const Decimal d = shortestDecimal(value);
    const int n = static_cast<int>(d.digits.size());
    // All digits of the number with the point after `intLen` of them.
    std::string all;
    int intLen;
    if (d.pointPos <= 0) {
        // For 0.005 the digits are "5" and pointPos is -2, so this gives "005", the digits after
        // the point.
        all = std::string(static_cast<size_t>(-d.pointPos), '0') + d.digits;
        intLen = 0;
    } else {
        all = d.digits;
        if (d.pointPos > n) all += std::string(static_cast<size_t>(d.pointPos - n), '0');
        intLen = d.pointPos;
    }
    const size_t keep = static_cast<size_t>(intLen + places);
    bool roundUp = false;
    if (all.size() > keep) {
        // The first dropped digit alone settles a half-away-from-zero rounding: 1.005 to two
        // places keeps "100", drops '5' and becomes "101", that is 1.01.
        roundUp = all[keep] >= '5';
        all.resize(keep);
    } else {
        all += std::string(keep - all.size(), '0');
    }
    // The integer zero is added only after the cut, because `keep` was counted without it. It also
    // gives the carry a digit to land on when 0.5 rounds to 1.
    if (intLen == 0) {
        all.insert(all.begin(), '0');
        intLen = 1;
    }
    if (roundUp) {
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++all[static_cast<size_t>(i)];
        } else {
            // Every kept digit was 9, so the number grows by one place: 9.995 to two places goes
            // from "999" to "000" to "1000", written "10.00".
            all.insert(all.begin(), '1');
            ++intLen;
        }
    }
    // Drop leading zeros of the integer part, keeping one.
    size_t lead = 0;
    while (lead + 1 < static_cast<size_t>(intLen) && all[lead] == '0') ++lead;
    all.erase(0, lead);
    intLen -= static_cast<int>(lead);
    const bool isZero = all.find_first_not_of('0') == std::string::npos;
    std::string out;
    // A value that rounds to zero loses its minus: -0.004 to two places is "0.00".
    if (d.negative && !isZero) out.push_back('-');
    out.append(all, 0, static_cast<size_t>(intLen));
    if (places > 0) {
        out.push_back('.');
        out.append(all, static_cast<size_t>(intLen), std::string::npos);
    }
    return out;
}

}  // namespace

QString numberText(double value) {
    if (!std::isfinite(value)) return nonFinite(value);
    const Decimal d = shortestDecimal(value);
    const int n = static_cast<int>(d.digits.size());
    const double magnitude = std::fabs(value);
    std::string out;
    if (d.negative) out.push_back('-');
    // Plain notation covers zero and magnitudes from 1e-6 up to, but not including, 1e21; others
    // get an exponent, as in "1.5e-7" and "1e+21".
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        if (d.pointPos <= 0) {
            out += "0.";
            out += std::string(static_cast<size_t>(-d.pointPos), '0');
            out += d.digits;
        } else if (d.pointPos >= n) {
            out += d.digits;
            out += std::string(static_cast<size_t>(d.pointPos - n), '0');
            // Whole numbers keep a fraction digit, so 12 gives "12.0" and negative zero "-0.0".
            out += ".0";
        } else {
            out.append(d.digits, 0, static_cast<size_t>(d.pointPos));
            out.push_back('.');
            out.append(d.digits, static_cast<size_t>(d.pointPos), std::string::npos);
        }
    } else {
        out.push_back(d.digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(d.digits, 1, std::string::npos);
        }
        const int exponent = d.pointPos - 1;
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString fixedText(double value, int places) {
    if (!std::isfinite(value)) return nonFinite(value);
    const std::string s = fixedString(value, places);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Goes through text because scaling would add binary error: 1.005 * 100 falls just below 100.5 and
// would round down to 100.
double roundToPlaces(double value, int places) {
    if (!std::isfinite(value)) return value;
    const std::string s = fixedString(value, places);
    double out = 0;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out == 0 ? 0.0 : out;
}

std::optional<double> parseDecimal(QStringView text) {
    const QStringView t = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        // A leading plus is accepted but not copied, since from_chars takes only a minus there.
        if (t[i] == u'-') ascii.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (isDigit(i)) {
        ascii.push_back(static_cast<char>(t[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && t[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (isDigit(i)) {
            ascii.push_back(static_cast<char>(t[i++].unicode()));
            ++mantissaDigits;
        }
    }
    // Refuses texts with no digit before the exponent, such as "", "-", "." and "e5".
    if (mantissaDigits == 0) return std::nullopt;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ascii.push_back(static_cast<char>(t[i++].unicode()));
        if (!isDigit(i)) return std::nullopt;
        while (isDigit(i)) ascii.push_back(static_cast<char>(t[i++].unicode()));
    }
    // Anything left over makes the whole text unreadable, so "1,234" and "12abc" give nothing
    // instead of a partial number.
    if (i != n) return std::nullopt;
    // from_chars does not take "5." or ".5" in every library; normalise them.
    if (auto dot = ascii.find('.'); dot != std::string::npos) {
        // Turns "5." into "5.0" and "5.e3" into "5.0e3". Inserting after the point leaves `dot`
        // valid for the next check, which turns "-.5" into "-0.5".
        if (dot + 1 >= ascii.size() || ascii[dot + 1] == 'e') ascii.insert(dot + 1, "0");
        if (dot == 0 || ascii[dot - 1] == '-') ascii.insert(dot, "0");
    }
    double out = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), out);
    // A number too large for a double, such as "1e999", is well formed but still gives nothing.
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

}  // namespace qpos
