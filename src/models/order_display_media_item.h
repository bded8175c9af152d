#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One promotional picture or video of the customer order display.
struct OrderDisplayMediaItem {
    QString id;
    QString filePath;
    QString mediaType = QStringLiteral("image");  // "image" or "video"
    QString title;
    int durationSeconds = 5;
    QString videoBehavior = QStringLiteral("play_once_next");
    int sortOrder = 0;
    bool isActive = true;
    QString createdAt;
    QString updatedAt;

    static OrderDisplayMediaItem fromMap(const QVariantMap& map);
    QVariantMap toMap() const;

    struct Changes {
        std::optional<QString> filePath{};
        std::optional<QString> title{};
        std::optional<int> durationSeconds{};
        std::optional<QString> videoBehavior{};
        std::optional<int> sortOrder{};
        std::optional<bool> isActive{};
        std::optional<QString> updatedAt{};
    };
    // id, mediaType and createdAt never change; an unknown behaviour keeps the old one.
    OrderDisplayMediaItem copyWith(const Changes& changes) const;

    // Never fails: blank, malformed or non-array text gives an empty list;
    // items without a file path are dropped; sorted by sortOrder.
    static QList<OrderDisplayMediaItem> decodeList(const QString& text);
    // The JSON array text, keys in the stored order, items in the given order.
    static QString encodeList(const QList<OrderDisplayMediaItem>& items);

    bool operator==(const OrderDisplayMediaItem&) const = default;
};

}  // namespace qpos
