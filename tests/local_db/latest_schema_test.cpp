/*
 * Checks how a database file is brought to the current schema and what is remembered about it.
 * Most cases take something away, such as a column or a table, run a step, and read the schema or
 * the rows back. Two kinds of memory decide whether a step runs: the memo of an AppDatabase,
 * cleared by resetSchemaMemo, and the rows of app_metadata, which stay in the file. Cases that
 * prepare a file for a later start close the first handle by ending its block before the next
 * handle opens the same path.
 */
#include <gtest/gtest.h>
#include <QDir>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_dump.h"
#include "local_db/schema_test_support.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Both dumps in SecondPassChangesNothing use these same options, so a difference between them
// comes from the pass and not from the way of dumping.
const test::SchemaDumpOptions kExact{false, false, true};

// Reads the stored revision through a ScratchDatabase and not an AppDatabase, because initialize()
// runs the schema pass and could change the very value being checked.
QString revisionAt(const QString& path) {
    test::ScratchDatabase check(path);
    return check.db().scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'")).toString();
}

// This is an UPDATE, so it has an effect only where the schema_revision row already exists.
// Callers run initialize() first.
void setRevision(AppDatabase& db, const QString& value) {
    db.execute(QStringLiteral("UPDATE app_metadata SET value = ? WHERE key = 'schema_revision'"), {value});
}

}  // namespace

