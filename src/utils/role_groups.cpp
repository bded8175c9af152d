/*
 * Sorts role texts into shell groups by exact comparison after trimming and lower-casing, so case
 * and outer blanks don't matter but inner spelling does.
 */
#include "utils/role_groups.h"

namespace qpos {

QString normalizedRoleText(const QString& roleText) { return roleText.trimmed().toLower(); }

ShellRoleGroup shellRoleGroup(const QString& roleText) {
    const QString role = normalizedRoleText(roleText);
    // " Staff " matches here, while "senior staff" matches no test and ends as administrative.
    if (role == QLatin1String("cashier") || role == QLatin1String("staff")) return ShellRoleGroup::cashierLike;
    if (role == QLatin1String("laundry cashier") || role == QLatin1String("laundry_cashier") ||
        role == QLatin1String("laundry"))
        return ShellRoleGroup::laundry;
    if (role == QLatin1String("kitchen")) return ShellRoleGroup::kitchen;
    return ShellRoleGroup::administrative;
}

bool isOrderDisplayRoleText(const QString& roleText) {
    const QString role = normalizedRoleText(roleText);
    return role == QLatin1String("order display") || role == QLatin1String("order_display");
}

}  // namespace qpos
