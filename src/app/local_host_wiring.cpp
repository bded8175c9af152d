#include "app/local_host_wiring.h"
#include "app/accounts_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/branch_terminal_service.h"
#include "services/failed_attempt_throttle.h"
#include "services/local_host/kds_local_network_service.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/offline_compliance_service.h"
#include "services/privileged_pin_verifier.h"
#include "services/role_permission_service.h"
#include "services/session_service.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/left_out_sales_text.h"
#include "viewmodels/local_host_join_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"
#include "widgets/app_messenger.h"

namespace qpos {

LocalHostPart::LocalHostPart() = default;
LocalHostPart::~LocalHostPart() = default;

// This terminal in the shop's network: the local host and sign-in through a
// joined host, its catalogue and sale exchange, and this device's terminal.
void AppServices::setupLocalHost() {
    {
        host_->localHostHttp = std::make_unique<LocalHostHttp>();
        // The host's certificate folder; without one the host cannot start.
        QString identityFolder;
        try {
            identityFolder = AppDatabase::getWritableAppDataPath(QStringLiteral("local_host"));
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << "No folder for the local host certificate:" << errorText(e);
        }
        auto localNetwork = std::make_unique<KdsLocalNetworkService>(
            KdsLocalNetworkService::Dependencies{.users = *accounts_->users_,
                                                 .clock = Clock::system(),
                                                 .identityFolder = identityFolder,
                                                 .audit = core_->audit_.get(),
                                                 .http = host_->localHostHttp.get(),
                                                 .localIp = {},
                                                 .session = core_->session_.get()});
        host_->localNetwork_ = localNetwork.get();
        host_->localHost = std::move(localNetwork);
        host_->localHostSignIn = std::make_unique<LocalHostSignIn>(
            LocalHostSignIn::Dependencies{database_, *accounts_->users_, *core_->session_, *host_->localHostHttp,
                                          [this](const QJsonObject& o) {
                                              if (host_->localHostCatalog_) host_->localHostCatalog_->store(o);
                                          },
                                          [this]() -> std::shared_ptr<LocalHostCatalogReceiver> {
                                              if (!host_->localHostCatalog_) return nullptr;
                                              return host_->localHostCatalog_->receiver();
                                          },
                                          [this](const QString& branch, const QString& code) {
                                              if (host_->branchTerminals_)
                                                  host_->branchTerminals_->registerAssignedTerminal(branch, code);
                                          },
                                          [this](const QJsonObject& o, QObject* guard) {
                                              if (!host_->localHostCatalog_) return QtFuture::makeReadyFuture();
                                              return host_->localHostCatalog_->fetchMedia(o, guard);
                                          },
                                          [this] { tellSignInLeftOut(); }});
        accounts_->login_->setLocalHostClient(host_->localHostSignIn.get());
    }
    host_->localHostCatalog_ = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
        database_, *counter_->transactions_, *core_->session_, *host_->localHostHttp,
        [this] { return LocalHostAddress::clientTarget(accounts_->users_->localSettings()); }});
    // Each sale stored on a client terminal goes to its local host at once.
    host_->localHostSales = std::make_unique<LocalHostSaleSubmission>(LocalHostSaleSubmission::Dependencies{
        *counter_->transactions_, *host_->localNetwork_, [this] { return accounts_->users_->localSettings(); }});
    // Branches and terminals: changes by a settings manager, or at checkout
    // approved by an owner's PIN (throttled with the other PIN checks).
    {
        BranchTerminalService::Dependencies terminalDeps{database_, *core_->session_, *core_->audit_,
                                                         *accounts_->rolePermissions_};
        terminalDeps.pins = accounts_->pinVerifier.get();
        terminalDeps.throttle = core_->throttle.get();
        terminalDeps.syncQueue = compliance_->offlineCompliance_.get();
        host_->branchTerminals_ = std::make_unique<BranchTerminalService>(terminalDeps);
    }
    {
        LocalHostDataAccess hostData;
        hostData.db = &database_;
        hostData.transactions = counter_->transactions_.get();
        hostData.shifts = counter_->shiftRepository_.get();
        hostData.refresh = core_->refresh_.get();
        hostData.may = [this](const QString& userId, const QString&, const QString& permission) {
            return accounts_->rolePermissions_->userCan(userId, permission);
        };
        hostData.deviceId = [this] { return core_->session_->getOrCreateDeviceId(); };
        host_->localNetwork_->setDataAccess(std::move(hostData));
    }
}

void AppServices::tellSignInLeftOut() {
    // The received sales a sign-in's import left out (their invoice numbers
    // held by other sales here) are said on the message bar and kept in the
    // sync logs, where the Sync Center counts them.
    if (!host_->localHostCatalog_) return;
    const QStringList leftOut = host_->localHostCatalog_->lastSalesLeftOut();
    if (leftOut.isEmpty()) return;
    const QString text = QStringLiteral("Products loaded from the host. ") + leftOutSalesSentence(leftOut);
    compliance_->offlineCompliance().recordFinishedRun(QString::fromLatin1(kHostImportAction), true, text, 0, 0,
                                                       int(leftOut.size()));
    AppMessenger::showMessage(text);
}

LocalHostJoinViewModel& AppServices::localHostJoin() {
    if (!host_->localHostJoin)
        host_->localHostJoin = std::make_unique<LocalHostJoinViewModel>(LocalHostJoinViewModel::Dependencies{
            *host_->localNetwork_, settings(), *core_->session_, [this] { auth().logout(); }});
    return *host_->localHostJoin;
}

}  // namespace qpos
