#pragma once

#include <QString>

// What a new user meets first: the window as it opens on a fresh terminal
// (maximised on a 1366x768 screen, the first-run dialog over the sign-in),
// that dialog showing an error, and the permission-denied page with its app
// bar and back button at the phone size.
void renderFirstUseShots(const QString& folder, const QString& suffix);
