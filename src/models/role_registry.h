#pragma once

#include <QString>
#include <QStringList>

namespace qpos {

// The fixed catalogue of role keys. Role texts are never compared raw: they
// are normalised to a key first ("Store Admin" -> admin, "Head - Chef" -> head_chef).
class RoleRegistry {
public:
    // The eleven role keys in their fixed order (also the sort order of roles).
    static const QStringList& keys();
    static QString normalize(const QString& text);
    static bool isKnown(const QString& text);
    // The display label of normalize(text); a custom role is title-cased.
    static QString label(const QString& text);

private:
    static QString titleCase(const QString& key);
};

}  // namespace qpos
