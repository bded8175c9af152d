#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qpos {

struct ShellEnvironment;

// The warning a sign-out gives while this terminal's shift is still open:
// the drawer's cash is counted and the shift closed by the cashier before
// leaving. Empty when no shift is open (nothing to warn about).
QString signOutWarning(bool shiftOpen);

// Signs out through `signOut` at once when no shift is open; with a shift
// open it first asks over `host` (a centred panel "signOutWarningDialog":
// "Sign Out Anyway" or "Stay Signed In") and signs out only when confirmed.
// Returns the panel when it asked, else null.
QWidget* confirmSignOut(QWidget* host, const ShellEnvironment& environment, std::function<void()> signOut);

}  // namespace qpos
