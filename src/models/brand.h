#pragma once

#include <QString>
#include <QVariantMap>

namespace qpos {

// A product brand: one row of `brands`. An empty id means "new" to
// ProductRepository::saveBrand, which gives it a fresh UUID.
struct Brand {
    QString id{};
    QString name{};

    // Both keys must hold text; anything else throws AppError (format).
    static Brand fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    bool operator==(const Brand&) const = default;
};

}  // namespace qpos
