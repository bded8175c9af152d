#pragma once

#include <QString>

#include "models/role_registry.h"

namespace qpos {

// What the catalogue needs to know about the signed-in user: whether a right
// is held, and who it is (for the audit trail and the markup history). The
// application connects it to AuthViewModel; tests use a fake.
class PermissionChecker {
public:
    virtual ~PermissionChecker() = default;

    // True when the signed-in user holds the permission key; false with
    // nobody signed in.
    virtual bool can(const QString& key) const = 0;
    // The signed-in user's id, name and role; empty texts with nobody signed in.
    virtual QString currentUserId() const = 0;
    virtual QString currentUserName() const = 0;
    virtual QString currentUserRole() const = 0;

    bool isSignedIn() const { return !currentUserId().trimmed().isEmpty(); }
};

namespace permission_keys {
inline const QString kAddProduct = QStringLiteral("inventory.add_product");
inline const QString kEditProduct = QStringLiteral("inventory.edit_product");
inline const QString kDeleteProduct = QStringLiteral("inventory.delete_product");
inline const QString kViewCost = QStringLiteral("financial.view_cost");
inline const QString kAdjustInventory = QStringLiteral("inventory.adjust");
inline const QString kManageSettings = QStringLiteral("admin.manage_settings");
// Working on laundry orders (taking, moving, paying, printing them) and
// changing the laundry set-up (services, supplies and their stock, the board
// settings, the sample set-up and the reset).
inline const QString kOperateLaundry = QStringLiteral("laundry.operate");
inline const QString kManageLaundrySetup = QStringLiteral("laundry.manage_setup");
}  // namespace permission_keys

// Whether the signed-in user may change the store's settings: an owner or an
// admin, or a holder of admin.manage_settings. False with nobody signed in
// and without a checker.
inline bool mayManageSettings(const PermissionChecker* user) {
    if (!user || !user->isSignedIn()) return false;
    const QString role = RoleRegistry::normalize(user->currentUserRole());
    return role == QLatin1String("owner") || role == QLatin1String("admin") ||
           user->can(permission_keys::kManageSettings);
}

}  // namespace qpos
