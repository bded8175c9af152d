#pragma once

#include <QString>
#include <optional>

#include "models/user.h"
#include "utils/result.h"

namespace qpos {

class RolePermissionService;
class UserRepository;

// Creating, editing, deleting users and resetting their passwords, checked
// here whatever screen asks: the acting user must hold "admin.manage_users",
// may not assign a role above their own (the built-in administrator alone
// may assign Owner: a new shop's first owner is made there), and may not
// change a user whose role ranks above their own. Each change is audited
// with the acting user.
class UserManagementService {
public:
    static constexpr const char* kNoPermission = "You do not have permission to manage users.";

    UserManagementService(UserRepository& users, RolePermissionService& roles) : users_(users), roles_(roles) {}

    Result<User> saveUser(const std::optional<User>& actor, const User& user,
                          const std::optional<QString>& plainPassword = std::nullopt);
    Result<void> deleteUser(const std::optional<User>& actor, const QString& userId);
    Result<void> resetUserPassword(const std::optional<User>& actor, const QString& userId, const QString& newPassword);

    // The refusal for `actor` changing the stored user `targetId` ("" for a
    // new user) to `newRole` ("" when the role does not change); none when allowed.
    std::optional<QString> refusal(const std::optional<User>& actor, const QString& targetId, const QString& newRole);

private:
    void audit(const std::optional<User>& actor, const QString& action, const QString& reason, bool securityEvent);

    UserRepository& users_;
    RolePermissionService& roles_;
};

}  // namespace qpos
