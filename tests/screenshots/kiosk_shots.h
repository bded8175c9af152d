#pragma once

#include <QString>

// Renders the self-service kiosk's five steps (home, menu, cart, confirm,
// tracking) on its route and embedded in the home shell, the details sheet,
// the demo menu and a failed menu load.
void renderKioskShots(const QString& folder, const QString& suffix);
