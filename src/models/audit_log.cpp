/*
 * Converts audit records between column-keyed maps and the AuditLog struct. Reading goes by column
 * name, so the order of the incoming row does not matter. The way back is positional: values()
 * gives the bare cells, columns() gives their names, and toMap joins the two by index, so both
 * lists have to change together. encodeValue stands apart and turns an optional map into JSON
 * text.
 */
#include "models/audit_log.h"

#include "utils/compact_json.h"

namespace qpos {

namespace {

// A cell that is not text is converted by QVariant, so an integer 7 reads as "7" instead of
// failing.
QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    if (!v.isValid() || v.isNull()) return {};
    return v.toString();
}

// The stored type decides before the value does: 1 or -1 gives true and 0 gives false, but the
// text "1" gives false because a QString lands in the default branch. values() writes an integer 1
// or 0, which reads back as the same flag.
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

const QStringList& AuditLog::columns() {
    static const QStringList cols{QStringLiteral("id"),
                                  QStringLiteral("audit_id"),
                                  QStringLiteral("user_id"),
                                  QStringLiteral("user_name"),
                                  QStringLiteral("role"),
                                  QStringLiteral("branch_id"),
                                  QStringLiteral("terminal_id"),
                                  QStringLiteral("device_id"),
                                  QStringLiteral("action"),
                                  QStringLiteral("module"),
                                  QStringLiteral("reference_number"),
                                  QStringLiteral("before_value"),
                                  QStringLiteral("after_value"),
                                  QStringLiteral("reason"),
                                  QStringLiteral("status"),
                                  QStringLiteral("ip_address"),
                                  QStringLiteral("application_version"),
                                  QStringLiteral("is_security_event"),
                                  QStringLiteral("created_at")};
    return cols;
}

QVariantMap AuditLog::toMap() const {
    QVariantMap map;
    const QVariantList v = values();
    // The loop is bounded by the values, so a value without a name at the same index would read
    // past the end of columns().
    for (qsizetype i = 0; i < v.size(); ++i) map.insert(columns().at(i), v.at(i));
    return map;
}

// The order must match columns() exactly: two swapped text members would still compile, but each
// would be stored under the other's name.
QVariantList AuditLog::values() const {
    return {id,
            auditId,
            userId,
            userName,
            role,
            branchId,
            terminalId,
            deviceId,
            action,
            module,
            referenceNumber,
            beforeValue,
            afterValue,
            reason,
            status,
            ipAddress,
            applicationVersion,
            isSecurityEvent ? 1 : 0,
            createdAt};
}

// No map and an empty map stay distinct: the first gives empty text, the second is still encoded,
// as {}.
QString AuditLog::encodeValue(const std::optional<QVariantMap>& value) {
    if (!value) return {};
    // The bytes of QJsonDocument's compact form, written without the document.
    QByteArray out;
    appendCompactJson(out, *value);
    return QString::fromUtf8(out);
}

}  // namespace qpos
