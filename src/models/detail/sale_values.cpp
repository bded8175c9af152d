#include "models/detail/sale_values.h"

#include "models/detail/lenient_values.h"

namespace qpos::detail::sale {

namespace {
QString textForm(const QVariant& v) {
    if (isNullValue(v)) return QString();
    // A whole double keeps its plain digits ("15", not "15.0"); QVariant's own
    // text form does that for every number kind.
    return v.toString();
}
}  // namespace

QString text(const QVariantMap& map, const QString& key) {
    const QString t = textForm(map.value(key));
    return t.isNull() ? QString::fromLatin1("") : t;
}

QString textOr(const QVariantMap& map, const QString& key, const QString& fallback) {
    const QVariant v = map.value(key);
    if (isNullValue(v)) return fallback;
    const QString t = textForm(v);
    return t.isNull() ? QString::fromLatin1("") : t;
}

QString trimmedOr(const QVariantMap& map, const QString& key, const QString& fallback) {
    const QString t = textForm(map.value(key)).trimmed();
    return t.isEmpty() ? fallback : t;
}

std::optional<QString> optionalText(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    if (isNullValue(v)) return std::nullopt;
    const QString t = textForm(v);
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

double numberOf(const QVariant& v) {
    if (isNullValue(v)) return 0.0;
    if (isNumberValue(v)) return v.toDouble();
    if (isBoolValue(v)) return 0.0;
    return parseDecimal(textForm(v)).value_or(0.0);
}

double number(const QVariantMap& map, const QString& key) { return numberOf(map.value(key)); }

bool flag(const QVariant& v, bool whenNull) {
    if (isNullValue(v)) return whenNull;
    if (isBoolValue(v)) return v.toBool();
    if (isNumberValue(v)) return v.toDouble() != 0.0;
    const QString t = foldedText(v);
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") ||
           t == QLatin1String("on");
}

QVariant nullable(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace qpos::detail::sale
