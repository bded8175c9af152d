#pragma once

#include <QList>

#include "services/audit_trail_service.h"

namespace qpos::test {

// An audit trail that records the calls instead of writing rows; it can be
// told to fail so callers' rollbacks can be checked.
class RecordingAuditTrail : public AuditTrailService {
public:
    struct Call {
        QString action;
        QString module;
        AuditRecordOptions options;
    };

    explicit RecordingAuditTrail(AppDatabase& db) : AuditTrailService(db) {}

    AuditLog record(const QString& action, const QString& module, const AuditRecordOptions& options = {}) override;

    QList<Call> calls;
    bool fail = false;
};

}  // namespace qpos::test
