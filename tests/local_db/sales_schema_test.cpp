/*
 * Checks the sales part of the local schema by running its steps against a small fixture database
 * and reading the outcome back with plain SQL. Some tests start from the tables as the fixture
 * makes them, others first store older sales, items or series so that a step meets existing data.
 * Cases that differ in data alone sit in tables of structs, which a loop runs either in a new
 * fixture per case or together in one. Repeated runs are a recurring concern: a second pass must
 * not duplicate or overwrite what the first one left.
 */
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "local_db/family_schema_fixture.h"
#include "local_db/schema/schema.h"

using namespace qpos;
using qpos::test::FamilySchemaDb;

// Each entry gives a label, the step function, then the expected tables, indexes and columns, the
// last written as table.column. An empty list means nothing of that kind is expected by name: the
// open-bill entry lists two indexes and six columns but no table.
TEST(SalesSchemaTest, StepsCreateTheirObjectsAndRepeatCleanly) {
    test::expectStepsCreateAndRepeatCleanly({
        {"invoice preparation",
         &schema::ensureInvoicePreparationSchema,
         {},
         {},
         {"transactions.invoice_type", "transactions.branch_id", "transactions.terminal_id",
          "transactions.invoice_status", "transactions.updated_at"}},
        {"invoice series",
         &schema::ensureInvoiceSeriesSchema,
         {"invoice_series", "invoice_series_logs", "invoice_number_logs"},
         {"idx_invoice_series_active_terminal"},
         {}},
        {"corrections",
         &schema::ensureCorrectionSchema,
         {"correction_sequences", "void_transactions", "refund_transactions", "correction_audit_logs"},
         {"idx_void_transactions_voided_at", "idx_refund_transactions_refunded_at"},
         {"settings.restore_stock_on_void", "settings.restore_stock_on_refund"}},
        {"open bills",
         &schema::ensureOpenBillSchema,
         {},
         {"idx_transactions_hold_bill_uuid", "idx_transactions_open_bill_status"},
         {"transactions.hold_bill_uuid", "transactions.bill_status", "transactions.bill_locked_by",
          "transactions.bill_locked_at", "transactions.inventory_deducted_at", "transactions.paid_from_bill_at"}},
        {"cost snapshot", &schema::ensureTransactionItemCostSnapshot, {}, {}, {"transaction_items.unit_cost_snapshot"}},
        {"category snapshot",
         &schema::ensureTransactionItemCategorySnapshot,
         {},
         {},
         {"transaction_items.category_id", "transaction_items.category_name"}},
    });
}

TEST(SalesSchemaTest, EmptySeriesTableGetsTheDefaultSeriesAndItsLog) {
    FamilySchemaDb fx;
    schema::ensureInvoiceSeriesSchema(fx.db());
    const auto series = fx.db().select(QStringLiteral("SELECT * FROM invoice_series"));
    // An ASSERT, because first() on an empty list below would be undefined.
    ASSERT_EQ(series.size(), 1);
    const QVariantMap& s = series.first();
    EXPECT_EQ(s.value("id").toString(), QStringLiteral("default-series"));
    EXPECT_EQ(s.value("branch_id").toString(), QStringLiteral("MAIN"));
    EXPECT_EQ(s.value("terminal_id").toString(), QStringLiteral("001"));
    EXPECT_EQ(s.value("prefix").toString(), QStringLiteral("SI"));
    EXPECT_EQ(s.value("starting_number").toInt(), 1);
    // The current number is the last one used, so a new series stands one below its starting
    // number. The log's new_value further down shows the number that comes next: prefix SI, MAIN,
    // 001, then 1 padded to seven digits, 0000001.
    EXPECT_EQ(s.value("current_number").toInt(), 0);
    EXPECT_EQ(s.value("number_padding").toInt(), 7);
    EXPECT_EQ(s.value("reset_policy").toString(), QStringLiteral("never"));
    EXPECT_EQ(s.value("status").toString(), QStringLiteral("active"));
    EXPECT_EQ(s.value("created_by").toString(), QStringLiteral("system"));
    EXPECT_EQ(s.value("updated_by").toString(), QStringLiteral("system"));
    // Date and time to the millisecond, as in 2025-01-01T00:00:00.000. The end anchor rejects a
    // trailing Z or an offset.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    EXPECT_TRUE(stamp.match(s.value("created_at").toString()).hasMatch())
        << s.value("created_at").toString().toStdString();
    EXPECT_EQ(s.value("updated_at"), s.value("created_at"));

    const auto logs = fx.db().select(QStringLiteral("SELECT * FROM invoice_series_logs"));
    ASSERT_EQ(logs.size(), 1);
    const QVariantMap& l = logs.first();
    EXPECT_EQ(l.value("id").toString(), QStringLiteral("default-series-created"));
    EXPECT_EQ(l.value("series_id").toString(), QStringLiteral("default-series"));
    // The log carries the same stamp as the row it describes, so the step has to take the time
    // once and use it for both inserts.
    EXPECT_EQ(l.value("log_date"), s.value("created_at"));
    EXPECT_EQ(l.value("user_id").toString(), QStringLiteral("system"));
    EXPECT_EQ(l.value("user_name").toString(), QStringLiteral("System"));
    EXPECT_EQ(l.value("action").toString(), QStringLiteral("created"));
    // Needed beside the next check: a null QVariant also turns into an empty string, so comparing
    // text alone could not tell NULL from ''.
    EXPECT_FALSE(l.value("old_value").isNull());
    EXPECT_EQ(l.value("old_value").toString(), QString());
    EXPECT_EQ(l.value("new_value").toString(), QStringLiteral("SI-MAIN-001-0000001"));
    EXPECT_EQ(l.value("reason").toString(), QStringLiteral("Default invoice series for offline readiness."));
}

