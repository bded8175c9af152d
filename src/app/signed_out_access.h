#pragma once

#include "viewmodels/access_context.h"

namespace qpos {

// The access of a terminal where nobody is signed in: every gate but the
// open routes refuses.
class SignedOutAccess : public AccessContext {
public:
    using AccessContext::AccessContext;
    bool isSignedIn() const override { return false; }
    QString role() const override { return {}; }
    bool can(const QString&) const override { return false; }
    bool isModuleEnabled(const QString&) const override { return false; }
    const ModuleFlags* moduleFlags() const override { return nullptr; }
    bool enableKitchenDisplay() const override { return false; }
    bool enableOrderDisplay() const override { return false; }
    QString kitchenOutputMode() const override { return {}; }
    bool complianceLoaded() const override { return false; }
    bool complianceFeatureEnabled(const QString&) const override { return true; }
    bool complianceVisible(const QString&) const override { return true; }
    QString complianceStoreType() const override { return {}; }
};

}  // namespace qpos