// The two rows are stored before any column is added, so the loop below sees what an added column
// gives to existing rows. SQLite accepts a new NOT NULL column only with a default that is not
// NULL, which is why "flag" and "label" bring one and "note" may go without.
TEST(LatestSchemaTest, EnsureColumnAddsOnlyMissingColumnsAtTheEnd) {
    test::ScratchDatabase scratch;
    SqlRunner& db = scratch.db();
    db.exec(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO t (id, name) VALUES ('a', 'A'), ('b', 'B')"));
    // "name" is already there, so the different type, the NOT NULL and the default 5 in this call
    // must have no effect.
    db.ensureColumn(QStringLiteral("t"), QStringLiteral("name"), QStringLiteral("INTEGER NOT NULL DEFAULT 5"));
    db.ensureColumn(QStringLiteral("t"), QStringLiteral("flag"), QStringLiteral("INTEGER NOT NULL DEFAULT 1"));
    db.ensureColumn(QStringLiteral("t"), QStringLiteral("note"), QStringLiteral("TEXT"));
    db.ensureColumn(QStringLiteral("t"), QStringLiteral("label"), QStringLiteral("TEXT NOT NULL DEFAULT 'none'"));
    // A second request for "flag" with default 0 must not touch the column made with default 1;
    // the rows still read 1 below.
    db.ensureColumn(QStringLiteral("t"), QStringLiteral("flag"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    EXPECT_EQ(db.columnNames(QStringLiteral("t")), (QStringList{"id", "name", "flag", "note", "label"}));
    for (const auto& row : db.select(QStringLiteral("SELECT * FROM t"))) {
        EXPECT_EQ(row.value("flag").toInt(), 1);
        EXPECT_TRUE(row.value("note").isNull());
        EXPECT_EQ(row.value("label").toString(), QStringLiteral("none"));
    }
    // The existing column keeps its type: "name" is still the text it was.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM t WHERE id = 'a'")).toString(), QStringLiteral("A"));
    // A missing table fails loudly.
    EXPECT_THROW(db.ensureColumn(QStringLiteral("missing"), QStringLiteral("x"), QStringLiteral("TEXT")), AppError);
}

// The columns are dropped in another order than the one expected afterwards, which shows that the
// order of the appended columns is set by the pass and not by the way they went missing.
TEST(LatestSchemaTest, PassAppendsMissingColumnsInItsOrderWithDefaults) {
    test::ScratchDatabase scratch;
    SqlRunner& db = scratch.db();
    schema::createBaseSchema(db, 39);
    test::insertMinimalRow(db, QStringLiteral("settings"), QStringLiteral("default"));
    // Both rows go in while the tables are complete, so after the drops there are stored rows that
    // have to pick up the defaults.
    test::insertMinimalRow(db, QStringLiteral("transaction_items"), QStringLiteral("i1"));
    for (const char* column : {"label_show_price", "receipt_template", "printer_name", "kds_port"})
        db.exec(QStringLiteral("ALTER TABLE settings DROP COLUMN %1").arg(QLatin1String(column)));
    db.exec(QStringLiteral("ALTER TABLE transaction_items DROP COLUMN variant_details"));
    // Taken after the drops, so it holds only the columns that stayed. The pass must keep them as
    // an unchanged prefix, and whatever follows that prefix is what it added.
    const QStringList before = db.columnNames(QStringLiteral("settings"));

    schema::ensureLatestSchema(db);

    const QStringList after = db.columnNames(QStringLiteral("settings"));
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.mid(before.size()),
              (QStringList{"printer_name", "receipt_template", "label_show_price", "kds_port"}));
    const QVariantMap row = db.select(QStringLiteral("SELECT * FROM settings")).value(0);
    EXPECT_EQ(row.value("printer_name").toString(), QString());
    // toString() gives an empty string for NULL as well as for '', so the check above needs this
    // one to prove that an empty text was stored.
    EXPECT_FALSE(row.value("printer_name").isNull());
    EXPECT_EQ(row.value("receipt_template").toString(), QStringLiteral("standard"));
    EXPECT_EQ(row.value("label_show_price").toInt(), 1);
    EXPECT_EQ(row.value("kds_port").toInt(), 8456);
    EXPECT_EQ(db.columnNames(QStringLiteral("transaction_items")).last(), QStringLiteral("variant_details"));
}

// Both handles of the block are closed before AppDatabase opens the path. The first snapshot is
// taken after initialize(), so it is the finished state that a further pass must leave alone, in
// schema and in data.
TEST(LatestSchemaTest, SecondPassChangesNothing) {
    test::TempAppData appData;
    const QString path = QDir(appData.path()).filePath(QStringLiteral("old.db"));
    {
        test::ScratchDatabase reference;
        schema::createBaseSchema(reference.db(), 39);
        test::ScratchDatabase old(path);
        test::buildOldDatabase(reference.db(), old.db(), 1);
        test::insertMinimalRow(old.db(), QStringLiteral("settings"), QStringLiteral("default"),
                               {{"api_endpoint", "https://shop.example/api"}});
        // These rows give the open-bill back-fill something to work on: an unpaid sale, written
        // with spaces and a capital, whose number SI-1 also stands in a stock note. Rewriting them
        // in the second pass would show in the data dump.
        test::insertMinimalRow(old.db(), QStringLiteral("transactions"), QStringLiteral("t1"),
                               {{"invoice_number", "SI-1"}, {"status", " Unpaid "}});
        test::insertMinimalRow(old.db(), QStringLiteral("stock_movements"), QStringLiteral("m1"),
                               {{"note", "Sale SI-1"}});
    }
    AppDatabase db(path);
    db.initialize();  // upgrade, then the pass
    SqlRunner& r = db.instance();
    const QStringList schemaBefore = test::schemaLines(r, kExact);
    const QString dataBefore = test::dumpContents(r);
    schema::ensureLatestSchema(r);
    const QStringList schemaAfter = test::schemaLines(r, kExact);
    // Compared with == inside EXPECT_TRUE so that a failure prints the difference between the two
    // lists instead of both in full.
    EXPECT_TRUE(schemaAfter == schemaBefore) << test::schemaDifference(schemaBefore, schemaAfter).toStdString();
    EXPECT_EQ(test::dumpContents(r), dataBefore);
}

// repairSchema() has to open and create the file by itself here, since initialize() is not called.
// appData is declared before db, so it is destroyed after db.
TEST(LatestSchemaTest, RepairOnANeverInitialisedHandleCreatesAndRunsThePass) {
    test::TempAppData appData;
    AppDatabase db;
    bool seeded = false;
    // The start-up step only sets a flag. It must stay false, and settings and users must stay
    // empty: a repair builds the schema but does not seed.
    db.setStartupSteps([&](AppDatabase&) { seeded = true; });
    db.repairSchema();
    ASSERT_TRUE(db.isOpen());
    SqlRunner& r = db.instance();
    EXPECT_EQ(r.userVersion(), 39);
    EXPECT_FALSE(seeded);
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 0);
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 0);
    // A file created by the repair gets the current revision, while the next case shows that a
    // file which already has one keeps it.
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'")).toString(),
              QStringLiteral("65"));
}

