#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <initializer_list>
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

// The flag reading of the stored settings, the sale records and the order
// display media: booleans as they are, numbers true unless 0, the texts "1",
// "true", "yes" and "on" (any case, surrounding blanks ignored) true; every
// other value is false. `whenMissing` is used only for a missing value.
bool flagOr(const QVariant& value, bool whenMissing);
// As flagOr without "on": only "1", "true" and "yes" are true texts.
bool plainFlagOr(const QVariant& value, bool whenMissing);

// The word sets of the flags that keep their default for a text they do not
// know. Each set holds the one before it.
enum class FlagWords {
    YesNo,            // "1", "true", "yes" / "0", "false", "no"
    EnabledDisabled,  // also "enabled", "on" / "disabled", "off"
    ActiveInactive,   // also "active" / "inactive"
};
// Booleans as they are, numbers true unless 0, texts (any case, surrounding
// blanks ignored) from `words`; a missing value, a blank or unknown text, a
// non-finite number or any other kind of value gives `fallback`.
bool knownFlagOr(const QVariant& value, bool fallback, FlagWords words);
// A record's `active` switch: unknown text keeps it active.
inline bool activeFlag(const QVariant& value) { return knownFlagOr(value, true, FlagWords::ActiveInactive); }

// A flag that grants access (a user's `is_active`, `sync_enabled`,
// `offline_login_allowed`, a device's authorisation). A missing value is true,
// as the column default is; booleans as they are; finite numbers true unless
// 0; of the texts only "1", "true", "yes" and "active" are true. Every other
// text, the blank text included, and every other value is false: a value
// nobody can read never lets anyone in.
bool accessFlag(const QVariant& value);

// A flag read as 1 or 0: true, a number other than 0, or the texts "1" and
// "true" give 1; everything else, a missing value included, gives 0.
int flagBit(const QVariant& value);

// A number truncated toward zero when the result fits the type; nothing for
// a non-finite number or one out of range (a cast would be undefined).
std::optional<qint64> wholeInt64Of(double d);
std::optional<int> wholeIntOf(double d);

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

// A whole number inside the int range: finite numbers truncated toward zero
// and clamped to the range, integer texts ("12", " -3 "; no decimals, no
// grouping) clamped the same way. Missing values, booleans, other texts and
// non-finite numbers give nothing (or `fallback`).
std::optional<int> readClampedInt(const QVariant& value);
int clampedIntOr(const QVariant& value, int fallback);

// A plain decimal: finite numbers as they are, texts in the strict decimal
// form of parseDecimal ("12.5", "-3", "1e3"; no grouping commas, no "nan" or
// "inf"). Missing values, booleans, unreadable or non-finite values give
// nothing (or `fallback`).
std::optional<double> readDecimal(const QVariant& value);
double decimalOr(const QVariant& value, double fallback);

// The value as text, unchanged (not trimmed): numbers in their number text
// (a double 12 is "12.0"), booleans "true"/"false", date-times in the ISO
// timestamp form. Missing values and the text "null" give `fallback`.
QString readText(const QVariant& value, const QString& fallback = QString());
// A value received as JSON, as text: a text unchanged, a whole number as its
// digits (7, not "7.0"), another number in its shortest form, a flag
// "true"/"false", an object or list as its compact JSON; null and missing
// give the empty text.
QString jsonValueText(const QJsonValue& value);
// As readText, trimmed; missing, "null" or blank give nothing.
std::optional<QString> readNullableText(const QVariant& value);

// QVariant's own text form of the value (a double 12 is "12"); a null QString
// for a missing value. The text "null" is kept as it is.
QString plainText(const QVariant& value);
// plainText trimmed and lower-cased, for comparing with known words.
QString foldedText(const QVariant& value);
// The value's text form, untrimmed; `fallback` when the value is missing or
// its text is blank or, trimmed, is "null" in any letter case.
QString cleanText(const QVariant& value, const QString& fallback = QString());
// The value of the first key whose value is not missing; a missing value
// when none has one.
QVariant firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys);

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

// True for the number kinds: the integer kinds of every width and the
// floating-point kinds. Booleans, texts and every other kind are not numbers.
bool isNumberValue(const QVariant& value);

// True for a stored number that is not finite: an infinite or NaN floating
// point value, or a text spelling one ("inf", "-Infinity", "NaN"). The
// readers above take such a value for missing, so a caller that must not
// pass it on as 0 (an export) asks this first.
bool isNonFiniteNumber(const QVariant& value);

}  // namespace qpos
