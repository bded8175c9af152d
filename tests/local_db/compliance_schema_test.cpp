/*
 * Runs the compliance schema steps on scratch databases and checks the tables, indexes, triggers,
 * columns and default rows they leave behind. One table-driven test puts each listed step through
 * a first run and a repeat that must change nothing. The others look closer at single rules: audit
 * rows can be added but not edited or deleted, default rows appear only where they should, and
 * sales from before an upgrade gain the reprint columns with usable values. Column definitions are
 * compared with what SQLite itself reports, so a changed type or default is noticed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "local_db/schema/schema.h"
#include "local_db/scratch_schema_db.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// The audit number is derived from the id, so a1 gives AUD-a1; the append-only test relies on this
// to provoke a duplicate. Columns not named here are left to their defaults, which that test also
// reads.
void insertAudit(SqlRunner& db, const QString& id) {
    db.exec(QStringLiteral("INSERT INTO audit_logs (id, audit_id, action, module, created_at) VALUES (?, ?, ?, ?, ?)"),
            {id, QStringLiteral("AUD-") + id, QStringLiteral("SHIFT_OPEN"), QStringLiteral("shift"),
             QStringLiteral("2025-02-03T09:05:00.000")});
}

}  // namespace

TEST(ComplianceSchemaTest, EachStepCreatesItsObjectsAndRepeatsAsNoOp) {
    // An empty list means that nothing of that kind is checked for the step. Steps with three
    // empty lists, such as the sales sync one, are still tested for running without error and for
    // a clean repeat.
    struct Case {
        const char* step;
        std::function<void(SqlRunner&)> run;
        std::vector<const char*> tables;
        std::vector<const char*> indexes;
        std::vector<const char*> triggers;
    };
    const std::vector<Case> cases{
        {"audit trail",
         schema::ensureAuditTrailSchema,
         {"audit_logs", "audit_retention_settings"},
         {"idx_audit_logs_created_at", "idx_audit_logs_module_action", "idx_audit_logs_reference",
          "idx_audit_logs_security"},
         {"audit_logs_block_update", "audit_logs_block_delete"}},
        {"audit table only",
         schema::ensureAuditLogTable,
         {"audit_logs"},
         {},
         {"audit_logs_block_update", "audit_logs_block_delete"}},
        {"bir profile", schema::ensureBirProfileSchema, {"bir_profiles", "bir_profile_logs"}, {}, {}},
        {"compliance configuration", schema::ensureComplianceConfigurationSchema, {"compliance_settings"}, {}, {}},
        {"e-invoice",
         schema::ensureEInvoiceSchema,
         {"compliance_exports", "export_queue", "transmission_logs", "failed_exports"},
         {"idx_compliance_exports_invoice", "idx_compliance_exports_status", "idx_export_queue_status",
          "idx_transmission_logs_invoice", "idx_failed_exports_status"},
         {}},
        {"inspection",
         schema::ensureInspectionSchema,
         {"inspection_sessions", "demo_data_sets", "training_sessions", "inspection_exports"},
         {"idx_inspection_sessions_opened", "idx_demo_data_sets_created", "idx_training_sessions_status",
          "idx_inspection_exports_created"},
         {}},
        {"reprint control",
         schema::ensureReprintControlSchema,
         {"reprint_control_settings", "invoice_reprints"},
         {"idx_invoice_reprints_reference", "idx_invoice_reprints_created"},
         {}},
        {"report indexes",
         schema::ensureComplianceReportIndexes,
         {},
         {"idx_transactions_created", "idx_transactions_invoice", "idx_transactions_terminal",
          "idx_transactions_cashier", "idx_transactions_payment", "idx_transaction_items_transaction",
          "idx_stock_movements_created", "idx_x_readings_business_date", "idx_z_readings_business_date"},
         {}},
        {"user metadata", schema::ensureUserMetadataColumns, {}, {}, {}},
        {"role permissions", schema::ensureRolePermissionSchema, {"roles", "role_permissions"}, {}, {}},
        {"branch terminals", schema::ensureBranchTerminalSchema, {"branches", "terminals"}, {}, {}},
        {"device reliability", schema::ensureDeviceReliabilitySchema, {"cash_in_records"}, {}, {}},
        {"backend mode", schema::ensureBackendModeSchema, {}, {}, {}},
        {"sales sync", schema::ensureSalesSyncSettingsSchema, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new database per case keeps the steps independent: one that quietly relied on a table
        // made by an earlier step would fail here.
        test::ScratchSchemaDb scratch;
        scratch.createBaseTables();
        SqlRunner& db = scratch.db();
        // The settings row gives the steps that alter this table existing data to work on, so the
        // repeat is also checked against a filled table.
        db.exec(QStringLiteral("INSERT INTO settings VALUES ('default', 'Shop', '')"));
        c.run(db);
        for (const char* t : c.tables) EXPECT_TRUE(scratch.hasObject("table", t)) << c.step << " " << t;
        for (const char* i : c.indexes) EXPECT_TRUE(scratch.hasObject("index", i)) << c.step << " " << i;
        for (const char* t : c.triggers) EXPECT_TRUE(scratch.hasObject("trigger", t)) << c.step << " " << t;

        const std::string before = scratch.snapshot();
        const qint64 changes = scratch.totalChanges();
        // The snapshot shows whether the repeat altered schema or content, and the change count
        // also catches a write that puts back the same values.
        c.run(db);
        EXPECT_EQ(scratch.snapshot(), before) << c.step;
        EXPECT_EQ(scratch.totalChanges(), changes) << c.step;
    }
}

TEST(ComplianceSchemaTest, AuditLogsAreAppendOnly) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureAuditTrailSchema(db);
    insertAudit(db, QStringLiteral("a1"));
    // With two rows, the statements without a WHERE clause would touch more than one row if the
    // triggers let them through.
    insertAudit(db, QStringLiteral("a2"));

    struct Case {
        const char* sql;
        const char* message;
    };
    // Both the targeted and the whole-table forms are tried, and setting is_archived is refused
    // like any other edit, so archiving cannot be done by updating the row.
    const std::vector<Case> cases{
        {"UPDATE audit_logs SET reason = 'edited' WHERE id = 'a1'", "Audit logs are immutable and cannot be edited."},
        {"UPDATE audit_logs SET is_archived = 1", "Audit logs are immutable and cannot be edited."},
        {"DELETE FROM audit_logs WHERE id = 'a1'", "Audit logs are immutable and cannot be deleted."},
        {"DELETE FROM audit_logs", "Audit logs are immutable and cannot be deleted."},
    };
    for (const auto& c : cases) {
        // The same statement runs twice, first for the exact trigger text and then to see that
        // SqlRunner turns the failure into an AppError. That works because a refused statement
        // leaves the rows as they were.
        EXPECT_EQ(scratch.engineError(QString::fromLatin1(c.sql)), QString::fromLatin1(c.message)) << c.sql;
        EXPECT_THROW(db.exec(QString::fromLatin1(c.sql)), AppError) << c.sql;
    }
    const auto rows = db.select(QStringLiteral("SELECT id, reason, is_archived FROM audit_logs ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    // An empty reason and an is_archived of 0 show that neither refused UPDATE left a partial
    // change behind.
    EXPECT_EQ(rows[0].value("reason").toString(), QString());
    EXPECT_EQ(rows[0].value("is_archived").toInt(), 0);
    // A second row with the same audit number is refused, not merged.
    EXPECT_NE(scratch.engineError(QStringLiteral("INSERT INTO audit_logs (id, audit_id, action, module, created_at) "
                                                 "VALUES ('a3', 'AUD-a1', 'X', 'y', 't')")),
              QString());

    const QVariantMap row = db.select(QStringLiteral("SELECT * FROM audit_logs WHERE id = 'a1'")).value(0);
    // insertAudit sets none of these three columns, so the values come from the table's defaults.
    EXPECT_EQ(row.value("user_name").toString(), QStringLiteral("System"));
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("success"));
    EXPECT_EQ(row.value("is_security_event").toInt(), 0);
}

TEST(ComplianceSchemaTest, DefaultRowsOfANewDatabase) {
    test::ScratchSchemaDb scratch;
    scratch.createBaseTables();
    SqlRunner& db = scratch.db();
    schema::ensureAuditTrailSchema(db);
    schema::ensureBirProfileSchema(db);
    schema::ensureComplianceConfigurationSchema(db);
    schema::ensureReprintControlSchema(db);

    const auto retention = db.select(QStringLiteral("SELECT * FROM audit_retention_settings"));
    // Exactly one row is expected, since the step both creates the table and seeds it.
    ASSERT_EQ(retention.size(), 1);
    EXPECT_EQ(retention[0].value("id").toString(), QStringLiteral("default"));
    EXPECT_EQ(retention[0].value("keep_logs").toString(), QStringLiteral("forever"));

    const auto profiles = db.select(QStringLiteral("SELECT * FROM bir_profiles"));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].value("id").toString(), QStringLiteral("default"));
    EXPECT_EQ(profiles[0].value("software_name").toString(), QStringLiteral("Quorvel POS"));
    EXPECT_EQ(profiles[0].value("vat_type").toString(), QStringLiteral("non_vat"));
    EXPECT_EQ(profiles[0].value("tin").toString(), QString());
    EXPECT_EQ(profiles[0].value("compliance_lock_enabled").toInt(), 0);

    // Unlike the other steps in this test, the compliance configuration step creates its table
    // without a default row, so code reading it must cope with finding none.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM compliance_settings")).toInt(), 0);

    const QVariantMap reprint = db.select(QStringLiteral("SELECT * FROM reprint_control_settings")).value(0);
    EXPECT_EQ(reprint.value("id").toString(), QStringLiteral("default"));
    const std::vector<std::pair<const char*, int>> flags{
        {"allow_reprint", 1},       {"require_reason", 1},           {"require_manager_pin", 0},
        {"track_reprint_count", 1}, {"print_reprint_copy_label", 1}, {"maximum_reprints", 0}};
    for (const auto& [column, value] : flags) EXPECT_EQ(reprint.value(column).toInt(), value) << column;
    // The default is an empty JSON array rather than empty text, so the column holds valid JSON
    // from the start.
    EXPECT_EQ(reprint.value("custom_reasons_json").toString(), QStringLiteral("[]"));
}

TEST(ComplianceSchemaTest, ProfileUnderAnotherIdMeansNoDefaultProfile) {
    test::ScratchSchemaDb scratch;
    SqlRunner& db = scratch.db();
    schema::ensureBirProfileSchema(db);
    // The step has just seeded its default profile; removing it leaves p-7 as the only row, as in
    // a database whose profile was saved under another id.
    db.exec(QStringLiteral("DELETE FROM bir_profiles"));
    db.exec(
        QStringLiteral("INSERT INTO bir_profiles (id, tin, created_at, updated_at) VALUES ('p-7', '123', 't', 't')"));
    schema::ensureBirProfileSchema(db);
    // group_concat joins the ids into one string, so this single comparison covers both the row
    // count and the id. A default row added beside p-7 would put a second id into the text.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(id) FROM bir_profiles")).toString(), QStringLiteral("p-7"));
}

TEST(ComplianceSchemaTest, OlderSalesGainReprintColumns) {
    test::ScratchSchemaDb scratch;
    scratch.createBaseTables();
    SqlRunner& db = scratch.db();
    // The sale is inserted before the step runs, so the checks below show what an existing row
    // receives when the columns are added.
    db.exec(
        QStringLiteral("INSERT INTO \"transactions\" (id, invoice_number, cashier_id, payment_method, total, "
                       "created_at) VALUES ('t1', 'INV-1', 'u', 'cash', 10.5, 'now')"));
    schema::ensureReprintControlSchema(db);
    const QStringList columns = db.columnNames(QStringLiteral("transactions"));
    // The five columns must come last and in this order, which is the order in which they are
    // appended to an older table.
    EXPECT_EQ(columns.mid(columns.size() - 5),
              QStringList({"original_printed_at", "last_reprint_at", "last_reprinted_by", "reprint_count",
                           "invoice_original_printed_at"}));
    const QVariantMap sale = db.select(QStringLiteral("SELECT * FROM \"transactions\"")).value(0);
    EXPECT_EQ(sale.value("reprint_count").toInt(), 0);
    EXPECT_EQ(sale.value("original_printed_at").toString(), QString());
    // toString gives the same empty text for NULL and for an empty string, so isNull is what
    // proves that older sales hold a real value in these columns.
    EXPECT_FALSE(sale.value("invoice_original_printed_at").isNull());
    EXPECT_FALSE(sale.value("last_reprinted_by").isNull());
}

TEST(ComplianceSchemaTest, ColumnDefinitionsAreExact) {
    test::ScratchSchemaDb scratch;
    // These six steps run without createBaseTables, so they must create the tables checked here on
    // their own.
    SqlRunner& db = scratch.db();
    schema::ensureAuditTrailSchema(db);
    schema::ensureEInvoiceSchema(db);
    schema::ensureInspectionSchema(db);
    schema::ensureComplianceConfigurationSchema(db);
    schema::ensureRolePermissionSchema(db);
    schema::ensureBranchTerminalSchema(db);

    // defaultValue is SQL text as SQLite reports it: a text default keeps its quotes, as in
    // 'System', while a number such as 0 has none.
    struct Case {
        const char* table;
        const char* column;
        const char* type;
        int notNull;
        const char* defaultValue;  // nullptr: no default
    };
    const std::vector<Case> cases{
        {"audit_logs", "audit_id", "TEXT", 1, nullptr},
        {"audit_logs", "user_name", "TEXT", 1, "'System'"},
        {"audit_logs", "is_security_event", "INTEGER", 1, "0"},
        {"export_queue", "export_type", "TEXT", 1, "'json'"},
        {"failed_exports", "status", "TEXT", 1, "'failed'"},
        {"demo_data_sets", "payload", "TEXT", 1, "'{}'"},
        {"compliance_settings", "compliance_mode", "TEXT", 1, "'business_pos'"},
        {"roles", "is_active", "INTEGER", 1, "1"},
        {"user_access_scopes", "selected_branches_json", "TEXT", 1, "'[]'"},
        {"approval_settings", "required", "INTEGER", 1, "1"},
        {"terminals", "device_type", "TEXT", 1, "'cashier_pos'"},
        {"terminals", "update_status", "TEXT", 1, "'unknown'"},
        {"terminals", "assigned_modules_json", "TEXT", 1, "'[]'"},
    };
    for (const auto& c : cases) {
        QVariantMap info;
        for (const auto& row : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(c.table)))
            if (row.value("name").toString() == QLatin1String(c.column)) info = row;
        // info stays empty when no column matched. Stopping here gives a message with the table
        // and column instead of a string of failed comparisons against empty values.
        ASSERT_FALSE(info.isEmpty()) << c.table << "." << c.column;
        EXPECT_EQ(info.value("type").toString(), QString::fromLatin1(c.type)) << c.column;
        EXPECT_EQ(info.value("notnull").toInt(), c.notNull) << c.column;
        // No default at all is reported as NULL, which differs from a default of empty text, so
        // the nullptr case needs isNull rather than a string comparison.
        if (c.defaultValue)
            EXPECT_EQ(info.value("dflt_value").toString(), QString::fromLatin1(c.defaultValue)) << c.column;
        else
            EXPECT_TRUE(info.value("dflt_value").isNull()) << c.column;
    }
}
