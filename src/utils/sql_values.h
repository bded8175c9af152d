#pragma once
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace qpos {

// A row map ready to bind: a null QString would be stored as NULL, which the
// NOT NULL text columns refuse (and an ignoring insert would then drop the
// row silently), so null texts become empty texts. Other values stay.
QVariantMap withEmptyTexts(QVariantMap map);
QVariantList withEmptyTexts(QVariantList values);
// The map of these keys to these values (one each, in the same order).
QVariantMap mapOfColumns(const QStringList& keys, const QVariantList& values);

}  // namespace qpos
