#pragma once

#include <QSet>
#include <QString>

#include "local_db/schema/schema.h"
#include "models/role_registry.h"
#include "repositories/permission_checker.h"

namespace qpos::test {

// A signed-in user answered as the application answers on a new database:
// owner and admin hold every key (as AuthViewModel::can), any other system
// role its default grants, a role outside the list nothing; `rights` adds
// keys and `revoked` takes them away. With no id nobody is signed in and
// nothing is held.
struct RoleDefaultUser : PermissionChecker {
    QString id = QStringLiteral("u-owner"), name = QStringLiteral("Olive Owner"), role = QStringLiteral("owner");
    QSet<QString> rights;
    QSet<QString> revoked;

    bool can(const QString& key) const override {
        if (!isSignedIn() || revoked.contains(key)) return false;
        const QString code = RoleRegistry::normalize(role);
        if (code == QLatin1String("owner") || code == QLatin1String("admin")) return true;
        return rights.contains(key) || schema::isDefaultRoleGrant(code, key);
    }
    QString currentUserId() const override { return id; }
    QString currentUserName() const override { return name; }
    QString currentUserRole() const override { return role; }
};

}  // namespace qpos::test
