#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "repositories/offline_record_queue.h"

namespace qpos {

class AppDatabase;
class Clock;

// The local queue of compliance records ("offline_transactions") that the
// sync cycle later sends to the backend. One record per source row and
// record type: queueing the same one again changes nothing.
class OfflineComplianceService : public OfflineRecordQueue {
public:
    struct Dependencies {
        AppDatabase& db;
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit OfflineComplianceService(Dependencies deps);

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

private:
    QVariantList recordValues(const QString& recordType, const QString& referenceNumber, const QString& sourceId,
                              const QString& sourceTable, const std::optional<QVariantMap>& payload) const;

    Dependencies deps_;
};

}  // namespace qpos
