#pragma once

#include <memory>

namespace qpos {

class AppDatabase;
class CorePart;
class BackendPush;
class ChangePush;
class DeviceHeartbeat;
class SharedSettingsPush;
class ShiftSyncService;
class StockMovementSync;
class SyncContextReader;

// The backend's transport, made right after the core over it alone: the
// reader of the sync context, the pushes after each local change and this
// device's heartbeat. The parts made later push through it; the exchanges over
// their records are the sync exchange part's.
class SyncTransportPart {
public:
    SyncTransportPart(AppDatabase& database, CorePart& core);
    ~SyncTransportPart();

    // Its setup, run by AppServices in start-up order (right after the core's).
    void setupSyncTransport();

    // ---- built at start --------------------------------------------------

    // The catalogue and customer pushes after each committed save, the
    // backend device heartbeat of the sync cycle and sign-in, and the shared
    // settings push after a settings save.
    ChangePush& changePush() { return *changePush_; }
    DeviceHeartbeat& deviceHeartbeat() { return *deviceHeartbeat_; }
    SharedSettingsPush& sharedSettingsPush() { return *sharedSettingsPush_; }
    // Transfers and module branch stock, pushed right after a local change.
    BackendPush& backendPush() { return *backendPush_; }
    // Every change of a shift starts its push (folded while one runs).
    ShiftSyncService& shiftSync() { return *shiftSync_; }
    // The stock movements' push (after a sale, a manual change).
    StockMovementSync& stockSync() { return *stockSync_; }
    // The one reader of the sync context the backend pushes and pulls share.
    SyncContextReader& syncContexts() { return *syncContexts_; }

private:
    AppDatabase& database_;
    CorePart& core_;

    std::unique_ptr<ShiftSyncService> shiftSync_;
    std::unique_ptr<BackendPush> backendPush_;
    std::unique_ptr<SyncContextReader> syncContexts_;
    std::unique_ptr<StockMovementSync> stockSync_;
    std::unique_ptr<ChangePush> changePush_;
    std::unique_ptr<DeviceHeartbeat> deviceHeartbeat_;
    std::unique_ptr<SharedSettingsPush> sharedSettingsPush_;
};

}  // namespace qpos
