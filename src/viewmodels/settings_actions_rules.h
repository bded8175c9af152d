#pragma once

#include <QList>
#include <QString>

namespace qpos::settings_actions {

// The buttons of "Account & Admin", in order, for the signed-in user: the
// user and terminal pages only for an owner or administrator.
struct AccountButton {
    QString key;  // "save", "password", "users", "terminals", "shortcuts"
    QString label;
    const char* icon;
    QString route;  // empty: an action of the screen
};
QList<AccountButton> accountButtons(bool isAdmin);

// Users & Permissions: open to an owner or administrator and to holders of
// admin.manage_users.
bool mayManageUsers(bool isAdmin, bool canManageUsers);
QString usersText(bool allowed);

// The danger zone shows for an owner or administrator only.
bool showsDangerZone(bool isAdmin);

inline const QString kClearSalesTitle = QStringLiteral("Clear Sales Data");
inline const QString kClearSalesText = QStringLiteral(
    "This will remove local sales history, payments, and stock movement logs only. Products, categories, brands, "
    "users, customers, and settings will stay untouched. Continue?");
inline const QString kClearSalesDone = QStringLiteral("Sales data cleared. Products and settings were kept.");
inline const QString kResetTitle = QStringLiteral("Clear Local Data");
inline const QString kResetText = QStringLiteral(
    "This will wipe local products, inventory movements, customers, sales, cached users, and local settings on this "
    "device, then restore a clean backend-ready state. Continue?");
inline const QString kResetDone = QStringLiteral("Local data cleared. Please log in again.");
inline const QString kPasswordUpdated = QStringLiteral("Password updated");
inline const QString kDevicesText = QStringLiteral(
    "Manage branch terminals, device roles, local network display devices, and active sessions from one place.");
// The line under the confirmation: what is written before anything is cleared.
inline const QString kSafetyNote = QStringLiteral(
    "A full safety backup of this device is written first. Confirm with the administrator password or an owner or "
    "admin PIN and type the phrase below.");

// The message of a finished password change: the reason, or "Password updated".
QString passwordChangeMessage(const QString& reason);

}  // namespace qpos::settings_actions
