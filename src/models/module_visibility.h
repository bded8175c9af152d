#pragma once

#include <QString>

namespace qpos {

struct StoreSettings;

// The store-wide switches that business-type modules need besides the user's
// module switch. A missing settings record is passed as nullptr: every flag off.
struct ModuleFlags {
    bool enableCoffeeShop = false;
    bool enableRestaurantFeatures = false;
    bool enableLaundryShop = false;
    bool enableWholesale = false;
    bool enableElectronicsAppliances = false;
    bool enablePayLater = false;

    // The flags as the store's settings hold them.
    static ModuleFlags of(const StoreSettings& settings);
};

// One place for the rules that combine a user's module switch with the store's
// flags, so gates, menus, the drawer and the forms all decide alike.
struct ModuleVisibility {
    static bool feature(const QString& key, bool moduleOn, const ModuleFlags* flags);
    static bool openBills(bool restaurantActive, bool openBillsOn, bool enablePayLater, bool posSalesOn,
                          const QString& role);
    static bool electronics(bool moduleOn, const ModuleFlags* flags);
    static bool electronicsChild(bool childOn, bool parentOn, const ModuleFlags* flags);
};

}  // namespace qpos
