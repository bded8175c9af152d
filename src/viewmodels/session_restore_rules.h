#pragma once

#include <QDateTime>
#include <QString>

#include "repositories/auth_session_store.h"

namespace qpos {

// Everything the start-up restore decision looks at.
struct SessionRestoreInput {
    QString role;           // canonical role key of the stored user
    QString source;         // the stored user's source ("local", "synced", "local_host")
    SignInContext context;  // as stored at sign-in
    QString currentTerminalId;
    QString terminalDeviceType;    // the terminal's device type ("kiosk", "kds", "order_display", ...)
    QString syncDeviceRole;        // the store setting of the same name
    QString hostSessionExpiresAt;  // the local-host session's expiry as the host sent it ("" when none)
    QDateTime now;
};

struct SessionRestoreDecision {
    bool restore = false;
    // For a restored owner or administrator: the unattended screen the
    // terminal is set up for; empty otherwise (start routing decides).
    QString route;
};

// A stored session is an open door into the till, so reopening the
// application revives it only where that is the terminal's purpose:
// - an expired local-host session is never revived;
// - kitchen, order-display and queue-counter users (unattended devices) are
//   restored, start routing then checks their display;
// - on a terminal set up as a self-service kiosk nobody is restored: the
//   kiosk runs with no session at all;
// - an owner or administrator is restored only on a terminal set up as a
//   kitchen display or order display, straight into that screen;
// - everyone else (cashiers and the other attended roles) only on the same
//   business day (local calendar date) and the same terminal they signed in on.
SessionRestoreDecision decideSessionRestore(const SessionRestoreInput& in);

// The unattended screen a terminal is set up for: "/self-service-kiosk",
// "/kitchen-display", "/order-display", or "" for an attended terminal. The
// terminal's registered device type wins; the store's device role setting
// is read when the terminal has none of those types.
QString unattendedScreenFor(const QString& terminalDeviceType, const QString& syncDeviceRole);
// Whether that screen is the self-service kiosk.
bool isKioskTerminal(const QString& terminalDeviceType, const QString& syncDeviceRole);

}  // namespace qpos
