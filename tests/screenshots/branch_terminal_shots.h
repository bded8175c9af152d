#pragma once

#include <QString>

// The branch and terminal screen: both tabs, the branch and terminal editors
// and the register dialog at 1366x768 and 390x844.
void renderBranchTerminalShots(const QString& folder, const QString& suffix);
