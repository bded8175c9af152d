#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/store_settings.h"

namespace qpos {

class AuthViewModel;
class ComplianceConfigurationViewModel;
class CustomerUxPreferences;
class PrinterStatus;
class SettingsViewModel;

// The long-lived view models that the shell's menus read. Any pointer may be
// null in a test; a null one counts as "nothing loaded" (no user, no
// settings, no compliance configuration, basic interface mode).
struct ShellEnvironment {
    AuthViewModel* auth = nullptr;
    SettingsViewModel* settings = nullptr;
    ComplianceConfigurationViewModel* compliance = nullptr;
    CustomerUxPreferences* ux = nullptr;
    PrinterStatus* printer = nullptr;  // the last real outcome of reaching the thermal printer
    // Whether this terminal's cashier shift is open (a sign-out then warns); none: never.
    std::function<bool()> shiftOpen{};
    // Whether the route's gates let the signed-in user in now (the
    // navigator's answer); none: the route's module and permissions decide.
    std::function<bool(const QString&)> routeOpens{};
};

// One moment's view of what the shell's menus decide on. Menu and layout
// rules take this plain snapshot, so they can be checked over tables of
// roles, switches and widths without building view models.
struct ShellInputs {
    bool signedIn = false;
    QString userName{};
    // The signed-in user's role exactly as stored ("" when nobody is signed
    // in); each rule trims, lower-cases or normalises it as it needs.
    QString roleText{};
    bool isAdmin = false;                                 // the normalised role is admin or owner
    std::function<bool(const QString&)> moduleEnabled{};  // absent: every module off
    std::function<bool(const QString&)> can{};            // absent: no permission
    std::optional<StoreSettings> settings{};              // absent: every flag off, texts empty
    std::optional<QString> complianceStoreType{};         // absent: no compliance configuration
    bool advancedMode = false;
    QString businessType{};
    // The last real outcome of reaching the thermal printer; none before the first attempt.
    std::optional<bool> printerLastOutcome{};
    // The shell's answer whether a route opens for the user now; absent: the
    // route's module, permissions and reserved role decide (screen_search.h).
    std::function<bool(const QString&)> routeOpens{};

    bool module(const QString& key) const { return moduleEnabled && moduleEnabled(key); }
    bool allowed(const QString& permission) const { return can && can(permission); }
};

// Reads the snapshot from the view models (null ones count as nothing loaded).
ShellInputs snapshotShellInputs(const ShellEnvironment& environment);

// The access facts of a catalogued route (route_catalog.h) against a
// snapshot; each menu combines them by its own rule.
// The route's module rule, as its module gate decides it; true for a route
// without a module.
bool routeModuleOn(const ShellInputs& inputs, const QString& route);
// Every permission key the route's gates ask is held.
bool routePermissionsHeld(const ShellInputs& inputs, const QString& route);

}  // namespace qpos
