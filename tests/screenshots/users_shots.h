#pragma once

#include <QString>

// The user management screen, the user editor and the role permissions
// screen at 1366x768, 1024x768 and 390x844.
void renderUsersShots(const QString& folder, const QString& suffix);
