/*
 * Converts display media items between maps, JSON text and the struct, filling in defaults on the
 * way in. decodeList parses an array, passes each object through fromMap and sorts the survivors,
 * while encodeList writes items back without sorting or filtering. Both fromMap and copyWith check
 * the video behaviour with the same helper, so an unknown one is never taken over from their
 * input.
 */
#include "models/order_display_media_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "utils/lenient.h"

namespace qpos {

namespace {

// Prefers the snake_case key and reads the camelCase one only when the first is missing, so if
// both are present the snake_case value wins.
QVariant pick(const QVariantMap& map, const char* snake, const char* camel) {
    const QVariant v = map.value(QLatin1String(snake));
    if (!isMissing(v) || camel == nullptr) return v;
    return map.value(QLatin1String(camel));
}

// Returns the trimmed, lower-case form of a known behaviour, or nullopt so that each caller picks
// its own fallback: fromMap uses "play_once_next", copyWith keeps the current value.
std::optional<QString> normalizeVideoBehavior(const QString& value) {
    const QString t = value.trimmed().toLower();
    if (t == QLatin1String("play_once_next") || t == QLatin1String("loop_until_duration") ||
        t == QLatin1String("loop_continuously"))
        return t;
    return std::nullopt;
}

}  // namespace

OrderDisplayMediaItem OrderDisplayMediaItem::fromMap(const QVariantMap& map) {
    OrderDisplayMediaItem item;
    item.id = plainText(map.value(QStringLiteral("id")));
    item.filePath = plainText(pick(map, "file_path", "filePath"));
    // Anything other than "video", including a missing type, becomes "image", so mediaType ends up
    // with one of just two values.
    item.mediaType = foldedText(pick(map, "media_type", "mediaType")) == QLatin1String("video")
                         ? QStringLiteral("video")
                         : QStringLiteral("image");
    item.title = plainText(map.value(QStringLiteral("title")));
    item.durationSeconds = clampedIntOr(pick(map, "duration_seconds", "durationSeconds"), 5);
    item.videoBehavior = normalizeVideoBehavior(plainText(pick(map, "video_behavior", "videoBehavior")))
                             .value_or(QStringLiteral("play_once_next"));
    item.sortOrder = clampedIntOr(pick(map, "sort_order", "sortOrder"), 0);
    item.isActive = flagOr(pick(map, "is_active", "isActive"), true);
    item.createdAt = plainText(pick(map, "created_at", "createdAt"));
    item.updatedAt = plainText(pick(map, "updated_at", "updatedAt"));
    return item;
}

QVariantMap OrderDisplayMediaItem::toMap() const {
    // Uses snake_case names only, which fromMap tries first. isActive is written as 1 or 0 rather
    // than as a boolean, the same form encodeList uses.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("file_path"), filePath},
            {QStringLiteral("media_type"), mediaType},
            {QStringLiteral("title"), title},
            {QStringLiteral("duration_seconds"), durationSeconds},
            {QStringLiteral("video_behavior"), videoBehavior},
            {QStringLiteral("sort_order"), sortOrder},
            {QStringLiteral("is_active"), isActive ? 1 : 0},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt}};
}

// An unset optional leaves the field alone, while a set one overwrites it even when it holds an
// empty string or zero. updatedAt is not refreshed automatically; the caller has to supply it.
OrderDisplayMediaItem OrderDisplayMediaItem::copyWith(const Changes& c) const {
    OrderDisplayMediaItem out = *this;
    if (c.filePath) out.filePath = *c.filePath;
    if (c.title) out.title = *c.title;
    if (c.durationSeconds) out.durationSeconds = *c.durationSeconds;
    if (c.videoBehavior) {
        if (auto b = normalizeVideoBehavior(*c.videoBehavior)) out.videoBehavior = *b;
    }
    if (c.sortOrder) out.sortOrder = *c.sortOrder;
    if (c.isActive) out.isActive = *c.isActive;
    if (c.updatedAt) out.updatedAt = *c.updatedAt;
    return out;
}

QList<OrderDisplayMediaItem> OrderDisplayMediaItem::decodeList(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<OrderDisplayMediaItem> out;
    for (const QJsonValue& v : doc.array()) {
        // One bad element is skipped without discarding the rest of the list.
        if (!v.isObject()) continue;
        OrderDisplayMediaItem item = fromMap(v.toObject().toVariantMap());
        if (item.filePath.trimmed().isEmpty()) continue;
        out << item;
    }
    // The sort is stable so that items sharing a sortOrder keep their order from the text. With
    // orders 2, 0, 0 the two zeros come first, in the sequence they were stored.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

QString OrderDisplayMediaItem::encodeList(const QList<OrderDisplayMediaItem>& items) {
    // ordered_json keeps keys in insertion order, whereas QJsonObject would sort them, so the
    // sequence of assignments below fixes the key order of the text.
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& i : items) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["id"] = i.id.toStdString();
        o["file_path"] = i.filePath.toStdString();
        o["media_type"] = i.mediaType.toStdString();
        o["title"] = i.title.toStdString();
        o["duration_seconds"] = i.durationSeconds;
        o["video_behavior"] = i.videoBehavior.toStdString();
        o["sort_order"] = i.sortOrder;
        o["is_active"] = i.isActive ? 1 : 0;
        o["created_at"] = i.createdAt.toStdString();
        o["updated_at"] = i.updatedAt.toStdString();
        arr.push_back(std::move(o));
    }
    return QString::fromStdString(arr.dump());
}

}  // namespace qpos
