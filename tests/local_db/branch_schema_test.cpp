/*
 * Runs the schema steps for branches, devices, sales sync and backend mode against scratch
 * databases, then reads back the tables, defaults and rows they leave. The steps are meant to run
 * again on a database that already has their changes, so several tests compare a snapshot or the
 * change count around a repeat. Tests of upgrades create the base tables and insert old rows
 * first, because the point is what happens to data that was there before the step. The backend
 * mode tests also follow how a stored address and mode decide which endpoint a store ends up with.
 */
#include <gtest/gtest.h>

#include "local_db/schema/schema.h"
#include "local_db/scratch_schema_db.h"
#include "utils/app_constants.h"

using namespace qpos;

namespace {

// Falls back to an empty map when no row has this id, so a missing row shows up as empty values in
// the caller's checks.
QVariantMap settingsRow(SqlRunner& db, const QString& id) {
    return db.select(QStringLiteral("SELECT * FROM settings WHERE id = ?"), {id}).value(0);
}

}  // namespace

TEST(BranchSchemaTest, CreatesTablesAndTheMainBranchOnce) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureBranchTerminalSchema(db);

    for (const char* table : {"branches", "terminals", "device_bindings", "terminal_status_logs"})
        EXPECT_TRUE(db.tableExists(QString::fromLatin1(table))) << table;
    const auto branches = db.select(QStringLiteral("SELECT * FROM branches"));
    ASSERT_EQ(branches.size(), 1);
    EXPECT_EQ(branches[0].value("id").toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(branches[0].value("name").toString(), QStringLiteral("Main Branch"));
    EXPECT_EQ(branches[0].value("code").toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(branches[0].value("status").toString(), QStringLiteral("active"));
    EXPECT_EQ(branches[0].value("address").toString(), QString());
    // The length alone is checked because the time differs on each run: 10 characters of date, 1
    // for the T and 12 of time down to milliseconds make 23, which leaves no room for a zone
    // suffix.
    EXPECT_EQ(branches[0].value("created_at").toString().size(), 23);  // 2025-02-03T09:05:00.000

    // The change count complements the snapshot: a repeat that rewrote a row with the same values
    // would leave equal content but still raise the count.
    const std::string before = scratch.snapshot();
    const qint64 changes = scratch.totalChanges();
    schema::ensureBranchTerminalSchema(db);
    EXPECT_EQ(scratch.totalChanges(), changes);
    EXPECT_EQ(scratch.snapshot(), before);
}

TEST(BranchSchemaTest, AnotherRowWithCodeMainKeepsTheSeedOut) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureBranchTerminalSchema(db);
    // The seeded row has to go first, so that the next run meets a table where the id MAIN is free
    // and only the code MAIN is taken.
    db.exec(QStringLiteral("DELETE FROM branches"));
    db.exec(
        QStringLiteral("INSERT INTO branches (id, name, code, created_at, updated_at) "
                       "VALUES ('b-1', 'Head Office', 'MAIN', 't', 't')"));
    schema::ensureBranchTerminalSchema(db);
    const auto rows = db.select(QStringLiteral("SELECT id, name FROM branches"));
    // One row with id b-1 shows that the step neither adds its own branch beside the existing one
    // nor replaces it.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toString(), QStringLiteral("b-1"));
}

TEST(BranchSchemaTest, DeviceBindingsAreUniquePerDeviceAndFingerprint) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureBranchTerminalSchema(db);
    const QString insert = QStringLiteral(
        "INSERT INTO device_bindings (id, terminal_id, device_id, hardware_fingerprint, bound_at) "
        "VALUES ('%1', 't1', '%2', '%3', 'now')");
    // Row b repeats only the device and row c only the fingerprint, so each refusal proves its own
    // unique rule. A single rule over the pair of columns would let both of them in.
    EXPECT_EQ(scratch.engineError(insert.arg("a", "dev-1", "fp-1")), QString());
    EXPECT_NE(scratch.engineError(insert.arg("b", "dev-1", "fp-2")), QString());
    EXPECT_NE(scratch.engineError(insert.arg("c", "dev-2", "fp-1")), QString());
    // The count of 1 shows that the clashing rows were refused rather than swapped in for the
    // first.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM device_bindings")).toInt(), 1);
}

