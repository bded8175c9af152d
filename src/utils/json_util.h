#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace qpos {

// An object whose members keep the order given. It may also be nested as a
// value: QVariant::fromValue(JsonFields{...}).
using JsonFields = QList<std::pair<QString, QVariant>>;

// Compact JSON text through QJsonDocument (members in key order). Date-times
// are written as ISO timestamps; nested JsonFields become objects.
QString toJsonText(const QVariantMap& map);
QString toJsonText(const QVariantList& list);

// Parsing; nothing when the text is not valid JSON of that shape.
std::optional<QVariantMap> parseJsonObject(const QString& text);
std::optional<QVariantList> parseJsonArray(const QString& text);

// Writes JSON with nlohmann::ordered_json, for formats that fix the member
// order or the indentation. `indent` < 0 gives compact text ("a":1,"b":2),
// otherwise that many spaces per level with ": " after each key. Doubles keep
// a ".0" when whole ("12.0"); integers stay integers; non-finite doubles are
// null; maps are written in key order, JsonFields in their own order.
QString writeOrdered(const JsonFields& fields, int indent = -1);
QString writeOrdered(const QVariant& value, int indent = -1);

}  // namespace qpos
