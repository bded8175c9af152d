/*
 * Drives the offline queue on a fresh database with a hand-moved clock. A local record enters as
 * pending, becomes synced or failed through its source or through a whole failed cycle, and goes
 * back to pending on retry; a sync log opens and closes each cycle. The tests also run conflict
 * detection over stored sales and the dashboard summary, which draws on queue, logs and conflicts
 * together. Rows must be queued before a mark or a cycle can reach them, and the clock must
 * advance before stored times can tell two steps apart.
 */
#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "services/offline_compliance_service.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"

using namespace qpos;

namespace {

// queue is built from fresh, a lambda that counts up ids and the address of clock, so those three
// stay declared above it: members are constructed in declaration order and destroyed in reverse.
struct QueueFixture {
    QueueFixture() : queue({fresh.db(), [this] { return QStringLiteral("uuid-%1").arg(++ids); }, &clock}) {
        fresh.db().ensureOfflineComplianceSchema();
    }
    // Sorting by rowid gives insertion order, so after a count of n rows the next record queued
    // sits at index n.
    QList<QVariantMap> rows() { return fresh.db().query("offline_transactions", {}, {}, {}, "rowid"); }

    test::FreshDatabase fresh;
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(9, 5))};
    int ids = 0;
    OfflineComplianceService queue;
};

}  // namespace

TEST(OfflineComplianceService, QueuesOneRecordPerSourceAndType) {
    QueueFixture f;
    const int before = f.rows().size();
    EXPECT_TRUE(f.queue.enqueueLocalRecord("sale", "SI-1", "s-1", "transactions", QVariantMap{{"id", "s-1"}}));
    // Type and source repeat, so nothing is added and false comes back. The payload differs to
    // show that the first one stays stored.
    EXPECT_FALSE(f.queue.enqueueLocalRecord("sale", "SI-1", "s-1", "transactions", QVariantMap{{"id", "other"}}));
    EXPECT_TRUE(f.queue.enqueueLocalRecord("payment", "SI-1", "s-1", "transactions"));
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), before + 2);
    const QVariantMap& sale = rows[before];
    EXPECT_EQ(sale.value("status").toString(), "pending");
    EXPECT_EQ(sale.value("attempt_count").toInt(), 0);
    EXPECT_EQ(sale.value("reference_number").toString(), "SI-1");
    EXPECT_EQ(sale.value("payload").toString(), R"({"id":"s-1"})");
    EXPECT_TRUE(sale.value("local_transaction_id").toString().startsWith("OFF-TXN-20250304-"));
    EXPECT_EQ(sale.value("created_at").toString(), "2025-03-04T09:05:00.000");
    // Without a payload the record carries the empty text.
    EXPECT_EQ(rows[before + 1].value("payload").toString(), "");
}

TEST(OfflineComplianceService, RecordRollsBackWithTheCallersTransaction) {
    QueueFixture f;
    const int before = f.rows().size();
    // The record is written inside the caller's transaction, so the throw has to remove it
    // together with the sale. If the queue committed on its own, a refused sale would leave a
    // record behind.
    EXPECT_THROW(f.fresh.db().transaction([&] {
        f.queue.enqueueLocalRecord("sale", "SI-2", "s-2", "transactions", QVariantMap{});
        throw AppError::plain("sale refused");
    }),
                 AppError);
    EXPECT_EQ(f.rows().size(), before);
}

namespace {

// A bare stored sale: what conflict detection and the marking look at.
void insertSale(AppDatabase& db, const QString& id, const QString& invoice,
                const QString& at = QStringLiteral("2025-03-04T09:00:00.000")) {
    db.execute(QStringLiteral("INSERT INTO transactions (id, invoice_number, cashier_id, cashier_name, subtotal, "
                              "discount_total, tax_total, grand_total, payment_method, cash_received, change_amount, "
                              "status, sync_status, created_at) VALUES (?, ?, 'u-1', 'Carla', 20, 0, 0, 20, 'Cash', "
                              "20, 0, 'completed', 'pending', ?)"),
               {id, invoice, at});
}

// Without a matching record the scalar is an invalid QVariant and the result an empty string, so a
// comparison with a real status fails.
QString statusOf(QueueFixture& f, const QString& recordType, const QString& sourceId) {
    return f.fresh.db()
        .instance()
        .scalar("SELECT status FROM offline_transactions WHERE record_type = ? AND source_id = ?",
                {recordType, sourceId})
        .toString();
}

}  // namespace