TEST(LatestSchemaTest, RepairLeavesRevisionAndRowsOfAnExistingFile) {
    test::TempAppData appData;
    {
        AppDatabase first;
        first.initialize();
        // 49 differs from the 65 that a new file receives, so a repair that wrote the revision
        // would be noticed.
        setRevision(first, QStringLiteral("49"));
        first.execute(QStringLiteral("DELETE FROM settings"));  // the row seeded at start-up
        test::insertMinimalRow(first.instance(), QStringLiteral("settings"), QStringLiteral("default"),
                               {{"store_name", "Tindahan ni Aling Nena"}});
        first.execute(QStringLiteral("ALTER TABLE settings DROP COLUMN label_show_price"));
    }
    // A new object with an empty memo, so the repair really runs on the file left by the block
    // above.
    AppDatabase db;
    db.repairSchema();
    SqlRunner& r = db.instance();
    EXPECT_TRUE(r.hasColumn(QStringLiteral("settings"), QStringLiteral("label_show_price")));
    EXPECT_EQ(r.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'")).toString(),
              QStringLiteral("49"));
    const auto rows = r.select(QStringLiteral("SELECT store_name, label_show_price FROM settings"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("store_name").toString(), QStringLiteral("Tindahan ni Aling Nena"));
    EXPECT_EQ(rows.first().value("label_show_price").toInt(), 1);
}

// The dropped column works as a probe: while it stays missing, repairSchema() did nothing, and
// when it comes back the pass has run.
TEST(LatestSchemaTest, RepairRunsOncePerRunUntilReset) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.repairSchema();
    db.execute(QStringLiteral("ALTER TABLE settings DROP COLUMN label_show_store_name"));
    db.repairSchema();  // already done in this run: no statement
    EXPECT_FALSE(db.instance().hasColumn(QStringLiteral("settings"), QStringLiteral("label_show_store_name")));
    db.resetSchemaMemo();
    db.repairSchema();
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("settings"), QStringLiteral("label_show_store_name")));
}

// A failure must not be entered in the memo, or the second repairSchema() would return at once and
// the four columns checked at the end would still be missing.
TEST(LatestSchemaTest, FailedRepairIsRetriedByTheNextRequest) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.execute(QStringLiteral("DROP TABLE transaction_items"));
    EXPECT_THROW(db.repairSchema(), AppError);
    // The table comes back with its basic columns only, so the later ones can come from nowhere
    // but the repeated pass.
    db.execute(QStringLiteral(
        "CREATE TABLE transaction_items (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, product_id TEXT NOT NULL, "
        "product_name TEXT NOT NULL, quantity REAL NOT NULL, price REAL NOT NULL, discount REAL NOT NULL, "
        "total REAL NOT NULL)"));
    db.repairSchema();
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("transaction_items"), QStringLiteral("variant_name")));
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("transaction_items"), QStringLiteral("variant_details")));
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("transaction_items"), QStringLiteral("category_id")));
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("transaction_items"), QStringLiteral("unit_cost_snapshot")));
}

// The dropped table makes the pass inside initialize() throw. The revision must be written only
// after the pass succeeds; otherwise the file would carry the new number without the matching
// schema.
TEST(LatestSchemaTest, FailedStartupPassLeavesTheRevisionUnwritten) {
    test::TempAppData appData;
    // AppDatabase objects made without a path use this file, so revisionAt() reads the same one.
    const QString path = AppDatabase::defaultDatabasePath();
    {
        AppDatabase first;
        first.initialize();
        setRevision(first, QStringLiteral("49"));
        first.execute(QStringLiteral("DROP TABLE transaction_items"));
    }
    {
        AppDatabase db;
        EXPECT_THROW(db.initialize(), AppError);
    }
    EXPECT_EQ(revisionAt(path), QStringLiteral("49"));
}

TEST(LatestSchemaTest, PassNeedsAnOpenDatabase) {
    test::ScratchDatabase scratch;
    scratch.db().connection().close();
    try {
        schema::ensureLatestSchema(scratch.db());
        // Without this line the test would pass when nothing is thrown. FAIL() records the failure
        // and returns; it is not an exception that the catch below could take.
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), AppError::Kind::State);
        EXPECT_EQ(e.message(), QStringLiteral("Database has not been initialized"));
    }
    AppDatabase never;
    EXPECT_THROW(never.ensureOpenBillSchema(), AppError);
}

