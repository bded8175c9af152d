#include "services/privileged_pin_verifier.h"

#include "models/role_registry.h"
#include "repositories/user_repository.h"

namespace qpos {

bool isOwnerOrAdminRole(const QString& role) {
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("owner") || r == QLatin1String("admin");
}

std::optional<PrivilegedApprover> UserPinVerifier::approverForPin(const QString& pin) {
    if (pin.trimmed().isEmpty()) return std::nullopt;
    const auto user = users_.findActiveUserByPin(pin);
    if (!user || !isOwnerOrAdminRole(user->role)) return std::nullopt;
    return PrivilegedApprover{user->id, user->name, RoleRegistry::normalize(user->role)};
}

}  // namespace qpos