TEST(OfflineComplianceService, PushedSaleMarksEveryRowOfItsSaleSyncedAndFailuresOnlyItsOwnRows) {
    QueueFixture f;
    insertSale(f.fresh.db(), "s-1", "SI-1");
    insertSale(f.fresh.db(), "s-2", "SI-2");
    f.fresh.db().execute(
        "INSERT INTO payments (id, transaction_id, method, amount, received_amount, change_amount, "
        "created_at) VALUES ('pay-1', 's-1', 'Cash', 20, 20, 0, '2025-03-04T09:00:00.000')");
    // The two movements agree in product, type, quantity and time, so none of these can tell which
    // sale a movement belongs to; the reference number on its queue record does.
    for (const QString id : {"mv-1", "mv-2"})
        f.fresh.db().execute(
            "INSERT INTO stock_movements (id, product_id, product_name, type, quantity, note, "
            "created_at) VALUES (?, 'p-1', 'Coke', 'stock_out', 1, '', '2025-03-04T09:00:00.000')",
            {id});
    f.queue.enqueueLocalRecord("open_bill", "SI-1", "s-1", "transactions");
    f.queue.enqueueLocalRecord("sale", "SI-1", "s-1", "transactions");
    f.queue.enqueueLocalRecord("payment", "SI-1", "pay-1", "payments");
    f.queue.enqueueLocalRecord("inventory_movement", "SI-1", "mv-1", "stock_movements");
    // The source id here is the invoice number, not the sale id, so marking by s-1 as source alone
    // would miss this record.
    f.queue.enqueueLocalRecord("invoice", "SI-1", "SI-1", "invoice_number_logs");
    f.queue.enqueueLocalRecord("sale", "SI-2", "s-2", "transactions");
    // The other sale's movement at the same instant keeps its own reference.
    f.queue.enqueueLocalRecord("inventory_movement", "SI-2", "mv-2", "stock_movements");

    f.queue.markSourceFailed("Backend sync is currently unavailable.", "s-1");
    EXPECT_EQ(statusOf(f, "sale", "s-1"), "failed");
    EXPECT_EQ(statusOf(f, "payment", "pay-1"), "pending");  // only the sale's own rows fail

    f.clock.advance(std::chrono::seconds(5));
    // Syncing reaches further than failing. From s-1 it also gets to the payment, invoice and
    // movement records, whose source ids are pay-1, SI-1 and mv-1, while the failure above left
    // pay-1 pending.
    f.queue.markSyncedRecord("s-1");
    for (const auto& [type, source] : std::vector<std::pair<QString, QString>>{
             {"open_bill", "s-1"}, {"sale", "s-1"}, {"payment", "pay-1"}, {"invoice", "SI-1"}})
        EXPECT_EQ(statusOf(f, type, source), "synced") << type.toStdString();
    const auto sale = f.fresh.db().query("offline_transactions", {}, "record_type = 'sale' AND source_id = 's-1'");
    ASSERT_EQ(sale.size(), 1);
    EXPECT_EQ(sale.first().value("attempt_count").toInt(), 1);
    EXPECT_EQ(sale.first().value("last_error").toString(), "Backend sync is currently unavailable.");
    EXPECT_EQ(sale.first().value("updated_at").toString(), "2025-03-04T09:05:05.000");
    EXPECT_EQ(f.fresh.db()
                  .instance()
                  .scalar("SELECT status FROM offline_transactions WHERE record_type = 'inventory_movement' AND "
                          "reference_number = 'SI-1'")
                  .toString(),
              "synced");
    EXPECT_EQ(statusOf(f, "sale", "s-2"), "pending");
    EXPECT_EQ(f.fresh.db()
                  .instance()
                  .scalar("SELECT status FROM offline_transactions WHERE record_type = 'inventory_movement' AND "
                          "reference_number = 'SI-2'")
                  .toString(),
              "pending");

    // A synced row stays synced through a failed push and a failed cycle.
    f.queue.markSourceFailed("Later failure", "s-1");
    f.queue.markPendingAsFailed("Cycle failed");
    EXPECT_EQ(statusOf(f, "sale", "s-1"), "synced");
    EXPECT_EQ(statusOf(f, "sale", "s-2"), "failed");
}

TEST(OfflineComplianceService, ManySalesAreMarkedInChunksBelowTheParameterLimit) {
    QueueFixture f;
    QStringList ids;
    // SQLite's usual default limit is 32766 bound values per statement, so 40000 ids need at least
    // two rounds. No record exists for these ids; they just fill the list.
    for (int i = 0; i < 40000; ++i) ids << QStringLiteral("absent-%1").arg(i);
    for (const QString id : {"s-a", "s-b"}) {
        insertSale(f.fresh.db(), id, QStringLiteral("SI-") + id);
        f.queue.enqueueLocalRecord("sale", QStringLiteral("SI-") + id, id, "transactions");
        // The real ids come after the 40000 absent ones, so marking just the first chunk would
        // leave both sales pending.
        ids << id;
    }
    f.queue.enqueueLocalRecord("inventory_movement", "SI-x", "mv-9", "stock_movements");
    f.queue.markSyncedRecords(ids);
    // mv-9 is last for the same reason. Its reference SI-x belongs to neither sale, so the call
    // above does not sync it and this one has to.
    f.queue.markMovementsSynced(QStringList(ids) << "mv-9");
    EXPECT_EQ(f.queue.dashboardSummary(true, false).pending, 0);
}

