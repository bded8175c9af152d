#pragma once

#include <QString>

namespace qpos {

// The login screen with "Sync Account", the administrator prompt in front of
// it and the sync account dialog (empty, and after a refused code), at
// 1366x768 and 390x844.
void renderSyncAccountShots(const QString& folder, const QString& suffix);

}  // namespace qpos
