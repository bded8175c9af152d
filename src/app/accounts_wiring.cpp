#include "app/accounts_wiring.h"
#include <QTimer>
#include "app/core_wiring.h"
#include "repositories/permission_checker.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "services/branch_terminal_service.h"
#include "services/device_admin_check.h"
#include "services/failed_attempt_throttle.h"
#include "services/login_service.h"
#include "services/manager_approver.h"
#include "services/privileged_pin_verifier.h"
#include "services/role_permission_service.h"
#include "services/session_auth_store.h"
#include "services/session_service.h"
#include "utils/credentials.h"
#include "utils/worker.h"
#include "viewmodels/auth_viewmodel.h"

namespace qpos {

AccountsPart::AccountsPart(AppDatabase& database, CorePart& core, ProxyEntries& proxies)
    : database_(database), core_(core), proxies_(proxies) {}
AccountsPart::~AccountsPart() = default;

namespace {
// The catalogue's view of the signed-in user.
class AuthPermissionChecker : public PermissionChecker {
public:
    // Asks for the view model only when a right is checked, so making the
    // services does not make it.
    explicit AuthPermissionChecker(std::function<AuthViewModel&()> auth) : auth_(std::move(auth)) {}
    bool can(const QString& key) const override { return auth_().can(key); }
    QString currentUserId() const override { return auth_().currentUser() ? auth_().currentUser()->id : QString(); }
    QString currentUserName() const override { return auth_().currentUser() ? auth_().currentUser()->name : QString(); }
    QString currentUserRole() const override { return auth_().role(); }

private:
    std::function<AuthViewModel&()> auth_;
};
}  // namespace

// The users, their sign-in, roles and the PIN checks of approvals, this
// device's terminal whose rules sign-in takes, the signed-in user's rights and
// the audit trail's guarded exports over them.
void AccountsPart::setupAccounts() {
    {
        UserRepository::Options userOptions;
        // The first start's administrator credential is derived on a worker
        // while the rest of start-up runs; the sign-in screen asks for it later.
        userOptions.precomputedAdminCredential = [this](const QString& password) {
            if (!adminCredential.isValid() || password != adminCredentialFor) return QString();
            return adminCredential.result();
        };
        // A password supplied to this start is the one the administrator gets,
        // however late the account is made.
        const QString supplied = qEnvironmentVariable(UserRepository::kInitialAdminPasswordVariable);
        if (!supplied.trimmed().isEmpty()) userOptions.initialAdminPassword = [supplied] { return supplied; };
        users_ =
            std::make_unique<UserRepository>(database_, core_.audit(), core_.authStore(), core_.hasher(), userOptions);
        if (!supplied.trimmed().isEmpty() && database_.isOpen() && !users_->adminHasCredential()) {
            adminCredentialFor = supplied;
            adminCredential = core_.hasher().hashPasswordAsync(supplied);
        }
    }
    login_ = std::make_unique<LoginService>(*users_);
    rolePermissions_ = std::make_unique<RolePermissionService>(database_, core_.audit(), core_.hasher());
    rolePermissions_->setThrottle(&core_.throttle());
    // Compliance switches change only for a signed-in owner or admin; the
    // service verifies the owner PIN itself for a change that weakens them.
    pinVerifier_ = std::make_unique<UserPinVerifier>(*users_);
    deviceAdminCheck_ =
        std::make_unique<DeviceAdminCheck>(DeviceAdminCheck::Dependencies{*users_, *pinVerifier_, &core_.throttle()});
    // Branches and terminals: changes by a settings manager, or at checkout
    // approved by an owner's PIN (throttled with the other PIN checks).
    {
        BranchTerminalService::Dependencies terminalDeps{database_, core_.session(), core_.audit(), *rolePermissions_};
        terminalDeps.pins = pinVerifier_.get();
        terminalDeps.throttle = &core_.throttle();
        branchTerminals_ = std::make_unique<BranchTerminalService>(terminalDeps);
    }
    approvalThrottle =
        std::make_unique<FailedAttemptThrottle>(database_, QStringLiteral("manager_approval"));
    managerApprover_ = std::make_unique<ManagerApprover>(
        ManagerApprover::Dependencies{*pinVerifier_, core_.audit(), approvalThrottle.get()});
    permissionChecker = std::make_unique<AuthPermissionChecker>([this]() -> AuthViewModel& { return auth(); });
    auditExports_ = std::make_unique<AuditExportService>(core_.audit(), permissionChecker.get());
}

void AccountsPart::whenAdminCredentialReady(QObject* context, std::function<void()> then) {
    if (!adminCredential.isValid() || adminCredential.isFinished()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    onFinished(adminCredential, context, std::move(then));
}

void AccountsPart::waitForAdminCredential() {
    if (adminCredential.isValid()) adminCredential.waitForFinished();
}

void AccountsPart::signOutIfSignedIn() {
    if (auth_ && auth_->currentUser()) auth_->logout();
}

AuthViewModel& AccountsPart::auth() {
    if (!auth_) {
        AuthViewModel::Options authOptions;
        authOptions.throttle = &core_.throttle();
        authOptions.deviceRole = [this] { return core_.settingsRepository().getSettings().syncDeviceRole; };
        authOptions.withdrawnDeviceStatus = [this]() -> std::optional<QString> {
            const QString authorised = core_.session()
                                           .value(QLatin1String(SessionKeys::kDeviceAuthorized))
                                           .value_or(QString())
                                           .trimmed()
                                           .toLower();
            if (authorised != QLatin1String("false") && authorised != QLatin1String("0")) return std::nullopt;
            return core_.session().value(QLatin1String(SessionKeys::kDeviceStatus)).value_or(QString());
        };
        auth_ = std::make_unique<AuthViewModel>(*login_, *rolePermissions_, branchTerminals_.get(), authOptions);
        // The session is restored by the first screen (the splash), not here.
        auth_->revisions().follow(&core_.refresh());
        proxies_.made("AuthViewModel");
    }
    return *auth_;
}

}  // namespace qpos
