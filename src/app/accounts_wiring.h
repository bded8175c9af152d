#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The users and their sign-in, roles and approvals.
class AccountsPart {
public:
    AccountsPart(AppDatabase& database, CorePart& core, ProxyEntries& proxies);
    ~AccountsPart();

    // Its setup, run by AppServices in start-up order.
    void setupAccounts();
    // Waits for the first start's administrator credential still being
    // derived, when there is one; AppServices calls it before its parts go.
    void waitForAdminCredential();

    // ---- built on first use ----------------------------------------------
    // Runs `then` on the event loop once the first start's administrator
    // credential (derived on a worker, deliberately slow) is ready, at once
    // when none is being derived; never once `context` is gone. What asks
    // whether the administrator exists waits here instead of blocking.
    void whenAdminCredentialReady(QObject* context, std::function<void()> then);
    AuthViewModel& auth();
    // The signed-in user's rights, for services that check them.
    const PermissionChecker& signedInUser() const { return *permissionChecker; }
    // Signs the signed-in user out; nothing when nobody is signed in (the
    // sign-in's view model is not made for it).
    void signOutIfSignedIn();

    // ---- built at start --------------------------------------------------

    // The audit trail's guarded reads, exports and retention choice.
    AuditExportService& auditExports() { return *auditExports_; }
    // This device's terminal: registration, heartbeat and the sign-in rules it
    // sets. Changed terminals are queued for sync once the compliance part's
    // setup has handed it the offline queue.
    BranchTerminalService& branchTerminals() { return *branchTerminals_; }
    // The check in front of pairing, joining or leaving a network and the
    // data-clearing actions: the administrator password or an owner/admin PIN.
    DeviceAdminCheck& deviceAdminCheck() { return *deviceAdminCheck_; }
    LoginService& login() { return *login_; }
    // Approves voids, refunds and discount overrides by the chosen manager's
    // PIN, throttled apart from sign-in.
    ManagerApprover& managerApprover() { return *managerApprover_; }
    // The owner/admin PIN check the compliance and BIR profile services run themselves.
    PrivilegedPinVerifier& pinVerifier() { return *pinVerifier_; }
    RolePermissionService& rolePermissions() { return *rolePermissions_; }
    UserRepository& users() { return *users_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    ProxyEntries& proxies_;

    std::unique_ptr<UserRepository> users_;
    std::unique_ptr<LoginService> login_;
    std::unique_ptr<RolePermissionService> rolePermissions_;
    std::unique_ptr<PrivilegedPinVerifier> pinVerifier_;
    std::unique_ptr<BranchTerminalService> branchTerminals_;
    std::unique_ptr<AuthViewModel> auth_;
    std::unique_ptr<FailedAttemptThrottle> approvalThrottle;
    std::unique_ptr<ManagerApprover> managerApprover_;
    QFuture<QString> adminCredential;
    QString adminCredentialFor;
    std::unique_ptr<DeviceAdminCheck> deviceAdminCheck_;
    std::unique_ptr<PermissionChecker> permissionChecker;
    std::unique_ptr<AuditExportService> auditExports_;
};

}  // namespace qpos
