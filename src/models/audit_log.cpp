#include "models/audit_log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qpos {

namespace {

QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (!v.isValid() || v.isNull()) return {};
    return v.toString();
}

bool securityFlag(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return v.toDouble() != 0.0;
    default: return false;
    }
}

}  // namespace

AuditLog AuditLog::fromMap(const QVariantMap& row) {
    AuditLog a;
    a.id = text(row, "id");
    a.auditId = text(row, "audit_id");
    a.userId = text(row, "user_id");
    a.userName = text(row, "user_name");
    a.role = text(row, "role");
    a.branchId = text(row, "branch_id");
    a.terminalId = text(row, "terminal_id");
    a.deviceId = text(row, "device_id");
    a.action = text(row, "action");
    a.module = text(row, "module");
    a.referenceNumber = text(row, "reference_number");
    a.beforeValue = text(row, "before_value");
    a.afterValue = text(row, "after_value");
    a.reason = text(row, "reason");
    a.status = text(row, "status");
    a.ipAddress = text(row, "ip_address");
    a.applicationVersion = text(row, "application_version");
    a.isSecurityEvent = securityFlag(row.value(QStringLiteral("is_security_event")));
    a.createdAt = text(row, "created_at");
    return a;
}

QVariantMap AuditLog::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("audit_id"), auditId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("role"), role},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("terminal_id"), terminalId},
        {QStringLiteral("device_id"), deviceId},
        {QStringLiteral("action"), action},
        {QStringLiteral("module"), module},
        {QStringLiteral("reference_number"), referenceNumber},
        {QStringLiteral("before_value"), beforeValue},
        {QStringLiteral("after_value"), afterValue},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("status"), status},
        {QStringLiteral("ip_address"), ipAddress},
        {QStringLiteral("application_version"), applicationVersion},
        {QStringLiteral("is_security_event"), isSecurityEvent ? 1 : 0},
        {QStringLiteral("created_at"), createdAt},
    };
}

QString AuditLog::encodeValue(const std::optional<QVariantMap>& value) {
    if (!value) return {};
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(*value)).toJson(QJsonDocument::Compact));
}

}  // namespace qpos
