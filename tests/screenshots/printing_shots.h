#pragma once

#include <QString>

// Renders the receipt preview (roll and A4), the reprint authorisation
// dialog and the reprint history to PNG files.
void renderPrintingShots(const QString& folder, const QString& suffix);
