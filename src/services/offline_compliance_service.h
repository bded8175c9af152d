#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "repositories/offline_record_queue.h"

namespace qpos {

class AppDatabase;
class Clock;

// What the sync center shows at the top: the mode, the open queue and
// conflict counts, and the newest sync run ("last_sync" is its completion
// time, empty while it runs; "last_error" its message, whatever its status).
struct SyncDashboardSummary {
    QString mode;  // "syncing", "online" or "offline"
    int pending = 0;
    int failed = 0;
    int conflicts = 0;
    QString lastSync;
    QString lastError;
    // Keys "mode", "pending", "failed", "conflicts", "last_sync", "last_error".
    QVariantMap toMap() const;
};

// Where a terminal joined to a local host stands with it, for the Sync
// Center: the last "Sync Host" run and what is still to go up.
struct HostLinkSummary {
    QString lastSyncAt;  // completion of the newest host sync run; "" without one
    QString lastMessage;
    bool lastSucceeded = false;
    int lastUploaded = 0;  // sales and shifts that run uploaded
    int lastRefused = 0;   // records of that run refused, kept or left out
    int salesToSend = 0;   // this terminal's sales not yet on the host, but those it refused
    int shiftsToSend = 0;
    int conflicts = 0;  // open conflicts of sales the host refused
};

// The sync conflict a sale the host refused as it is waits under, with the
// host's words as its details.
inline constexpr const char* kHostSaleConflictType = "host_sale_conflict";
// The sync log action of a run with the local host.
inline constexpr const char* kHostSyncAction = "HOST_SYNC";
// The sync log action of a sign-in's catalogue import that left received
// sales out.
inline constexpr const char* kHostImportAction = "HOST_IMPORT";

// The local record of what this terminal still owes the backend and of how
// its sync runs went: the queue of compliance records ("offline_transactions",
// one per source row and record type, queueing the same one again changes
// nothing), the sync run logs ("sync_logs") and the invoice numbers used by
// more than one local sale ("sync_conflicts"). Takes plain values: the caller
// maps a backend failure to its user message before handing it here.
class OfflineComplianceService : public OfflineRecordQueue {
public:
    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit OfflineComplianceService(Dependencies deps);
    // What this service was built with (a worker builds its own from it on
    // the worker's connection, with the same clock).
    const Dependencies& dependencies() const { return deps_; }

    // Queues one record with status "pending" and attempt count 0. The
    // payload is stored as JSON text ("" without one). Runs inside the
    // caller's open AppDatabase::transaction when there is one, so a rollback
    // takes the record with it. Returns false when the record was already
    // queued.
    bool enqueueLocalRecord(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                            const QString& sourceTable,
                            const std::optional<QVariantMap>& payload = std::nullopt) override;
    void enqueueNewSourceRecord(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                                const QString& sourceTable,
                                const std::optional<QVariantMap>& payload = std::nullopt) override;
    void requeueLocalRecord(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                            const QString& sourceTable,
                            const std::optional<QVariantMap>& payload = std::nullopt) override;
    // enqueueNewSourceRecord with the payload's JSON text already made (the
    // compact JSON of the payload map, as that stores it).
    void enqueueNewSourceRecordText(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                                    const QString& sourceTable, const QString& payloadJson);

    // A sale's push failed: its not-yet-synced "transactions" rows become
    // "failed" with one more attempt and the message as last error.
    void markSourceFailed(const QString& userMessage, const QString& saleId);
    // A sale reached the backend: its sale or open-bill rows and the rows
    // queued with it (its payments, its invoice number and the stock
    // movements of its lines) become "synced"; counters stay.
    void markSyncedRecord(const QString& saleId);
    // The same for many sales, in one transaction, in chunks of bound ids
    // well below SQLite's parameter limit.
    void markSyncedRecords(const QStringList& saleIds);
    // Stock movements pushed on their own: their "inventory_movement" rows
    // become "synced".
    void markMovementsSynced(const QStringList& movementIds);

    // Opens a "running" AUTO_SYNC log with the pending count; gives its id.
    QString startSyncLog(int pendingCount);
    // Closes the log as "success" or "failed" with the counts and message. A
    // failed run also fails every pending queue row with the message.
    void completeSyncLog(const QString& logId, int failedCount, const QString& message, bool success, int successCount);
    // Every "pending" row becomes "failed", one more attempt, the message as
    // last error.
    void markPendingAsFailed(const QString& userMessage);
    // Every "failed" row goes back to "pending" with its last error cleared
    // and its attempt count kept; gives the number of rows.
    int retryFailed();
    // Deletes the logs whose status is the trimmed text, or all logs when it
    // is blank; gives the number deleted.
    int clearSyncLogs(const QString& status);

    // Keeps one finished run (a run with the local host, kHostSyncAction, or
    // a sign-in's catalogue import, kHostImportAction) as a log: "success" or "failed", its message and counts, now.
    void recordFinishedRun(const QString& action, bool success, const QString& message, int pendingCount,
                           int successCount, int failedCount);
    // Up to 500 logs, newest start first.
    QList<QVariantMap> logs();
    HostLinkSummary hostLink();
    // Up to 100 of this terminal's sales and shifts still to go up, oldest
    // first: "kind" ("sale" or "shift"), "reference_number", "created_at",
    // "amount" and "conflict" (the host's words for a sale it refused, kept
    // here; "" otherwise).
    QList<QVariantMap> waitingForHost();
    // Detects new duplicates, then up to 100 conflicts, newest first.
    QList<QVariantMap> conflicts();
    // Up to 100 queue rows with exactly this status (all when it is blank
    // after trimming), newest first.
    QList<QVariantMap> queue(const QString& status);
    // Records one pending "duplicate_invoice" conflict per invoice number
    // used by more than one sale, once however often it runs; blank numbers
    // never count. Only the sales added since the last detection on this
    // database are looked up (through the invoice-number index); a file
    // whose sales were replaced is looked at whole again.
    void detectConflicts();
    SyncDashboardSummary dashboardSummary(bool online, bool syncing);

private:
    QString newUuid() const;
    QString nowText() const;
    int count(const QString& table, const QString& status);
    void markSyncedChunk(const QVariantList& saleIds, const QString& at);
    QVariantList recordValues(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                              const QString& sourceTable, const std::optional<QVariantMap>& payload) const;
    QVariantList recordValuesWithText(const QString& recordType, const QString& referenceNumber,
                                      const QString& sourceId, const QString& sourceTable,
                                      const QString& payloadJson) const;

    Dependencies deps_;
};

}  // namespace qpos
