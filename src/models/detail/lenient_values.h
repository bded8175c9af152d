#pragma once

// Short names of the lenient readers (utils/lenient.h) for the record code
// that tells value kinds apart itself. The reading rules live in
// utils/lenient.h; nothing here adds one.

#include <QString>
#include <QVariant>
#include <optional>

namespace qpos::detail {

// A missing value or an SQL/JSON null (qpos::isMissing).
bool isNullValue(const QVariant& v);
bool isBoolValue(const QVariant& v);
bool isIntegerValue(const QVariant& v);
bool isNumberValue(const QVariant& v);  // integer or floating point
// The value as text (qpos::plainText); null gives the null text.
QString textOf(const QVariant& v);
// A whole number written as text (surrounding white space ignored).
std::optional<qint64> parseInteger(const QString& text);
// A finite decimal number written as text (qpos::parseDecimal).
std::optional<double> parseDecimal(const QString& text);
// A number truncated toward zero and kept inside the int range; 0 when not finite.
int truncateToInt(double value);
// The trimmed, lower-cased text of a value (qpos::foldedText).
QString foldedText(const QVariant& v);

}  // namespace qpos::detail
