#pragma once

#include <QString>

// The settings screen's compliance panels (configuration with the reprint
// control, BIR profile) and the backup section, each with its dialogs, at
// 1366x768 and 390x844.
void renderSettingsPanelShots(const QString& folder, const QString& suffix);
