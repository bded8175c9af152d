#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One row of audit_logs (without is_archived).
struct AuditLog {
    QString id;
    QString auditId;
    QString userId;
    QString userName;
    QString role;
    QString branchId;
    QString terminalId;
    QString deviceId;
    QString action;
    QString module;
    QString referenceNumber;
    QString beforeValue;
    QString afterValue;
    QString reason;
    QString status;
    QString ipAddress;
    QString applicationVersion;
    bool isSecurityEvent = false;
    QString createdAt;

    static AuditLog fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    // Empty text for no map, else the map's JSON encoding.
    static QString encodeValue(const std::optional<QVariantMap>& value);
};

}  // namespace qpos
