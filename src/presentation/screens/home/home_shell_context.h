#pragma once

#include <QString>

#include "presentation/shell/shell_environment.h"

class QWidget;

namespace qpos {

// What the home shell offers to its menus (bottom navigation, More sheet,
// global search, screen help, admin header actions and tools menu). The
// shell implements it; menu code only calls through it, so the menus can be
// built and tested without a whole shell.
class HomeShellContext {
public:
    virtual ~HomeShellContext() = default;

    virtual const ShellEnvironment& environment() const = 0;
    // The widget that parents sheets and dialogs opened from the shell.
    virtual QWidget* hostWidget() = 0;

    // Pushes the named route directly above "/home" (nothing for "/home").
    virtual void openGuardedRoute(const QString& route) = 0;
    // A plain push on top of whatever is shown.
    virtual void pushRoute(const QString& route) = 0;

    // The cashier's shift, as the shift view model currently holds it.
    virtual bool hasActiveShift() const = 0;
    virtual void showOpenShiftDialog() = 0;
    virtual void showCloseShiftDialog() = 0;
    virtual void showAdminShiftReport() = 0;
    virtual void showDrawerClosingDialog() = 0;

    // Logs out and, while the shell is still shown, opens "/login" with
    // every other route removed.
    virtual void logoutToLogin() = 0;
};

}  // namespace qpos
