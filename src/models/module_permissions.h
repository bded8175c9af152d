#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qpos {

// A module map: module key -> enabled. Maps built here hold all 47 keys;
// keys() gives their fixed order, which encode() keeps.
using ModuleMap = QMap<QString, bool>;

class ModulePermissions {
public:
    static const QStringList& keys();
    // All 47 keys off.
    static ModuleMap defaults();
    // Compact JSON object of the 47 keys in list order; a missing key is false,
    // keys that are not module keys are dropped.
    static QString encode(const ModuleMap& map);
    // The map a local user gets when no explicit map is stored for him.
    static ModuleMap localRoleDefaults(const QString& role);
    // The full map read from a JSON text or an already decoded map
    // (QVariantMap / QJsonObject); anything unreadable gives defaults().
    static ModuleMap normalize(const QVariant& value);
    // True when the value holds a non-empty module object in an accepted shape.
    static bool hasExplicitModuleMap(const QVariant& value);
    static bool isEnabled(const ModuleMap& map, const QString& key) { return map.value(key, false); }
};

}  // namespace qpos
