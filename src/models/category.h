#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos {

// A product category: one row of `categories`. An empty id means "new" to
// ProductRepository::saveCategory, which gives it a fresh UUID.
struct Category {
    QString id{};
    QString name{};

    // Both keys must hold text; anything else throws AppError (format).
    static Category fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    bool operator==(const Category&) const = default;
};

namespace detail {
// The text under key, failing unless it is a text value.
QString lookupRecordText(const QVariantMap& map, const QString& key, const char* record);
}  // namespace detail

}  // namespace qpos