TEST(BranchSchemaTest, OlderSettingsGainDeviceAndSyncSwitches) {
    test::ScratchSchemaDb scratch;
    scratch.createBaseTables();
    SqlRunner& db = scratch.db();
    // This insert names no columns, so it must run while settings still has just its three base
    // columns. Once the steps below have added more, three values would no longer match the table.
    db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', '')"));
    db.exec(
        QStringLiteral("INSERT INTO cashier_shifts (id, cashier_user_id, cashier_name, device_id, device_name, "
                       "opened_at, created_at, updated_at) VALUES ('s1', 'u', 'Ana', 'd', 'D', 't', 't', 't')"));

    schema::ensureDeviceReliabilitySchema(db);
    schema::ensureSalesSyncSettingsSchema(db);

    const QVariantMap row = settingsRow(db, QStringLiteral("default"));
    const std::vector<std::pair<const char*, int>> expected{
        {"keep_screen_awake", 0},      {"kds_new_order_sound", 1},    {"auto_sync_sales_to_backend", 1},
        {"sync_interval_minutes", 10}, {"sync_on_sale_completed", 1}, {"sync_on_app_start", 1},
        {"sync_on_reconnect", 1}};
    for (const auto& [column, value] : expected) {
        // The key must be checked before its value: a column that is absent reads as 0, which is
        // just what keep_screen_awake expects, so the comparison alone could not tell the two
        // apart.
        ASSERT_TRUE(row.contains(QString::fromLatin1(column))) << column;
        EXPECT_EQ(row.value(QString::fromLatin1(column)).toInt(), value) << column;
    }

    const QVariantMap shift = db.select(QStringLiteral("SELECT * FROM cashier_shifts")).value(0);
    // A shift from before the upgrade has no known expected hours, so that column stays NULL,
    // while the cash totals read as zero.
    EXPECT_TRUE(shift.value("expected_hours").isNull());
    EXPECT_EQ(shift.value("cash_in_total").toDouble(), 0.0);
    EXPECT_EQ(shift.value("cash_out_total").toDouble(), 0.0);
    for (const char* table :
         {"cashier_shift_cash_movements", "cash_in_records", "cash_out_records", "shift_closing_reports"})
        EXPECT_TRUE(db.tableExists(QString::fromLatin1(table))) << table;
    EXPECT_TRUE(db.hasColumn(QStringLiteral("cashier_shift_cash_movements"), QStringLiteral("approved_by_name")));
    const QStringList reportColumns = db.columnNames(QStringLiteral("shift_closing_reports"));
    // Position matters here as well as presence: the four drawer counters must be the last columns
    // of the table, in this order.
    EXPECT_EQ(reportColumns.mid(reportColumns.size() - 4),
              QStringList({"drawer_open_count", "manual_drawer_open_count", "no_sale_drawer_open_count",
                           "sale_trigger_drawer_open_count"}));
    // Only one closing report per shift.
    const QString report = QStringLiteral(
        "INSERT INTO shift_closing_reports (id, shift_id, opened_at, closed_at, created_at) "
        "VALUES ('%1', 's1', 't', 't', 't')");
    // The two reports differ in id alone, so the second is refused for its repeated shift_id and
    // not for its own key.
    EXPECT_EQ(scratch.engineError(report.arg("r1")), QString());
    EXPECT_NE(scratch.engineError(report.arg("r2")), QString());

    const std::string before = scratch.snapshot();
    schema::ensureDeviceReliabilitySchema(db);
    schema::ensureSalesSyncSettingsSchema(db);
    EXPECT_EQ(scratch.snapshot(), before);
}

