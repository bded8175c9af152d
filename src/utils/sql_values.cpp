#include "utils/sql_values.h"

#include <QString>

namespace qpos {

QVariantMap withEmptyTexts(QVariantMap map) {
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->typeId() == QMetaType::QString && it->toString().isNull()) *it = QString::fromLatin1("");
    return map;
}

}  // namespace qpos
