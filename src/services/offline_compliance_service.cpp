/*
 * Keeps the local side of syncing in three tables: a queue of records still owed to the backend, a
 * log of sync runs and a list of conflicts. Queue rows enter as "pending" and move between
 * "pending", "failed" and "synced" as the callers report pushes and ask for retries; nothing is
 * sent from here. A run opened by startSyncLog is closed by completeSyncLog with the id it gave,
 * and a failed close also fails the pending rows. Asking for conflicts or the dashboard first
 * looks for duplicate invoice numbers, so those reads can write. The queueing methods do not
 * ensure the schema themselves and expect the queue table to be there.
 */
#include "services/offline_compliance_service.h"

#include <QHash>
#include <algorithm>

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "utils/clock.h"
#include "utils/compact_json.h"
#include "utils/json_util.h"
#include "utils/service_support.h"

namespace qpos {

// The database is held by reference and the clock by plain pointer, so both must outlive this
// service and any other service built from its dependencies().
OfflineComplianceService::OfflineComplianceService(Dependencies deps) : deps_(std::move(deps)) {}

namespace {

// One fixed text each, so the connection keeps them prepared.
const QString kInsertRecord = QStringLiteral(
    "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
    "reference_number, status, payload, attempt_count, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, 0, ?, ?)");
// The first nine parameters stand in the same order as in kInsertRecord; the last three repeat
// source table, source id and record type for the lookup. When the record is there already the
// SELECT yields no row, so nothing is inserted and no error is raised, which lets
// enqueueLocalRecord tell the two cases apart by the change count.
const QString kInsertRecordOnce = QStringLiteral(
    "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
    "reference_number, status, payload, attempt_count, created_at, updated_at) "
    "SELECT ?, ?, ?, ?, ?, ?, 'pending', ?, 0, ?, ? WHERE NOT EXISTS (SELECT 1 FROM offline_transactions "
    "WHERE source_table = ? AND source_id = ? AND record_type = ?)");

// The ids one statement binds at most, twice each in the movement statement:
// well below SQLite's parameter limit (999 in older builds).
constexpr int kIdsPerStatement = 400;

// Where detection remembers the last sale it has looked at: "<rowid> <id>".
// Sales are only added (their invoice numbers never change), so the sales
// after that rowid are the new ones; when that row no longer holds that id
// (a restore, a data clear) the sales are looked at whole again.
const QString kConflictScanKey = QStringLiteral("sync_conflicts_scanned_through");

// Placeholders for an IN list: marks(3) gives "?, ?, ?". The callers return early on an empty id
// list, so n is at least 1 there.
QString marks(int n) {
    QStringList m;
    m.reserve(n);
    for (int i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// A record's payload as toJsonText writes it: a map of only nulls, truths,
// numbers and texts (none of them a null text, which toJsonText writes as
// null) straight from its values, any other through toJsonText.
QString queuePayloadText(const QVariantMap& payload) {
    // One value outside the plain types sends the whole payload through toJsonText, so a text is
    // never put together from both writers. A payload with a number and an empty text takes the
    // direct way; the same payload with a null text, or with a nested list, does not. An empty map
    // skips the loop and goes the direct way too.
    for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double: continue;
        case QMetaType::QString:
            // The cast is valid because the type id has just been found to be QString. Null and
            // empty differ here: "" goes on to the next value, a null text does not.
            if (!static_cast<const QString*>(it.value().constData())->isNull()) continue;
            return toJsonText(payload);
        default: return toJsonText(payload);
        }
    }
    return compactJsonText(payload);
}

}  // namespace

QVariantMap SyncDashboardSummary::toMap() const {
    return {{QStringLiteral("mode"), mode},          {QStringLiteral("pending"), pending},
            {QStringLiteral("failed"), failed},      {QStringLiteral("conflicts"), conflicts},
            {QStringLiteral("last_sync"), lastSync}, {QStringLiteral("last_error"), lastError}};
}

QString OfflineComplianceService::newUuid() const { return deps_.uuid ? deps_.uuid() : newUuidV4(); }

// These texts fill the time columns that the queries here sort by as text, so the clock's ISO form
// has to sort in time order.
QString OfflineComplianceService::nowText() const {
    return (deps_.clock ? *deps_.clock : Clock::system()).now().toIso();
}

// A table name cannot be a bound parameter, so it is joined into the SQL, while the status is
// bound.
int OfflineComplianceService::count(const QString& table, const QString& status) {
    // table comes from this file's fixed names only.
    return deps_.db.instance()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE status = ?"), {status})
        .toInt();
}

// Rows already "failed" are counted again: a sale that fails twice in a row ends with two more
// attempts. Synced rows are left alone, so a late failure report cannot reopen them. Only rows
// with source table "transactions" change; the sale's queued payments and stock movements keep
// their status.
void OfflineComplianceService::markSourceFailed(const QString& userMessage, const QString& saleId) {
    deps_.db.ensureOfflineComplianceSchema();
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE offline_transactions SET status = 'failed', attempt_count = "
                                        "attempt_count + 1, last_error = ?, updated_at = ? WHERE source_table = "
                                        "'transactions' AND source_id = ? AND status != 'synced'"),
                         {userMessage.isNull() ? QStringLiteral("") : userMessage, nowText(), saleId});
    });
}

