#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include "presentation/shell/shell_environment.h"
#include "utils/role_groups.h"

namespace qpos {

enum class ShellBody { kiosk, kitchenDisplay, laundry, cashier, dashboard, moduleUnavailable };
enum class ShellConnection { online, offline, syncing };

// The shift and sync state the shell reads besides the snapshot.
struct ShellShiftState {
    bool loaded = false;
    bool loading = false;
    bool hasActiveShift = false;
};
struct ShellSyncState {
    bool online = false;
    bool syncing = false;
};

// One icon button of the operational and kitchen header.
struct ShellHeaderButton {
    enum class Action { closeShift, laundryShop, posSales, printerSetup, help, logout };
    Action action;
    QString tooltip;
    const char* icon;
    bool enabled = true;
};

// What the home shell shows for one role, set of switches and window size.
struct HomeShellLayout {
    ShellRoleGroup group = ShellRoleGroup::administrative;

    // Switches.
    bool posOn = false;
    bool wholesaleOn = false;
    bool laundryOn = false;
    bool kitchenDisplayAllowed = false;
    bool kioskDevice = false;
    bool sidebarLayout = false;
    bool mobile = false;
    bool shortcutsOn = false;

    // Body and chrome.
    ShellBody body = ShellBody::dashboard;
    bool sidebar = false;             // the sidebar beside the dashboard
    bool sidebarCollapsible = false;  // only on desktop widths
    bool drawer = false;
    bool bottomNavigation = false;
    bool cashierTabs = false;  // the bottom navigation's cashier destinations

    // Top bar.
    QString title;
    QString storeName;
    QString terminalText;
    QString connectionText;
    ShellConnection connection = ShellConnection::offline;
    bool printerReady = false;
    int actionsGap = 8;
    // Administrative users: sync indicator and notification bell before the
    // admin header actions (not on mobile).
    bool adminActions = false;
    bool syncIndicatorAndBell = false;
    bool wideAdminActions = false;  // six labelled buttons instead of "Help" and "Admin tools"
    // Operational and kitchen users.
    QList<ShellHeaderButton> headerButtons;

    // The letters whose Alt shortcut works (upper case), empty when shortcuts are off.
    QString altLetters;

    bool operator==(const HomeShellLayout& other) const;
};

HomeShellLayout decideHomeShellLayout(const ShellInputs& inputs, QSize window, const ShellShiftState& shift,
                                      const ShellSyncState& sync);

// The effect of Alt + letter: nothing (passes on), consumed without effect
// (an empty route), or the route to open.
std::optional<QString> altShortcutRoute(const HomeShellLayout& layout, QChar letter);

// Whether the automatic open-shift prompt is due (the flag is the
// process-wide open-shift prompt flag).
bool openShiftPromptDue(const ShellInputs& inputs, const ShellShiftState& shift, bool promptFlag);

}  // namespace qpos
