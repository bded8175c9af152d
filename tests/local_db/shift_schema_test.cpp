/*
 * Runs the schema steps for shifts, the cash drawer and the X and Z readings on scratch databases
 * and compares the result with what SQLite reports about tables, columns and indexes. The cases
 * cover a first run over base tables, a repeated run, and older tables that already hold a row.
 * The shift and Z-reading steps both extend the sales table, so the order in which they run
 * decides the order of its columns. The remaining cases check which duplicate keys are refused,
 * and that the cash record part of the shift step gives the same tables when it runs alone.
 */
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "local_db/schema/module_tables.h"
#include "local_db/schema/schema.h"
#include "local_db/schema_scratch_db.h"

using namespace qpos;
using qpos::test::SchemaScratchDb;

namespace {

// The sales table must exist before this call, since the shift and Z-reading steps add columns to
// it. The shift step has to stay ahead of the Z-reading step, because
// AppendedColumnsHaveTheirDefinitions expects their columns in that sequence.
void runShiftSteps(SqlRunner& db) {
    schema::ensureCashierShiftSchema(db);
    schema::ensureCashDrawerSchema(db);
    schema::ensureXReadingSchema(db);
    schema::ensureZReadingSchema(db);
}

}  // namespace

TEST(ShiftSchemaTest, StepsCreateTablesIndexesAndTheDrawerPolicy) {
    SchemaScratchDb s;
    s.createBaseTables();
    runShiftSteps(s.db());

    const QStringList tables = s.tableNames();
    for (const char* t :
         {"cashier_shifts", "cashier_shift_cash_movements", "cash_in_records", "cash_out_records",
          "shift_closing_reports", "cash_drawer_settings", "cash_drawer_logs", "x_readings", "x_reading_sequences",
          "x_reading_audit_logs", "z_readings", "z_reading_sequences", "z_reading_audit_logs"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;

    struct IndexCase {
        const char* name;
        const char* table;
        // Holds the key parts in order, with DESC where the index is descending, so an index in
        // the other direction fails the comparison.
        QStringList columns;
    };
    const std::vector<IndexCase> indexCases = {
        {"idx_x_readings_generated_at", "x_readings", {"generated_at DESC"}},
        {"idx_z_readings_closed_at", "z_readings", {"closed_at DESC"}},
        {"idx_transactions_z_reading_id", "transactions", {"z_reading_id"}},
    };
    // Maps an index name to its table. A missing index reads as an empty text and so fails the
    // table comparison.
    const QVariantMap indexes = s.indexes();
    for (const auto& c : indexCases) {
        EXPECT_EQ(indexes.value(QLatin1String(c.name)).toString(), QLatin1String(c.table)) << c.name;
        EXPECT_EQ(s.indexColumns(QLatin1String(c.name)), c.columns) << c.name;
    }

    // The drawer policy is the only row; every switch is on.
    const auto policy = s.db().select(QStringLiteral("SELECT * FROM cash_drawer_settings"));
    ASSERT_EQ(policy.size(), 1);
    EXPECT_EQ(policy[0].value("id").toString(), QStringLiteral("default"));
    for (const char* flag : {"allow_manual_open", "require_manager_pin", "require_reason", "log_all_events"})
        EXPECT_EQ(policy[0].value(flag).toInt(), 1) << flag;
    // The pattern wants exactly three decimals and no zone suffix: '2024-01-02T18:00:00.000'
    // matches, the same text with a trailing 'Z' does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(policy[0].value("updated_at").toString())
                    .hasMatch())
        << policy[0].value("updated_at").toString().toStdString();

    // The steps put no rows into these tables; a sequence row, for instance, is not there until
    // something inserts it.
    for (const char* t : {"cashier_shifts", "cash_drawer_logs", "x_readings", "x_reading_sequences", "z_readings",
                          "z_reading_sequences", "shift_closing_reports"})
        EXPECT_EQ(s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 0) << t;
}

TEST(ShiftSchemaTest, SecondRunChangesNothing) {
    SchemaScratchDb s;
    s.createBaseTables();
    runShiftSteps(s.db());
    // Gives the second run a stored counter to meet. It goes in before the snapshot, so that just
    // the second run lies between the two snapshots.
    s.db().exec(QStringLiteral("INSERT INTO x_reading_sequences (year, current_number) VALUES (2025, 7)"));
    const QStringList before = s.snapshot();
    runShiftSteps(s.db());
    EXPECT_EQ(s.snapshot(), before);
}

TEST(ShiftSchemaTest, DrawerPolicyKeepsTheStoresChoice) {
    SchemaScratchDb s;
    // The drawer step runs without base tables here, so it must not depend on them.
    schema::ensureCashDrawerSchema(s.db());
    // The odd time 'x' is a tell-tale: a step that wrote the row again with a current timestamp
    // would replace it, even if it left the PIN switch at 0.
    s.db().exec(QStringLiteral(
        "UPDATE cash_drawer_settings SET require_manager_pin = 0, updated_at = 'x' WHERE id = 'default'"));
    schema::ensureCashDrawerSchema(s.db());
    const auto rows = s.db().select(QStringLiteral("SELECT require_manager_pin, updated_at FROM cash_drawer_settings"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("require_manager_pin").toInt(), 0);
    EXPECT_EQ(rows[0].value("updated_at").toString(), QStringLiteral("x"));
}

// Columns appended to tables that the steps do not create, with their exact definitions.
TEST(ShiftSchemaTest, AppendedColumnsHaveTheirDefinitions) {
    struct Case {
        const char* table;
        const char* column;
        const char* type;
        int notNull;
        // The default as SQL text, the way SQLite reports it, so a text default keeps its quotes:
        // status has 'closed' with both quote marks, eight characters in all. A null QVariant
        // means that the column has no default.
        QVariant dflt;
    };
    // Each NOT NULL column in this list has a default too. SQLite demands a non-null default when
    // such a column is added to an existing table, so a new entry of that kind needs both.
    const std::vector<Case> cases = {
        {"transactions", "shift_id", "TEXT", 0, QVariant()},
        {"transactions", "device_id", "TEXT", 0, QVariant()},
        {"transactions", "device_name", "TEXT", 0, QVariant()},
        {"transactions", "z_reading_id", "TEXT", 1, QStringLiteral("''")},
        {"transactions", "closed_at", "TEXT", 1, QStringLiteral("''")},
        {"transactions", "is_locked", "INTEGER", 1, QStringLiteral("0")},
        {"cashier_shifts", "expected_hours", "REAL", 0, QVariant()},
        {"cashier_shifts", "cash_in_total", "REAL", 1, QStringLiteral("0")},
        {"cashier_shifts", "cash_out_total", "REAL", 1, QStringLiteral("0")},
        {"cashier_shift_cash_movements", "approved_by_id", "TEXT", 1, QStringLiteral("''")},
        {"shift_closing_reports", "sale_trigger_drawer_open_count", "INTEGER", 1, QStringLiteral("0")},
        {"x_readings", "no_sale_drawer_open_count", "INTEGER", 1, QStringLiteral("0")},
        {"z_readings", "manual_drawer_open_count", "INTEGER", 1, QStringLiteral("0")},
        {"z_readings", "status", "TEXT", 1, QStringLiteral("'closed'")},
        {"x_reading_sequences", "year", "INTEGER", 0, QVariant()},
    };
    SchemaScratchDb s;
    s.createBaseTables();
    runShiftSteps(s.db());
    for (const auto& c : cases) {
        const QVariantMap info = s.columnInfo(QLatin1String(c.table), QLatin1String(c.column));
        // An empty map means that the column does not exist, and the checks below would then
        // compare blanks.
        ASSERT_FALSE(info.isEmpty()) << c.table << "." << c.column;
        EXPECT_EQ(info.value("type").toString(), QLatin1String(c.type)) << c.table << "." << c.column;
        EXPECT_EQ(info.value("notnull").toInt(), c.notNull) << c.table << "." << c.column;
        // Presence is compared first, because a missing default turned into a string would look
        // like an empty one.
        EXPECT_EQ(info.value("dflt_value").isNull(), c.dflt.isNull()) << c.table << "." << c.column;
        if (!c.dflt.isNull()) {
            EXPECT_EQ(info.value("dflt_value").toString(), c.dflt.toString()) << c.table << "." << c.column;
        }
    }
    // The sales table gains the shift columns first and the Z-reading columns after them.
    const QStringList cols = s.db().columnNames(QStringLiteral("transactions"));
    // Skips the two columns that the base table already had. Comparing the rest as one list fixes
    // both the order and the number of the added columns.
    EXPECT_EQ(cols.mid(2),
              (QStringList{"shift_id", "device_id", "device_name", "z_reading_id", "closed_at", "is_locked"}));
}

// Older tables gain the missing columns at their end; stored rows read the defaults.
TEST(ShiftSchemaTest, OlderTablesGainColumnsWithDefaults) {
    struct Case {
        const char* name;
        QStringList setup;
        // Each case runs one step alone, so `setup` must also create the sales table when that
        // step extends it.
        void (*step)(SqlRunner&);
        const char* table;
        QStringList appended;  // the columns expected after the old ones, in order
        QVariantMap expected;  // values of the stored row
    };
    // In the first case the table starts with 4 columns and gains 9. Its row was stored with just
    // those 4, so what it reads from the new columns is their default, or null where there is
    // none.
    const std::vector<Case> cases = {
        {"old x_readings without counters",
         {"CREATE TABLE x_readings (id TEXT PRIMARY KEY, x_reading_number TEXT NOT NULL UNIQUE, "
          "business_date TEXT NOT NULL, generated_at TEXT NOT NULL)",
          "INSERT INTO x_readings VALUES ('x1', 'X-2024-000001', '2024-01-02', '2024-01-02T18:00:00.000')"},
         &schema::ensureXReadingSchema,
         "x_readings",
         {"invoice_reprint_count", "void_total", "refund_total", "drawer_open_count", "manual_drawer_open_count",
          "no_sale_drawer_open_count", "shift_id", "cashier_id", "cashier_name"},
         {{"drawer_open_count", 0},
          {"manual_drawer_open_count", 0},
          {"no_sale_drawer_open_count", 0},
          {"void_total", 0.0}}},
        {"old z_readings without drawer counters",
         {"CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
          "CREATE TABLE z_readings (id TEXT PRIMARY KEY, z_reading_number TEXT NOT NULL UNIQUE, "
          "business_date TEXT NOT NULL, closed_at TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
          "INSERT INTO z_readings VALUES ('z1', 'Z-2024-000001', '2024-01-02', 'c', 'c', 'u')"},
         &schema::ensureZReadingSchema,
         "z_readings",
         {"drawer_open_count", "manual_drawer_open_count"},
         {{"drawer_open_count", 0}, {"manual_drawer_open_count", 0}}},
        {"older sales are not locked by a Z reading",
         {"CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
          "INSERT INTO \"transactions\" VALUES ('t1', '2024-01-02T10:00:00.000')"},
         &schema::ensureZReadingSchema,
         "transactions",
         {"z_reading_id", "closed_at", "is_locked"},
         {{"z_reading_id", ""}, {"closed_at", ""}, {"is_locked", 0}}},
        {"older shifts gain cash totals",
         {"CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
          "CREATE TABLE cashier_shifts (id TEXT PRIMARY KEY, cashier_user_id TEXT NOT NULL, opened_at TEXT NOT NULL)",
          "INSERT INTO cashier_shifts VALUES ('s1', 'u1', '2024-01-02T08:00:00.000')"},
         &schema::ensureCashierShiftSchema,
         "cashier_shifts",
         {"expected_hours", "cash_in_total", "cash_out_total"},
         {{"expected_hours", QVariant()}, {"cash_in_total", 0.0}, {"cash_out_total", 0.0}}},
        {"older closing reports gain drawer counters",
         {"CREATE TABLE \"transactions\" (id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
          "CREATE TABLE shift_closing_reports (id TEXT PRIMARY KEY, shift_id TEXT NOT NULL UNIQUE, "
          "opened_at TEXT NOT NULL, closed_at TEXT NOT NULL, created_at TEXT NOT NULL)",
          "INSERT INTO shift_closing_reports VALUES ('r1', 's1', 'o', 'c', 'c')"},
         &schema::ensureCashierShiftSchema,
         "shift_closing_reports",
         {"drawer_open_count", "manual_drawer_open_count", "no_sale_drawer_open_count",
          "sale_trigger_drawer_open_count"},
         {{"drawer_open_count", 0}, {"sale_trigger_drawer_open_count", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaScratchDb s;
        for (const QString& sql : c.setup) s.db().exec(sql);
        const QStringList oldColumns = s.db().columnNames(QLatin1String(c.table));
        c.step(s.db());
        const QStringList cols = s.db().columnNames(QLatin1String(c.table));
        // The list is cut at the old length: the first part must be unchanged and the rest must
        // equal `appended`, so an extra, missing or misplaced column fails one of the two. For the
        // old z_readings table the cut is at 6, and 2 columns follow.
        EXPECT_EQ(cols.mid(0, oldColumns.size()), oldColumns);
        EXPECT_EQ(cols.mid(oldColumns.size()), c.appended);
        const auto rows = s.db().select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)));
        // Each setup stores one row in the table under test, and the step must neither lose nor
        // copy it.
        ASSERT_EQ(rows.size(), 1);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            const QVariant got = rows[0].value(it.key());
            // Nulls are compared separately, because a null and an empty text give the same
            // string. In the shift case expected_hours must be null while cash_in_total must be a
            // stored zero.
            EXPECT_EQ(got.isNull(), it.value().isNull()) << it.key().toStdString();
            if (!it.value().isNull()) {
                // Compared as text so that the number type does not matter: an integer 0 and a
                // real 0.0 both read as "0".
                EXPECT_EQ(got.toString(), it.value().toString()) << it.key().toStdString();
            }
        }
    }
}

TEST(ShiftSchemaTest, UniqueKeys) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool secondAccepted;
    };
    // In the refused pairs that have an id, the second row brings a new one. The refusal therefore
    // comes from the shift id or the reading number, not from a repeated id.
    const std::vector<Case> cases = {
        {"one closing report per shift",
         "INSERT INTO shift_closing_reports (id, shift_id, opened_at, closed_at, created_at) VALUES "
         "('r1','s1','o','c','c')",
         "INSERT INTO shift_closing_reports (id, shift_id, opened_at, closed_at, created_at) VALUES "
         "('r2','s1','o','c','c')",
         false},
        {"X reading number once",
         "INSERT INTO x_readings (id, x_reading_number, business_date, generated_at) VALUES ('a','X-1','d','g')",
         "INSERT INTO x_readings (id, x_reading_number, business_date, generated_at) VALUES ('b','X-1','d','g')",
         false},
        {"Z reading number once",
         "INSERT INTO z_readings (id, z_reading_number, business_date, closed_at, created_at, updated_at) "
         "VALUES ('a','Z-1','d','c','c','u')",
         "INSERT INTO z_readings (id, z_reading_number, business_date, closed_at, created_at, updated_at) "
         "VALUES ('b','Z-1','d','c','c','u')",
         false},
        {"one sequence row per year", "INSERT INTO z_reading_sequences (year) VALUES (2025)",
         "INSERT INTO z_reading_sequences (year) VALUES (2025)", false},
        {"another year is a new row", "INSERT INTO x_reading_sequences (year) VALUES (2025)",
         "INSERT INTO x_reading_sequences (year) VALUES (2026)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pair gets its own database, so rows of one case cannot cause a refusal in another.
        SchemaScratchDb s;
        s.createBaseTables();
        runShiftSteps(s.db());
        // The first row must go in: if it failed, say for a missing column, the refusal of the
        // second would prove nothing about the key.
        ASSERT_TRUE(s.tryExec(QLatin1String(c.first)));
        EXPECT_EQ(s.tryExec(QLatin1String(c.second)), c.secondAccepted);
    }
}

// The device-reliability step runs the shift cash part alone: it must not need
// or touch the sales table, and must give the same tables as the full step.
TEST(ShiftSchemaTest, ShiftCashRecordPartMatchesTheFullStep) {
    SchemaScratchDb full;
    full.createBaseTables();
    schema::ensureCashierShiftSchema(full.db());

    SchemaScratchDb part;
    part.db().exec(schema::createTableSql(schema::kCashierShiftsTable));
    // Must come before the step. The full step places expected_hours ahead of cash_in_total and
    // cash_out_total, and the comparison below includes column positions, so adding it afterwards
    // would give a different table.
    part.db().exec(QStringLiteral("ALTER TABLE cashier_shifts ADD COLUMN expected_hours REAL"));
    schema::ensureShiftCashRecordSchema(part.db());
    // The step got through without a sales table, and this checks that it did not create one
    // either.
    EXPECT_FALSE(part.db().tableExists(QStringLiteral("transactions")));

    for (const char* t : {"cashier_shifts", "cashier_shift_cash_movements", "cash_in_records", "cash_out_records",
                          "shift_closing_reports"}) {
        EXPECT_EQ(part.db().select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t))),
                  full.db().select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t))))
            << t;
    }
}