// Goes through the list version, so one sale and many sales are marked by the same four
// statements.
void OfflineComplianceService::markSyncedRecord(const QString& saleId) { markSyncedRecords({saleId}); }

// Runs inside the transaction markSyncedRecords has opened, with at most kIdsPerStatement ids. The
// queue rows of payments, invoice numbers and movements do not carry the sale's id, so they are
// found through the payments, transactions and stock_movements tables; rows whose source is no
// longer in those tables are not matched.
void OfflineComplianceService::markSyncedChunk(const QVariantList& ids, const QString& at) {
    const QString in = marks(ids.size());
    const QString set = QStringLiteral("UPDATE offline_transactions SET status = 'synced', updated_at = ? WHERE ");
    // The time comes first because SET stands before the id list in each statement, and SQLite
    // fills the plain "?" marks from left to right.
    QVariantList args{at};
    args << ids;
    // The sale's own rows, as "sale" and as "open_bill".
    deps_.db.execute(set + QStringLiteral("source_table = 'transactions' AND source_id IN (") + in +
                         QStringLiteral(") AND status != 'synced'"),
                     args);
    // A payment's queue row holds the payment's own id, so the sale ids are first turned into
    // payment ids.
    deps_.db.execute(set +
                         QStringLiteral("source_table = 'payments' AND source_id IN (SELECT id FROM payments "
                                        "WHERE transaction_id IN (") +
                         in + QStringLiteral(")) AND status != 'synced'"),
                     args);
    // Here the queue's source_id is the invoice number itself. Blank numbers are left out, so a
    // sale without a number cannot mark a row whose source id is blank.
    deps_.db.execute(set +
                         QStringLiteral("source_table = 'invoice_number_logs' AND source_id IN (SELECT "
                                        "invoice_number FROM transactions WHERE id IN (") +
                         in + QStringLiteral(") AND TRIM(invoice_number) != '') AND status != 'synced'"),
                     args);
    // A sale's movements carry its time and its invoice number as reference.
    QVariantList twice = args;
    // The movement statement has two id lists, so a full chunk binds 1 + 400 + 400 = 801 values.
    // Raising kIdsPerStatement to 500 would make that 1001, above the limit of 999.
    twice << ids;
    // The time alone could also match a movement made at the same moment for another reason, so
    // the reference must be an invoice number of this chunk as well. Both conditions rest on the
    // sale and its movements having been written with exactly the same created_at text.
    deps_.db.execute(set +
                         QStringLiteral("source_table = 'stock_movements' AND source_id IN (SELECT m.id FROM "
                                        "transactions t JOIN stock_movements m ON m.created_at = t.created_at "
                                        "WHERE t.id IN (") +
                         in +
                         QStringLiteral(")) AND reference_number IN (SELECT invoice_number FROM transactions "
                                        "WHERE id IN (") +
                         in + QStringLiteral(")) AND status != 'synced'"),
                     twice);
}

