/*
 * Gathers the current state of the view models into one ShellInputs value, where a null source is
 * skipped and leaves the matching fields at their defaults.
 */
#include "widgets/shell_environment.h"

#include "services/customer_ux_preferences.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/settings_viewmodel.h"

namespace qpos {

ShellInputs snapshotShellInputs(const ShellEnvironment& environment) {
    ShellInputs in;
    if (AuthViewModel* auth = environment.auth) {
        if (const auto& user = auth->currentUser()) {
            in.signedIn = true;
            in.userName = user->name;
            in.roleText = user->role;
        }
        in.isAdmin = auth->isAdmin();
        // These two stay live queries: they hold the raw auth pointer, so it must outlive the
        // inputs, and their answers can change after the snapshot.
        in.moduleEnabled = [auth](const QString& key) { return auth->isModuleEnabled(key); };
        in.can = [auth](const QString& permission) { return auth->can(permission); };
    }
    if (environment.settings) in.settings = environment.settings->settings();
    // The store type is read only once a configuration is present.
    if (environment.compliance && environment.compliance->configuration())
        in.complianceStoreType = environment.compliance->storeType();
    if (CustomerUxPreferences* ux = environment.ux) {
        in.advancedMode = ux->isAdvancedMode();
        in.businessType = ux->businessType();
    }
    return in;
}

}  // namespace qpos
