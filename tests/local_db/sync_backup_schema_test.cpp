/*
 * Checks the schema steps behind offline sync and backup: the tables and indexes they create, the
 * seeded backup rows, the unique keys and the column defaults. Most tests run the steps on a
 * scratch database and read the result back with plain SQL. The last two go through AppDatabase
 * instead, once unopened and once open, because its public methods must refuse to run in the first
 * state and reach the same steps in the second.
 */
#include <gtest/gtest.h>
#include <functional>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_scratch_db.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;
using qpos::test::SchemaScratchDb;

namespace {

// Runs both families on one connection, the offline tables first. The re-seeding test calls the
// backup step alone, since that step creates and seeds both tables it looks at.
void runSyncBackupSteps(SqlRunner& db) {
    schema::ensureOfflineComplianceSchema(db);
    schema::ensureBackupComplianceSchema(db);
}

// Checks only the columns named in expected, so other columns of the row may hold anything. Values
// are compared as text, which makes the integer width returned by the database irrelevant: 30
// reads "30" as an int or as a 64-bit number. A column absent from the row gives a null QVariant
// and fails against a non-null expectation.
void expectRow(const QVariantMap& row, const QVariantMap& expected) {
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant got = row.value(it.key());
        // Nullness needs its own check because NULL and "" both convert to an empty string.
        // Without it, a NULL path would pass where the seed must hold "".
        EXPECT_EQ(got.isNull(), it.value().isNull()) << it.key().toStdString();
        if (!it.value().isNull()) {
            EXPECT_EQ(got.toString().toStdString(), it.value().toString().toStdString()) << it.key().toStdString();
        }
    }
}

}  // namespace