void OfflineComplianceService::markSyncedRecords(const QStringList& saleIds) {
    if (saleIds.isEmpty()) return;
    deps_.db.ensureOfflineComplianceSchema();
    // Read once, so every row of the call gets the same updated_at however many chunks it takes.
    const QString at = nowText();
    deps_.db.transaction([&] {
        // mid() stops at the end of the list, so 900 ids give chunks of 400, 400 and 100. All
        // chunks share one transaction: a failure in the last one does not leave the first ones
        // marked.
        for (qsizetype from = 0; from < saleIds.size(); from += kIdsPerStatement) {
            QVariantList chunk;
            for (const QString& id : saleIds.mid(from, kIdsPerStatement)) chunk << id;
            markSyncedChunk(chunk, at);
        }
    });
}

// Movement queue rows carry the movement's id as source id, so no other table is read. A full
// chunk binds 401 values, the time and 400 ids. Rows queued for the same movement under another
// record type stay as they are.
void OfflineComplianceService::markMovementsSynced(const QStringList& movementIds) {
    if (movementIds.isEmpty()) return;
    deps_.db.ensureOfflineComplianceSchema();
    const QString at = nowText();
    deps_.db.transaction([&] {
        for (qsizetype from = 0; from < movementIds.size(); from += kIdsPerStatement) {
            QVariantList args{at};
            const QStringList chunk = movementIds.mid(from, kIdsPerStatement);
            for (const QString& id : chunk) args << id;
            deps_.db.execute(QStringLiteral("UPDATE offline_transactions SET status = 'synced', updated_at = ? "
                                            "WHERE source_table = 'stock_movements' AND source_id IN (") +
                                 marks(chunk.size()) +
                                 QStringLiteral(") AND record_type = 'inventory_movement' AND status != 'synced'"),
                             args);
        }
    });
}

// The row's id serves as its batch id too. completed_at stays "" until completeSyncLog fills it,
// which is how the dashboard shows a run still going on. The caller has to keep the returned id,
// since completeSyncLog finds the row by nothing else.
QString OfflineComplianceService::startSyncLog(int pendingCount) {
    deps_.db.ensureOfflineComplianceSchema();
    const QString id = newUuid();
    deps_.db.transaction([&] {
        deps_.db.insert(QStringLiteral("sync_logs"),
                        {{QStringLiteral("id"), id},
                         {QStringLiteral("sync_batch_id"), id},
                         {QStringLiteral("action"), QStringLiteral("AUTO_SYNC")},
                         {QStringLiteral("status"), QStringLiteral("running")},
                         {QStringLiteral("record_type"), QStringLiteral("batch")},
                         {QStringLiteral("source_id"), QStringLiteral("")},
                         {QStringLiteral("message"), QStringLiteral("Sync started")},
                         {QStringLiteral("pending_count"), pendingCount},
                         {QStringLiteral("success_count"), 0},
                         {QStringLiteral("failed_count"), 0},
                         {QStringLiteral("started_at"), nowText()},
                         {QStringLiteral("completed_at"), QStringLiteral("")}},
                        AppDatabase::Conflict::Abort);
    });
    return id;
}

// Mind the argument order: the failed count comes before the message and the success count last,
// unlike in recordFinishedRun. With an id that matches no log, for example one deleted by
// clearSyncLogs during the run, no log row changes, but a failed run still fails the pending queue
// rows.
void OfflineComplianceService::completeSyncLog(const QString& logId, int failedCount, const QString& message,
                                               bool success, int successCount) {
    deps_.db.ensureOfflineComplianceSchema();
    const QString text = message.isNull() ? QStringLiteral("") : message;
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE sync_logs SET status = ?, failed_count = ?, success_count = ?, "
                                        "message = ?, completed_at = ? WHERE id = ?"),
                         {success ? QStringLiteral("success") : QStringLiteral("failed"), failedCount, successCount,
                          text, nowText(), logId});
        // Called within the same transaction block as the log update, so the closed log and the
        // failed rows belong to one unit of work. The log and each queue row carry the same
        // message.
        if (!success) markPendingAsFailed(text);
    });
}

// Only "pending" rows are touched. A row markSourceFailed has already failed in this run keeps its
// own message and is not counted a second time.
void OfflineComplianceService::markPendingAsFailed(const QString& userMessage) {
    deps_.db.ensureOfflineComplianceSchema();
    deps_.db.transaction([&] {
        deps_.db.execute(QStringLiteral("UPDATE offline_transactions SET status = 'failed', attempt_count = "
                                        "attempt_count + 1, last_error = ?, updated_at = ? WHERE status = 'pending'"),
                         {userMessage.isNull() ? QStringLiteral("") : userMessage, nowText()});
    });
}

