#pragma once

#include <QString>

// The settings screen of an owner: the hub, a search, the store, receipt
// (with a logo) and business modules categories, at 1366x768, 1024x768 and
// 390x844.
void renderSettingsShots(const QString& folder, const QString& suffix);
