#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// Where repositories queue the compliance records that the sync cycle later
// sends to the backend ("offline_transactions"). OfflineComplianceService is
// the one the application gives. A record queued inside the caller's open
// AppDatabase::transaction goes with its rollback.
class OfflineRecordQueue {
public:
    virtual ~OfflineRecordQueue() = default;
    // Queues one record; false when the same record was already queued.
    virtual bool enqueueLocalRecord(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                                    const QString& sourceTable,
                                    const std::optional<QVariantMap>& payload = std::nullopt) = 0;
    // Queues the record of a source row created in the caller's open
    // transaction, which cannot have been queued before: no look-up first.
    virtual void enqueueNewSourceRecord(const QString& recordType, const QString& referenceNumber,
                                        const QString& sourceId, const QString& sourceTable,
                                        const std::optional<QVariantMap>& payload = std::nullopt) {
        enqueueLocalRecord(recordType, referenceNumber, sourceId, sourceTable, payload);
    }
    // Queues the record of a source row that may change again after it was
    // sent: one already queued becomes "pending" again with this payload and
    // reference (its attempt count stays).
    virtual void requeueLocalRecord(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                                    const QString& sourceTable,
                                    const std::optional<QVariantMap>& payload = std::nullopt) {
        enqueueLocalRecord(recordType, referenceNumber, sourceId, sourceTable, payload);
    }
};

}  // namespace qpos
