#pragma once

#include <optional>

#include "viewmodels/access_context.h"

namespace qpos {

class AuthViewModel;
class SettingsViewModel;
class ComplianceConfigurationViewModel;

// The access context of the running application: the signed-in user from the
// authentication view model, the store's switches from the settings view
// model and the compliance configuration. Any of their changes re-fires changed().
class AppAccessContext : public AccessContext {
    Q_OBJECT
public:
    AppAccessContext(AuthViewModel& auth, SettingsViewModel& settings, ComplianceConfigurationViewModel& compliance,
                     QObject* parent = nullptr);

    bool isSignedIn() const override;
    QString role() const override;
    bool can(const QString& permission) const override;
    bool isModuleEnabled(const QString& moduleKey) const override;
    const ModuleFlags* moduleFlags() const override;
    bool enableKitchenDisplay() const override;
    bool enableOrderDisplay() const override;
    QString kitchenOutputMode() const override;
    bool complianceLoaded() const override;
    bool complianceFeatureEnabled(const QString& key) const override;
    bool complianceVisible(const QString& key) const override;
    QString complianceStoreType() const override;

private:
    void refreshFlags();

    AuthViewModel& auth_;
    SettingsViewModel& settings_;
    ComplianceConfigurationViewModel& compliance_;
    std::optional<ModuleFlags> flags_;
};

}  // namespace qpos
