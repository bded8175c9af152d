#pragma once
#include <QVariantMap>

namespace qpos {

// A row map ready to bind: a null QString would be stored as NULL, which the
// NOT NULL text columns refuse (and an ignoring insert would then drop the
// row silently), so null texts become empty texts. Other values stay.
QVariantMap withEmptyTexts(QVariantMap map);

}  // namespace qpos
