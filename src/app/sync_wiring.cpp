/*
 * Wires the backend sync in two stages and registers the sync center screen. setupSyncTransport
 * needs only the core and makes the context reader, the pushes after local changes and the
 * heartbeat; setupSyncExchange then adds what needs the accounts, counter, compliance and office
 * parts, reached through later_. backendSync ties these services into the steps of one sync cycle
 * and is built on first use, as are the snapshot client and import. The transport stage must run
 * first, because the exchange stage dereferences its heartbeat callback's target, stock push and
 * context reader.
 */
#include "app/sync_wiring.h"

#include <QTimer>

#include "app/accounts_wiring.h"
#include "app/app_services.h"
#include "app/back_office_wiring.h"
#include "app/compliance_wiring.h"
#include "app/core_wiring.h"
#include "app/counter_wiring.h"
#include "app/local_host_wiring.h"
#include "app/pos_flow_wiring.h"
#include "app/quorvel_pos_app.h"
#include "presentation/screens/sync/sync_center_screen.h"
#include "presentation/shell/navigator.h"
#include "repositories/settings_repository.h"
#include "repositories/shift_sync_hook.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/backend_login_service.h"
#include "services/backend_push.h"
#include "services/backend_user_sync.h"
#include "services/branch_terminal_service.h"
#include "services/coffee_shop_sync.h"
#include "services/connection_snapshot_import.h"
#include "services/login_service.h"
#include "services/module_branch_inventory_service.h"
#include "services/offline_compliance_service.h"
#include "services/session_service.h"
#include "services/stock_transfer_sync.h"
#include "services/sync/api_service.h"
#include "services/sync/backend_access.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/master_data_push.h"
#include "services/sync/remote_sales_pull.h"
#include "services/sync/sales_sync_service.h"
#include "services/sync/shared_settings_push.h"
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
#include "viewmodels/pos_layout_rules.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

// Keeps later_ as a set of callbacks to the other parts, so this part can be constructed before
// they are ready. No service is made here; the references must outlive this object.
SyncPart::SyncPart(AppDatabase& database, CorePart& core, ProxyEntries& proxies, Later later)
    : database_(database),
      core_(core),
      proxies_(proxies),
      later_(std::move(later)) {}
// Defined in this file because the owned services are complete types here, which unique_ptr needs
// in order to delete them.
SyncPart::~SyncPart() = default;

// The backend's transport: the sync context, the pushes after each local
// change and this device's heartbeat.
void SyncPart::setupSyncTransport() {
    // Comes first because the stock push and change push below take *syncContexts_ at once, as the
    // sales push, remote pull and shift push do in the second stage. Moving it down would
    // dereference a null pointer.
    syncContexts_ = std::make_unique<SyncContextReader>(
        SyncContextReader::Dependencies{database_, *core_.session_, *core_.backendAccess_});
    // Made without the offline queue, which belongs to the compliance part; setupSyncExchange
    // hands it over with setOfflineQueue.
    stockSync_ = std::make_unique<StockMovementSync>(
        StockMovementSync::Dependencies{database_, *core_.api_, *core_.backendAccess_, *syncContexts_});
    // Each committed catalogue or customer save is pushed in the background.
    changePush_ = std::make_unique<ChangePush>(ChangePush::Dependencies{
        database_, *core_.api_, *core_.backendAccess_, *core_.session_, *syncContexts_});
    // A settings save with backend sync on sends the shared settings.
    sharedSettingsPush_ = std::make_unique<SharedSettingsPush>(
        SharedSettingsPush::Dependencies{*core_.api_, *core_.backendAccess_, *core_.session_});
    // The repository's hook holds the raw pointer of sharedSettingsPush_, not the member itself.
    // If that object were replaced, the hook would have to be set again or it would call a deleted
    // one.
    core_.settingsRepository_->setSharedSettingsPusher(
        [push = sharedSettingsPush_.get()](const StoreSettings& saved) { push->push(saved); });
    // The backend's record of this device: the sync cycle's presence and the
    // signed-in user's heartbeat.
    deviceHeartbeat_ = std::make_unique<DeviceHeartbeat>(DeviceHeartbeat::Dependencies{
        database_, *core_.api_, *core_.backendAccess_, *core_.session_, *core_.settingsRepository_});
    // Transfers and module branch stock push right after a local change, over
    // the store's endpoint and stored token, while backend sync is on.
    backendPush = std::make_unique<BackendPush>(
        BackendPush::Dependencies{*core_.api_, *core_.backendAccess_,
                                  [this] { return core_.settingsRepository_->getSettings().apiEndpoint; }});
}

