/*
 * Decides whether a module is shown by combining the user's own switch with the store-wide flags.
 * ModuleFlags::of copies the relevant switches out of the store settings, and the rule functions
 * take that copy by pointer along with the user's switches. groupOf maps a module key to the
 * business type whose flag it depends on. The rules are pure functions with no shared mutable
 * state, so they may be called in any order.
 */
#include "models/module_visibility.h"

#include <QSet>

#include "models/store_settings.h"
#include "utils/role_groups.h"

namespace qpos {

ModuleFlags ModuleFlags::of(const StoreSettings& s) {
    ModuleFlags f;
    f.enableCoffeeShop = s.enableCoffeeShop;
    f.enableRestaurantFeatures = s.enableRestaurantFeatures;
    f.enableLaundryShop = s.enableLaundryShop;
    f.enableWholesale = s.enableWholesale;
    f.enableElectronicsAppliances = s.enableElectronicsAppliances;
    f.enablePayLater = s.enablePayLater;
    return f;
}

namespace {

enum class Group { None, Coffee, Restaurant, Laundry, Retail, Electronics };

// Assigns a key to the store flag it needs. A key that is not listed falls into Group::None and
// then depends on the user's switch alone, so a new business-type module must be added here to be
// tied to its flag.
Group groupOf(const QString& key) {
    static const QSet<QString> retail = {QStringLiteral("wholesale"),
                                         QStringLiteral("retail_merchandise"),
                                         QStringLiteral("product_variants"),
                                         QStringLiteral("returns_exchange"),
                                         QStringLiteral("supplier_management"),
                                         QStringLiteral("cost_tracking"),
                                         QStringLiteral("profit_margin_reports"),
                                         QStringLiteral("slow_dead_stock_reports"),
                                         QStringLiteral("reorder_suggestions")};
    static const QSet<QString> electronics = {QStringLiteral("electronics_appliances"),
                                              QStringLiteral("serial_imei_tracking"),
                                              QStringLiteral("warranty_serial_tracking"),
                                              QStringLiteral("warranty_claims"),
                                              QStringLiteral("repair_jobs"),
                                              QStringLiteral("pc_bundles"),
                                              QStringLiteral("trade_ins"),
                                              QStringLiteral("electronics_print_templates")};
    if (key == QLatin1String("coffee_shop")) return Group::Coffee;
    if (key == QLatin1String("restaurant_features")) return Group::Restaurant;
    if (key == QLatin1String("laundry_shop")) return Group::Laundry;
    if (retail.contains(key)) return Group::Retail;
    if (electronics.contains(key)) return Group::Electronics;
    return Group::None;
}

}  // namespace

// Ungrouped keys are answered before flags is looked at, so they work even with a null pointer. A
// grouped key needs both switches: "repair_jobs" with moduleOn true is still hidden when
// enableElectronicsAppliances is false.
bool ModuleVisibility::feature(const QString& key, bool moduleOn, const ModuleFlags* flags) {
    const Group group = groupOf(key);
    if (group == Group::None) return moduleOn;
    if (!moduleOn || !flags) return false;
    switch (group) {
    case Group::Coffee: return flags->enableCoffeeShop;
    case Group::Restaurant: return flags->enableRestaurantFeatures;
    case Group::Laundry: return flags->enableLaundryShop;
    case Group::Retail: return flags->enableWholesale;
    case Group::Electronics: return flags->enableElectronicsAppliances;
    case Group::None: break;
    }
    return moduleOn;
}

// The restaurant and pay-later conditions are both mandatory. After them, either the open-bills
// switch or a cashier-like role with POS sales is enough: such a cashier with openBillsOn false
// and posSalesOn true still gets open bills, while another role in the same state does not.
bool ModuleVisibility::openBills(bool restaurantActive, bool openBillsOn, bool enablePayLater, bool posSalesOn,
                                 const QString& role) {
    const bool counterUser = isCashierLikeRole(role);
    if (!restaurantActive) return false;
    if (!enablePayLater) return false;
    if (openBillsOn) return true;
    if (counterUser) return posSalesOn;
    return false;
}

bool ModuleVisibility::electronics(bool moduleOn, const ModuleFlags* flags) {
    return moduleOn && flags && flags->enableElectronicsAppliances;
}

// The parent switch opens all its children, so childOn false with parentOn true gives true. This
// is wider than feature(), which looks only at the key's own switch. The store flag is required in
// both cases.
bool ModuleVisibility::electronicsChild(bool childOn, bool parentOn, const ModuleFlags* flags) {
    if (!flags || !flags->enableElectronicsAppliances) return false;
    return parentOn || childOn;
}

}  // namespace qpos
