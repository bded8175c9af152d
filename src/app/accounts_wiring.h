#pragma once

#include <QFuture>
#include <QString>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The users and their sign-in, roles and approvals.
struct AccountsPart {
    AccountsPart();
    ~AccountsPart();

    std::unique_ptr<UserRepository> users;
    std::unique_ptr<LoginService> login;
    std::unique_ptr<RolePermissionService> rolePermissions;
    std::unique_ptr<AuthViewModel> auth;
    std::unique_ptr<AccessContext> access;
    std::unique_ptr<PrivilegedPinVerifier> pinVerifier;
    std::unique_ptr<FailedAttemptThrottle> approvalThrottle;
    std::unique_ptr<ManagerApprover> managerApprover;
    QFuture<QString> adminCredential;
    QString adminCredentialFor;
    std::unique_ptr<DeviceAdminCheck> deviceAdminCheck;
};

}  // namespace qpos