// The exchanges over the stored sales and the accounts: the backend side of
// sign-in, the snapshot at connection, the sales, shift and stock pushes and
// the remote sales pull.
void SyncPart::setupSyncExchange() {
    // Only the login service is needed now; the heartbeat object is read when a user signs in, and
    // setupSyncTransport has made it by then.
    later_.accounts().login_->setBackendHeartbeat(
        [this](const User& user) { return deviceHeartbeat_->sendSignInHeartbeat(user); });
    {
        // Resolved through later_ at each call, so the user sync works with the endpoint stored at
        // that moment.
        auto endpoint = [this] { return later_.accounts().users_->apiBaseUrl(AppConstants::normalizeApiEndpoint); };
        BackendUserSync::Dependencies syncDeps{
            .db = database_,
            .api = *core_.api_,
            .session = *core_.session_,
            .backendSyncEnabled = [this] { return later_.accounts().users_->isBackendSyncEnabled(); },
            .endpoint = endpoint};
        // The two services need each other: the login service takes *backendUserSync_ when built,
        // and the user sync calls back for module permissions. Going through the backendLogin_
        // member at call time lets the user sync be made first, while that member is still null.
        syncDeps.refreshModules = [this](const QString& url, const QString& token) {
            return backendLogin_->refreshModulePermissionsFromBackend(url, token);
        };
        backendUserSync_ = std::make_unique<BackendUserSync>(syncDeps);
        // The users repository and the user sync are dereferenced on the spot, so both must exist
        // here, unlike the services that the callbacks look up later.
        BackendLoginService::Dependencies loginDeps{.db = database_,
                                                    .api = *core_.api_,
                                                    .session = *core_.session_,
                                                    .users = *later_.accounts().users_,
                                                    .userSync = *backendUserSync_};
        // A sign-in or pairing brings the store's snapshot in (built once the sales are there).
        loginDeps.importSnapshot = [this](const QString& url, const QString& token,
                                          const std::optional<QString>& storeName) {
            return connectionImport->importAtConnection(url, token, storeName);
        };
        // A device the backend no longer authorises signs its user out, as the heartbeat does.
        loginDeps.onDeviceRevoked = [this] {
            // Signing out from the event loop lets the service that reported the revocation finish
            // its call first. With the refresh object as context, the timer does nothing once that
            // object is destroyed.
            QTimer::singleShot(0, core_.refresh_.get(), [this] {
                // Checked when the timer fires, not when it is set: the user may have signed out
                // in between, and a second report of the same revocation then finds nobody to log
                // out.
                if (later_.accounts().auth_ && later_.accounts().auth_->currentUser()) later_.accounts().auth_->logout();
            });
        };
        backendLogin_ = std::make_unique<BackendLoginService>(loginDeps);
        // The login service gets a plain pointer and this part stays the owner, so backendLogin_
        // must live as long as sign-ins can use it.
        later_.accounts().login_->setBackendClient(backendLogin_.get());
    }
    // Made after the user sync it takes by reference, and before any sign-in or pairing can call
    // the importSnapshot callback set above.
    connectionImport = std::make_unique<ConnectionSnapshotImport>(ConnectionSnapshotImport::Dependencies{
        database_, *core_.api_, *core_.session_, *later_.counter().transactions_, *backendUserSync_});
    // Completes the stock push from the first stage. It comes before the sales push is built,
    // which is given that same stockSync_ object.
    stockSync_->setOfflineQueue(later_.compliance().offlineCompliance_.get());
    // The sales store and offline queue are dereferenced here, so the counter and compliance parts
    // must already have made them; audit and stock are passed as pointers that this service does
    // not own.
    salesSync_ =
        std::make_unique<SalesSyncService>(SalesSyncService::Dependencies{.db = database_,
                                                                          .sales = *later_.counter().transactions_,
                                                                          .offline = *later_.compliance().offlineCompliance_,
                                                                          .api = *core_.api_,
                                                                          .contexts = *syncContexts_,
                                                                          .audit = core_.audit_.get(),
                                                                          .stock = stockSync_.get()});
    // Uses the same context reader as the pushes, so pulls and pushes work from one source for
    // their sync context.
    remoteSales_ = std::make_unique<RemoteSalesPull>(RemoteSalesPull::Dependencies{
        .sales = *later_.counter().transactions_, .api = *core_.api_, .contexts = *syncContexts_});
    // The sync cycle's whole upload, after the module stock and transfers.
    masterDataPush_ = std::make_unique<MasterDataPush>(
        MasterDataPush::Dependencies{.db = database_,
                                     .api = *core_.api_,
                                     .access = *core_.backendAccess_,
                                     .session = *core_.session_,
                                     .settings = *core_.settingsRepository_,
                                     .moduleStock = later_.office().moduleBranchInventory_.get(),
                                     .transfers = later_.office().stockTransferSync_.get()});
    // Every change of a shift starts its push (folded while one runs).
    shiftSync_ = std::make_unique<ShiftSyncService>(
        ShiftSyncService::Dependencies{database_, *core_.api_, *core_.backendAccess_, *syncContexts_});
}

