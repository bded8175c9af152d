/*
 * Forwards value tests and parsing to the shared lenient readers; only the type-id checks and the
 * integer parsing are worked out here.
 */
#include "models/detail/lenient_values.h"

#include "utils/lenient.h"
#include "utils/number_text.h"

namespace qpos::detail {

bool isNullValue(const QVariant& v) { return isMissing(v); }

bool isBoolValue(const QVariant& v) { return v.typeId() == QMetaType::Bool; }

bool isIntegerValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

// The qualification matters: an unqualified call would find this very function and recurse without
// end.
bool isNumberValue(const QVariant& v) { return qpos::isNumberValue(v); }

QString textOf(const QVariant& v) { return plainText(v); }

std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    // The whole text must be an integer: " 12 " gives 12, while "12.0", an empty text and a value
    // beyond 64 bits give none.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> parseDecimal(const QString& text) { return qpos::parseDecimal(text); }

int truncateToInt(double value) { return clampedIntOr(QVariant(value), 0); }

QString foldedText(const QVariant& v) { return qpos::foldedText(v); }

}  // namespace qpos::detail
