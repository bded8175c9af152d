#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/audit_log.h"

namespace qpos {

// The named arguments of an audit entry, with their defaults.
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

// Where repositories write their audit entries. AuditTrailService is the one
// the application gives; a caller inside AppDatabase::transaction gets the
// entry written in that same transaction.
class AuditRecorder {
public:
    virtual ~AuditRecorder() = default;
    virtual AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& options = {}) = 0;
};

}  // namespace qpos