// Takes up failed rows of every source, whether a single sale or a whole run failed them.
// attempt_count is left out of the UPDATE, so a row that failed three times waits again with 3
// attempts behind it.
int OfflineComplianceService::retryFailed() {
    deps_.db.ensureOfflineComplianceSchema();
    return deps_.db.transaction([&] {
        return deps_.db.execute(QStringLiteral("UPDATE offline_transactions SET status = 'pending', last_error = '', "
                                               "updated_at = ? WHERE status = 'failed'"),
                                {nowText()});
    });
}

// A null, empty or blank status deletes every log, a "running" one included; " failed " deletes
// only the failed ones. The queue and the conflicts are not touched.
int OfflineComplianceService::clearSyncLogs(const QString& status) {
    deps_.db.ensureOfflineComplianceSchema();
    const QString wanted = status.trimmed();
    return deps_.db.transaction([&] {
        return wanted.isEmpty() ? deps_.db.execute(QStringLiteral("DELETE FROM sync_logs"))
                                : deps_.db.execute(QStringLiteral("DELETE FROM sync_logs WHERE status = ?"), {wanted});
    });
}

// Writes the log in one step, for runs that never had a "running" row. Start and completion get
// the same time, so the row sorts among the other logs by when it was recorded. Unlike
// completeSyncLog, a failed run recorded here leaves the queue alone.
void OfflineComplianceService::recordFinishedRun(const QString& action, bool success, const QString& message,
                                                 int pendingCount, int successCount, int failedCount) {
    deps_.db.ensureOfflineComplianceSchema();
    const QString id = newUuid();
    const QString at = nowText();
    deps_.db.transaction([&] {
        deps_.db.insert(QStringLiteral("sync_logs"),
                        {{QStringLiteral("id"), id},
                         {QStringLiteral("sync_batch_id"), id},
                         {QStringLiteral("action"), action},
                         {QStringLiteral("status"), success ? QStringLiteral("success") : QStringLiteral("failed")},
                         {QStringLiteral("record_type"), QStringLiteral("batch")},
                         {QStringLiteral("source_id"), QStringLiteral("")},
                         {QStringLiteral("message"), message.isNull() ? QStringLiteral("") : message},
                         {QStringLiteral("pending_count"), pendingCount},
                         {QStringLiteral("success_count"), successCount},
                         {QStringLiteral("failed_count"), failedCount},
                         {QStringLiteral("started_at"), at},
                         {QStringLiteral("completed_at"), at}},
                        AppDatabase::Conflict::Abort);
    });
}

HostLinkSummary OfflineComplianceService::hostLink() {
    deps_.db.ensureOfflineComplianceSchema();
    HostLinkSummary link;
    // Two runs can share a start time; the higher rowid, the row inserted later, then wins.
    const auto last = deps_.db.rawQuery(
        QStringLiteral("SELECT status, message, success_count, failed_count, completed_at FROM sync_logs WHERE "
                       "action = ? ORDER BY started_at DESC, rowid DESC LIMIT 1"),
        {QString::fromLatin1(kHostSyncAction)});
    if (!last.isEmpty()) {
        const QVariantMap& row = last.first();
        link.lastSyncAt = row.value(QStringLiteral("completed_at")).toString();
        link.lastMessage = row.value(QStringLiteral("message")).toString();
        link.lastSucceeded = row.value(QStringLiteral("status")).toString() == QLatin1String("success");
        link.lastUploaded = row.value(QStringLiteral("success_count")).toInt();
        link.lastRefused = row.value(QStringLiteral("failed_count")).toInt();
    }
    // A sale the host refused is not sent again: it counts as a conflict, not
    // as still to send.
    link.salesToSend = deps_.db.instance()
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE (sync_status IS NULL OR "
                                                  "sync_status <> 'synced') AND id NOT IN (SELECT source_id FROM "
                                                  "sync_conflicts WHERE conflict_type = ? AND status = 'pending')"),
                                   {QString::fromLatin1(kHostSaleConflictType)})
                           .toInt();
    // When the query throws, shiftsToSend keeps its default of 0 and the conflict count below is
    // still made.
    try {
        link.shiftsToSend = deps_.db.instance()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM cashier_shifts WHERE sync_status IS "
                                                       "NULL OR sync_status <> 'synced'"))
                                .toInt();
    } catch (const std::exception&) {
        // A terminal that never opened a shift has no shifts table yet.
    }
    // Counts sales, not conflict rows: a sale with two open host conflicts counts once.
    link.conflicts = deps_.db.instance()
                         .scalar(QStringLiteral("SELECT COUNT(DISTINCT source_id) FROM sync_conflicts WHERE "
                                                "conflict_type = ? AND status = 'pending'"),
                                 {QString::fromLatin1(kHostSaleConflictType)})
                         .toInt();
    return link;
}

