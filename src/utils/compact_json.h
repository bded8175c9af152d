#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace qpos {

// Appends the compact JSON text of `value`: the same bytes as
// QJsonDocument::toJson(Compact) of QJsonValue::fromVariant(value), written
// straight from the variant. Building a QJsonDocument for every record of a
// reply of hundreds of megabytes spent most of its time allocating; this
// writes the common types (null, bools, integers, doubles, strings, string
// lists, lists and maps) directly and only the rarer ones take the long way.
void appendCompactJson(QByteArray& out, const QVariant& value);

// The compact JSON text of the map of these keys to these values (one each),
// written from the lists: the same text as of the map itself.
QString compactJsonObject(const QStringList& keys, const QVariantList& values);
// The compact JSON text of the map.
QString compactJsonText(const QVariantMap& map);

// The texts as one compact JSON array, for a statement that reads them
// through json_each: one value bound, however many it reads.
QString compactJsonArray(const QStringList& texts);

}  // namespace qpos
