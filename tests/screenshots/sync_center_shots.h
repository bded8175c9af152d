#pragma once

#include <QString>

// The sync center with queued and failed records and a page of
// sync logs, its empty state and a running cycle, at 1366x768 and 390x844.
void renderSyncCenterShots(const QString& folder, const QString& suffix);