// Refused sales are listed too, with the host's words, while hostLink leaves them out of
// salesToSend. With three unsent sales of which one was refused, this gives three rows and
// salesToSend is 2.
QList<QVariantMap> OfflineComplianceService::waitingForHost() {
    deps_.db.ensureOfflineComplianceSchema();
    QHash<QString, QString> held;
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT source_id, details FROM sync_conflicts WHERE conflict_type = ? AND status = "
                            "'pending' ORDER BY created_at, rowid"),
             {QString::fromLatin1(kHostSaleConflictType)})) {
        const QString id = row.value(QStringLiteral("source_id")).toString();
        // The rows come oldest first, so this check keeps the first open conflict of a sale.
        // QHash::insert alone would replace it with the latest.
        if (!held.contains(id)) held.insert(id, row.value(QStringLiteral("details")).toString());
    }
    QList<QVariantMap> out;
    // Sales and shifts are each cut to their oldest 100 before they are merged. That is enough,
    // because a row among the oldest 100 of both kinds together is also among the oldest 100 of
    // its own kind.
    for (QVariantMap row : deps_.db.rawQuery(QStringLiteral(
             "SELECT id, invoice_number AS reference_number, created_at, grand_total AS amount, status FROM "
             "transactions WHERE sync_status IS NULL OR sync_status <> 'synced' ORDER BY created_at, rowid "
             "LIMIT 100"))) {
        row.insert(QStringLiteral("kind"), QStringLiteral("sale"));
        row.insert(QStringLiteral("conflict"), held.value(row.value(QStringLiteral("id")).toString()));
        out << row;
    }
    try {
        for (QVariantMap row : deps_.db.rawQuery(QStringLiteral(
                 "SELECT id, cashier_name AS reference_number, opened_at AS created_at, expected_cash AS amount, "
                 "status FROM cashier_shifts WHERE sync_status IS NULL OR sync_status <> 'synced' ORDER BY "
                 "opened_at, rowid LIMIT 100"))) {
            row.insert(QStringLiteral("kind"), QStringLiteral("shift"));
            row.insert(QStringLiteral("conflict"), QStringLiteral(""));
            out << row;
        }
    } catch (const std::exception&) {
        // No shifts table yet: no shift waits.
    }
    // The two lists are each in order but stand one after the other. A stable sort keeps sales
    // before shifts at equal times and keeps the rowid order within each kind. The times are
    // compared as text.
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("created_at")).toString() < b.value(QStringLiteral("created_at")).toString();
    });
    // 100 sales and 100 shifts make 200 rows; the newer half is dropped after sorting, so the
    // limit holds for both kinds together.
    if (out.size() > 100) out = out.mid(0, 100);
    return out;
}

QList<QVariantMap> OfflineComplianceService::logs() {
    deps_.db.ensureOfflineComplianceSchema();
    return deps_.db.rawQuery(QStringLiteral("SELECT * FROM sync_logs ORDER BY started_at DESC LIMIT 500"));
}

// Detection may insert rows, so this is not a pure read. The list holds conflicts of every type
// and status, not just open duplicate invoices.
QList<QVariantMap> OfflineComplianceService::conflicts() {
    detectConflicts();
    return deps_.db.rawQuery(QStringLiteral("SELECT * FROM sync_conflicts ORDER BY created_at DESC LIMIT 100"));
}

