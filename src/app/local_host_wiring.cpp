/*
 * Sets up this terminal's place in the shop's local network and links it to the other parts. Setup
 * makes the HTTP object and the network, then sign-in, the catalogue import and the sale
 * submission, and finally gives the network access to the shop's data. The core part receives the
 * host control, the login service the sign-in client and the counter part the sale submission.
 * After a sign-in, sales that the import left out are reported; the join view model is built
 * later, on request.
 */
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
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_address.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_sale_submission.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/local_host_control.h"
#include "services/login_service.h"
#include "services/offline_compliance_service.h"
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

// Only stores the references. The network, the catalogue and the sale submission do not exist
// until setupLocalHost() has run, and the accessors dereference them without a test.
LocalHostPart::LocalHostPart(AppDatabase& database, CorePart& core, AccountsPart& accounts, CompliancePart& compliance,
                             CounterPart& counter, ProxyEntries& proxies)
    : database_(database),
      core_(core),
      accounts_(accounts),
      compliance_(compliance),
      counter_(counter),
      proxies_(proxies) {}
LocalHostPart::~LocalHostPart() = default;

// This terminal in the shop's network: the local host and sign-in through a
// joined host, its catalogue and sale exchange.
void LocalHostPart::setupLocalHost() {
    {
        // Made first because the network, the sign-in and the catalogue import are all given this
        // one object.
        localHostHttp = std::make_unique<LocalHostHttp>();
        // The host's certificate folder; without one the host cannot start.
        QString identityFolder;
        try {
            identityFolder = AppDatabase::getWritableAppDataPath(QStringLiteral("local_host"));
        } catch (const std::exception& e) {
            // The error is logged and the folder stays empty, so setup goes on and the sign-in,
            // catalogue and sale links are still made.
            qCWarning(lcApp).noquote() << "No folder for the local host certificate:" << errorText(e);
        }
        auto localNetwork =
            std::make_unique<LocalHostNetwork>(LocalHostNetwork::Dependencies{.users = accounts_.users(),
                                                                              .clock = Clock::system(),
                                                                              .identityFolder = identityFolder,
                                                                              .audit = &core_.audit(),
                                                                              .http = localHostHttp.get(),
                                                                              .localIp = {},
                                                                              .session = &core_.session()});
        // The typed pointer is taken before the move, which leaves the local variable null.
        // `localHost` owns the object through its control interface, while `localNetwork_` gives
        // access to the full type without owning it.
        localNetwork_ = localNetwork.get();
        localHost = std::move(localNetwork);
        core_.setLocalHostControl(*localHost);
        localHostSignIn = std::make_unique<LocalHostSignIn>(
            LocalHostSignIn::Dependencies{database_, accounts_.users(), core_.session(), *localHostHttp,
                                          [this](const QJsonObject& o) {
                                              // The catalogue import is made further down, after
                                              // the sign-in object, so these callbacks look at the
                                              // member each time they run. Without it, a received
                                              // catalogue is not stored.
                                              if (localHostCatalog_) localHostCatalog_->store(o);
                                          },
                                          [this]() -> std::shared_ptr<LocalHostCatalogReceiver> {
                                              // A null receiver tells the sign-in code that there
                                              // is no import to receive the data.
                                              if (!localHostCatalog_) return nullptr;
                                              return localHostCatalog_->receiver();
                                          },
                                          [this](const QString& branch, const QString& code) {
                                              accounts_.branchTerminals().registerAssignedTerminal(branch, code);
                                          },
                                          [this](const QJsonObject& o, QObject* guard) {
                                              // An already finished future lets a caller that
                                              // waits for the media carry on at once.
                                              if (!localHostCatalog_) return QtFuture::makeReadyFuture();
                                              return localHostCatalog_->fetchMedia(o, guard);
                                          },
                                          [this] { tellSignInLeftOut(); }});
        // The login service gets a plain pointer; this part keeps ownership of the sign-in object.
        accounts_.login().setLocalHostClient(localHostSignIn.get());
    }
    // The host's address is worked out from the local settings on each request, so a terminal
    // joined to another host later needs no new import object.
    localHostCatalog_ = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
        database_, counter_.transactions(), core_.session(), *localHostHttp,
        [this] { return LocalHostAddress::clientTarget(accounts_.users().localSettings()); }});
    // Each sale stored on a client terminal goes to its local host at once.
    localHostSales = std::make_unique<LocalHostSaleSubmission>(LocalHostSaleSubmission::Dependencies{
        counter_.transactions(), localNetwork_->client(), [this] { return accounts_.users().localSettings(); }});
    // From here on the counter part can reach the submission object, which this part still owns.
    counter_.setLocalHostSales(*localHostSales);
    {
        // The network was made before this access was filled in, so it receives its data sources
        // in this separate last step.
        LocalHostDataAccess hostData;
        hostData.db = &database_;
        hostData.transactions = &counter_.transactions();
        hostData.shifts = &counter_.shiftRepository();
        hostData.refresh = &core_.refresh();
        // The answer comes from the role permissions kept on this terminal, looked up anew for
        // each question.
        hostData.may = [this](const QString& userId, const QString&, const QString& permission) {
            return accounts_.rolePermissions().userCan(userId, permission);
        };
        hostData.deviceId = [this] { return core_.session().getOrCreateDeviceId(); };
        localNetwork_->setDataAccess(std::move(hostData));
    }
}

void LocalHostPart::tellSignInLeftOut() {
    // The received sales a sign-in's import left out (their invoice numbers
    // held by other sales here) are said on the message bar and kept in the
    // sync logs, where the Sync Center counts them.
    if (!localHostCatalog_) return;
    const QStringList leftOut = localHostCatalog_->lastSalesLeftOut();
    // When no sale was left out, nothing is shown and no log entry is written.
    if (leftOut.isEmpty()) return;
    const QString text = QStringLiteral("Products loaded from the host. ") + leftOutSalesSentence(leftOut);
    // The bar and the log carry the same text. The last argument is the number of sales left out:
    // three held invoice numbers are recorded as 3, after two zero counts.
    compliance_.offlineCompliance().recordFinishedRun(QString::fromLatin1(kHostImportAction), true, text, 0, 0,
                                                       int(leftOut.size()));
    AppMessenger::showMessage(text);
}

LocalHostJoinViewModel& LocalHostPart::localHostJoin() {
    // Built once and then reused. It takes the network's client by dereferencing `localNetwork_`,
    // which is null before setup, so the first call has to come after setupLocalHost().
    if (!localHostJoin_)
        localHostJoin_ = std::make_unique<LocalHostJoinViewModel>(LocalHostJoinViewModel::Dependencies{
            localNetwork_->client(), core_.settings(), core_.session(), [this] { accounts_.auth().logout(); }});
    return *localHostJoin_;
}

}  // namespace qpos
