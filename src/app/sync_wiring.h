#pragma once

#include <functional>
#include <memory>

#include "app/app_services.h"

namespace qpos {

// The backend synchronisation: pushes, pulls, the backend sign-in and the sync cycle.
struct SyncPart {
    // What it reads from parts made after it: read only when used, never
    // while the parts are made.
    struct Later {
        std::function<AuthViewModel&()> auth;
        std::function<AccountsPart&()> accounts;
        std::function<CompliancePart&()> compliance;
        std::function<BackOfficePart&()> office;
        std::function<CounterPart&()> counter;
        std::function<LocalHostPart&()> host;
    };
    SyncPart(AppDatabase& database, CorePart& core, ProxyEntries& proxies, Later later);
    ~SyncPart();

    // Its setup, run by AppServices in start-up order.
    void setupSyncTransport();
    void setupSyncExchange();

    // ---- built on first use ----------------------------------------------
    BackendSyncViewModel& backendSync();
    ShiftSyncService& shiftSync();
    // The store snapshot request and readers, and its import in the sync cycle.
    StoreSnapshotClient& storeSnapshots();
    StoreSnapshotImport& storeSnapshotImport();

    // ---- built at start --------------------------------------------------

    // The backend side of sign-in and pairing, and the backend user pull.
    BackendLoginService& backendLogin() { return *backendLogin_; }
    BackendUserSync& backendUserSync() { return *backendUserSync_; }
    // The catalogue and customer pushes after each committed save, the whole
    // master data push and the backend device heartbeat of the sync cycle,
    // and the shared settings push after a settings save.
    ChangePush& changePush() { return *changePush_; }
    DeviceHeartbeat& deviceHeartbeat() { return *deviceHeartbeat_; }
    MasterDataPush& masterDataPush() { return *masterDataPush_; }
    RemoteSalesPull& remoteSales() { return *remoteSales_; }
    SalesSyncService& salesSync() { return *salesSync_; }
    SharedSettingsPush& sharedSettingsPush() { return *sharedSettingsPush_; }
    StockMovementSync& stockSync() { return *stockSync_; }
    // The backend pushes and the remote sales pull, over one reader of the
    // sync context: sales (after a sale, an open bill paid, a correction),
    // stock movements (after a sale, a manual change), cashier shifts (after
    // each change of a shift), and the pull of the store's other sales.
    SyncContextReader& syncContexts() { return *syncContexts_; }

    AppDatabase& database_;
    CorePart& core_;
    ProxyEntries& proxies_;
    Later later_;

    std::unique_ptr<ShiftSyncHook> shiftSync_;
    std::unique_ptr<BackendSyncViewModel> backendSync_;
    std::unique_ptr<BackendPush> backendPush;
    std::unique_ptr<SyncContextReader> syncContexts_;
    std::unique_ptr<StockMovementSync> stockSync_;
    std::unique_ptr<SalesSyncService> salesSync_;
    std::unique_ptr<RemoteSalesPull> remoteSales_;
    std::unique_ptr<StoreSnapshotClient> storeSnapshots_;
    std::unique_ptr<StoreSnapshotImport> storeSnapshotImport_;
    std::unique_ptr<ChangePush> changePush_;
    std::unique_ptr<MasterDataPush> masterDataPush_;
    std::unique_ptr<DeviceHeartbeat> deviceHeartbeat_;
    std::unique_ptr<SharedSettingsPush> sharedSettingsPush_;
    std::unique_ptr<BackendUserSync> backendUserSync_;
    std::unique_ptr<BackendLoginService> backendLogin_;
    std::unique_ptr<ConnectionSnapshotImport> connectionImport;
};

}  // namespace qpos
