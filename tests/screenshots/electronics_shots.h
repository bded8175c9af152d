#pragma once

#include <QString>

// The electronics screen: each of its six tabs, the five record dialogs and
// the bundle dialog, at 1366x768 and 390x844.
void renderElectronicsShots(const QString& folder, const QString& suffix);
