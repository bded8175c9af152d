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
    // The standing of a role in user management: owner 3, admin 2, manager 1,
    // every other role (custom ones too) 0. Nobody assigns a role of a higher
    // rank than their own or changes a user whose role ranks higher.
    static int rank(const QString& text);
    // The refusal for `actorRole` changing a user of `targetRole` (empty when
    // there is none yet) to `newRole`; empty when allowed.
    static QString userChangeRefusal(const QString& actorRole, const QString& targetRole, const QString& newRole);

private:
    static QString titleCase(const QString& key);
};

}  // namespace qpos
