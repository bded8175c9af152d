#pragma once

#include <QString>

// Renders the shortcut settings screen to PNG files (suffix "-light"/"-dark").
void renderKeysShots(const QString& folder, const QString& suffix);
