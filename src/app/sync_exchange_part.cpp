/*
 * Builds the objects that exchange accounts, sales and master data with the backend, and joins
 * them by callbacks to the parts it is given. setupSyncExchange makes the sign-in, snapshot,
 * remote sales and master data objects in dependency order, while backendSync and the two snapshot
 * accessors build theirs on the first call and keep them. The callbacks hold this part and look
 * its members up when they run, so objects that need each other can be made one after the other.
 * Setup has to finish before a sign-in or a sync cycle runs, because the callbacks dereference
 * what it makes.
 */
#include "app/sync_exchange_part.h"

#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/back_office_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/sync_transport_part.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/backend_login_service.h"
#include "services/backend_user_sync.h"
#include "services/branch_terminal_service.h"
#include "services/connection_snapshot_import.h"
#include "services/login_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/backend_access.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/store_snapshot.h"
#include "services/sync/store_snapshot_import.h"
#include "services/sync/sync_context.h"
#include "utils/app_constants.h"
#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/log_categories.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/backend_sync_viewmodel.h"

namespace qpos {

// Only stores the references, so the parts passed in must outlive this one; no service is built
// until setupSyncExchange or an accessor is called.
SyncExchangePart::SyncExchangePart(AppDatabase& database, CorePart& core, SyncTransportPart& transport,
                                   AccountsPart& accounts, CompliancePart& compliance, BackOfficePart& office,
                                   CounterPart& counter, ProxyEntries& proxies)
    : database_(database),
      core_(core),
      transport_(transport),
      accounts_(accounts),
      compliance_(compliance),
      office_(office),
      counter_(counter),
      proxies_(proxies) {}
// Defined here, where the headers of the owned services are included: the class header only
// forward-declares them, and unique_ptr needs the complete type to delete its object.
SyncExchangePart::~SyncExchangePart() = default;

// The exchanges over the stored sales and the accounts: the backend side of
// sign-in, the snapshot at connection, the offline queue behind the stock
// push, the remote sales pull and the master data push.
void SyncExchangePart::setupSyncExchange() {
    accounts_.login().setBackendHeartbeat(
        [this](const User& user) { return transport_.deviceHeartbeat().sendSignInHeartbeat(user); });
    {
        // Asked again at each call, so an endpoint changed after start-up is picked up without
        // rebuilding the user sync.
        auto endpoint = [this] { return accounts_.users().apiBaseUrl(AppConstants::normalizeApiEndpoint); };
        BackendUserSync::Dependencies syncDeps{
            .db = database_,
            .api = core_.api(),
            .session = core_.session(),
            .backendSyncEnabled = [this] { return accounts_.users().isBackendSyncEnabled(); },
            .endpoint = endpoint};
        // backendLogin_ is still null here, because it is built from *backendUserSync_ further
        // down. Reading the member when the lambda runs breaks that circle; copying the pointer
        // now would keep the null.
        syncDeps.refreshModules = [this](const QString& url, const QString& token) {
            return backendLogin_->refreshModulePermissionsFromBackend(url, token);
        };
        backendUserSync_ = std::make_unique<BackendUserSync>(syncDeps);
        BackendLoginService::Dependencies loginDeps{.db = database_,
                                                    .api = core_.api(),
                                                    .session = core_.session(),
                                                    .users = accounts_.users(),
                                                    .userSync = *backendUserSync_};
        // A sign-in or pairing brings the store's snapshot in (built once the sales are there).
        loginDeps.importSnapshot = [this](const QString& url, const QString& token,
                                          const std::optional<QString>& storeName) {
            return connectionImport_->importAtConnection(url, token, storeName);
        };
        // A device the backend no longer authorises signs its user out, as the heartbeat does.
        loginDeps.onDeviceRevoked = [this] {
            // The zero timer lets the call that found the revocation return before the user is
            // signed out from the event loop. The refresh object is the context, so the sign-out
            // is dropped if that object is gone by then.
            QTimer::singleShot(0, &core_.refresh(), [this] { accounts_.signOutIfSignedIn(); });
        };
        backendLogin_ = std::make_unique<BackendLoginService>(loginDeps);
        // Hands over a plain pointer while backendLogin_ keeps ownership; replacing the service
        // would need this call again.
        accounts_.login().setBackendClient(backendLogin_.get());
    }
    // Takes the user sync by reference, so it comes after it. The importSnapshot callback above
    // dereferences this member, so no sign-in may run before this line.
    connectionImport_ = std::make_unique<ConnectionSnapshotImport>(ConnectionSnapshotImport::Dependencies{
        database_, core_.api(), core_.session(), counter_.transactions(), *backendUserSync_});
    // The stock push belongs to the transport, which is set up over the core alone, so the
    // compliance queue can only be joined to it here.
    transport_.stockSync().setOfflineQueue(&compliance_.offlineCompliance());
    remoteSales_ = std::make_unique<RemoteSalesPull>(RemoteSalesPull::Dependencies{
        .sales = counter_.transactions(), .api = core_.api(), .contexts = transport_.syncContexts()});
    // The sync cycle's whole upload, after the module stock and transfers.
    masterDataPush_ = std::make_unique<MasterDataPush>(
        MasterDataPush::Dependencies{.db = database_,
                                     .api = core_.api(),
                                     .access = core_.backendAccess(),
                                     .session = core_.session(),
                                     .settings = core_.settingsRepository(),
                                     .moduleStock = &office_.moduleBranchInventory(),
                                     .transfers = &office_.stockTransferSync()});
}

BackendSyncViewModel& SyncExchangePart::backendSync() {
    // Later calls skip the whole block and return the same view model. Most steps are lambdas that
    // fetch their service when run, so building the view model sends nothing by itself through
    // them.
    if (!backendSync_) {
        BackendSyncViewModel::Steps steps;
        steps.syncEnabled = [this] { return core_.backendAccess().isBackendSyncEnabled(); };
        steps.usesRemoteSession = [this] {
            const std::optional<User>& user = accounts_.auth().currentUser();
            if (!user) return false;
            const QString source = user->source.trimmed().toLower();
            // Trimming and lower-casing come first, so a stored " Synced " becomes "synced" and
            // counts as remote, while "local" does not. With nobody signed in the answer is
            // already false.
            return source == QLatin1String("synced") || source == QLatin1String("local_host");
        };
        // Reads the preferred settings row from the database at each call instead of keeping a
        // copy, so the step follows the stored value.
        steps.storedEndpoint = [this] {
            return readText(SettingsRepository::preferredSettingsRow(database_).value(QStringLiteral("api_endpoint")))
                .trimmed();
        };
        steps.hasToken = [this] { return core_.backendAccess().hasBackendAuthToken(); };
        steps.checkConnection = [this](const QString& endpoint) {
            return core_.backendAccess().checkBackendConnection(endpoint);
        };
        steps.connectionError = [this](const QString& endpoint) {
            return core_.backendAccess().getBackendConnectionError(endpoint);
        };
        steps.pushSales = [this] { return counter_.salesSync().syncPendingTransactions(); };
        steps.pushShifts = [this] { return transport_.shiftSync().pushPendingCashierShifts(); };
        steps.pushStockMovements = [this] { return transport_.stockSync().syncStockMovements(); };
        steps.importSnapshot = [this](const QString& endpoint, const QString& cycleStart) {
            // The backend's terminal list may hand this device its own code.
            return storeSnapshotImport()
                .syncBootstrapFromBackend(endpoint, cycleStart)
                .then(&core_.refresh(), [this](bool imported) {
                    // Taking the terminal code is an extra after the import. An exception leaving
                    // this continuation would turn the returned future into a failed one, so it is
                    // logged and the import's own result still goes on.
                    try {
                        if (imported) accounts_.branchTerminals().adoptListedTerminalCode();
                    } catch (const std::exception& e) {
                        qCWarning(lcSync).noquote() << "The backend's terminal code was not taken:" << errorText(e);
                    }
                    return imported;
                });
        };
        steps.pullSales = [this] { return remoteSales_->pullRemoteTransactions(); };
        steps.pullLeftOut = [this] { return remoteSales_->lastSalesLeftOut(); };
        steps.accountAccessLastSyncAt = [this] { return core_.session().getAccountAccessLastSyncAt(); };
        steps.offline = &compliance_.offlineCompliance();
        steps.sendHeartbeat = [this](const QString& endpoint) {
            return transport_.deviceHeartbeat().sendDeviceHeartbeat(endpoint);
        };
        steps.pushMasterData = [this](const QString& endpoint) {
            return masterDataPush_->pushLocalMasterDataToBackend(endpoint);
        };
        steps.refreshAccountAccess = [this] {
            // The cycle needs only the outcome, so the user is dropped: a success without a user
            // is still a success, and a failure keeps its message.
            return backendLogin_->refreshCurrentAccountAccessFromBackend().then(
                [](const Result<std::optional<User>>& refreshed) {
                    return refreshed.isSuccess() ? Result<void>::success() : Result<void>::failure(refreshed.message());
                });
        };
        // The member is set before initialize runs, so a call back into backendSync during it
        // finds this object instead of building a second one.
        backendSync_ = std::make_unique<BackendSyncViewModel>(std::move(steps));
        backendSync_->setRefreshController(&core_.refresh());
        proxies_.made("BackendSyncViewModel");
        backendSync_->initialize();
    }
    return *backendSync_;
}

StoreSnapshotClient& SyncExchangePart::storeSnapshots() {
    // Built once; the snapshot import below takes a reference to this same client, so it must not
    // be replaced while that import exists.
    if (!storeSnapshots_) storeSnapshots_ = std::make_unique<StoreSnapshotClient>(core_.api(), core_.session());
    return *storeSnapshots_;
}

StoreSnapshotImport& SyncExchangePart::storeSnapshotImport() {
    // Calling storeSnapshots() here builds the client first if nobody has asked for it, so callers
    // need not keep an order between the two accessors.
    if (!storeSnapshotImport_)
        storeSnapshotImport_ = std::make_unique<StoreSnapshotImport>(
            StoreSnapshotImport::Dependencies{database_, storeSnapshots(), core_.session()});
    return *storeSnapshotImport_;
}

}  // namespace qpos
