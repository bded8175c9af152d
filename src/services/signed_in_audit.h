#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "repositories/audit_recorder.h"
#include "repositories/permission_checker.h"

namespace qpos {

// Records an audit entry in the name of the signed-in user (id, name and
// role); with nobody signed in, or no checker, the entry says "System".
inline void recordAsSignedIn(AuditRecorder& audit, const PermissionChecker* signedIn, const QString& action,
                             const QString& module, const QString& reference,
                             const std::optional<QVariantMap>& after = std::nullopt) {
    AuditRecordOptions options;
    if (signedIn && signedIn->isSignedIn()) {
        options.userId = signedIn->currentUserId();
        options.userName = signedIn->currentUserName();
        options.role = signedIn->currentUserRole();
    }
    options.referenceNumber = reference;
    options.afterValue = after;
    audit.record(action, module, options);
}

}  // namespace qpos