TEST(OfflineComplianceService, FailedCycleFailsEveryPendingRowAndRetryKeepsAttempts) {
    QueueFixture f;
    for (const QString id : {"s-1", "s-2"}) f.queue.enqueueLocalRecord("sale", "", id, "transactions");
    const QString log = f.queue.startSyncLog(2);
    // Closing a log as unsuccessful also fails the pending queue rows with the same message. The
    // failed count is stored as given: 1 in the log, although two rows turn failed.
    f.queue.completeSyncLog(log, 1, "Unable to connect to backend.", false, 0);
    f.clock.advance(std::chrono::seconds(1));
    // Rows that have already failed must not gain another attempt: attempt_count is still 1 after
    // this second failed cycle.
    f.queue.completeSyncLog(f.queue.startSyncLog(0), 1, "Unable to connect to backend.", false, 0);  // nothing pending
    for (const auto& row : f.fresh.db().query("offline_transactions")) {
        EXPECT_EQ(row.value("status").toString(), "failed");
        EXPECT_EQ(row.value("attempt_count").toInt(), 1);
        EXPECT_EQ(row.value("last_error").toString(), "Unable to connect to backend.");
    }
    EXPECT_EQ(f.queue.queue("failed").size(), 2);
    EXPECT_EQ(f.queue.retryFailed(), 2);
    EXPECT_EQ(f.queue.retryFailed(), 0);
    for (const auto& row : f.fresh.db().query("offline_transactions")) {
        EXPECT_EQ(row.value("status").toString(), "pending");
        EXPECT_EQ(row.value("attempt_count").toInt(), 1);
        EXPECT_EQ(row.value("last_error").toString(), "");
    }
    const auto logs = f.queue.logs();
    ASSERT_EQ(logs.size(), 2);
    const QVariantMap first = logs.last();
    EXPECT_EQ(first.value("id").toString(), log);
    EXPECT_EQ(first.value("sync_batch_id").toString(), log);
    EXPECT_EQ(first.value("action").toString(), "AUTO_SYNC");
    EXPECT_EQ(first.value("status").toString(), "failed");
    EXPECT_EQ(first.value("record_type").toString(), "batch");
    EXPECT_EQ(first.value("pending_count").toInt(), 2);
    EXPECT_EQ(first.value("failed_count").toInt(), 1);
    EXPECT_EQ(first.value("completed_at").toString(), "2025-03-04T09:05:00.000");
}

TEST(OfflineComplianceService, ClearingLogsTrimsTheStatusButTheQueueListingDoesNot) {
    struct Case {
        const char* status;
        int deleted;
        int left;
    };
    // Each case starts with three logs: one failed, one successful, one just started. Trimmed, "
    // failed " matches one and leaves two; a blank status means no filter and deletes all three.
    for (const Case& c : {Case{" failed ", 1, 2}, Case{"success", 1, 2}, Case{"  ", 3, 0}, Case{"", 3, 0}}) {
        QueueFixture f;
        f.queue.completeSyncLog(f.queue.startSyncLog(0), 1, "Down", false, 0);
        f.queue.completeSyncLog(f.queue.startSyncLog(0), 0, "Done", true, 3);
        f.queue.startSyncLog(0);
        f.queue.enqueueLocalRecord("sale", "", "s-1", "transactions");
        f.queue.markPendingAsFailed("Down");
        EXPECT_EQ(f.queue.clearSyncLogs(c.status), c.deleted) << c.status;
        EXPECT_EQ(f.queue.logs().size(), c.left) << c.status;
        // The one queue row is failed, so a trimmed " failed " would find it; 0 shows the text is
        // compared as given. Blank text still lists the row.
        EXPECT_EQ(f.queue.queue(c.status).size(), QString(c.status).trimmed().isEmpty() ? 1 : 0) << c.status;
    }
}

