#pragma once

#include <QString>

// Renders the X- and Z-Reading documents (first print and reprint, rolls and
// A4) to PNG files named "doc-<reading>-p<page>.png".
void renderReadingShots(const QString& folder);
