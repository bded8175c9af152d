/*
 * Runs a table of saved sign-ins through decideSessionRestore and checks two answers for each row:
 * whether the session comes back and which route it opens. A row describes the user, the sign-in
 * time and terminal, how the terminal is set up now, and the expiry of a host session. The loop
 * turns a row into a fresh SessionRestoreInput with a fixed clock, so the results do not depend on
 * the day the test runs.
 */
#include <gtest/gtest.h>

#include "viewmodels/session_restore_rules.h"

using namespace qpos;

TEST(SessionRestoreRulesTest, WhoIsRevivedWhere) {
    struct Case {
        const char* role;
        const char* source;
        const char* signedInAt;
        const char* terminalThen;
        const char* terminalNow;
        const char* deviceType;
        const char* deviceRole;
        const char* hostExpiry;
        bool restore;
        const char* route;
    };
    // The kiosk setting counts whether it stands in deviceType or deviceRole, and "Kiosk" matches
    // as well as "kiosk". A route is expected only where an owner or administrator is restored;
    // the other restored roles get an empty one.
    const Case cases[] = {
        // Owners and administrators: only into the screen the terminal is set up for.
        {"owner", "local", "2025-05-01T08:00:00.000", "t1", "t1", "cashier_pos", "", "", false, ""},
        // A kiosk terminal revives nobody: the kiosk never holds a staff session.
        {"admin", "local", "2025-05-01T08:00:00.000", "t1", "t1", "", "Kiosk", "", false, ""},
        {"owner", "local", "2025-05-01T08:00:00.000", "t1", "t1", "kiosk", "", "", false, ""},
        {"cashier", "local", "2025-05-01T08:00:00.000", "t1", "t1", "kiosk", "", "", false, ""},
        {"kitchen", "local", "2025-05-01T08:00:00.000", "t1", "t1", "", "kiosk", "", false, ""},
        {"admin", "local", "2025-05-01T08:00:00.000", "t1", "t1", "", "kitchen display", "", true, "/kitchen-display"},
        {"owner", "local", "2025-05-01T08:00:00.000", "t1", "t1", "", "order-display", "", true, "/order-display"},
        {"owner", "local", "2025-05-01T08:00:00.000", "t1", "t1", "host_pos", "main counter", "", false, ""},
        // Attended roles: the same business day and terminal.
        {"cashier", "local", "2025-05-01T00:00:00.000", "t1", "t1", "", "", "", true, ""},
        {"manager", "local", "2025-04-30T23:59:59.999", "t1", "t1", "", "", "", false, ""},
        {"cashier", "local", "2025-05-01T08:00:00.000", "t1", "t2", "", "", "", false, ""},
        {"cashier", "local", "not a time", "t1", "t1", "", "", "", false, ""},
        {"staff", "local", "2025-05-01T08:00:00.000", "", "", "", "", "", true, ""},
        // Unattended device users: kept whatever the day.
        {"kitchen", "local", "2025-04-01T08:00:00.000", "t1", "t5", "", "", "", true, ""},
        {"order_display", "local", "", "", "t5", "", "", "", true, ""},
        {"queue_counter", "local", "", "", "t5", "", "", "", true, ""},
        // A local-host session that has run out is never revived.
        {"cashier", "local_host", "2025-05-01T08:00:00.000", "t1", "t1", "", "", "2025-05-01T08:30:00", false, ""},
        {"kitchen", "local_host", "", "", "", "", "", "2025-05-01T00:30:00.000Z", false, ""},
        {"cashier", "local_host", "2025-05-01T08:00:00.000", "t1", "t1", "", "", "2025-05-01T18:00:00", true, ""},
        {"cashier", "local", "2025-05-01T08:00:00.000", "t1", "t1", "", "", "2025-05-01T08:30:00", true, ""},
    };
    for (const auto& c : cases) {
        SessionRestoreInput in;
        in.role = QString::fromLatin1(c.role);
        in.source = QString::fromLatin1(c.source);
        // Filled by position, sign-in time first and terminal second. Both are strings, so a swap
        // would still compile.
        in.context = {QString::fromLatin1(c.signedInAt), QString::fromLatin1(c.terminalThen)};
        in.currentTerminalId = QString::fromLatin1(c.terminalNow);
        in.terminalDeviceType = QString::fromLatin1(c.deviceType);
        in.syncDeviceRole = QString::fromLatin1(c.deviceRole);
        in.hostSessionExpiresAt = QString::fromLatin1(c.hostExpiry);
        // Now is 09:00 on 1 May. A cashier from 00:00 that day is restored, a manager from one
        // millisecond before midnight is not. The 08:30 expiry has passed and 18:00 has not, but
        // it counts only for the local_host source.
        in.now = QDateTime(QDate(2025, 5, 1), QTime(9, 0));
        const SessionRestoreDecision d = decideSessionRestore(in);
        EXPECT_EQ(d.restore, c.restore) << c.role << " " << c.signedInAt << " " << c.deviceRole;
        EXPECT_EQ(d.route, QString::fromLatin1(c.route)) << c.role << " " << c.deviceRole;
    }
}
