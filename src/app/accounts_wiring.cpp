#include "app/accounts_wiring.h"
#include <QFutureWatcher>
#include <QTimer>
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/local_host_wiring.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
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
#include "viewmodels/access_context.h"
#include "viewmodels/app_access_context.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

AccountsPart::AccountsPart() = default;
AccountsPart::~AccountsPart() = default;

// The users, their sign-in, roles and the PIN checks of approvals.
void AppServices::setupAccounts() {
    {
        UserRepository::Options userOptions;
        // The first start's administrator credential is derived on a worker
        // while the rest of start-up runs; the sign-in screen asks for it later.
        userOptions.precomputedAdminCredential = [this](const QString& password) {
            if (!accounts_->adminCredential.isValid() || password != accounts_->adminCredentialFor) return QString();
            return accounts_->adminCredential.result();
        };
        // A password supplied to this start is the one the administrator gets,
        // however late the account is made.
        const QString supplied = qEnvironmentVariable(UserRepository::kInitialAdminPasswordVariable);
        if (!supplied.trimmed().isEmpty()) userOptions.initialAdminPassword = [supplied] { return supplied; };
        accounts_->users_ =
            std::make_unique<UserRepository>(database_, *core_->audit_, *core_->authStore, *core_->hasher, userOptions);
        if (!supplied.trimmed().isEmpty() && database_.isOpen() && !accounts_->users_->adminHasCredential()) {
            accounts_->adminCredentialFor = supplied;
            accounts_->adminCredential = core_->hasher->hashPasswordAsync(supplied);
        }
    }
    accounts_->login_ = std::make_unique<LoginService>(*accounts_->users_);
    accounts_->rolePermissions_ = std::make_unique<RolePermissionService>(database_, *core_->audit_, *core_->hasher);
    accounts_->rolePermissions_->setThrottle(core_->throttle.get());
    // Compliance switches change only for a signed-in owner or admin; the
    // service verifies the owner PIN itself for a change that weakens them.
    accounts_->pinVerifier = std::make_unique<UserPinVerifier>(*accounts_->users_);
    accounts_->deviceAdminCheck_ = std::make_unique<DeviceAdminCheck>(
        DeviceAdminCheck::Dependencies{*accounts_->users_, *accounts_->pinVerifier, core_->throttle.get()});
    accounts_->approvalThrottle =
        std::make_unique<FailedAttemptThrottle>(database_, QStringLiteral("manager_approval"));
    accounts_->managerApprover_ = std::make_unique<ManagerApprover>(
        ManagerApprover::Dependencies{*accounts_->pinVerifier, *core_->audit_, accounts_->approvalThrottle.get()});
}

void AppServices::whenAdminCredentialReady(QObject* context, std::function<void()> then) {
    if (!accounts_->adminCredential.isValid() || accounts_->adminCredential.isFinished()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, context, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(accounts_->adminCredential);
}

AuthViewModel& AppServices::auth() {
    if (!accounts_->auth) {
        AuthViewModel::Options authOptions;
        authOptions.throttle = core_->throttle.get();
        authOptions.deviceRole = [this] { return core_->settingsRepository_->getSettings().syncDeviceRole; };
        authOptions.withdrawnDeviceStatus = [this]() -> std::optional<QString> {
            const QString authorised = core_->session_->value(QLatin1String(SessionKeys::kDeviceAuthorized))
                                           .value_or(QString())
                                           .trimmed()
                                           .toLower();
            if (authorised != QLatin1String("false") && authorised != QLatin1String("0")) return std::nullopt;
            return core_->session_->value(QLatin1String(SessionKeys::kDeviceStatus)).value_or(QString());
        };
        accounts_->auth = std::make_unique<AuthViewModel>(*accounts_->login_, *accounts_->rolePermissions_,
                                                          host_->branchTerminals_.get(), authOptions);
        // The session is restored by the first screen (the splash), not here.
        accounts_->auth->revisions().follow(core_->refresh_.get());
        proxies_.made("AuthViewModel");
    }
    return *accounts_->auth;
}

AccessContext& AppServices::access() {
    if (!accounts_->access)
        accounts_->access = std::make_unique<AppAccessContext>(auth(), settings(), compliance_->complianceViewModel());
    return *accounts_->access;
}

}  // namespace qpos
