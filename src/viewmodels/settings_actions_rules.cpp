/*
 * Supplies the buttons and texts of the account settings from permission flags the caller has
 * already worked out; it holds no state.
 */
#include "viewmodels/settings_actions_rules.h"

#include "viewmodels/route_catalog.h"

namespace qpos::settings_actions {

QList<AccountButton> accountButtons(bool isAdmin) {
    QList<AccountButton> out;
    out.append({QStringLiteral("save"), QStringLiteral("Save Settings"), "content-save", {}});
    out.append({QStringLiteral("password"), QStringLiteral("Change Password"), "lock", {}});
    // The admin pages go in before the shortcuts entry, which stays last: five buttons for an
    // administrator, three for others.
    if (isAdmin) {
        out.append({QStringLiteral("users"), QStringLiteral("Users & Permissions"), "account-multiple",
                    QString(routes::userManagement)});
        out.append({QStringLiteral("terminals"), QStringLiteral("Branches & Terminals"), "store",
                    QString(routes::branchTerminals)});
    }
    out.append({QStringLiteral("shortcuts"), QStringLiteral("Shortcut Settings"), "keyboard",
                QString(routes::shortcutSettings)});
    return out;
}

bool mayManageUsers(bool isAdmin, bool canManageUsers) { return isAdmin || canManageUsers; }

QString usersText(bool allowed) {
    return allowed ? QStringLiteral("Manage staff accounts, roles, permissions, and manager approval rules.")
                   : QStringLiteral("User and permission settings are restricted for your role.");
}

bool showsDangerZone(bool isAdmin) { return isAdmin; }

// An empty reason stands for success, so a failure has to arrive with a text or it is shown as
// "Password updated".
QString passwordChangeMessage(const QString& reason) { return reason.isEmpty() ? kPasswordUpdated : reason; }

}  // namespace qpos::settings_actions
