/*
 * Turns loosely typed account values into booleans, numbers and maps. The readers test the value's
 * stored type first and parse text only when it is a QString, so an unhandled type ends in the
 * fallback, no value or an empty map.
 */
#include "models/detail/account_values.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "models/detail/lenient_values.h"

namespace qpos::detail::account {

// The first member among the keys whose value is not null.
QVariant firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys) {
    // Key order is priority: a null under the first key lets the second answer, but a 0 or false
    // there is returned and ends the search.
    for (const char* k : keys) {
        const QVariant v = map.value(QLatin1String(k));
        if (!detail::isNullValue(v)) return v;
    }
    return {};
}

bool readBool(const QVariant& v, bool fallback) {
    if (detail::isBoolValue(v)) return v.toBool();
    if (detail::isNumberValue(v)) return v.toDouble() != 0;
    if (v.typeId() != QMetaType::QString) return fallback;
    // The folded text is trimmed and lower-cased, so " Yes " matches "yes".
    const QString t = detail::foldedText(v);
    static const QStringList yes = {"1", "true", "yes", "enabled", "on", "active"};
    static const QStringList no = {"0", "false", "no", "disabled", "off", "inactive"};
    if (yes.contains(t)) return true;
    if (no.contains(t)) return false;
    return fallback;
}

std::optional<int> readInt(const QVariant& v) {
    if (detail::isNumberValue(v)) return detail::truncateToInt(v.toDouble());
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    const auto n = detail::parseInteger(v.toString());
    if (!n) return std::nullopt;
    // Going through truncateToInt keeps large texts in range: "3000000000" gives 2147483647. The
    // text "2.5" has already failed as an integer, although the number 2.5 gives 2.
    return detail::truncateToInt(static_cast<double>(*n));
}

double readDouble(const QVariant& v, double fallback) {
    if (detail::isNumberValue(v)) return v.toDouble();
    if (v.typeId() != QMetaType::QString) return fallback;
    return detail::parseDecimal(v.toString()).value_or(fallback);
}

QVariantMap decodeMap(const QVariant& v) {
    if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it) out.insert(it.key(), it.value());
        return out;
    }
    if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty()) {
        // Malformed text gives a null document and a JSON array is no object; both fall through to
        // the empty map.
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
        if (doc.isObject()) return doc.object().toVariantMap();
    }
    return {};
}

}  // namespace qpos::detail::account
