#pragma once

#include <QString>

namespace qpos {

// The one reading of a user's role text for the interface's role rules: the
// text trimmed and lower-cased, not normalised further (an alias such as
// "kds" is not "kitchen" here). Rules that need the canonical role key ask
// RoleRegistry::normalize instead.
QString normalizedRoleText(const QString& roleText);

// The role groups of the home shell, its menus and the drawer.
enum class ShellRoleGroup {
    cashierLike,    // "cashier", "staff"
    laundry,        // "laundry cashier", "laundry_cashier", "laundry"
    kitchen,        // "kitchen"
    administrative  // every other text, the empty one included
};

ShellRoleGroup shellRoleGroup(const QString& roleText);

inline bool isOperationalGroup(ShellRoleGroup g) {
    return g == ShellRoleGroup::cashierLike || g == ShellRoleGroup::laundry;
}
// A counter user: the cashier-like group.
inline bool isCashierLikeRole(const QString& roleText) {
    return shellRoleGroup(roleText) == ShellRoleGroup::cashierLike;
}
// "order display" or "order_display" (the drawer's display role; the home
// shell counts it as administrative).
bool isOrderDisplayRoleText(const QString& roleText);

}  // namespace qpos