// A replacing insert deletes the row it collides with; the delete guards of an
// append-only table must stop it like any other delete.
TEST(LatestSchemaTest, ReplacingInsertCannotRemoveAGuardedRow) {
    // SQLite fires delete triggers for a row removed by REPLACE only while recursive_triggers is
    // on, and that setting is off by default. With it off, the second insert would swap "first"
    // for "second" past the trigger.
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.execute(QStringLiteral("CREATE TABLE guarded (id TEXT PRIMARY KEY, v TEXT)"));
    db.execute(
        QStringLiteral("CREATE TRIGGER guarded_block_delete BEFORE DELETE ON guarded "
                       "BEGIN SELECT RAISE(ABORT, 'cannot be deleted'); END"));
    db.insert(QStringLiteral("guarded"), {{"id", "a"}, {"v", "first"}}, AppDatabase::Conflict::Abort);
    EXPECT_THROW(db.insert(QStringLiteral("guarded"), {{"id", "a"}, {"v", "second"}}, AppDatabase::Conflict::Replace),
                 AppError);
    EXPECT_EQ(db.query(QStringLiteral("guarded")).value(0).value("v").toString(), QStringLiteral("first"));

    SqlRunner& r = db.instance();
    // This table's guards come from the schema and not from the test. A row is needed because row
    // triggers do not fire on an empty table, so the UPDATE and DELETE below would succeed.
    test::insertMinimalRow(r, QStringLiteral("audit_logs"), QStringLiteral("audit-1"));
    const QString before = test::dumpContents(r);
    EXPECT_THROW(db.insert(QStringLiteral("audit_logs"), {{"id", "audit-1"}}, AppDatabase::Conflict::Replace),
                 AppError);
    // Sets the id to itself: the guard must refuse the attempt even though no value would change.
    EXPECT_THROW(r.exec(QStringLiteral("UPDATE audit_logs SET id = id")), AppError);
    EXPECT_THROW(r.exec(QStringLiteral("DELETE FROM audit_logs")), AppError);
    EXPECT_EQ(test::dumpContents(r), before);
}

// The back-fill of old unpaid sales looks for the invoice number as plain text
// in the stock notes: "_" and "%" in a number are not wildcards.
TEST(LatestSchemaTest, OpenBillBackfillMatchesInvoiceNumbersLiterally) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    SqlRunner& r = db.instance();
    struct Case {
        const char* id;
        const char* invoice;
        const char* status;
        const char* note;
        const char* deducted;  // expected inventory_deducted_at
    };
    // Under LIKE, the "_" of SI_0001 would match the X in SIX0001, and the "%" of SI%3 would match
    // "-x-" in SI-x-3. Read literally, neither number is in its note, so b and c are held without
    // a deduction mark. d is held the same way because its note names no number, and e stays
    // untouched because it is completed, although its note matches.
    const Case cases[] = {
        {"a", "SI-0002", "unpaid", "Open bill SI-0002 deducted", "legacy_open_bill"},
        {"b", "SI_0001", " UNPAID ", "Sold SIX0001", ""},
        {"c", "SI%3", "unpaid", "Sold SI-x-3", ""},
        {"d", "SI-0004", "unpaid", "nothing here", ""},
        {"e", "SI-0005", "completed", "Sale SI-0005", ""},
    };
    for (const Case& c : cases) {
        test::insertMinimalRow(r, QStringLiteral("transactions"), QLatin1String(c.id),
                               {{"invoice_number", c.invoice}, {"status", c.status}});
        test::insertMinimalRow(r, QStringLiteral("stock_movements"), QStringLiteral("m-") + QLatin1String(c.id),
                               {{"note", c.note}});
    }
    // Goes first because it provides the bill columns that the back-fill writes.
    schema::ensureOpenBillSchema(r);
    schema::backfillLegacyOpenBills(r);
    for (const Case& c : cases) {
        const QVariantMap row =
            r.select(QStringLiteral("SELECT * FROM \"transactions\" WHERE id = ?"), {QLatin1String(c.id)}).value(0);
        EXPECT_EQ(row.value("inventory_deducted_at").toString(), QLatin1String(c.deducted)) << c.id;
        // Status is compared trimmed and in lower case, so " UNPAID " counts as unpaid. Such a
        // sale becomes a held bill under its own id.
        const bool unpaid = QString::fromLatin1(c.status).trimmed().toLower() == QLatin1String("unpaid");
        EXPECT_EQ(row.value("hold_bill_uuid").toString(), unpaid ? QLatin1String(c.id) : QString()) << c.id;
        EXPECT_EQ(row.value("bill_status").toString(), unpaid ? QStringLiteral("held") : QString()) << c.id;
    }
}

