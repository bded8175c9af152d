/*
 * Turns amounts, quantities, dates and times into display text. Numbers get a fixed count of
 * decimals from fixedText and are then edited as characters, so no digit is rounded twice. Dates
 * and times share one US English locale, whatever the system's own is.
 */
#include "utils/app_formatters.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

#include "utils/number_text.h"

namespace qpos {

namespace {

// Built once and shared: every list row and document line formats through it.
const QLocale& enUs() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

const QString kDateFormat = QStringLiteral("MMM dd, yyyy");
// With AP in the pattern, hh counts on the 12-hour clock: 13:05 gives "01:05 PM".
const QString kDateTimeFormat = QStringLiteral("MMM dd, yyyy hh:mm AP");
const QString kTimeFormat = QStringLiteral("hh:mm AP");

}  // namespace

double roundMoney(double amount) { return roundToPlaces(amount, 2); }

QString AppFormatters::currency(double amount) {
    // NaN and infinity have no digits or point for the slicing below.
    if (!std::isfinite(amount)) amount = 0;
    const QString plain = fixedText(amount, 2);  // "-1234.50"
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const qsizetype start = negative ? 1 : 0;
    const qsizetype dot = plain.indexOf(QLatin1Char('.'));
    // For "-1234.50", start is 1 and dot is 5, leaving "1234".
    const QStringView integer = QStringView(plain).mid(start, dot - start);
    QString out;
    out.reserve(plain.size() + plain.size() / 3 + 5);
    if (negative) out += QLatin1Char('-');
    out += QStringLiteral("PHP ");
    for (qsizetype i = 0; i < integer.size(); ++i) {
        // In "1234", three digits remain at i = 1, giving "1,234"; i > 0 keeps "123" from becoming
        // ",123".
        if (i > 0 && (integer.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += integer[i];
    }
    out += QStringView(plain).mid(dot);
    return out;
}

QString AppFormatters::quantity(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString text = fixedText(value, 3);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    // The point stops the zero stripping, so "100.000" becomes "100." and then "100", not "1".
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

QString AppFormatters::date(const QDateTime& time) {
    return time.isValid() ? enUs().toString(time, kDateFormat) : QString();
}

QString AppFormatters::date(const QDate& date) {
    return date.isValid() ? enUs().toString(date, kDateFormat) : QString();
}

QString AppFormatters::dateTime(const QDateTime& time) {
    return time.isValid() ? enUs().toString(time, kDateTimeFormat) : QString();
}

QString AppFormatters::time(const QDateTime& time) {
    return time.isValid() ? enUs().toString(time, kTimeFormat) : QString();
}

QString AppFormatters::time(const QTime& time) {
    return time.isValid() ? enUs().toString(time, kTimeFormat) : QString();
}

}  // namespace qpos
