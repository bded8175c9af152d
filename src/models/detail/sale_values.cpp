/*
 * Gives the sale records their text, number and flag readings. The keyed readers look the value up
 * and, apart from trimmedOr, hand it to the by-value reader of the same rule.
 */
#include "models/detail/sale_values.h"

#include "utils/lenient.h"

namespace qpos::detail::sale {

namespace {
// A whole double keeps its plain digits ("15", not "15.0"): QVariant's own
// text form does that for every number kind.
QString textForm(const QVariant& v) { return plainText(v); }
// Qt tells a null QString from an empty one and binds the null one as SQL NULL, so a null text is
// swapped for an empty one.
QString nonNull(const QString& t) { return t.isNull() ? QString::fromLatin1("") : t; }
}  // namespace

QString textOf(const QVariant& v) { return nonNull(textForm(v)); }

QString textOrOf(const QVariant& v, const QString& fallback) {
    if (isMissing(v)) return fallback;
    return nonNull(textForm(v));
}

std::optional<QString> optionalTextOf(const QVariant& v) {
    if (isMissing(v)) return std::nullopt;
    const QString t = textForm(v);
    // Trimming serves only this test: " A1 " is returned with its spaces, while a blank text gives
    // none.
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

QString text(const QVariantMap& map, const QString& key) { return textOf(map.value(key)); }

QString textOr(const QVariantMap& map, const QString& key, const QString& fallback) {
    return textOrOf(map.value(key), fallback);
}

QString trimmedOr(const QVariantMap& map, const QString& key, const QString& fallback) {
    // Null needs no test of its own, as its text form is empty and so takes the fallback.
    const QString t = textForm(map.value(key)).trimmed();
    return t.isEmpty() ? fallback : t;
}

std::optional<QString> optionalText(const QVariantMap& map, const QString& key) {
    return optionalTextOf(map.value(key));
}

double numberOf(const QVariant& v) { return decimalOr(v, 0.0); }

double number(const QVariantMap& map, const QString& key) { return numberOf(map.value(key)); }

bool flag(const QVariant& v, bool whenNull) { return flagOr(v, whenNull); }

QVariant nullable(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace qpos::detail::sale
