#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qpos {

// Readers of values that come from stored rows, stored JSON texts or received
// bodies, where the same field may arrive as a number, a boolean or a text.
// A null value, an invalid QVariant and a null QString are all "missing".

// True for true, the number 1 and the texts "1", "true", "yes", "y", "on"
// (any case, surrounding blanks ignored). Every other value is false; an
// unknown text (including "null") is never true. `whenMissing` is used only
// for a missing value.
bool readFlag(const QVariant& value, bool whenMissing = false);

// Integers as they are, booleans as 1 or 0, doubles truncated toward zero,
// texts as integers or decimals (truncated), with well-formed thousands
// commas accepted ("1,234"). Missing, "null", blank, unreadable, non-finite
// or out-of-range values give `fallback`.
qint64 readInt64(const QVariant& value, qint64 fallback = 0);
int readInt(const QVariant& value, int fallback = 0);
std::optional<qint64> readNullableInt(const QVariant& value);

// Numbers as they are, booleans as 1 or 0, texts as decimals with
// well-formed thousands commas accepted ("1,234.50"; "1,5" is unreadable).
// Missing, "null", blank, unreadable or non-finite values give `fallback`.
double readDouble(const QVariant& value, double fallback = 0.0);
std::optional<double> readNullableDouble(const QVariant& value);

// The value as text, unchanged (not trimmed): numbers in their number text
// (a double 12 is "12.0"), booleans "true"/"false", date-times in the ISO
// timestamp form. Missing values and the text "null" give `fallback`.
QString readText(const QVariant& value, const QString& fallback = QString());
// As readText, trimmed; missing, "null" or blank give nothing.
std::optional<QString> readNullableText(const QVariant& value);

// Date-times as they are, dates at local midnight, texts through the lenient
// timestamp parser; anything else gives an invalid QDateTime.
QDateTime readTimestamp(const QVariant& value);

// A map as it is, or a JSON object text parsed; anything else gives an empty map.
QVariantMap readMap(const QVariant& value);
// A list as it is (a string list becomes a list of texts), or a JSON array
// text parsed; anything else gives an empty list.
QVariantList readList(const QVariant& value);

// True when the value is missing (null, invalid, a null QString).
bool isMissing(const QVariant& value);

}  // namespace qpos
