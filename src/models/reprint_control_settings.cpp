/*
 * Converts the reprint policy between its stored row and a struct. Reading is lenient: each flag
 * goes through one shared lookup with its own fallback, the limit through a whole-number check and
 * the reasons through a JSON parse, so odd values end up as plain ones. Writing is uniform: flags
 * become 0 or 1, the reasons compact JSON text, and the id is fixed, so a saved row always has the
 * same key.
 */
#include "models/reprint_control_settings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "utils/iso_time.h"
#include "utils/lenient.h"

namespace qpos {

// The fallback covers only a missing or null entry. A value that is present but not recognised,
// such as 2 or the text "true", reads as false even where the fallback is true.
bool ReprintControlSettings::_bool(const QVariantMap& map, const QString& key, bool fallback) {
    const auto it = map.constFind(key);
    if (it == map.cend() || it->isNull()) return fallback;
    const QVariant& v = *it;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // Comparing as double lets an integer 1, a 64-bit 1 and 1.0 all count as on.
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toDouble() == 1.0;
    return v.toString() == QLatin1String("1");
}

QStringList ReprintControlSettings::_stringList(const QVariant& value) {
    const QString text = value.isNull() ? QStringLiteral("[]") : value.toString();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QStringList out;
    if (!doc.isArray()) return out;
    for (const QJsonValue& item : doc.array()) {
        // Going through QVariant keeps numbers as text, so 5 becomes "5". Nulls and nested arrays
        // or objects give empty text and are dropped; duplicates stay.
        const QString entry = item.toVariant().toString().trimmed();
        if (!entry.isEmpty()) out << entry;
    }
    return out;
}

ReprintControlSettings ReprintControlSettings::fromMap(const QVariantMap& map) {
    ReprintControlSettings s;
    s.allowReprint = _bool(map, QStringLiteral("allow_reprint"), true);
    s.requireReason = _bool(map, QStringLiteral("require_reason"), true);
    s.requireManagerPin = _bool(map, QStringLiteral("require_manager_pin"), false);
    s.trackReprintCount = _bool(map, QStringLiteral("track_reprint_count"), true);
    s.printReprintCopyLabel = _bool(map, QStringLiteral("print_reprint_copy_label"), true);
    // An absent column converts to 0, and so does any number for which wholeIntOf gives no value;
    // both therefore mean no limit. Negative values are cut off in toMap, not here.
    s.maximumReprints = wholeIntOf(map.value(QStringLiteral("maximum_reprints")).toDouble()).value_or(0);
    s.customReasons = _stringList(map.value(QStringLiteral("custom_reasons_json")));
    return s;
}

QVariantMap ReprintControlSettings::toMap(const QDateTime& updatedAt) const {
    return {
        {QStringLiteral("id"), QStringLiteral("default")},
        {QStringLiteral("allow_reprint"), allowReprint ? 1 : 0},
        {QStringLiteral("require_reason"), requireReason ? 1 : 0},
        {QStringLiteral("require_manager_pin"), requireManagerPin ? 1 : 0},
        {QStringLiteral("track_reprint_count"), trackReprintCount ? 1 : 0},
        {QStringLiteral("print_reprint_copy_label"), printReprintCopyLabel ? 1 : 0},
        {QStringLiteral("maximum_reprints"), std::max(0, maximumReprints)},
        {QStringLiteral("custom_reasons_json"),
         QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(customReasons)).toJson(QJsonDocument::Compact))},
        {QStringLiteral("updated_at"), isoTimestamp(updatedAt)}};
}

}  // namespace qpos
