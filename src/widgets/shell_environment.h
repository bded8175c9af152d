#pragma once

namespace qpos {

class AuthViewModel;
class ComplianceConfigurationViewModel;
class CustomerUxPreferences;
class SettingsViewModel;

// The long-lived view models that the shell's menus read. Any pointer may be
// null in a test; a null one counts as "nothing loaded" (no user, no
// settings, no compliance configuration, basic interface mode).
struct ShellEnvironment {
    AuthViewModel* auth = nullptr;
    SettingsViewModel* settings = nullptr;
    ComplianceConfigurationViewModel* compliance = nullptr;
    CustomerUxPreferences* ux = nullptr;
};

}  // namespace qpos