// Runs the step, changes the series rows, and runs it again in a fresh fixture per case. The
// second run may add the default series when its id is missing and no other series is active. A
// deactivated default therefore blocks its own replacement, while a deleted one comes back as
// active.
TEST(SalesSchemaTest, DefaultSeriesOnlyWhenNoSeriesIsActive) {
    struct Case {
        const char* name;
        QStringList changes;  // applied between the first and the second run
        int seriesAfter;
        const char* defaultStatusAfter;  // "" when there is no default series
    };
    // The inserted series gives its thirteen values by position, so this statement depends on the
    // column order of invoice_series and has to follow any change to it.
    const std::vector<Case> cases = {
        {"another active series",
         {"DELETE FROM invoice_series", "DELETE FROM invoice_series_logs",
          "INSERT INTO invoice_series VALUES ('s2','B2','002','SI',1,0,7,'never','active',NULL,NULL,'t','t')"},
         1,
         ""},
        // The old row keeps its id and status; nothing replaces it.
        {"default series deactivated", {"UPDATE invoice_series SET status = 'inactive'"}, 1, "inactive"},
        {"default series removed", {"DELETE FROM invoice_series"}, 1, "active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FamilySchemaDb fx;
        // This first run creates the tables and the default row that the changes then delete or
        // update; the run after the changes is the one being judged.
        schema::ensureInvoiceSeriesSchema(fx.db());
        for (const auto& sql : c.changes) fx.db().exec(sql);
        schema::ensureInvoiceSeriesSchema(fx.db());
        EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_series")).toInt(), c.seriesAfter);
        // When there is no default series the query finds no row, and the expected text is then
        // empty.
        EXPECT_EQ(
            fx.db().scalar(QStringLiteral("SELECT status FROM invoice_series WHERE id = 'default-series'")).toString(),
            QString::fromLatin1(c.defaultStatusAfter));
        // An upper bound, because the first case also deletes the log and adds no default, which
        // leaves zero entries. In the last case the old log entry survives the deletion of its
        // series, so recreating the series must not add a second one.
        EXPECT_LE(fx.db().scalar(QStringLiteral("SELECT COUNT(*) FROM invoice_series_logs")).toInt(), 1);
    }
}

// An insert that is not refused stays in the table, so the accepted rows are the ones that later
// statements collide with. The order of the checks matters for that reason.
TEST(SalesSchemaTest, UniqueRulesOfSeriesAndCorrections) {
    FamilySchemaDb fx;
    schema::ensureInvoiceSeriesSchema(fx.db());
    schema::ensureCorrectionSchema(fx.db());
    const QString series = QStringLiteral(
        "INSERT INTO invoice_series (id, branch_id, terminal_id, status, created_at, updated_at) "
        "VALUES (?, 'MAIN', '001', ?, 't', 't')");
    // The default series made by the step is already active for MAIN and 001, so a second active
    // one collides. The same pair with status inactive is accepted, which shows that the rule
    // covers active rows alone.
    EXPECT_TRUE(fx.refused(series, {"second-active", "active"}));
    EXPECT_FALSE(fx.refused(series, {"second-inactive", "inactive"}));

    const QString voidSql = QStringLiteral(
        "INSERT INTO void_transactions (id, void_reference, sale_id, invoice_number, reason, approved_by, voided_at) "
        "VALUES (?, ?, 'sale-1', 'SI-1', 'wrong item', 'mgr', 't')");
    EXPECT_FALSE(fx.refused(voidSql, {"v1", "VOID-1"}));
    // The id and the reference are both new here; what repeats is the sale and its invoice number.
    // A sale can thus be voided once.
    EXPECT_TRUE(fx.refused(voidSql, {"v2", "VOID-2"}));
    const QString refundSql = QStringLiteral(
        "INSERT INTO refund_transactions (id, refund_reference, sale_id, invoice_number, reason, approved_by, "
        "refunded_at) VALUES (?, ?, 'sale-1', 'SI-1', 'damaged', 'mgr', 't')");
    EXPECT_FALSE(fx.refused(refundSql, {"r1", "RF-1"}));
    // Unlike a void, a refund may be repeated for the same sale as long as its reference is new.
    // The third insert has a new id but reuses RF-2 and is refused.
    EXPECT_FALSE(fx.refused(refundSql, {"r2", "RF-2"}));
    EXPECT_TRUE(fx.refused(refundSql, {"r3", "RF-2"}));
    // None of the inserts above names restore_stock, so these two checks read the column defaults:
    // 1 for a void, 0 for a refund.
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT restore_stock FROM void_transactions")).toInt(), 1);
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT restore_stock FROM refund_transactions LIMIT 1")).toInt(), 0);
}

// Loads all cases into one database so that each sale is matched against every stock note,
// including notes meant for other sales. An unpaid sale becomes a held bill under its own id, and
// it is marked legacy_open_bill as deducted when a note contains its invoice number.
TEST(SalesSchemaTest, OpenBillBackFillOfOldUnpaidSales) {
    struct Case {
        const char* id;
        const char* invoice;
        const char* status;
        const char* presetColumns;  // SQL assignments applied after the columns exist, or ""
        const char* wantUuid;       // "=id" for the sale's own id
        const char* wantBillStatus;
        const char* wantDeducted;
    };
    // s1 needs its status trimmed and compared without regard to case. s2 has no note, so it is
    // held but not marked as deducted. s3 has a note but is completed, so it stays untouched. s4
    // already has values, which must survive. s7 has an empty invoice number, which is contained
    // in every note and must still not count as a match.
    const std::vector<Case> cases = {
        {"s1", "SI-MAIN-001-0000001", "  UnPaid ", "", "=id", "held", "legacy_open_bill"},
        {"s2", "SI-MAIN-001-0000002", "unpaid", "", "=id", "held", ""},
        {"s3", "SI-MAIN-001-0000003", "completed", "", "", "", ""},
        {"s4", "SI-MAIN-001-0000004", "unpaid",
         "hold_bill_uuid = 'hb-4', bill_status = 'locked', inventory_deducted_at = '2025-01-01T00:00:00.000'", "hb-4",
         "locked", "2025-01-01T00:00:00.000"},
        // Wildcard characters in an invoice number are plain text.
        {"s5", "INV_5", "unpaid", "", "=id", "held", ""},
        {"s6", "A%B", "unpaid", "", "=id", "held", ""},
        {"s7", "", "unpaid", "", "=id", "held", ""},
        {"s8", "sale 8%", "unpaid", "", "=id", "held", "legacy_open_bill"},
    };
    FamilySchemaDb fx;
    for (const auto& c : cases)
        test::insertSale(fx.db(), QString::fromLatin1(c.id), QString::fromLatin1(c.invoice),
                         QString::fromLatin1(c.status));
    // Notes: s1 named in another case, s5's pattern would match "INVX5", s6's "AxB", s8 literally.
    for (const char* note : {"Sale si-main-001-0000001 deducted", "Sale INVX5", "Sale AxB", "Sale SALE 8% off",
                             "Sale SI-MAIN-001-0000003"})
        fx.db().exec(QStringLiteral("INSERT INTO stock_movements VALUES (?, 'p1', 'Soap', 'sale', -1, ?, 't')"),
                     {QString::fromLatin1(note), QString::fromLatin1(note)});

    // Columns first, presets as a newer release would have written them, then the back-fill.
    for (const char* column : {"hold_bill_uuid", "bill_status", "bill_locked_by", "bill_locked_at",
                               "inventory_deducted_at", "paid_from_bill_at"})
        fx.db().ensureColumn(QStringLiteral("transactions"), QString::fromLatin1(column),
                             QStringLiteral("TEXT NOT NULL DEFAULT ''"));
    // Cases with an empty preset string are skipped, since SET followed by nothing is not valid
    // SQL. The assignments become part of the statement text, while the id is bound.
    for (const auto& c : cases)
        if (*c.presetColumns)
            fx.db().exec(
                QStringLiteral("UPDATE transactions SET %1 WHERE id = ?").arg(QString::fromLatin1(c.presetColumns)),
                {QString::fromLatin1(c.id)});

    schema::ensureOpenBillSchema(fx.db());
    schema::backfillLegacyOpenBills(fx.db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto row =
            fx.db()
                .select(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {QString::fromLatin1(c.id)})
                .first();
        // Wrapping the pointer in QByteArray makes this a comparison of text; two const char
        // pointers would be compared by address.
        const QString wantUuid =
            QByteArray(c.wantUuid) == "=id" ? QString::fromLatin1(c.id) : QString::fromLatin1(c.wantUuid);
        EXPECT_EQ(row.value("hold_bill_uuid").toString().toStdString(), wantUuid.toStdString());
        EXPECT_EQ(row.value("bill_status").toString().toStdString(), c.wantBillStatus);
        EXPECT_EQ(row.value("inventory_deducted_at").toString().toStdString(), c.wantDeducted);
    }
    // Taken after the first pass, so the comparison below shows that a second pass changes
    // nothing, even though the held sales are still unpaid.
    const QString first = fx.snapshot();
    schema::ensureOpenBillSchema(fx.db());
    schema::backfillLegacyOpenBills(fx.db());
    EXPECT_EQ(fx.snapshot(), first);

    // One non-empty open-bill identifier per sale; empty ones are free.
    EXPECT_TRUE(fx.refused(QStringLiteral("UPDATE transactions SET hold_bill_uuid = 'hb-4' WHERE id = 's1'")));
    // s3 already has an empty identifier. Adding s9 makes a second one, which a unique index
    // without an exception for empty values would refuse, hence the count of 2.
    test::insertSale(fx.db(), QStringLiteral("s9"), QStringLiteral("SI-9"), QStringLiteral("completed"));
    EXPECT_EQ(fx.db().scalar(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE hold_bill_uuid = ''")).toInt(), 2);
}

// The rows go in before the steps run, so the new columns are added to tables that already hold
// data, and the old rows show what they receive.
TEST(SalesSchemaTest, AddedColumnsGiveOldRowsTheirDefaults) {
    FamilySchemaDb fx;
    test::insertSale(fx.db(), QStringLiteral("s1"), QStringLiteral("SI-1"), QStringLiteral("completed"));
    // The eight values are given by position and match the table before the steps extend it. Moved
    // below the steps, the insert would have too few values.
    fx.db().exec(QStringLiteral("INSERT INTO transaction_items VALUES ('i1', 's1', 'p1', 'Soap', 1, 10, 0, 10)"));
    schema::ensureInvoicePreparationSchema(fx.db());
    schema::ensureTransactionItemCostSnapshot(fx.db());
    schema::ensureTransactionItemCategorySnapshot(fx.db());
    const auto sale = fx.db().select(QStringLiteral("SELECT * FROM transactions")).first();
    EXPECT_EQ(sale.value("invoice_type").toString(), QStringLiteral("normal"));
    EXPECT_EQ(sale.value("invoice_status").toString(), QStringLiteral("normal"));
    EXPECT_TRUE(sale.value("branch_id").isNull());
    const auto item = fx.db().select(QStringLiteral("SELECT * FROM transaction_items")).first();
    // An old item keeps NULL as its cost, not 0, so a missing snapshot remains distinct from an
    // item that cost nothing.
    EXPECT_TRUE(item.value("unit_cost_snapshot").isNull());
    EXPECT_EQ(item.value("category_id").toString(), QString());
    EXPECT_FALSE(item.value("category_name").isNull());
    // Appended at the end, in the order of the step.
    const QStringList cols = fx.db().columnNames(QStringLiteral("transaction_items"));
    EXPECT_EQ(cols.mid(cols.size() - 3), (QStringList{"unit_cost_snapshot", "category_id", "category_name"}));
}
