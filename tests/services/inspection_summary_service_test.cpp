/*
 * Checks the figures behind an inspection screen: terminal details, an eight-line compliance
 * checklist, a dashboard summary and a readiness percentage. The fixture tests put the service
 * over a fresh database, change rows with plain SQL and ask again, so they rely on each call
 * reading the database anew. The last test builds its own service with a device identifier,
 * because the terminal reported depends on which device is asking.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "local_db/app_database.h"
#include "services/inspection_summary_service.h"
#include "support/auth_fixture.h"
#include "support/catalog_fixture.h"
#include "utils/app_error.h"
#include "viewmodels/inspection_summary_rules.h"

using namespace qpos;

namespace {

// The order of the members matters: db refers into fresh and service is built from db, so fresh
// has to be constructed first and destroyed last.
struct InspectionTest : ::testing::Test {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    InspectionSummaryService service{db};

    // Asks the service again on each call, so a test sees the effect of the SQL it has just run.
    // The marker for a missing key keeps "not listed" apart from "listed with an empty value",
    // which the terminal entry below needs.
    QString info(const char* key) {
        for (const auto& [k, v] : service.terminalInformation())
            if (k == QLatin1String(key)) return v;
        return "<absent>";
    }
    QString item(const char* label) {
        for (const auto& [k, v] : service.complianceChecklist())
            if (k == QLatin1String(label)) return v;
        return "<absent>";
    }
};

}  // namespace

TEST(InspectionReadiness, StepsOfEight) {
    // Percentages round to the nearest whole number with halves going up: 1 of 8 is 12.5 and gives
    // 13, 7 of 8 is 87.5 and gives 88. A total of zero must give 0 instead of dividing by it.
    const int expected[] = {0, 13, 25, 38, 50, 63, 75, 88, 100};
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(InspectionSummaryService::readiness(i, 8), expected[i]) << i;
    EXPECT_EQ(InspectionSummaryService::readiness(0, 0), 0);
}

TEST_F(InspectionTest, TerminalDefaultsAndChecklist) {
    service.sessions();  // the schemas (and their seeded rows) first
    db.execute("DELETE FROM terminals");
    db.execute("DELETE FROM invoice_series");
    db.execute("DELETE FROM bir_profiles");
    EXPECT_EQ(info("branch_code"), "MAIN");
    EXPECT_EQ(info("terminal_code"), "001");
    EXPECT_EQ(info("version"), "current");
    // With no series row left, the name is put together from the fallback branch MAIN and the
    // fallback terminal 001.
    EXPECT_EQ(info("invoice_series"), "SI-MAIN-001");
    EXPECT_EQ(info("terminal"), "");
    const auto list = service.complianceChecklist();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first().first, "BIR Profile");
    EXPECT_EQ(list.last().first, "Terminal Setup");
    EXPECT_EQ(item("Audit Trail"), "Complete");
    EXPECT_EQ(item("Terminal Setup"), "Incomplete");
    // A missing backup is the softer "Warning", not "Incomplete"; one row in backup_logs is enough
    // to turn it to "Complete".
    EXPECT_EQ(item("Backup Status"), "Warning");
    db.execute(
        "INSERT INTO backup_logs (backup_id, backup_type, status, created_at) VALUES ('b', 'manual', 'created', 'x')");
    EXPECT_EQ(item("Backup Status"), "Complete");
    db.execute(
        "INSERT INTO bir_profiles (id, registered_business_name, tin, branch_code, terminal_serial_number, "
        "created_at, updated_at) VALUES ('p', 'Biz', '  ', 'B', 'S', 'x', 'x')");
    // The profile row exists now, but its tin holds only spaces, and a blank required value counts
    // as not filled in.
    EXPECT_EQ(item("BIR Profile"), "Incomplete");
}

TEST_F(InspectionTest, SummaryFollowsSessions) {
    auto summary = service.dashboardSummary();
    EXPECT_EQ(summary.value("status").toString(), "Ready");
    EXPECT_EQ(summary.value("last_session").toString(), "");
    const int warnings = summary.value("warnings").toInt();
    // The number of warnings depends on the seeded rows, so it is read rather than fixed. Each
    // warning is one checklist line not complete: 2 warnings would leave 6 of 8, a readiness of
    // 75.
    EXPECT_EQ(summary.value("readiness").toInt(), InspectionSummaryService::readiness(8 - warnings, 8));
    db.execute("INSERT INTO inspection_sessions (id, opened_at) VALUES ('INS-1', '2026-03-02T09:00:00.000')");
    summary = service.dashboardSummary();
    EXPECT_EQ(summary.value("status").toString(), "Open");
    EXPECT_EQ(summary.value("last_session").toString(), "2026-03-02T09:00:00.000");
}

TEST_F(InspectionTest, LoadIsAllOrNothing) {
    auto ok = inspection_rules::loadInspection(service);
    ASSERT_TRUE(ok.data.has_value());
    EXPECT_EQ(ok.data->checklist.size(), 8);
    EXPECT_EQ(ok.data->terminal.size(), 8);
    test::FakePermissions nobody;
    // Same database, but with a permissions object that grants nothing needed here. The refusal
    // has to come back as an error text with no partial data, not as an exception.
    InspectionSummaryService guarded{db, &nobody};
    const auto failed = inspection_rules::loadInspection(guarded);
    EXPECT_FALSE(failed.data.has_value());
    EXPECT_TRUE(failed.error.startsWith("Unable to load Inspection Mode: ")) << failed.error.toStdString();
}

// On a host the counters joined to it are terminals too: the summary names
// this device's own terminal and the series it numbers from.
TEST(InspectionSummaryTerminal, NamesThisDevicesOwnTerminalAndSeries) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.ensureBranchTerminalSchema();
    db.ensureInvoiceSeriesSchema();
    db.execute("INSERT INTO invoice_series (id, branch_id, terminal_id, status, created_at, updated_at) VALUES "
               "('s-mine', 'MAIN', '005', 'active', '2026-01-01', '2026-01-01'), "
               "('s-other', 'MAIN', '006', 'active', '2026-01-02', '2026-01-09')");
    // The other counter's terminal and series carry the later dates, so a lookup that took the
    // newest row would answer 006 and fail here.
    db.execute("INSERT INTO terminals (id, name, code, branch_id, device_id, status, assigned_invoice_series_id, "
               "created_at, updated_at) VALUES ('t-1', 'Host', '005', 'MAIN', 'me', 'active', 's-mine', '2026-01-01', "
               "'2026-01-01'), ('t-2', 'Counter 2', '006', 'MAIN', 'counter', 'active', 's-other', '2026-01-09', "
               "'2026-01-09')");
    // The third argument supplies the device identifier. "me" matches device_id of t-1, whose
    // assigned series s-mine is for terminal 005.
    InspectionSummaryService summary{db, nullptr, [] { return QStringLiteral("me"); }};
    QHash<QString, QString> info;
    for (const auto& [key, value] : summary.terminalInformation()) info.insert(key, value);
    EXPECT_EQ(info.value("terminal_code"), "005");
    EXPECT_EQ(info.value("terminal"), "Host");
    EXPECT_EQ(info.value("invoice_series"), "SI-MAIN-005");
}