// Returns one view model for the life of this part. Both setup stages must have run before its
// steps do, since they dereference services such as salesSync_, remoteSales_ and masterDataPush_.
BackendSyncViewModel& SyncPart::backendSync() {
    if (!backendSync_) {
        BackendSyncViewModel::Steps steps;
        steps.syncEnabled = [this] { return core_.backendAccess_->isBackendSyncEnabled(); };
        // True just for a signed-in user whose source is one of two values after trimming and
        // lower-casing: "LOCAL_HOST " becomes "local_host" and matches, while an empty source does
        // not.
        steps.usesRemoteSession = [this] {
            const std::optional<User>& user = later_.auth().currentUser();
            if (!user) return false;
            const QString source = user->source.trimmed().toLower();
            return source == QLatin1String("synced") || source == QLatin1String("local_host");
        };
        // Goes to the database row at each call, so an endpoint saved between two cycles is used
        // by the next one; surrounding spaces are cut off.
        steps.storedEndpoint = [this] {
            return readText(SettingsRepository::preferredSettingsRow(database_).value(QStringLiteral("api_endpoint")))
                .trimmed();
        };
        steps.hasToken = [this] { return core_.backendAccess_->hasBackendAuthToken(); };
        steps.checkConnection = [this](const QString& endpoint) {
            return core_.backendAccess_->checkBackendConnection(endpoint);
        };
        steps.connectionError = [this](const QString& endpoint) {
            return core_.backendAccess_->getBackendConnectionError(endpoint);
        };
        steps.pushSales = [this] { return salesSync_->syncPendingTransactions(); };
        // Goes through the accessor, which gives the member as a ShiftSyncService, the type whose
        // push is wanted here.
        steps.pushShifts = [this] { return shiftSync().pushPendingCashierShifts(); };
        steps.pushStockMovements = [this] { return stockSync_->syncStockMovements(); };
        // Calls storeSnapshotImport() when the step runs, so the import and its client are first
        // built by the cycle that needs them. The continuation is tied to the refresh object and
        // runs in that object's thread.
        steps.importSnapshot = [this](const QString& endpoint, const QString& cycleStart) {
            // The backend's terminal list may hand this device its own code.
            return storeSnapshotImport()
                .syncBootstrapFromBackend(endpoint, cycleStart)
                .then(core_.refresh_.get(), [this](bool imported) {
                    try {
                        // The code is adopted only after a successful import, since that is what
                        // brings the terminal list in, and only if the branch terminal service has
                        // been made.
                        if (imported && later_.accounts().branchTerminals_) later_.accounts().branchTerminals_->adoptListedTerminalCode();
                    } catch (const std::exception& e) {
                        // A failed adoption ends in this warning. Letting the exception out would
                        // fail the future, and the cycle would treat a finished import as broken.
                        qCWarning(lcSync).noquote() << "The backend's terminal code was not taken:" << errorText(e);
                    }
                    return imported;
                });
        };
        steps.pullSales = [this] { return remoteSales_->pullRemoteTransactions(); };
        // Asks the same object that pullSales ran on, so the answer belongs to its last pull and
        // has to be read after it.
        steps.pullLeftOut = [this] { return remoteSales_->lastSalesLeftOut(); };
        steps.accountAccessLastSyncAt = [this] { return core_.session_->getAccountAccessLastSyncAt(); };
        steps.offline = later_.compliance().offlineCompliance_.get();
        steps.sendHeartbeat = [this](const QString& endpoint) {
            return deviceHeartbeat_->sendDeviceHeartbeat(endpoint);
        };
        steps.pushMasterData = [this](const QString& endpoint) {
            return masterDataPush_->pushLocalMasterDataToBackend(endpoint);
        };
        // Reduces a result that carries an optional user to plain success or failure. A success
        // with no user inside still passes, and the failure message is kept for the caller.
        steps.refreshAccountAccess = [this] {
            return backendLogin_->refreshCurrentAccountAccessFromBackend().then(
                [](const Result<std::optional<User>>& refreshed) {
                    return refreshed.isSuccess() ? Result<void>::success() : Result<void>::failure(refreshed.message());
                });
        };
        // Stored before the refresh controller is set and initialize is called, so code that asks
        // for backendSync() meanwhile gets this instance and does not start a second build.
        backendSync_ = std::make_unique<BackendSyncViewModel>(std::move(steps));
        backendSync_->setRefreshController(core_.refresh_.get());
        proxies_.made("BackendSyncViewModel");
        // Runs last, when the steps, the refresh controller and the proxy notice are all in place.
        backendSync_->initialize();
    }
    return *backendSync_;
}

