#pragma once

#include <QString>
#include <optional>

#include "utils/service_support.h"

namespace qpos {

class AppDatabase;

// The terminal code a device joining this host numbers its sales under.
struct AssignedTerminal {
    QString branchCode;    // the host's branch
    QString terminalCode;  // e.g. "002"
};

// Hands a device that registers as a counter of this host a terminal code
// of the host's branch: the code of its own terminal row on this host when
// it has one (a device that registers again gets its code back), else the
// lowest free three-digit code from 002 on, recorded as an active terminal
// of that device. The host's own code is never handed out ("001" is kept
// for it while it has no row). Runs in one transaction; the host's own
// device gets its own code. The row goes by the counter's own name, or by
// "POS Device (<its code>)" while the counter has none of its own.
AssignedTerminal assignTerminalCode(AppDatabase& db, const QString& hostDeviceId, const QString& deviceId,
                                    const QString& deviceName, const QString& at, const UuidFn& uuid = newUuidV4);
// The code a device already holds on this host, its row's name brought to
// the counter's own (as above); none for a device without one. Issues none.
std::optional<AssignedTerminal> issuedTerminalCode(AppDatabase& db, const QString& hostDeviceId,
                                                   const QString& deviceId, const QString& deviceName,
                                                   const QString& at);

}  // namespace qpos
