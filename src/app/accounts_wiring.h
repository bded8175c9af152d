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

    // The check in front of pairing, joining or leaving a network and the
    // data-clearing actions: the administrator password or an owner/admin PIN.
    DeviceAdminCheck& deviceAdminCheck() { return *deviceAdminCheck_; }
    LoginService& login() { return *login_; }
    // Approves voids, refunds and discount overrides by the chosen manager's
    // PIN, throttled apart from sign-in.
    ManagerApprover& managerApprover() { return *managerApprover_; }
    RolePermissionService& rolePermissions() { return *rolePermissions_; }
    UserRepository& users() { return *users_; }

    std::unique_ptr<UserRepository> users_;
    std::unique_ptr<LoginService> login_;
    std::unique_ptr<RolePermissionService> rolePermissions_;
    std::unique_ptr<AuthViewModel> auth;
    std::unique_ptr<AccessContext> access;
    std::unique_ptr<PrivilegedPinVerifier> pinVerifier;
    std::unique_ptr<FailedAttemptThrottle> approvalThrottle;
    std::unique_ptr<ManagerApprover> managerApprover_;
    QFuture<QString> adminCredential;
    QString adminCredentialFor;
    std::unique_ptr<DeviceAdminCheck> deviceAdminCheck_;
};

}  // namespace qpos
