/*
 * Decides whether a sign-in from the network is accepted and builds the user object sent in reply.
 * The two functions share no state: the caller passes the accepted user on to publicUserMap.
 * Refusals come back as fixed texts that leave open which check failed.
 */
#include "services/local_host/local_network_auth.h"

#include "models/module_permissions.h"
#include "repositories/user_repository.h"

namespace qpos {

namespace {

const QString kPinRefused = QStringLiteral("Host rejected login. PIN not found or user is inactive.");
const QString kMissing = QStringLiteral("Host rejected login. Username and password are required.");
const QString kRefused = QStringLiteral("Host rejected login. Check username/password or inactive account.");

// Either match is enough, so a user named " ADMIN " in other case or spacing still counts when the
// trimmed name equals the administrator's.
bool isBuiltInAdmin(const User& user) {
    return user.id == QLatin1String(UserRepository::kAdminId) ||
           user.username.trimmed().compare(QLatin1String(UserRepository::kAdminUsername), Qt::CaseInsensitive) == 0;
}

}  // namespace

Result<User> authenticateLocalNetworkUser(UserRepository& users, const QString& username, const QString& password,
                                          const QString& pin) {
    users.ensureOfflineAdminUser();
    if (!pin.trimmed().isEmpty()) {
        const auto user = users.findActiveUserByPin(pin);
        // The administrator's PIN gets the same answer as an unknown one.
        if (!user || isBuiltInAdmin(*user)) return Result<User>::failure(kPinRefused);
        return Result<User>::success(*user);
    }
    if (username.trimmed().isEmpty() || password.trimmed().isEmpty()) return Result<User>::failure(kMissing);
    // Refused before the password is looked at, so the answer is the same whether or not it was
    // right.
    if (username.trimmed().compare(QLatin1String(UserRepository::kAdminUsername), Qt::CaseInsensitive) == 0)
        return Result<User>::failure(kRefused);
    const auto checked = users.tryLocalLogin(username, password);
    if (!checked || !checked->isSuccess() || !checked->data() || isBuiltInAdmin(*checked->data()))
        return Result<User>::failure(kRefused);
    return *checked;
}

LocalHostProtocol::Ordered publicUserMap(const User& user) {
    // An explicit module map wins, then the role's defaults for a "local" user, then the general
    // defaults.
    ModuleMap modules = ModulePermissions::defaults();
    if (ModulePermissions::hasExplicitModuleMap(user.modulePermissionsJson))
        modules = ModulePermissions::normalize(user.modulePermissionsJson);
    else if (user.source == QLatin1String("local"))
        modules = ModulePermissions::localRoleDefaults(user.role);
    LocalHostProtocol::Ordered permissions = LocalHostProtocol::Ordered::object();
    // Each known key is written, with false where the map has none.
    for (const QString& key : ModulePermissions::keys()) permissions[key.toStdString()] = modules.value(key, false);
    return LocalHostProtocol::Ordered{
        {"id", user.id.toStdString()},
        {"name", user.name.toStdString()},
        {"username", user.username.toStdString()},
        {"role", user.role.toStdString()},
        {"is_active", user.isActive},
        {"source", "local_host"},
        {"sync_status", "synced"},
        {"module_permissions", permissions},
    };
}

}  // namespace qpos
