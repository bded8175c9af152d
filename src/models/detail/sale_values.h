#pragma once

// The reading rules shared by the sale records (sale, line, payment): every
// key of a stored row or a received JSON object is read with one of these,
// and a missing key reads as null. None of them fails. They are the sale
// records' names for readers of utils/lenient.h.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qpos::detail::sale {

// The value's text form; the empty text for null.
QString text(const QVariantMap& map, const QString& key);
// The value's text form; `fallback` only when the value is null (an empty
// text stays empty).
QString textOr(const QVariantMap& map, const QString& key, const QString& fallback);
// The value's text form, trimmed; `fallback` when that is empty (null included).
QString trimmedOr(const QVariantMap& map, const QString& key, const QString& fallback);
// Nothing when the value is null or its text is empty or white space;
// otherwise the text unchanged (not trimmed).
std::optional<QString> optionalText(const QVariantMap& map, const QString& key);
// The same rules for a value already read (a column read by position).
QString textOf(const QVariant& value);
QString textOrOf(const QVariant& value, const QString& fallback);
std::optional<QString> optionalTextOf(const QVariant& value);
// A finite number as a double, a text parsed as a plain decimal (decimalOr);
// 0 when null, a boolean, unreadable or not finite.
double number(const QVariantMap& map, const QString& key);
double numberOf(const QVariant& value);
// flagOr: true/false unchanged, a number when not 0, a text when trimmed and
// lower-cased it is "1", "true", "yes" or "on"; null is `whenNull`.
bool flag(const QVariant& value, bool whenNull = false);

// The optional text as a row value: the text, or SQL NULL.
QVariant nullable(const std::optional<QString>& value);

}  // namespace qpos::detail::sale