// The back-fills over whole tables are one-time steps recorded in
// app_metadata: later passes and connections skip them (so a worker's
// connection and a warm start never scan the sales), until the data under the
// connection is replaced (resetSchemaMemo, as after a restore).
TEST(LatestSchemaTest, OneTimeDataStepsRunOnceUntilTheDataIsReplaced) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    SqlRunner& r = db.instance();
    const auto heldOf = [&](const char* id) {
        return r.scalar(QStringLiteral("SELECT bill_status FROM transactions WHERE id = ?"), {QLatin1String(id)})
            .toString();
    };
    db.resetSchemaMemo();
    db.repairSchema();
    EXPECT_EQ(
        r.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'data_step.legacy_open_bills'")).toString(),
        QStringLiteral("done"));
    // Stored after the steps were recorded as done, so its bill_status tells whether they ran
    // again: empty while they are skipped, "held" once they run.
    test::insertMinimalRow(r, QStringLiteral("transactions"), QStringLiteral("late"),
                           {{"invoice_number", "SI-9"}, {"status", "unpaid"}});

    schema::runOneTimeDataSteps(r);  // recorded: skipped
    // A second connection to the same file with a memo of its own, so only the record in
    // app_metadata can make it skip the back-fill.
    AppDatabase worker(db.databasePath());
    worker.openForWorker();
    EXPECT_TRUE(worker.schemaCurrent());
    EXPECT_EQ(heldOf("late"), QString());

    db.resetSchemaMemo();  // the data was replaced: the steps are due again
    db.repairSchema();
    EXPECT_EQ(heldOf("late"), QStringLiteral("held"));
}

// The memo is not told about a column dropped by a direct statement, so the ensure restores it
// only after a reset.
TEST(LatestSchemaTest, PublicEnsureOperationsRunOncePerRun) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    db.ensureOpenBillSchema();
    db.execute(QStringLiteral("ALTER TABLE \"transactions\" DROP COLUMN paid_from_bill_at"));
    db.ensureOpenBillSchema();  // remembered: no statement
    EXPECT_FALSE(db.instance().hasColumn(QStringLiteral("transactions"), QStringLiteral("paid_from_bill_at")));
    db.resetSchemaMemo();
    db.ensureOpenBillSchema();
    EXPECT_TRUE(db.instance().hasColumn(QStringLiteral("transactions"), QStringLiteral("paid_from_bill_at")));
}

// A step run inside a transaction counts only once it commits: a rollback
// takes its columns back, and the memo with them.
TEST(LatestSchemaTest, AnEnsureTakenBackByARollbackRunsAgain) {
    test::FreshDatabase fresh;
    AppDatabase& db = fresh.db();
    // Clears what opening the database may have remembered, so the ensure inside the transaction
    // does its work instead of returning early.
    db.resetSchemaMemo();
    db.execute(QStringLiteral("ALTER TABLE \"transactions\" DROP COLUMN paid_from_bill_at"));
    // Asks the schema itself and not the memo, so the two can be checked against each other after
    // the rollback and after the commit.
    const auto hasColumn = [&] {
        return db.instance().hasColumn(QStringLiteral("transactions"), QStringLiteral("paid_from_bill_at"));
    };
    EXPECT_THROW(db.transaction([&] {
        db.ensureOpenBillSchema();
        EXPECT_TRUE(hasColumn());
        throw AppError::state(QStringLiteral("refused"));
    }),
                 AppError);
    EXPECT_FALSE(hasColumn());
    EXPECT_FALSE(db.schemaEnsured("ensureOpenBillSchema"));

    db.transaction([&] { db.ensureOpenBillSchema(); });
    EXPECT_TRUE(hasColumn());
    EXPECT_TRUE(db.schemaEnsured("ensureOpenBillSchema"));
}
