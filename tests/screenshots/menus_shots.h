#pragma once

#include <QString>

// Renders the home shell's menus (More sheet, search dialog, help sheet,
// admin tools sheet, bottom navigation and header actions) to PNG files.
void renderMenusShots(const QString& folder, const QString& suffix);