// Built on the first call from the core's API and session, which must exist by then; later calls
// return the same client.
StoreSnapshotClient& SyncPart::storeSnapshots() {
    if (!storeSnapshots_)
        storeSnapshots_ = std::make_unique<StoreSnapshotClient>(*core_.api_, *core_.session_);
    return *storeSnapshots_;
}

// Asks storeSnapshots() for the client, which builds it when missing, and keeps a single import
// that shares it with direct callers.
StoreSnapshotImport& SyncPart::storeSnapshotImport() {
    if (!storeSnapshotImport_)
        storeSnapshotImport_ = std::make_unique<StoreSnapshotImport>(
            StoreSnapshotImport::Dependencies{database_, storeSnapshots(), *core_.session_});
    return *storeSnapshotImport_;
}

// The cast is not checked at run time; it holds because setupSyncExchange stores a
// ShiftSyncService in this member. Before that setup the pointer is null, so this must not be
// called.
ShiftSyncService& SyncPart::shiftSync() { return static_cast<ShiftSyncService&>(*shiftSync_); }

void QuorvelPosApp::registerSyncScreens() {
    // The sync center over the offline queue and the sync cycle.
    navigator_->setScreenFactory(routes::syncCenter, [this](const QVariant&) -> QWidget* {
        // Filled anew at each factory call. Asking for backendSync() here builds the sync view
        // model if nothing has used it yet, so both setup stages must be done before the screen
        // opens.
        SyncCenterScreen::Dependencies deps;
        deps.offline = &services_->compliance().offlineCompliance();
        deps.sync = &services_->sync().backendSync();
        AppServices* app = services_;
        // Looks at the settings each time it is asked, so a change shows without rebuilding the
        // screen. Until settings are loaded it answers false, and the check must come before the
        // dereference.
        deps.joinedToHost = [app] {
            const auto& loaded = app->core().settings().settings();
            return loaded && pos_rules::isHostClient(&*loaded);
        };
        deps.backendSync = [app] {
            const auto& loaded = app->core().settings().settings();
            return loaded && loaded->enableBackendSync;
        };
        deps.hostSync = posHostSyncDependencies(*services_);
        return new SyncCenterScreen(std::move(deps));
    });
}

}  // namespace qpos
