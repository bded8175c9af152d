#pragma once

#include <functional>

#include "models/compliance_configuration.h"
#include "utils/service_support.h"

class QObject;

namespace qpos {

class AppDatabase;
class AuditTrailService;
class FailedAttemptThrottle;
class PermissionChecker;
class PrivilegedPinVerifier;

// Reads and writes the compliance_settings row; every save is audited in the
// same transaction and names the acting user.
//
// Only a signed-in owner or administrator may change the switches, checked
// here. A change that switches off or loosens readings, reprint tracking or
// the audit trail also needs the PIN of an active owner, verified here and
// throttled with the other PIN checks.
class ComplianceConfigurationService {
public:
    static constexpr const char* kOwnerOrAdminOnly = "Only an owner or admin can change the compliance settings.";
    static constexpr const char* kOwnerPinRequired = "Owner PIN is required to switch off compliance controls.";
    static constexpr const char* kInvalidOwnerPin = "Invalid Owner PIN.";

    ComplianceConfigurationService(AppDatabase& db, AuditTrailService& audit, NowFn now = systemNow);
    virtual ~ComplianceConfigurationService() = default;

    // Who may change the switches. Without an acting user every save is refused.
    void setAuthority(const PermissionChecker* actingUser, PrivilegedPinVerifier* pins,
                      FailedAttemptThrottle* throttle = nullptr) {
        actingUser_ = actingUser;
        pins_ = pins;
        throttle_ = throttle;
    }

    // The stored configuration; stores (and audits) the "business_pos" preset on first use.
    virtual ComplianceConfiguration getConfiguration();
    // Stores the configuration with a new updatedAt and returns what was
    // stored. State errors kOwnerOrAdminOnly, kOwnerPinRequired,
    // kInvalidOwnerPin and the throttle's lock message; nothing is written then.
    virtual ComplianceConfiguration save(const ComplianceConfiguration& configuration, const QString& ownerPin = {});
    // Runs `then` (which saves) on `guard`'s thread while the guard lives,
    // once the derivations of the owner PIN check that save will make have
    // been worked out on a worker (PrivilegedPinVerifier::whenPreparedForPin);
    // at once when that save checks no PIN.
    void whenOwnerPinPrepared(QObject* guard, const ComplianceConfiguration& next, const QString& ownerPin,
                              std::function<void()> then);

private:
    ComplianceConfiguration seedDefault();
    struct Actor {
        QString id, name, role, approvedBy;
    };
    Actor authorize(const ComplianceConfiguration& next, const QString& ownerPin);
    ComplianceConfiguration store(const ComplianceConfiguration& configuration, const Actor& actor);

    AppDatabase& db_;
    AuditTrailService& audit_;
    NowFn now_;
    const PermissionChecker* actingUser_ = nullptr;
    PrivilegedPinVerifier* pins_ = nullptr;
    FailedAttemptThrottle* throttle_ = nullptr;
};

}  // namespace qpos
