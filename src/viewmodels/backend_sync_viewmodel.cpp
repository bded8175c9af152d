#include "viewmodels/backend_sync_viewmodel.h"

namespace qpos {

void BackendSyncViewModel::setOnline(bool online) {
    if (online_ == online) return;
    online_ = online;
    emit changed();
}

void BackendSyncViewModel::setSyncing(bool syncing) {
    if (syncing_ == syncing) return;
    syncing_ = syncing;
    emit changed();
}

}  // namespace qpos
