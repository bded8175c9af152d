/*
 * Decides who is acting in purchasing code and supplies its ids and clock. The require functions
 * throw before a change begins, treating a null checker as nobody signed in, while the acting
 * functions only work out a name and never refuse.
 */
#include "repositories/purchasing_access.h"

#include <QUuid>

#include "models/role_registry.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/clock.h"

namespace qpos::purchasing_access {

void requireSignedIn(const PermissionChecker* user, const QString& message) {
    if (!user || !user->isSignedIn()) throw AppError::state(message);
}

void requireRight(const PermissionChecker* user, const QString& key, const QString& message) {
    if (!user || !user->isSignedIn() || !user->can(key)) throw AppError::state(message);
}

// Relies on the ordering of ranks: any role ranked 1 or higher may approve.
bool mayApprove(const QString& role) { return RoleRegistry::rank(role) >= 1; }

AuditRecordOptions actingUser(const PermissionChecker* user, const QString& givenName) {
    AuditRecordOptions options;
    if (user && user->isSignedIn()) {
        options.userId = user->currentUserId();
        options.role = user->currentUserRole();
        // A signed-in user with a blank name keeps id and role but takes the given name, or
        // "System".
        const QString name = user->currentUserName().trimmed();
        if (!name.isEmpty()) {
            options.userName = name;
            return options;
        }
    }
    const QString name = givenName.trimmed();
    options.userName = name.isEmpty() ? QStringLiteral("System") : name;
    return options;
}

// The given name wins here, unlike in actingUser(), and the result can be empty.
QString actingName(const PermissionChecker* user, const QString& givenName) {
    const QString name = givenName.trimmed();
    if (!name.isEmpty() || !user) return name;
    return user->currentUserName().trimmed();
}

QString newId(const std::function<QString()>& uuid) {
    if (uuid) return uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const Clock& clockOf(const Clock* clock) { return clock ? *clock : Clock::system(); }

}  // namespace qpos::purchasing_access
