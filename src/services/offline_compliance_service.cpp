#include "services/offline_compliance_service.h"

#include <QUuid>

#include "local_db/app_database.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/sql_values.h"

namespace qpos {

OfflineComplianceService::OfflineComplianceService(Dependencies deps) : deps_(std::move(deps)) {}

bool OfflineComplianceService::enqueueLocalRecord(const QString& recordType, const QString& referenceNumber,
                                                  const QString& sourceId, const QString& sourceTable,
                                                  const std::optional<QVariantMap>& payload) {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    auto uuid = [this] {
        return deps_.uuid ? deps_.uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    };
    const LocalTimestamp now = clock.now();
    const QString localId = QStringLiteral("OFF-TXN-%1-%2-%3")
                                .arg(now.toDateTime().date().toString(QStringLiteral("yyyyMMdd")))
                                .arg(now.microsSinceEpoch())
                                .arg(uuid().remove(QLatin1Char('-')).left(6));
    // withEmptyTexts: a record without payload (or reference) stores "", not
    // NULL, which the NOT NULL columns would refuse.
    const QVariantMap row = withEmptyTexts({
        {QStringLiteral("id"), uuid()},
        {QStringLiteral("local_transaction_id"), localId},
        {QStringLiteral("source_table"), sourceTable},
        {QStringLiteral("source_id"), sourceId},
        {QStringLiteral("record_type"), recordType},
        {QStringLiteral("reference_number"), referenceNumber},
        {QStringLiteral("status"), QStringLiteral("pending")},
        {QStringLiteral("payload"), payload ? toJsonText(*payload) : QString()},
        {QStringLiteral("attempt_count"), 0},
        {QStringLiteral("created_at"), now.toIso()},
        {QStringLiteral("updated_at"), now.toIso()},
    });
    const QString key = QStringLiteral("source_table = ? AND source_id = ? AND record_type = ?");
    const QVariantList keyArgs{sourceTable, sourceId, recordType};
    if (!deps_.db.query(QStringLiteral("offline_transactions"), {QStringLiteral("id")}, key, keyArgs, {}, 1)
             .isEmpty())
        return false;
    deps_.db.insert(QStringLiteral("offline_transactions"), row, AppDatabase::Conflict::Abort);
    return true;
}

}  // namespace qpos
