/*
 * Pins the schema that a new database gets: its tables, column order, defaults, seed rows and
 * version marks. Some tests look at a FreshDatabase, which has been through the complete start-up;
 * others call createBaseSchema() on a ScratchDatabase to see creation without the start-up steps.
 * One test makes creation fail halfway and starts again on the same file. The last compares the
 * whole schema with a checked-in dump, so a change to any step of creation is likely to need an
 * update here.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "local_db/app_database.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_dump.h"
#include "local_db/schema_test_support.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"

using namespace qpos;
using test::Family;

namespace {

QString revision(SqlRunner& db) {
    return db.scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'schema_revision'")).toString();
}

// A table name cannot be bound as a parameter, so it is quoted and placed in the SQL text.
int rows(SqlRunner& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqlRunner::quoteIdentifier(table))).toInt();
}

}  // namespace

TEST(BaseSchemaTest, NewDatabaseIsCurrentAndHoldsOnlyTheCreationSeeds) {
    test::FreshDatabase fresh;
    SqlRunner& db = fresh.db().instance();
    // A new file must get the current version and revision at once, or the next start would treat
    // it as an old one and run the upgrade work on it.
    EXPECT_EQ(db.userVersion(), 39);
    EXPECT_EQ(revision(db), QStringLiteral("65"));
    // Besides the revision, app_metadata holds only the marker of the start-up
    // clean-up; the one settings row comes from the start-up seeding, the
    // users later from sign-up.
    EXPECT_EQ(rows(db, QStringLiteral("app_metadata")), 2);
    EXPECT_EQ(rows(db, QStringLiteral("settings")), 1);
    EXPECT_EQ(rows(db, QStringLiteral("users")), 0);

    for (const char* table :
         {"users", "categories", "brands", "products", "combo_components", "customers", "transactions",
          "transaction_items", "payments", "stock_movements", "cashier_shifts", "cashier_shift_cash_movements",
          "settings", "coffee_usage_logs", "coffee_ingredients", "coffee_recipes", "coffee_stock_movements"})
        EXPECT_TRUE(db.tableExists(QLatin1String(table))) << table;

    // The message carries the family as a number, so a missing table points to the group of schema
    // steps that should have made it.
    for (const auto& [family, table] : test::familyProbeTables())
        EXPECT_TRUE(db.tableExists(table)) << table.toStdString() << " (family " << int(family) << ")";

    const auto series = db.select(QStringLiteral("SELECT * FROM invoice_series"));
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(series.first().value("id").toString(), QStringLiteral("default-series"));
    EXPECT_EQ(series.first().value("status").toString(), QStringLiteral("active"));
    // This branch_id is the id of the one seeded row in branches, checked below; the two seeds
    // have to change together.
    EXPECT_EQ(series.first().value("branch_id").toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(series.first().value("terminal_id").toString(), QStringLiteral("001"));
    // The seeded series comes with one log row that records its creation, so the log is not empty
    // on a new database.
    const auto logs = db.select(QStringLiteral("SELECT id FROM invoice_series_logs"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs.first().value("id").toString(), QStringLiteral("default-series-created"));
    const auto branches = db.select(QStringLiteral("SELECT id, code, status FROM branches"));
    ASSERT_EQ(branches.size(), 1);
    EXPECT_EQ(branches.first().value("id").toString(), QStringLiteral("MAIN"));
}

TEST(BaseSchemaTest, BaseTablesKeepTheirColumnOrder) {
    test::ScratchDatabase scratch;
    // Called directly, without ensureLatestSchema() or the start-up seeding after it.
    schema::createBaseSchema(scratch.db(), 39);
    // The first columns of each base table, in creation order (later steps only append).
    const std::pair<const char*, QStringList> cases[] = {
        {"users", {"id", "name", "username", "password", "role", "pin", "pin_hash", "is_active", "source"}},
        {"transactions", {"id", "invoice_number", "invoice_type", "branch_id", "terminal_id", "invoice_status"}},
        {"settings", {"id", "store_name", "address", "contact_number", "receipt_logo_path", "receipt_header"}},
        {"combo_components",
         {"id", "combo_product_id", "component_product_id", "qty_used", "created_at", "updated_at"}},
        {"coffee_usage_logs",
         {"id", "transaction_id", "transaction_item_id", "product_id", "product_name", "quantity", "coffee_grams",
          "milk_ml", "cups", "created_at"}},
    };
    // Compares just as many leading columns as the case lists. Appending a column keeps this
    // passing, while inserting, removing or reordering one among the first fails it.
    for (const auto& [table, expected] : cases)
        EXPECT_EQ(scratch.db().columnNames(QLatin1String(table)).mid(0, expected.size()), expected) << table;
    // The last base column of settings, before anything a step appends.
    const QStringList settings = scratch.db().columnNames(QStringLiteral("settings"));
    // Positions count from 0, so 71 means the 72nd column. A missing column gives -1 and fails as
    // well. Adding a base column before one of these shifts the number.
    EXPECT_EQ(settings.indexOf(QStringLiteral("order_display_media")), 71);
    EXPECT_EQ(scratch.db().columnNames(QStringLiteral("products")).indexOf(QStringLiteral("product_type")), 41);
    EXPECT_EQ(scratch.db().columnNames(QStringLiteral("transactions")).indexOf(QStringLiteral("updated_at")), 36);
}

TEST(BaseSchemaTest, DefaultsOfNewRows) {
    test::FreshDatabase fresh;
    SqlRunner& db = fresh.db().instance();
    // The minimal row must leave the columns listed below unset, so that the values read back come
    // from the schema's defaults.
    test::insertMinimalRow(db, QStringLiteral("transactions"), QStringLiteral("t1"));
    // The query below has no WHERE, so a leftover seeded row could be read in place of the new
    // one, with values written by the seeding and not by the defaults.
    db.exec(QStringLiteral("DELETE FROM settings"));  // the row seeded at start-up
    test::insertMinimalRow(db, QStringLiteral("settings"), QStringLiteral("default"));
    struct Case {
        const char* table;
        const char* column;
        QVariant expected;
    };
    const Case cases[] = {
        {"transactions", "invoice_type", QStringLiteral("normal")},
        {"transactions", "invoice_status", QStringLiteral("normal")},
        {"transactions", "order_type", QStringLiteral("dine_in")},
        {"transactions", "kitchen_status", QStringLiteral("new")},
        {"transactions", "is_locked", 0},
        {"settings", "kds_port", 8456},
        {"settings", "printer_paper_size", QStringLiteral("58mm")},
        {"settings", "invoice_title", QStringLiteral("SALES INVOICE")},
        {"settings", "order_display_fallback_message", QStringLiteral("Welcome to Quorvel POS")},
        {"settings", "payment_methods", QStringLiteral("[]")},
        {"settings", "label_default_size", QStringLiteral("50x30")},
    };
    for (const Case& c : cases) {
        // Reads the first row of the table, which is enough because each of the two tables holds
        // one row at this point.
        const QVariant v =
            db.scalar(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(c.column), QLatin1String(c.table)));
        // Both sides are compared as text, so the number 8456 matches whether it comes back as an
        // integer or a string. The storage type needs the separate typeof check below.
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.table << "." << c.column;
    }
    // The bare-word defaults are stored as text, not as a column reference.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT typeof(invoice_type) FROM \"transactions\"")).toString(),
              QStringLiteral("text"));
}

// A new file must already be complete: a further latest-schema pass on it
// finds nothing to add and nothing to change.
TEST(BaseSchemaTest, CreationIncludesTheLatestSchemaPass) {
    test::ScratchDatabase scratch;
    SqlRunner& db = scratch.db();
    schema::createBaseSchema(db, 39);
    const test::SchemaDumpOptions exact{false, false, true};
    // Schema and contents are both recorded before the pass runs; the same options must be used
    // for both schema dumps, or the lists would differ without any change in the database.
    const QStringList before = test::schemaLines(db, exact);
    const QString contents = test::dumpContents(db);
    schema::ensureLatestSchema(db);
    EXPECT_EQ(test::schemaLines(db, exact), before)
        << test::schemaDifference(before, test::schemaLines(db, exact)).toStdString();
    // The rows are compared separately, because a pass could rewrite data or add seeds while every
    // table keeps its shape.
    EXPECT_EQ(test::dumpContents(db), contents);

    // What only the pass makes is there from the start, for every family.
    struct Case {
        // Says which group of schema steps the entry belongs to; the checks below use just the
        // table and the column.
        Family family;
        const char* table;
        const char* column;  // empty: the table itself
    };
    const Case cases[] = {
        {Family::TaxCustomer, "transactions", "payment_method_id"},
        {Family::TaxCustomer, "payment_method_audit_logs", ""},
        {Family::Product, "product_branch_assignments", ""},
        {Family::Product, "stock_transfers", ""},
        {Family::Product, "module_branch_inventory_balances", ""},
        {Family::Branch, "settings", "keep_screen_awake"},
        {Family::Shift, "cashier_shifts", "expected_hours"},
        {Family::Module, "coffee_ingredients", "category"},
        {Family::Module, "coffee_usage_logs", "quantity_used"},
    };
    for (const Case& c : cases) {
        // An empty column name asks for the table alone, as for stock_transfers; otherwise the
        // column is looked up, as for keep_screen_awake in settings.
        if (QByteArray(c.column).isEmpty())
            EXPECT_TRUE(db.tableExists(QLatin1String(c.table))) << c.table;
        else
            EXPECT_TRUE(db.hasColumn(QLatin1String(c.table), QLatin1String(c.column))) << c.table << "." << c.column;
    }
}

TEST(BaseSchemaTest, FailedCreationLeavesAnEmptyVersionZeroFile) {
    test::TempAppData appData;
    // Taken after the temporary folder is set up, so that this path and the one initialize() opens
    // are the same file.
    const QString path = AppDatabase::defaultDatabasePath();
    {
        // A leftover table in a file of version 0 makes step 16 fail.
        test::ScratchDatabase leftover(path);
        // Creating a table by hand does not change the file's version, which stays 0. initialize()
        // therefore takes the file for a new one and meets a settings table that is already there.
        leftover.db().exec(QStringLiteral("CREATE TABLE settings (id TEXT PRIMARY KEY)"));
    }
    {
        AppDatabase db;
        EXPECT_THROW(db.initialize(), AppError);
        EXPECT_FALSE(db.isOpen());
    }
    {
        test::ScratchDatabase check(path);
        // Version 0 and the single old table show that the tables made before the failing step
        // were rolled back. A half-made schema would block each later start in the same way.
        EXPECT_EQ(check.db().userVersion(), 0);
        const auto tables = check.db().select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(tables.first().value("name").toString(), QStringLiteral("settings"));
        // Removes the obstacle, leaving a version 0 file with no tables. The scope then closes
        // this connection before the file is opened again.
        check.db().exec(QStringLiteral("DROP TABLE settings"));
    }
    // The next start creates everything.
    AppDatabase again;
    again.initialize();
    EXPECT_EQ(again.instance().userVersion(), 39);
    EXPECT_EQ(revision(again.instance()), QStringLiteral("65"));
}

// The full schema of a new database is pinned by a checked-in dump, so every
// schema change is deliberate. After an intended change, write the new dump:
//   QPOS_SCHEMA_DUMP_OUT=tests/local_db/expected_schema.txt
//     build/bin/qpos_core_tests --gtest_filter='*MatchesTheExpectedDump*'
TEST(BaseSchemaTest, NewDatabaseMatchesTheExpectedDump) {
    test::FreshDatabase fresh;
    const QString actual = test::dumpSchema(fresh.db().instance());
    // Unset and empty are treated alike: both lead to the comparison below.
    const QString out = qEnvironmentVariable("QPOS_SCHEMA_DUMP_OUT");
    if (!out.isEmpty()) {
        QFile f(out);
        // Truncate drops the old text first, so a shorter dump leaves no lines of the previous one
        // at the end.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
        // Ends the test here as skipped, so a run that writes the dump does not count as one that
        // compared it.
        GTEST_SKIP() << "dump written to " << out.toStdString();
    }
    // The source folder is compiled in as text, so the file is found whatever folder the tests are
    // run from.
    QFile expectedFile(QStringLiteral(QPOS_TEST_SOURCE_DIR "/local_db/expected_schema.txt"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << "missing expected_schema.txt";
    // Read without the Text flag, so line endings are kept as they are in the file and count in
    // the comparison.
    const QString expected = QString::fromUtf8(expectedFile.readAll());
    // A plain true/false check with its own message: on a mismatch it prints the lines that
    // differ, where EXPECT_EQ would print both complete dumps.
    EXPECT_TRUE(actual == expected)
        << test::schemaDifference(expected.split(QLatin1Char('\n')), actual.split(QLatin1Char('\n'))).toStdString();
}
