#include "models/detail/lenient_values.h"

#include <cmath>
#include <limits>

namespace qpos::detail {

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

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
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isNumberValue(const QVariant& v) {
    return isIntegerValue(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString textOf(const QVariant& v) { return isNullValue(v) ? QString() : v.toString(); }

std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> parseDecimal(const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

int truncateToInt(double value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

QString foldedText(const QVariant& v) { return textOf(v).trimmed().toLower(); }

}  // namespace qpos::detail
