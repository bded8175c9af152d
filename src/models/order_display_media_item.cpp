#include "models/order_display_media_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "models/detail/lenient_values.h"

namespace qpos {

namespace {

QVariant pick(const QVariantMap& map, const char* snake, const char* camel) {
    const QVariant v = map.value(QLatin1String(snake));
    if (!detail::isNullValue(v) || camel == nullptr) return v;
    return map.value(QLatin1String(camel));
}

int readInt(const QVariant& v, int fallback) {
    if (detail::isNullValue(v)) return fallback;
    if (detail::isNumberValue(v)) return detail::truncateToInt(v.toDouble());
    const auto n = detail::parseInteger(detail::textOf(v));
    return n ? detail::truncateToInt(static_cast<double>(*n)) : fallback;
}

bool readActive(const QVariant& v) {
    if (detail::isNullValue(v)) return true;
    if (detail::isBoolValue(v)) return v.toBool();
    if (detail::isNumberValue(v)) return v.toDouble() != 0;
    const QString t = detail::foldedText(v);
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on");
}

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
    item.id = detail::textOf(map.value(QStringLiteral("id")));
    item.filePath = detail::textOf(pick(map, "file_path", "filePath"));
    item.mediaType = detail::foldedText(pick(map, "media_type", "mediaType")) == QLatin1String("video")
                         ? QStringLiteral("video")
                         : QStringLiteral("image");
    item.title = detail::textOf(map.value(QStringLiteral("title")));
    item.durationSeconds = readInt(pick(map, "duration_seconds", "durationSeconds"), 5);
    item.videoBehavior = normalizeVideoBehavior(detail::textOf(pick(map, "video_behavior", "videoBehavior")))
                             .value_or(QStringLiteral("play_once_next"));
    item.sortOrder = readInt(pick(map, "sort_order", "sortOrder"), 0);
    item.isActive = readActive(pick(map, "is_active", "isActive"));
    item.createdAt = detail::textOf(pick(map, "created_at", "createdAt"));
    item.updatedAt = detail::textOf(pick(map, "updated_at", "updatedAt"));
    return item;
}

QVariantMap OrderDisplayMediaItem::toMap() const {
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
        if (!v.isObject()) continue;
        OrderDisplayMediaItem item = fromMap(v.toObject().toVariantMap());
        if (item.filePath.trimmed().isEmpty()) continue;
        out << item;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

QString OrderDisplayMediaItem::encodeList(const QList<OrderDisplayMediaItem>& items) {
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
