#pragma once

#include <memory>

#include "app/app_services.h"

namespace qpos {

// The backend synchronisation: pushes, pulls, the backend sign-in and the sync cycle.
struct SyncPart {
    SyncPart();
    ~SyncPart();

    std::unique_ptr<ShiftSyncHook> shiftSync;
    std::unique_ptr<BackendSyncViewModel> backendSync;
    std::unique_ptr<BackendPush> backendPush;
    std::unique_ptr<SyncContextReader> syncContexts;
    std::unique_ptr<StockMovementSync> stockSync;
    std::unique_ptr<SalesSyncService> salesSync;
    std::unique_ptr<RemoteSalesPull> remoteSales;
    std::unique_ptr<StoreSnapshotClient> storeSnapshots;
    std::unique_ptr<StoreSnapshotImport> storeSnapshotImport;
    std::unique_ptr<ChangePush> changePush;
    std::unique_ptr<MasterDataPush> masterDataPush;
    std::unique_ptr<DeviceHeartbeat> deviceHeartbeat;
    std::unique_ptr<SharedSettingsPush> sharedSettingsPush;
    std::unique_ptr<BackendUserSync> backendUserSync;
    std::unique_ptr<BackendLoginService> backendLogin;
    std::unique_ptr<ConnectionSnapshotImport> connectionImport;
};

}  // namespace qpos
