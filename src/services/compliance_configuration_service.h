#pragma once

#include "models/compliance_configuration.h"
#include "services/service_support.h"

namespace qpos {

class AppDatabase;
class AuditTrailService;

// Reads and writes the compliance_settings row; every save is audited in the
// same transaction.
class ComplianceConfigurationService {
public:
    ComplianceConfigurationService(AppDatabase& db, AuditTrailService& audit, NowFn now = systemNow);
    virtual ~ComplianceConfigurationService() = default;

    // The stored configuration; stores (and audits) the "business_pos" preset on first use.
    virtual ComplianceConfiguration getConfiguration();
    // Stores the configuration with a new updatedAt and returns what was stored.
    virtual ComplianceConfiguration save(const ComplianceConfiguration& configuration);

private:
    ComplianceConfiguration seedDefault();

    AppDatabase& db_;
    AuditTrailService& audit_;
    NowFn now_;
};

}  // namespace qpos