TEST(SyncBackupSchemaTest, StepsCreateTablesAndIndexes) {
    SchemaScratchDb s;
    runSyncBackupSteps(s.db());
    const QStringList tables = s.tableNames();
    // Tables are checked by presence only, so an additional table does not fail here. The indexes
    // below are held to an exact count.
    for (const char* t :
         {"offline_transactions", "sync_logs", "sync_conflicts", "offline_invoice_reservations", "offline_audit_logs",
          "backup_logs", "restore_logs", "backup_schedules", "backup_destinations"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;

    // The order of columns matters, and so does a DESC suffix, which is part of the compared text:
    // {"created_at DESC"} does not match an ascending index on the same column.
    struct IndexCase {
        const char* name;
        const char* table;
        QStringList columns;
    };
    const std::vector<IndexCase> cases = {
        {"idx_offline_transactions_status", "offline_transactions", {"status", "created_at"}},
        {"idx_offline_transactions_source", "offline_transactions", {"source_table", "source_id", "record_type"}},
        {"idx_offline_transactions_created", "offline_transactions", {"created_at"}},
        {"idx_sync_logs_started", "sync_logs", {"started_at DESC"}},
        {"idx_sync_conflicts_status", "sync_conflicts", {"status", "created_at"}},
        {"idx_offline_invoice_status", "offline_invoice_reservations", {"status", "reserved_at"}},
        {"idx_backup_logs_created", "backup_logs", {"created_at DESC"}},
        {"idx_backup_logs_status", "backup_logs", {"status", "created_at"}},
        {"idx_restore_logs_started", "restore_logs", {"started_at DESC"}},
        {"idx_backup_schedules_enabled", "backup_schedules", {"enabled", "next_run_at"}},
    };
    const QVariantMap indexes = s.indexes();
    // Ten cases mean that the two steps together must leave exactly ten indexes. The loop below
    // looks up known names only, so this count is what catches an index added without a case.
    EXPECT_EQ(indexes.size(), static_cast<int>(cases.size()));
    for (const auto& c : cases) {
        EXPECT_EQ(indexes.value(QLatin1String(c.name)).toString(), QLatin1String(c.table)) << c.name;
        EXPECT_EQ(s.indexColumns(QLatin1String(c.name)), c.columns) << c.name;
    }
    // Creating the schema must not leave log entries or queued records behind. The seeded rows
    // belong to backup_destinations and backup_schedules.
    for (const char* t : {"backup_logs", "restore_logs", "offline_transactions", "sync_logs"})
        EXPECT_EQ(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 0) << t;
}

TEST(SyncBackupSchemaTest, SeedsTheDefaultDestinationAndSchedule) {
    SchemaScratchDb s;
    runSyncBackupSteps(s.db());

    const auto destinations = s.db().select(QStringLiteral("SELECT * FROM backup_destinations"));
    // ASSERT stops the test here, because the next statement takes row 0 and would read past the
    // end of an empty result.
    ASSERT_EQ(destinations.size(), 1);
    expectRow(destinations[0], {{"id", 1},
                                {"name", "Local Storage"},
                                {"destination_type", "local"},
                                {"path", ""},
                                {"enabled", 1},
                                {"cloud_provider", ""},
                                {"notes", "Default local/manual backup destination."}});

    const auto schedules = s.db().select(QStringLiteral("SELECT * FROM backup_schedules"));
    ASSERT_EQ(schedules.size(), 1);
    // The seeded schedule is switched off and names destination 1, the row checked above. Its run
    // times are empty text and not NULL, a difference that expectRow detects.
    expectRow(schedules[0], {{"id", 1},
                             {"schedule_type", "daily"},
                             {"backup_time", "23:00"},
                             {"retention_days", 30},
                             {"enabled", 0},
                             {"destination_id", 1},
                             {"encryption_enabled", 0},
                             {"last_run_at", ""},
                             {"next_run_at", ""}});

    // Both rows share one creation time.
    const QString created = destinations[0].value("created_at").toString();
    // Four empty stamps would also be equal to each other, so the loop below proves a shared time
    // only once this one is known to hold something.
    EXPECT_FALSE(created.isEmpty());
    for (const auto* row : {&destinations[0], &schedules[0]}) {
        EXPECT_EQ(row->value("created_at").toString(), created);
        EXPECT_EQ(row->value("updated_at").toString(), created);
    }
}

TEST(SyncBackupSchemaTest, SecondRunChangesNothing) {
    SchemaScratchDb s;
    runSyncBackupSteps(s.db());
    // Taken after the first run, when the tables and seeds already exist. The second run therefore
    // takes the path of a database that is already set up, and any difference it makes to the
    // snapshot fails the test.
    const QStringList before = s.snapshot();
    runSyncBackupSteps(s.db());
    EXPECT_EQ(s.snapshot(), before);
}

// The seeds come back only for a table that has no row left, and the default
// schedule always names a destination that exists.
TEST(SyncBackupSchemaTest, SeedsReturnOnlyToEmptyTables) {
    // One starting state for the second pass and what must be found after it. An empty change list
    // leaves the database as the first pass made it.
    struct Case {
        const char* name;
        QStringList change;  // run after the first pass
        int destinations;
        QStringList destinationNames;
        int schedules;
        QVariant scheduleDestination;  // destination_id of the lowest schedule
        // False in a single case: the kept schedule still names destination 1, but that row was
        // deleted and its replacement received another id.
        bool destinationExists = true;
    };
    // A deleted id is not handed out again, which explains the 2s. The first pass seeds
    // destination 1; once it is deleted, the re-seeded row becomes 2. With a store's own rows, USB
    // becomes 2 and NAS 3, and the new schedule takes the lower one, 2.
    const std::vector<Case> cases = {
        {"nothing deleted", {}, 1, {"Local Storage"}, 1, 1},
        // The kept schedule is the store's own row: the step does not rewrite it.
        {"every destination deleted", {"DELETE FROM backup_destinations"}, 1, {"Local Storage"}, 1, 1, false},
        {"every schedule deleted", {"DELETE FROM backup_schedules"}, 1, {"Local Storage"}, 1, 1},
        {"both deleted: the schedule names the re-seeded destination",
         {"DELETE FROM backup_schedules", "DELETE FROM backup_destinations"},
         1,
         {"Local Storage"},
         1,
         2},
        {"a store's own destinations are kept and the schedule names the first",
         {"DELETE FROM backup_schedules", "DELETE FROM backup_destinations",
          "INSERT INTO backup_destinations (name, created_at, updated_at) VALUES ('USB', 'c', 'u')",
          "INSERT INTO backup_destinations (name, created_at, updated_at) VALUES ('NAS', 'c', 'u')"},
         2,
         {"USB", "NAS"},
         1,
         2},
        {"a store's own schedule is kept",
         {"UPDATE backup_schedules SET enabled = 1, backup_time = '06:30'"},
         1,
         {"Local Storage"},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaScratchDb s;
        // The first pass creates and seeds the tables, the change then removes or replaces rows,
        // and the second pass has to decide for each table whether to seed again.
        schema::ensureBackupComplianceSchema(s.db());
        for (const QString& sql : c.change) s.db().exec(sql);
        schema::ensureBackupComplianceSchema(s.db());

        QStringList names;
        // Sorted by id so that the names come in insertion order; the list comparison below
        // depends on order.
        for (const auto& r : s.db().select(QStringLiteral("SELECT name FROM backup_destinations ORDER BY id")))
            names << r.value("name").toString();
        EXPECT_EQ(names.size(), c.destinations);
        EXPECT_EQ(names, c.destinationNames);
        EXPECT_EQ(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM backup_schedules")).toInt(), c.schedules);
        // If no schedule were left, the value would read as 0 and match neither 1 nor 2.
        const QVariant dest =
            s.db().scalar(QStringLiteral("SELECT destination_id FROM backup_schedules ORDER BY id LIMIT 1"));
        EXPECT_EQ(dest.toLongLong(), c.scheduleDestination.toLongLong());
        // The query selects a constant, so a valid result means that a destination with this id
        // exists, and an invalid one that the schedule points to nothing.
        EXPECT_EQ(s.db().scalar(QStringLiteral("SELECT 1 FROM backup_destinations WHERE id = ?"), {dest}).isValid(),
                  c.destinationExists);
    }
}

TEST(SyncBackupSchemaTest, UniqueKeys) {
    // Placeholders are the row id, the local transaction id and the record type. The source stays
    // fixed at transactions/t1, so ('a', 'l1', 'sale') and ('b', 'l2', 'sale') collide on source
    // and record type alone, while 'refund' in the second row makes the pair legal.
    const QString queued = QStringLiteral(
        "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
        "created_at, updated_at) VALUES ('%1', '%2', 'transactions', 't1', '%3', 'c', 'u')");
    // Where a statement gives an id, the second row uses a different one from the first. A refusal
    // then comes from the unique key under test and not from the primary key.
    struct Case {
        const char* name;
        QString first;
        QString second;
        bool secondAccepted;
    };
    const std::vector<Case> cases = {
        {"same local row and record type twice", queued.arg("a", "l1", "sale"), queued.arg("b", "l2", "sale"), false},
        {"same local row under another record type", queued.arg("a", "l1", "sale"), queued.arg("b", "l2", "refund"),
         true},
        {"local transaction id once", queued.arg("a", "l1", "sale"), queued.arg("b", "l1", "refund"), false},
        {"invoice number reserved once",
         "INSERT INTO offline_invoice_reservations (id, invoice_number, reserved_at) VALUES ('a', 'INV-1', 'r')",
         "INSERT INTO offline_invoice_reservations (id, invoice_number, reserved_at) VALUES ('b', 'INV-1', 'r')",
         false},
        {"audit entry mirrored once",
         "INSERT INTO offline_audit_logs (id, audit_id, action, module, created_at) VALUES ('a', 'x', 'login', "
         "'users', 'c')",
         "INSERT INTO offline_audit_logs (id, audit_id, action, module, created_at) VALUES ('b', 'x', 'login', "
         "'users', 'c')",
         false},
        {"backup id once", "INSERT INTO backup_logs (backup_id, backup_type, created_at) VALUES ('B1', 'manual', 'c')",
         "INSERT INTO backup_logs (backup_id, backup_type, created_at) VALUES ('B1', 'manual', 'c')", false},
        {"restore id once", "INSERT INTO restore_logs (restore_id, started_at) VALUES ('R1', 's')",
         "INSERT INTO restore_logs (restore_id, started_at) VALUES ('R1', 's')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse values such as 'a' and 'l1', so each needs a database of its own;
        // otherwise a row left by an earlier case would make the first insert fail.
        SchemaScratchDb s;
        runSyncBackupSteps(s.db());
        // The first row has to be stored, or a refusal of the second would say nothing about the
        // key.
        ASSERT_TRUE(s.tryExec(c.first));
        EXPECT_EQ(s.tryExec(c.second), c.secondAccepted);
    }
}

TEST(SyncBackupSchemaTest, MinimalRowsReadTheirDefaults) {
    // The insert leaves out every column listed in expected, so the values read back must have
    // been supplied by the table itself.
    struct Case {
        const char* name;
        const char* insert;
        const char* table;
        QVariantMap expected;
    };
    // In the backup log case, id 1 is the first number the table assigns rather than a column
    // default. It also shows that the steps put no row there before.
    const std::vector<Case> cases = {
        {"queued record",
         "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
         "created_at, updated_at) VALUES ('a', 'l1', 'transactions', 't1', 'sale', 'c', 'u')",
         "offline_transactions",
         {{"status", "pending"}, {"attempt_count", 0}, {"payload", ""}, {"last_error", ""}}},
        {"reservation",
         "INSERT INTO offline_invoice_reservations (id, invoice_number, reserved_at) VALUES ('a', 'INV-1', 'r')",
         "offline_invoice_reservations",
         {{"status", "reserved"}, {"synced_at", ""}}},
        {"backup log",
         "INSERT INTO backup_logs (backup_id, backup_type, created_at) VALUES ('B1', 'manual', 'c')",
         "backup_logs",
         {{"id", 1}, {"destination_type", "local"}, {"status", "created"}, {"file_size", 0}, {"encrypted", 0}}},
        {"restore log",
         "INSERT INTO restore_logs (restore_id, started_at) VALUES ('R1', 's')",
         "restore_logs",
         {{"restore_type", "full_system"}, {"validation_status", "pending"}, {"result", "pending"}}},
    };
    // One database is enough here because each case writes to a different table. That is also why
    // exactly one row is expected after each insert.
    SchemaScratchDb s;
    runSyncBackupSteps(s.db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s.tryExec(QLatin1String(c.insert)));
        const auto rows = s.db().select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
        ASSERT_EQ(rows.size(), 1);
        expectRow(rows[0], c.expected);
    }
}

// The public forms of these table families on AppDatabase.
TEST(SyncBackupSchemaTest, PublicFormsNeedAnOpenDatabase) {
    test::TempAppData appData;
    AppDatabase db;
    // The position in this list is the number printed on failure: 0 is the backup call and 5 the
    // queueing and kiosk call. The database is never initialized, so all six must be refused.
    const std::vector<std::function<void()>> calls = {
        [&] { db.ensureBackupComplianceSchema(); }, [&] { db.ensureOfflineComplianceSchema(); },
        [&] { db.ensureCashDrawerSchema(); },       [&] { db.ensureXReadingSchema(); },
        [&] { db.ensureZReadingSchema(); },         [&] { db.ensureQueueingKioskSchema(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            // Reached only when the call returns normally. Without this line, a method that
            // skipped its check for an open database would pass unnoticed.
            ADD_FAILURE() << "call " << i << " did not fail";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), AppError::Kind::State) << i;
            EXPECT_EQ(e.message(), QStringLiteral("Database has not been initialized")) << i;
        }
    }
}

TEST(SyncBackupSchemaTest, PublicFormsRunTheStepsOnTheOpenDatabase) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.ensureBackupComplianceSchema();
    db.ensureOfflineComplianceSchema();
    db.ensureCashDrawerSchema();
    db.ensureQueueingKioskSchema();
    // Exactly one row is required, so a seed inserted twice fails just as a missing one does.
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT name FROM backup_destinations")).size(), 1);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT id FROM backup_schedules")).size(), 1);
    EXPECT_EQ(db.rawQuery(QStringLiteral("SELECT id FROM cash_drawer_settings WHERE id = 'default'")).size(), 1);
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("offline_transactions")));
    EXPECT_TRUE(db.instance().tableExists(QStringLiteral("kiosk_orders")));
}
