#pragma once

#include <memory>

namespace qpos {

class AppDatabase;
class AccountsPart;
class BackOfficePart;
class CompliancePart;
class CorePart;
class CounterPart;
class SyncTransportPart;
class BackendLoginService;
class BackendSyncViewModel;
class BackendUserSync;
class ConnectionSnapshotImport;
class MasterDataPush;
class ProxyEntries;
class RemoteSalesPull;
class StoreSnapshotClient;
class StoreSnapshotImport;

// The backend's exchanges over the stored sales and the accounts: the backend
// side of sign-in and pairing, the snapshot at connection, the remote sales
// pull, the whole master data push and the sync cycle over them. Made after
// every part it reads, over the transport the others push through.
class SyncExchangePart {
public:
    SyncExchangePart(AppDatabase& database, CorePart& core, SyncTransportPart& transport, AccountsPart& accounts,
                     CompliancePart& compliance, BackOfficePart& office, CounterPart& counter, ProxyEntries& proxies);
    ~SyncExchangePart();

    // Its setup, run by AppServices in start-up order (after the counter's
    // sales records, before the rest of the counter).
    void setupSyncExchange();

    // ---- built on first use ----------------------------------------------
    BackendSyncViewModel& backendSync();
    // The store snapshot request and readers, and its import in the sync cycle.
    StoreSnapshotClient& storeSnapshots();
    StoreSnapshotImport& storeSnapshotImport();

    // ---- built at start --------------------------------------------------

    // The backend side of sign-in and pairing, and the backend user pull.
    BackendLoginService& backendLogin() { return *backendLogin_; }
    BackendUserSync& backendUserSync() { return *backendUserSync_; }
    // The whole master data push of the sync cycle.
    MasterDataPush& masterDataPush() { return *masterDataPush_; }
    // The pull of the store's other sales.
    RemoteSalesPull& remoteSales() { return *remoteSales_; }

private:
    AppDatabase& database_;
    CorePart& core_;
    SyncTransportPart& transport_;
    AccountsPart& accounts_;
    CompliancePart& compliance_;
    BackOfficePart& office_;
    CounterPart& counter_;
    ProxyEntries& proxies_;

    std::unique_ptr<BackendSyncViewModel> backendSync_;
    std::unique_ptr<RemoteSalesPull> remoteSales_;
    std::unique_ptr<StoreSnapshotClient> storeSnapshots_;
    std::unique_ptr<StoreSnapshotImport> storeSnapshotImport_;
    std::unique_ptr<MasterDataPush> masterDataPush_;
    std::unique_ptr<BackendUserSync> backendUserSync_;
    std::unique_ptr<BackendLoginService> backendLogin_;
    std::unique_ptr<ConnectionSnapshotImport> connectionImport_;
};

}  // namespace qpos
