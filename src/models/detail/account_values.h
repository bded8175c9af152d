#pragma once

// The lenient readers of the account state the backend sends (promotions and
// loyalty settings).

#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <optional>

namespace qpos::detail::account {

// The first member among the keys whose value is not null.
QVariant firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys);
// Booleans, numbers and the texts yes/no, on/off, enabled/disabled,
// active/inactive, 1/0, true/false; anything else gives the fallback.
bool readBool(const QVariant& v, bool fallback);
// A number truncated toward zero or an integer text; anything else none.
std::optional<int> readInt(const QVariant& v);
// A number or a decimal text; anything else the fallback.
double readDouble(const QVariant& v, double fallback);
// A map, or a text holding a JSON object; anything else an empty map.
QVariantMap decodeMap(const QVariant& v);

}  // namespace qpos::detail::account
