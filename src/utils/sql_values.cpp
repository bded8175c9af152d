/*
 * Prepares values for SQL binding by replacing null strings with empty ones, and pairs column
 * names with values.
 */
#include "utils/sql_values.h"

#include <QString>

namespace qpos {

QVariantMap withEmptyTexts(QVariantMap map) {
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->typeId() == QMetaType::QString && it->toString().isNull()) *it = QString::fromLatin1("");
    return map;
}

QVariantList withEmptyTexts(QVariantList values) {
    for (QVariant& v : values)
        if (v.typeId() == QMetaType::QString && v.toString().isNull()) v = QString::fromLatin1("");
    return values;
}

QVariantMap mapOfColumns(const QStringList& keys, const QVariantList& values) {
    QVariantMap map;
    // Stops at the shorter list, so surplus keys or values are dropped; a repeated key keeps its
    // last value.
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) map.insert(keys.at(i), values.at(i));
    return map;
}

}  // namespace qpos
