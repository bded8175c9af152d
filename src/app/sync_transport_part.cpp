#include "app/sync_transport_part.h"

#include "app/core_wiring.h"
#include "repositories/settings_repository.h"
#include "services/backend_push.h"
#include "services/sync/change_push.h"
#include "services/sync/device_heartbeat.h"
#include "services/sync/shared_settings_push.h"
#include "services/sync/shift_sync_service.h"
#include "services/sync/stock_movement_sync.h"
#include "services/sync/sync_context.h"

namespace qpos {

SyncTransportPart::SyncTransportPart(AppDatabase& database, CorePart& core) : database_(database), core_(core) {}
SyncTransportPart::~SyncTransportPart() = default;

// The backend's transport: the sync context, the pushes after each local
// change, this device's heartbeat and the shift push.
void SyncTransportPart::setupSyncTransport() {
    syncContexts_ = std::make_unique<SyncContextReader>(
        SyncContextReader::Dependencies{database_, core_.session(), core_.backendAccess()});
    stockSync_ = std::make_unique<StockMovementSync>(
        StockMovementSync::Dependencies{database_, core_.api(), core_.backendAccess(), *syncContexts_});
    // Each committed catalogue or customer save is pushed in the background.
    changePush_ = std::make_unique<ChangePush>(ChangePush::Dependencies{
        database_, core_.api(), core_.backendAccess(), core_.session(), *syncContexts_});
    // A settings save with backend sync on sends the shared settings.
    sharedSettingsPush_ = std::make_unique<SharedSettingsPush>(
        SharedSettingsPush::Dependencies{core_.api(), core_.backendAccess(), core_.session()});
    core_.settingsRepository().setSharedSettingsPusher(
        [push = sharedSettingsPush_.get()](const StoreSettings& saved) { push->push(saved); });
    // The backend's record of this device: the sync cycle's presence and the
    // signed-in user's heartbeat.
    deviceHeartbeat_ = std::make_unique<DeviceHeartbeat>(DeviceHeartbeat::Dependencies{
        database_, core_.api(), core_.backendAccess(), core_.session(), core_.settingsRepository()});
    // Transfers and module branch stock push right after a local change, over
    // the store's endpoint and stored token, while backend sync is on.
    backendPush_ = std::make_unique<BackendPush>(
        BackendPush::Dependencies{core_.api(), core_.backendAccess(),
                                  [this] { return core_.settingsRepository().getSettings().apiEndpoint; }});
    // Every change of a shift starts its push (folded while one runs).
    shiftSync_ = std::make_unique<ShiftSyncService>(
        ShiftSyncService::Dependencies{database_, core_.api(), core_.backendAccess(), *syncContexts_});
}

}  // namespace qpos
