#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qpos {

// The reprint policy: the one reprint_control_settings row (id "default").
struct ReprintControlSettings {
    bool allowReprint = true;
    bool requireReason = true;
    bool requireManagerPin = false;
    bool trackReprintCount = true;
    bool printReprintCopyLabel = true;
    int maximumReprints = 0;  // 0: no limit
    QStringList customReasons;

    // A missing flag takes its default; a flag is on for true, 1 or the text
    // "1" only. A custom reason list that is not a JSON array reads empty.
    static ReprintControlSettings fromMap(const QVariantMap& map);
    // The row to store; the maximum never below 0, `updatedAt` as given.
    QVariantMap toMap(const QDateTime& updatedAt) const;

    static bool _bool(const QVariantMap& map, const QString& key, bool fallback);
    static QStringList _stringList(const QVariant& value);
};

}  // namespace qpos
