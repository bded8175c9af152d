// The terminal checks of the inspection summaries and the command center
// take a terminal whose heartbeat made it "online" (or the offline rule
// "offline") for the working terminal it is.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "local_db/app_database.h"
#include "services/bir_profile_service.h"
#include "services/compliance_command_center_service.h"
#include "services/inspection_mode_service.h"
#include "services/inspection_summary_service.h"
#include "support/catalog_fixture.h"
#include "support/recording_audit_trail.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

struct UsableTerminalRig {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5))};
    AuditTrailService trail{db};
    test::RecordingAuditTrail recorded{db};
    BirProfileService profiles{{.db = db, .audit = trail}};
    test::FakePermissions user;
    QTemporaryDir folder;
    InspectionModeService mode{{.db = db,
                                .audit = recorded,
                                .profiles = profiles,
                                .signedIn = &user,
                                .clock = &clock,
                                .exportFolder = folder.path()}};
    InspectionSummaryService summary{db};
    ComplianceCommandCenterService center{db, clock};

    UsableTerminalRig() {
        user.grantAll();
        summary.sessions();  // the schemas first
        mode.sessions();
        db.execute("DELETE FROM terminals");
    }
    void terminal(const QString& id, const QString& status, const QString& updatedAt) {
        db.execute(
            "INSERT INTO terminals (id, name, code, branch_id, device_id, status, created_at, updated_at) "
            "VALUES (?, ?, ?, 'MAIN', ?, ?, 'x', ?)",
            {id, id, id, "device-" + id, status, updatedAt});
    }
};

template <typename List>
QString itemOf(const List& list, const char* key) {
    for (const auto& [k, v] : list)
        if (k == QLatin1String(key)) return v;
    return "<absent>";
}

}  // namespace

TEST(UsableTerminal, ChecklistsTerminalInformationAndTheAssignmentAlert) {
    const struct {
        const char* status;
        bool usable;
    } cases[] = {{"active", true},   {"online", true},    {"offline", true},
                 {" Online ", true}, {"inactive", false}, {"disabled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        UsableTerminalRig rig;
        rig.terminal("Counter", c.status, "2026-01-01T00:00:00.000");
        // Updated later, but never the one shown beside a working terminal.
        rig.terminal("Retired", "disabled", "2026-02-01T00:00:00.000");
        const QString setup = c.usable ? "Complete" : "Incomplete";
        const QString shown = c.usable ? "Counter" : "Retired";
        EXPECT_EQ(itemOf(rig.summary.complianceChecklist(), "Terminal Setup"), setup);
        EXPECT_EQ(itemOf(rig.mode.complianceChecklist(), "Terminal Setup"), setup);
        EXPECT_EQ(itemOf(rig.summary.terminalInformation(), "terminal"), shown);
        EXPECT_EQ(rig.mode.terminalInformation().value("terminal").toString(), shown);
        const CommandCenterSnapshot s = rig.center.snapshot();
        EXPECT_EQ(s.alerts.contains("Missing Terminal Assignment"), !c.usable);
        EXPECT_EQ(orderedValue(s.compliance, "terminal_registration").toString(), setup);
    }
}