TEST(BranchSchemaTest, BackendModeMovesStoresToTheLiveBackend) {
    // The default cloud endpoint, as a store in live mode ends up with.
    test::ScratchSchemaDb probe;
    // The step itself supplies the expected address: a row with an empty endpoint in a table
    // without a mode column is moved to the default, which is then read back and reused in the
    // cases below.
    probe.createBaseTables();
    probe.db().exec(QStringLiteral("INSERT INTO settings VALUES ('p', 'Shop', '')"));
    schema::ensureBackendModeSchema(probe.db());
    const QString cloud = settingsRow(probe.db(), QStringLiteral("p")).value("api_endpoint").toString();
    ASSERT_TRUE(cloud.startsWith(QLatin1String("https://")));

    // mode is used only when hasModeColumn is true; otherwise the table is left without the column
    // and the step has to add it.
    struct Case {
        const char* name;
        bool hasModeColumn;
        QVariant mode;
        QString endpoint;
        QString expectedMode;
        QString expectedEndpoint;
    };
    const QString custom = QStringLiteral("https://pos.myshop.ph");
    // With a mode column the mode decides: custom keeps its address, while local, live and blank
    // are reset to the cloud one. Without the column the address decides: empty, loopback and
    // cloud with /api are replaced, and a store's own address survives, though its mode still
    // becomes live.
    const std::vector<Case> cases{
        {"local mode, custom address", true, QStringLiteral("local"), custom, "live", cloud},
        {"custom mode keeps its address", true, QStringLiteral("custom"), custom, "custom", custom},
        {"live mode with an edited address", true, QStringLiteral("live"), custom, "live", cloud},
        {"blank mode", true, QStringLiteral("  "), custom, "live", cloud},
        {"old table, empty address", false, {}, QStringLiteral(" "), "live", cloud},
        {"old table, loopback address", false, {}, QStringLiteral("http://127.0.0.1:8000"), "live", cloud},
        {"old table, cloud address with /api", false, {}, cloud + QStringLiteral("/api"), "live", cloud},
        {"old table, own address", false, {}, custom, "live", custom},
    };
    for (const auto& c : cases) {
        test::ScratchSchemaDb scratch;
        scratch.createBaseTables();
        SqlRunner& db = scratch.db();
        if (c.hasModeColumn) {
            db.exec(QStringLiteral("ALTER TABLE settings ADD COLUMN backend_mode TEXT"));
            // ALTER TABLE puts the new column last, so the mode is bound after the endpoint.
            db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', ?, ?)"), {c.endpoint, c.mode});
        } else {
            db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', ?)"), {c.endpoint});
        }
        schema::ensureBackendModeSchema(db);
        const QVariantMap row = settingsRow(db, QStringLiteral("default"));
        EXPECT_EQ(row.value("backend_mode").toString(), c.expectedMode) << c.name;
        EXPECT_EQ(row.value("api_endpoint").toString(), c.expectedEndpoint) << c.name;

        // The repeat at the end of the latest-schema pass: now everything is live mode.
        schema::ensureBackendModeSchema(db);
        const QVariantMap again = settingsRow(db, QStringLiteral("default"));
        // The old table with its own address changes only now. The first run added the column, set
        // live and kept the address; the second finds live mode with a foreign address and resets
        // it to cloud. The custom case is left out because it keeps its address.
        if (c.expectedMode == QLatin1String("live")) {
            EXPECT_EQ(again.value("api_endpoint").toString(), cloud) << c.name;
        }
        schema::ensureBackendModeSchema(db);
        // Counting starts after the third run, when both address and mode have settled, so the
        // fourth run must write nothing at all.
        const qint64 afterSecond = scratch.totalChanges();
        schema::ensureBackendModeSchema(db);
        EXPECT_EQ(scratch.totalChanges(), afterSecond) << c.name << " settled database rewritten";
    }
}

TEST(BranchSchemaTest, OldTableGainsBackendModeColumn) {
    test::ScratchSchemaDb scratch;
    scratch.createBaseTables();
    SqlRunner& db = scratch.db();
    schema::ensureBackendModeSchema(db);
    const auto info = db.select(QStringLiteral("PRAGMA table_info(settings)"));
    // An added column is appended, so it is the last row that table_info returns.
    ASSERT_EQ(info.last().value("name").toString(), QStringLiteral("backend_mode"));
    EXPECT_EQ(info.last().value("type").toString(), QStringLiteral("TEXT"));
    EXPECT_EQ(info.last().value("notnull").toInt(), 1);
    // SQLite reports a default as SQL text, so the quotes belong to the expected value. A default
    // is also required here, since SQLite refuses to add a NOT NULL column without one.
    EXPECT_EQ(info.last().value("dflt_value").toString(), QStringLiteral("'live'"));
}

TEST(BranchSchemaTest, BackendModeUsesTheSharedEndpointConstants) {
    // Every endpoint the shared constants call legacy moves an old table's row
    // to the default cloud endpoint; the local development endpoint moves a
    // row that already has a mode; any other address stays.
    struct Case {
        QString endpoint;
        bool hasModeColumn;
        QString expected;
    };
    const QString cloud = AppConstants::kDefaultApiEndpoint;
    const QString own = QStringLiteral("https://pos.myshop.ph");
    std::vector<Case> cases;
    for (const QString& legacy : AppConstants::backendModeLegacyEndpoints()) cases.push_back({legacy, false, cloud});
    cases.push_back({AppConstants::kLocalDevelopmentApiEndpoint, true, cloud});
    // The /api form is listed separately because the step has to recognise the address with that
    // suffix too.
    cases.push_back({AppConstants::kLocalDevelopmentApiEndpoint + QStringLiteral("/api"), true, cloud});
    cases.push_back({own, false, own});
    // The cases are built from this list, so a shortened list would quietly test less; the fixed
    // size makes such a change fail.
    EXPECT_EQ(AppConstants::backendModeLegacyEndpoints().size(), 21);
    for (const auto& c : cases) {
        test::ScratchSchemaDb scratch;
        scratch.createBaseTables();
        SqlRunner& db = scratch.db();
        if (c.hasModeColumn) {
            db.exec(QStringLiteral("ALTER TABLE settings ADD COLUMN backend_mode TEXT"));
            // The mode is custom on purpose: that mode normally protects an address, and the local
            // development endpoint must be replaced even so.
            db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', ?, 'custom')"), {c.endpoint});
        } else {
            db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', ?)"), {c.endpoint});
        }
        schema::ensureBackendModeSchema(db);
        EXPECT_EQ(settingsRow(db, QStringLiteral("default")).value("api_endpoint").toString(), c.expected)
            << c.endpoint.toStdString();
    }
}
