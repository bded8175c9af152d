#pragma once

#include <QString>

#include "utils/service_support.h"

namespace qpos {

class AppDatabase;

// The terminal code a device joining this host numbers its sales under.
struct AssignedTerminal {
    QString branchCode;    // the host's branch
    QString terminalCode;  // e.g. "002"
};

// Hands a joining device a terminal code of the host's branch: the code of
// its own terminal row on this host when it has one (a device that joins
// again gets its code back), else the lowest free three-digit code from 002
// on, recorded as an active terminal of that device. The host's own code is
// never handed out ("001" is kept for it while it has no row). Runs in one
// transaction; the host's own device gets its own code.
AssignedTerminal assignTerminalCode(AppDatabase& db, const QString& hostDeviceId, const QString& deviceId,
                                    const QString& deviceName, const QString& at, const UuidFn& uuid = newUuidV4);

}  // namespace qpos
