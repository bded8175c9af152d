/*
 * Converts categories to and from maps and holds the strict text lookup that brands use too; the
 * record name passed in serves only its error message.
 */
#include "models/category.h"

#include <QMetaType>

#include "utils/app_error.h"

namespace qpos {

QString detail::lookupRecordText(const QVariantMap& map, const QString& key, const char* record) {
    const QVariant v = map.value(key);
    // Only a QString passes, so a numeric id such as 5 throws instead of being converted; empty
    // text is accepted.
    if (!v.isValid() || v.isNull() || v.typeId() != QMetaType::QString)
        throw AppError::format(QStringLiteral("%1 field %2 must be text").arg(QLatin1String(record), key));
    return v.toString();
}

Category Category::fromMap(const QVariantMap& map) {
    return {detail::lookupRecordText(map, QStringLiteral("id"), "Category"),
            detail::lookupRecordText(map, QStringLiteral("name"), "Category")};
}

QVariantMap Category::toMap() const { return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}; }

}  // namespace qpos
