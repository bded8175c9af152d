/*
 * Maps a brand to and from its two text keys, through the strict text lookup that categories also
 * use.
 */
#include "models/brand.h"

#include "models/category.h"

namespace qpos {

Brand Brand::fromMap(const QVariantMap& map) {
    return {detail::lookupRecordText(map, QStringLiteral("id"), "Brand"),
            detail::lookupRecordText(map, QStringLiteral("name"), "Brand")};
}

QVariantMap Brand::toMap() const { return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}; }

}  // namespace qpos
