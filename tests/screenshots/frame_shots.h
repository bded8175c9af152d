#pragma once

#include <QString>

// Renders the shell frame (top bar, drawer, sidebar and rail) to PNG files
// (suffix "-light"/"-dark").
void renderFrameShots(const QString& folder, const QString& suffix);
