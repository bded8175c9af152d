#include "services/user_management_service.h"

#include "models/role_registry.h"
#include "repositories/user_repository.h"
#include "services/role_permission_service.h"

namespace qpos {

std::optional<QString> UserManagementService::refusal(const std::optional<User>& actor, const QString& targetId,
                                                      const QString& newRole) {
    const QString key = QStringLiteral("admin.manage_users");
    if (!actor ||
        !(RolePermissionService::hasFixedGrants(actor->role) || roles_.effectivePermissions(*actor).value(key, false)))
        return QString::fromLatin1(kNoPermission);
    QString targetRole;
    if (!targetId.isEmpty()) {
        if (const auto stored = users_.findById(targetId)) targetRole = stored->role;
    }
    // The built-in administrator makes a new shop's first owner, so it may
    // assign the Owner role; every other rank rule holds for it too.
    const bool builtInAdmin = actor->id == QLatin1String(UserRepository::kAdminId);
    const bool ownerAssigned = RoleRegistry::normalize(newRole) == QLatin1String("owner");
    const QString refused =
        RoleRegistry::userChangeRefusal(actor->role, targetRole, builtInAdmin && ownerAssigned ? QString() : newRole);
    if (!refused.isEmpty()) return refused;
    return std::nullopt;
}

Result<User> UserManagementService::saveUser(const std::optional<User>& actor, const User& user,
                                             const std::optional<QString>& plainPassword) {
    const QString role = user.role.trimmed().isEmpty() ? QStringLiteral("cashier") : user.role;
    if (auto refused = refusal(actor, user.id, role)) return Result<User>::failure(*refused);
    const bool isNew = user.id.isEmpty();
    auto result = users_.saveUser(user, plainPassword);
    if (result.isSuccess())
        audit(actor, isNew ? QStringLiteral("CREATE_USER") : QStringLiteral("EDIT_USER"), user.username, false);
    return result;
}

Result<void> UserManagementService::deleteUser(const std::optional<User>& actor, const QString& userId) {
    if (auto refused = refusal(actor, userId, {})) return Result<void>::failure(*refused);
    auto result = users_.deleteUser(userId);
    if (result.isSuccess()) audit(actor, QStringLiteral("DELETE_USER"), userId, true);
    return result;
}

Result<void> UserManagementService::resetUserPassword(const std::optional<User>& actor, const QString& userId,
                                                      const QString& newPassword) {
    if (auto refused = refusal(actor, userId, {})) return Result<void>::failure(*refused);
    auto result = users_.resetUserPassword(newPassword, userId);
    if (result.isSuccess()) audit(actor, QStringLiteral("PASSWORD_RESET"), userId, true);
    return result;
}

void UserManagementService::audit(const std::optional<User>& actor, const QString& action, const QString& reason,
                                  bool securityEvent) {
    AuthEventDetails d;
    d.userId = actor ? actor->id : QString();
    d.userName = actor ? actor->name : QStringLiteral("System");
    d.role = actor ? actor->role : QString();
    d.reason = reason;
    d.securityEvent = securityEvent;
    users_.recordAuthEvent(action, d);
}

}  // namespace qpos
