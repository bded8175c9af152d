/*
 * Turns the shell's live view models into one ShellInputs and answers from it whether a route's
 * module is on and its permissions are held. Plain values are copied when the snapshot is taken,
 * but module and permission questions still go to the AuthViewModel through stored callbacks, so
 * those answers can change afterwards.
 */
#include "presentation/shell/shell_environment.h"

#include "models/module_visibility.h"
#include "services/customer_ux_preferences.h"
#include "services/printer_status.h"
#include "viewmodels/auth_viewmodel.h"
#include "viewmodels/compliance_configuration_viewmodel.h"
#include "viewmodels/route_gates.h"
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
        // Both callbacks hold the raw pointer, so neither the snapshot nor a copy of it may be
        // asked once the AuthViewModel is gone.
        in.moduleEnabled = [auth](const QString& key) { return auth->isModuleEnabled(key); };
        in.can = [auth](const QString& permission) { return auth->can(permission); };
    }
    if (environment.settings) in.settings = environment.settings->settings();
    if (environment.compliance && environment.compliance->configuration())
        in.complianceStoreType = environment.compliance->storeType();
    if (CustomerUxPreferences* ux = environment.ux) {
        in.advancedMode = ux->isAdvancedMode();
        in.businessType = ux->businessType();
    }
    if (environment.printer) in.printerLastOutcome = environment.printer->lastOk();
    in.routeOpens = environment.routeOpens;
    return in;
}

bool routeModuleOn(const ShellInputs& in, const QString& route) {
    const QString key = catalogRoute(route).moduleKey();
    if (key.isEmpty()) return true;
    // Kept in a local because the rule below takes a pointer to the flags; with no settings loaded
    // it gets null.
    const std::optional<ModuleFlags> flags =
        in.settings ? std::optional<ModuleFlags>(ModuleFlags::of(*in.settings)) : std::nullopt;
    return moduleRuleHolds(
        key, [&in](const QString& k) { return in.module(k); }, flags ? &*flags : nullptr, in.roleText);
}

bool routePermissionsHeld(const ShellInputs& in, const QString& route) {
    // A route that asks no permission passes.
    for (const QString& key : catalogRoute(route).permissionKeys())
        if (!in.allowed(key)) return false;
    return true;
}

}  // namespace qpos