QList<QVariantMap> OfflineComplianceService::queue(const QString& status) {
    deps_.db.ensureOfflineComplianceSchema();
    // Trimming serves only this blank test; the query below compares the status exactly as given,
    // unlike clearSyncLogs, which trims it first.
    if (status.trimmed().isEmpty())
        return deps_.db.rawQuery(
            QStringLiteral("SELECT * FROM offline_transactions ORDER BY created_at DESC LIMIT 100"));
    return deps_.db.rawQuery(
        QStringLiteral("SELECT * FROM offline_transactions WHERE status = ? ORDER BY created_at DESC LIMIT 100"),
        {status});
}

// Works from a stored marker: find the newest sale, check whether the marker still fits, search
// all sales or just the new numbers, then store the conflicts and the new marker together. A
// failure on the way leaves the old marker, so the same sales are looked at again next time.
void OfflineComplianceService::detectConflicts() {
    AppDatabase& db = deps_.db;
    db.ensureOfflineComplianceSchema();
    // A file whose sales table keeps invoice numbers unique (every file this
    // build creates) cannot hold a duplicate: nothing to look at.
    if (db.instance()
            .scalar(QStringLiteral(
                "SELECT 1 FROM pragma_index_list('transactions') AS il WHERE il.\"unique\" = 1 AND il.partial = 0 "
                "AND (SELECT COUNT(*) FROM pragma_index_info(il.name)) = 1 "
                "AND (SELECT name FROM pragma_index_info(il.name)) = 'invoice_number'"))
            .isValid())
        return;
    // Read before the search for duplicates, since this row becomes the next marker. A sale added
    // after this point has a higher rowid and falls to the next detection; reading it after the
    // search could skip a sale added in between.
    const auto newest =
        db.rawQuery(QStringLiteral("SELECT rowid AS at, id FROM transactions ORDER BY rowid DESC LIMIT 1"));
    if (newest.isEmpty()) return;
    const qint64 newestRow = newest.first().value(QStringLiteral("at")).toLongLong();
    const QString newestId = newest.first().value(QStringLiteral("id")).toString();

    // 0 stands for no usable marker and leads to the whole scan.
    qint64 scannedThrough = 0;
    const QStringList stored =
        db.instance()
            .scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), {kConflictScanKey})
            .toString()
            .split(QLatin1Char(' '));
    // A missing key gives an empty text, which splits into one part, so the whole scan follows.
    // With "120 abc" stored, detection goes on after row 120 only if that row still has the id
    // abc; a missing row or another id leaves 0.
    if (stored.size() == 2) {
        const qint64 row = stored.first().toLongLong();
        const QVariant idThere =
            db.instance().scalar(QStringLiteral("SELECT id FROM transactions WHERE rowid = ?"), {row});
        if (idThere.isValid() && idThere.toString() == stored.last()) scannedThrough = row;
    }
    if (scannedThrough == newestRow) return;

    // One grouped query on idx_transactions_invoice: over every sale the
    // first time, else over the numbers of the new sales only.
    const QString duplicates =
        scannedThrough == 0
            ? QStringLiteral(
                  "SELECT invoice_number, COUNT(*) AS total FROM transactions WHERE "
                  "TRIM(COALESCE(invoice_number, '')) != '' GROUP BY invoice_number HAVING COUNT(*) > 1")
            : QStringLiteral(
                  "SELECT invoice_number, COUNT(*) AS total FROM transactions WHERE invoice_number IN "
                  "(SELECT invoice_number FROM transactions WHERE rowid > ? AND "
                  "TRIM(COALESCE(invoice_number, '')) != '') GROUP BY invoice_number HAVING COUNT(*) > 1");
    // Only the second query has a parameter. Its rowid limit stands in the inner SELECT alone:
    // with the marker at 120, a new sale 121 that reuses the number of sale 15 is found, because
    // the outer query counts both rows and gives 2.
    const auto found = db.rawQuery(duplicates, scannedThrough == 0 ? QVariantList{} : QVariantList{scannedThrough});
    // The marker moves even when no duplicate was found, so the same sales are not searched again.
    // It shares the transaction with the conflicts: were it stored first and an insert then
    // failed, those duplicates would be passed over later.
    db.transaction([&] {
        for (const QVariantMap& row : found) {
            // Only a pending conflict stops a new one. Once a number's conflict has another
            // status, a further sale with that number is recorded as a new conflict.
            const QString number = row.value(QStringLiteral("invoice_number")).toString();
            // A number already in conflict keeps its first record and count.
            db.execute(QStringLiteral("INSERT INTO sync_conflicts (id, conflict_type, source_table, source_id, "
                                      "reference_number, details, status, resolution_notes, created_at, resolved_at) "
                                      "SELECT ?, 'duplicate_invoice', 'transactions', '', ?, ?, 'pending', '', ?, '' "
                                      "WHERE NOT EXISTS (SELECT 1 FROM sync_conflicts WHERE conflict_type = "
                                      "'duplicate_invoice' AND reference_number = ? AND status = 'pending')"),
                       {newUuid(), number,
                        QStringLiteral("Duplicate invoice detected locally (%1 rows).")
                            .arg(row.value(QStringLiteral("total")).toLongLong()),
                        nowText(), number});
        }
        // app_metadata's only unique key is its primary key: the upsert is exact.
        db.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES (?, ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {kConflictScanKey, QStringLiteral("%1 %2").arg(newestRow).arg(newestId)});
    });
}

