#pragma once

// Building blocks of the lenient readers of the plain records. Each record
// keeps its own reading rules (which texts count as true, what a failed parse
// gives); these helpers only tell value kinds apart and parse texts.

#include <QString>
#include <QVariant>
#include <optional>

namespace qpos::detail {

// A missing value or an SQL/JSON null.
bool isNullValue(const QVariant& v);
bool isBoolValue(const QVariant& v);
bool isIntegerValue(const QVariant& v);
bool isNumberValue(const QVariant& v);  // integer or floating point
// The value as text; null gives the empty text.
QString textOf(const QVariant& v);
// A whole number written as text (surrounding white space ignored).
std::optional<qint64> parseInteger(const QString& text);
// A finite decimal number written as text (surrounding white space ignored).
std::optional<double> parseDecimal(const QString& text);
// A number truncated toward zero and kept inside the int range.
int truncateToInt(double value);
// The trimmed, lower-cased text of a value.
QString foldedText(const QVariant& v);

}  // namespace qpos::detail
