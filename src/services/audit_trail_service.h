#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/audit_log.h"

namespace qpos {

class AppDatabase;

// The named arguments of AuditTrailService::record, with their defaults.
struct AuditRecordOptions {
    QString userId;
    QString userName = QStringLiteral("System");
    QString role;
    QString branchId;
    QString terminalId;
    QString deviceId;
    QString referenceNumber;
    std::optional<QVariantMap> beforeValue;
    std::optional<QVariantMap> afterValue;
    QString reason;
    QString status = QStringLiteral("success");
    bool securityEvent = false;
};

// Writes the store's append-only audit trail. A caller inside
// AppDatabase::transaction gets the row written in that same transaction,
// so it commits or rolls back with the caller's own rows.
class AuditTrailService {
public:
    explicit AuditTrailService(AppDatabase& db) : db_(db) {}
    virtual ~AuditTrailService() = default;

    virtual AuditLog record(const QString& action, const QString& module,
                            const AuditRecordOptions& options = {});

protected:
    AppDatabase& db_;
};

}  // namespace qpos