// Detection comes first, so duplicates it has just found are in the conflict count below. That
// count covers pending conflicts of every type, refused host sales included.
SyncDashboardSummary OfflineComplianceService::dashboardSummary(bool online, bool syncing) {
    detectConflicts();
    SyncDashboardSummary summary;
    // Syncing wins over the connection state: with both flags set the mode is "syncing".
    summary.mode = syncing ? QStringLiteral("syncing") : online ? QStringLiteral("online") : QStringLiteral("offline");
    summary.pending = count(QStringLiteral("offline_transactions"), QStringLiteral("pending"));
    summary.failed = count(QStringLiteral("offline_transactions"), QStringLiteral("failed"));
    summary.conflicts = count(QStringLiteral("sync_conflicts"), QStringLiteral("pending"));
    // The newest log of any action counts, so a host run or a catalogue import can supply these
    // two fields as well as an AUTO_SYNC run.
    const auto newest = deps_.db.rawQuery(
        QStringLiteral("SELECT completed_at, message FROM sync_logs ORDER BY started_at DESC LIMIT 1"));
    if (!newest.isEmpty()) {
        summary.lastSync = newest.first().value(QStringLiteral("completed_at")).toString();
        summary.lastError = newest.first().value(QStringLiteral("message")).toString();
    }
    if (summary.lastSync.isNull()) summary.lastSync = QStringLiteral("");
    if (summary.lastError.isNull()) summary.lastError = QStringLiteral("");
    return summary;
}

// Only a missing payload is stored as "". A payload that is present but empty still goes through
// the JSON writer.
QVariantList OfflineComplianceService::recordValues(const QString& recordType, const QString& referenceNumber,
                                                    const QString& sourceId, const QString& sourceTable,
                                                    const std::optional<QVariantMap>& payload) const {
    return recordValuesWithText(recordType, referenceNumber, sourceId, sourceTable,
                                payload ? queuePayloadText(*payload) : QStringLiteral(""));
}

