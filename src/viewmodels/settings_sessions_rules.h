#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "services/local_host/local_host_protocol.h"
#include "utils/app_theme.h"

namespace qpos::settings_sessions {

// One sign-in session of the local host as the settings screen lists it.
struct SessionRow {
    QString username;
    QString userId;
    QString role;
    QString deviceId;
    QString deviceName;
    QString loginAt;
    QString lastSeenAt;
    QString logoutAt;
    QString expiredAt;
    QString status;  // "active" (also when blank), "logged_out", "force_logged_out", "expired"
    QString source;
};
// The rows of the host's session list, in its order; anything that is not an
// object is skipped.
QList<SessionRow> rowsOf(const LocalHostProtocol::Ordered& sessions);

// The status shown for a row at `now`: a stored status other than "active"
// as such; an active row by the whole minutes since it was last seen:
// under 5 "active", under 60 "idle", else "offline"; "expired" when its
// last-seen time does not read. A last-seen time in the future is "active".
QString displayStatus(const SessionRow& row, const QDateTime& now);

struct Chip {
    QString label;
    // Online: success, Idle: pending, Offline and Logged Out: neutral, Force
    // Logged Out: warning, Expired: error, anything else: primary.
    StatusTone tone = StatusTone::primary;
};
Chip statusChip(const QString& displayStatus);

// "Dec 13, 9:05 PM" in local time; "N/A" when the text does not read.
QString formatSessionDate(const QString& value);

// A session can be forced out while it is online or idle.
bool mayForceLogout(const QString& displayStatus);

// The texts of a tile, the confirmation and the message.
QString tileUserName(const QString& username);  // "Unknown user" when empty
QString roleLine(const SessionRow& row);        // role " • " device name
QString confirmText(const QString& username, const QString& deviceName);
QString clearedMessage(const QString& username);
inline const QString kNothingCleared = QStringLiteral("No session of this user on that device was found.");
inline const QString kEmpty = QStringLiteral("No active local host user sessions yet.");
inline const QString kNote = QStringLiteral(
    "Online status depends on device heartbeat. A connected device may show Idle during brief network delays, and "
    "Expired only after the timeout.");

// Where the list shows, decided on the working values: in the kitchen and
// display category for an administrator while the kitchen display runs a
// local host here; in Devices & Terminals whenever this terminal is set to
// be the local host.
bool shownInDisplayCategory(bool isAdmin, bool kitchenDisplay, const QString& connectionMode, bool localHost);
bool shownInDevicesCategory(const QString& connectionMode, bool localHost);

}  // namespace qpos::settings_sessions
