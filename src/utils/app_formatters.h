#pragma once

#include <QString>

class QDate;
class QDateTime;
class QTime;

namespace qpos {

// Rounds an amount to 2 decimals, half away from zero, on the amount's
// shortest decimal form (1.005 -> 1.01). Use it wherever money is rounded.
double roundMoney(double amount);

// The one text form of amounts, quantities, dates and times used on every
// screen and document. English (United States) conventions throughout.
class AppFormatters {
public:
    // "PHP 1,234.50"; negative "-PHP 5.00"; a value that rounds to zero is
    // "PHP 0.00". A non-finite amount is shown as "PHP 0.00".
    static QString currency(double amount);
    // Pattern "0.###": at most 3 decimals, no trailing zeros, no grouping
    // (2 -> "2", 1.5 -> "1.5", 0.1234 -> "0.123"). Non-finite values give "0".
    static QString quantity(double value);
    // "Jan 05, 2025"; in the value's own (local) fields. Invalid -> "".
    static QString date(const QDateTime& time);
    static QString date(const QDate& date);
    // "Jan 05, 2025 01:05 PM".
    static QString dateTime(const QDateTime& time);
    // "01:05 PM".
    static QString time(const QDateTime& time);
    static QString time(const QTime& time);
};

}  // namespace qpos
