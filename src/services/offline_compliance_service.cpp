#include "services/offline_compliance_service.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "utils/clock.h"
#include "utils/json_util.h"

namespace qpos {

OfflineComplianceService::OfflineComplianceService(Dependencies deps) : deps_(std::move(deps)) {}

namespace {

// One fixed text each, so the connection keeps them prepared.
const QString kInsertRecord = QStringLiteral(
    "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
    "reference_number, status, payload, attempt_count, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, 0, ?, ?)");
const QString kInsertRecordOnce = QStringLiteral(
    "INSERT INTO offline_transactions (id, local_transaction_id, source_table, source_id, record_type, "
    "reference_number, status, payload, attempt_count, created_at, updated_at) "
    "SELECT ?, ?, ?, ?, ?, ?, 'pending', ?, 0, ?, ? WHERE NOT EXISTS (SELECT 1 FROM offline_transactions "
    "WHERE source_table = ? AND source_id = ? AND record_type = ?)");

}  // namespace

QVariantList OfflineComplianceService::recordValues(const QString& recordType, const QString& referenceNumber,
                                                    const QString& sourceId, const QString& sourceTable,
                                                    const std::optional<QVariantMap>& payload) const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    auto uuid = [this] { return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces); };
    const LocalTimestamp now = clock.now();
    const QString localId = QStringLiteral("OFF-TXN-%1-%2-%3")
                                .arg(now.toDateTime().date().toString(QStringLiteral("yyyyMMdd")))
                                .arg(now.microsSinceEpoch())
                                .arg(uuid().remove(QLatin1Char('-')).left(6));
    const QString at = now.toIso();
    // A record without payload (or reference) stores "", not NULL, which the
    // NOT NULL columns would refuse.
    const auto text = [](const QString& v) { return v.isNull() ? QStringLiteral("") : v; };
    return {uuid(),
            localId,
            text(sourceTable),
            text(sourceId),
            text(recordType),
            text(referenceNumber),
            payload ? toJsonText(*payload) : QStringLiteral(""),
            at,
            at};
}

bool OfflineComplianceService::enqueueLocalRecord(const QString& recordType, const QString& referenceNumber,
                                                  const QString& sourceId, const QString& sourceTable,
                                                  const std::optional<QVariantMap>& payload) {
    QVariantList args = recordValues(recordType, referenceNumber, sourceId, sourceTable, payload);
    args << args.at(2) << args.at(3) << args.at(4);
    return deps_.db.execute(kInsertRecordOnce, args) > 0;
}

void OfflineComplianceService::enqueueNewSourceRecord(const QString& recordType, const QString& referenceNumber,
                                                      const QString& sourceId, const QString& sourceTable,
                                                      const std::optional<QVariantMap>& payload) {
    deps_.db.execute(kInsertRecord, recordValues(recordType, referenceNumber, sourceId, sourceTable, payload));
}

}  // namespace qpos
