#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/audit_log.h"
#include "repositories/audit_recorder.h"
#include "utils/service_support.h"

namespace qpos {

class AppDatabase;

// Writes the store's append-only audit trail. A caller inside
// AppDatabase::transaction gets the row (and its offline mirror row) written
// in that same transaction, so they commit or roll back with the caller's
// own rows. Before and after values never hold secrets: members named like
// password, pin, pin_hash, hash, token or secret are redacted at any depth.
class AuditTrailService : public AuditRecorder {
public:
    static constexpr const char* kApplicationVersion = "1.0.1+2";
    static constexpr int kSearchLimit = 500;

    explicit AuditTrailService(AppDatabase& db, UuidFn uuid = newUuidV4, NowFn now = systemNow);
    AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& options = {}) override;

    // Newest first, at most 500.
    QList<AuditLog> search(const AuditLogFilter& filter = {});
    // "1_year", "3_years", "5_years" or "forever"; anything else is stored as "forever".
    void setRetentionPolicy(const QString& policy);
    QString retentionPolicy();

    // The value with secret members replaced by "[redacted]" (keys compared
    // case-insensitively, in nested maps and lists too).
    static QVariantMap redactSecrets(const QVariantMap& value);
    static bool isSecretKey(const QString& key);

    // Creates audit_logs and its two guard triggers when missing (inside the
    // caller's transaction when there is one); indexes and the retention row
    // belong to the full schema step.
    void ensureAuditTable();

protected:
    AppDatabase& db_;

private:
    static bool secretKeyText(const QString& key);
    bool schemaReady() const;
    void mirrorAuditLog(const QString& action, const QString& auditId, const QString& module,
                        const QString& referenceNumber);

    UuidFn uuid_;
    NowFn now_;
};

}  // namespace qpos
