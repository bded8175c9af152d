#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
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

    // Every text member is the column as text ("" for missing or NULL); the
    // flag is true when is_security_event is a number other than 0.
    static AuditLog fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
    // The toMap values in columns() order.
    static const QStringList& columns();
    QVariantList values() const;
    // Empty text for no map, else the map's JSON encoding.
    static QString encodeValue(const std::optional<QVariantMap>& value);
};

// The search criteria of the audit trail; blank texts are ignored.
struct AuditLogFilter {
    std::optional<QDateTime> from;
    QString searchText;
    std::optional<QDateTime> to;
    QString branch;
    QString terminal;
    QString role;
    QString module;
    QString action;
    QString status;
    bool securityEventsOnly = false;
};

}  // namespace qpos