TEST(OfflineComplianceService, DuplicateInvoiceNumbersGiveOneConflictHoweverOftenDetectionRuns) {
    QueueFixture f;
    AppDatabase& db = f.fresh.db();
    // Files of this build keep invoice numbers unique: a table of an older
    // file without that key.
    db.execute("CREATE TABLE older_sales AS SELECT * FROM transactions WHERE 0");
    // CREATE TABLE AS takes over the columns but no keys or constraints, and WHERE 0 copies no
    // rows, so the table that gets this name accepts a number twice.
    db.execute("DROP TABLE transactions");
    db.execute("ALTER TABLE older_sales RENAME TO transactions");
    db.execute("CREATE INDEX idx_transactions_invoice ON transactions(invoice_number)");
    insertSale(db, "s-1", "SI-7");
    insertSale(db, "s-2", "SI-7");
    for (const auto& [id, number] : std::vector<std::pair<QString, QString>>{
             {"b-1", ""}, {"b-2", ""}, {"w-1", "  "}, {"w-2", "  "}, {"u-1", "SI-8"}})
        insertSale(db, id, number);
    f.queue.detectConflicts();
    f.queue.detectConflicts();
    auto conflicts = f.queue.conflicts();
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts.first().value("conflict_type").toString(), "duplicate_invoice");
    EXPECT_EQ(conflicts.first().value("source_table").toString(), "transactions");
    EXPECT_EQ(conflicts.first().value("reference_number").toString(), "SI-7");
    EXPECT_EQ(conflicts.first().value("details").toString(), "Duplicate invoice detected locally (2 rows).");
    EXPECT_EQ(conflicts.first().value("status").toString(), "pending");

    // Later sales are looked up on their own: a third SI-7 keeps the first
    // details, a new pair of SI-8 is found.
    insertSale(db, "s-3", "SI-7");
    // SI-8 pairs a new sale with one scanned earlier, so a new number has to be compared with the
    // older sales too, not just with other new ones.
    insertSale(db, "u-2", "SI-8");
    EXPECT_EQ(f.queue.dashboardSummary(false, false).conflicts, 2);
    conflicts = f.queue.conflicts();
    ASSERT_EQ(conflicts.size(), 2);
    QStringList details;
    for (const auto& c : conflicts)
        details << c.value("reference_number").toString() + ": " + c.value("details").toString();
    details.sort();
    EXPECT_EQ(details, (QStringList{"SI-7: Duplicate invoice detected locally (2 rows).",
                                    "SI-8: Duplicate invoice detected locally (2 rows)."}));

    // Sales replaced under the remembered place (a restore): looked at whole again.
    db.execute("DELETE FROM transactions");
    // Otherwise the two old conflicts would still be counted. The sales that follow get rowids 1
    // and 2 in the emptied table, below the nine already looked at.
    db.execute("DELETE FROM sync_conflicts");
    insertSale(db, "r-1", "SI-9");
    insertSale(db, "r-2", "SI-9");
    EXPECT_EQ(f.queue.conflicts().size(), 1);
}

TEST(OfflineComplianceService, SummaryTellsTheModeCountsAndTheNewestRun) {
    QueueFixture f;
    struct Mode {
        bool online;
        bool syncing;
        const char* mode;
    };
    for (const Mode& m : {Mode{false, false, "offline"}, Mode{true, false, "online"}, Mode{true, true, "syncing"},
                          Mode{false, true, "syncing"}})
        EXPECT_EQ(f.queue.dashboardSummary(m.online, m.syncing).mode, m.mode);

    const QVariantMap none = f.queue.dashboardSummary(false, false).toMap();
    EXPECT_EQ(none.value("last_sync").toString(), "");
    // A null QString compares equal to an empty one, so the check above cannot tell them apart;
    // the map has to hold a non-null empty string.
    EXPECT_FALSE(none.value("last_sync").toString().isNull());
    EXPECT_EQ(none.value("last_error").toString(), "");

    f.queue.enqueueLocalRecord("sale", "", "s-1", "transactions");
    f.queue.enqueueLocalRecord("sale", "", "s-2", "transactions");
    f.queue.completeSyncLog(f.queue.startSyncLog(2), 1, "Unable to connect to backend.", false, 0);
    f.queue.enqueueLocalRecord("sale", "", "s-3", "transactions");
    SyncDashboardSummary s = f.queue.dashboardSummary(true, false);
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(s.failed, 2);
    EXPECT_EQ(s.lastSync, "2025-03-04T09:05:00.000");
    EXPECT_EQ(s.lastError, "Unable to connect to backend.");

    f.clock.advance(std::chrono::minutes(1));
    f.queue.startSyncLog(1);
    s = f.queue.dashboardSummary(true, true);
    // The newest run has no completion time yet, and the summary does not fall back to the older
    // one. Its message appears as lastError although nothing failed.
    EXPECT_EQ(s.lastSync, "");
    EXPECT_EQ(s.lastError, "Sync started");
}

TEST(OfflineComplianceService, SalesTableWithUniqueNumbersNeedsNoLookUp) {
    QueueFixture f;
    insertSale(f.fresh.db(), "s-1", "SI-1");
    EXPECT_TRUE(f.queue.conflicts().isEmpty());
    // The unique key already rules out duplicates, so detection ends without storing how far it
    // scanned; the absent key comes back as an invalid value.
    EXPECT_FALSE(f.fresh.db()
                     .instance()
                     .scalar("SELECT 1 FROM app_metadata WHERE key = 'sync_conflicts_scanned_through'")
                     .isValid());
}