// Gives the nine values in the order of the insert's parameters. enqueueLocalRecord also picks
// positions 2, 3 and 4 (source table, source id, record type) out of this list, so a change of
// order has to be made in the SQL texts and there too.
QVariantList OfflineComplianceService::recordValuesWithText(const QString& recordType, const QString& referenceNumber,
                                                            const QString& sourceId, const QString& sourceTable,
                                                            const QString& payloadJson) const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    auto uuid = [this] { return deps_.uuid ? deps_.uuid() : newUuidV4(); };
    // One clock reading serves the day, the microseconds and both timestamps, so they cannot
    // disagree around midnight.
    const LocalTimestamp now = clock.now();
    const QString at = now.toIso();
    // The local date as yyyyMMdd, read off the local ISO text (a four-digit
    // year, as every clock reading has) rather than converted again.
    QString day;
    // For "2024-03-05T10:00:00" the dashes stand at 4 and 7, and the pieces "2024", "03" and "05"
    // make "20240305". A text of another shape takes the slower date conversion.
    if (at.size() >= 10 && at.at(4) == QLatin1Char('-') && at.at(7) == QLatin1Char('-')) {
        day.reserve(8);
        day.append(QStringView(at).first(4)).append(QStringView(at).sliced(5, 2)).append(QStringView(at).sliced(8, 2));
    } else {
        day = now.toDateTime().date().toString(QStringLiteral("yyyyMMdd"));
    }
    QString localId = QStringLiteral("OFF-TXN-");
    localId.reserve(40);
    // Day, microseconds and six characters of a fresh uuid, as in
    // OFF-TXN-20240305-1709632800000000-a1b2c3. With 16 digits of microseconds that is 8 + 8 + 1 +
    // 16 + 1 + 6 = 40 characters, the size reserved above. The uuid part sets apart records made
    // in the same microsecond.
    localId.append(day).append(QLatin1Char('-')).append(QString::number(now.microsSinceEpoch()));
    localId.append(QLatin1Char('-')).append(uuid().remove(QLatin1Char('-')).left(6));
    // A record without payload (or reference) stores "", not NULL, which the
    // NOT NULL columns would refuse.
    const auto text = [](const QString& v) { return v.isNull() ? QStringLiteral("") : v; };
    return {
        uuid(), localId, text(sourceTable), text(sourceId), text(recordType), text(referenceNumber), text(payloadJson),
        at,     at};
}

bool OfflineComplianceService::enqueueLocalRecord(const QString& recordType, const QString& referenceNumber,
                                                  const QString& sourceId, const QString& sourceTable,
                                                  const std::optional<QVariantMap>& payload) {
    QVariantList args = recordValues(recordType, referenceNumber, sourceId, sourceTable, payload);
    // Repeats source table, source id and record type as parameters 10 to 12, for the NOT EXISTS
    // lookup.
    args << args.at(2) << args.at(3) << args.at(4);
    BatchStatement& insert = deps_.db.keptStatement(kInsertRecordOnce);
    insert.run(args);
    // No changed row means the record was queued before; its status and payload are then left as
    // they were, even when this payload differs.
    return insert.changes() > 0;
}

// A plain insert without a lookup, for a source row that cannot be in the queue yet. A second
// record with the same source table, source id and record type breaks the queue's unique key and
// fails instead of being skipped; enqueueLocalRecord is the one that allows repeats.
void OfflineComplianceService::enqueueNewSourceRecord(const QString& recordType, const QString& referenceNumber,
                                                      const QString& sourceId, const QString& sourceTable,
                                                      const std::optional<QVariantMap>& payload) {
    deps_.db.keptStatement(kInsertRecord)
        .run(recordValues(recordType, referenceNumber, sourceId, sourceTable, payload));
}

// The text is stored as given, without a check that it is JSON. A null text becomes "", the same
// as a record without payload.
void OfflineComplianceService::enqueueNewSourceRecordText(const QString& recordType, const QString& referenceNumber,
                                                          const QString& sourceId, const QString& sourceTable,
                                                          const QString& payloadJson) {
    deps_.db.keptStatement(kInsertRecord)
        .run(recordValuesWithText(recordType, referenceNumber, sourceId, sourceTable, payloadJson));
}

// An existing row goes back to "pending" whatever its status, "synced" included, with the new
// payload and reference. It keeps its id, local transaction id, created_at and attempt count, so a
// row with 3 attempts still has 3, and the ids made for this call are used only when the row is
// new.
void OfflineComplianceService::requeueLocalRecord(const QString& recordType, const QString& referenceNumber,
                                                  const QString& sourceId, const QString& sourceTable,
                                                  const std::optional<QVariantMap>& payload) {
    // The queue's one unique key besides the ids is (source_table, source_id,
    // record_type): the upsert is exact.
    deps_.db.execute(kInsertRecord + QStringLiteral(" ON CONFLICT(source_table, source_id, record_type) DO UPDATE SET "
                                                    "status = 'pending', last_error = '', payload = excluded.payload, "
                                                    "reference_number = excluded.reference_number, "
                                                    "updated_at = excluded.updated_at"),
                     recordValues(recordType, referenceNumber, sourceId, sourceTable, payload));
}

}  // namespace qpos
