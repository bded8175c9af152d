/*
 * Describes the tiles of the business modules grid and links each key to its switch in the
 * settings form. value and setValue both find the switch through flag, after handling restaurant
 * features separately, so reading and writing use one key table. The account features have no
 * switch there: value reports them as on and setValue leaves them alone.
 */
#include "viewmodels/settings_modules.h"

namespace qpos::settings_modules {

namespace {

// Works for a const and a changeable form alike: the return type follows the form, giving a
// pointer to const for value and a writable one for setValue. Null means that the key has no plain
// switch, which covers restaurant_features, the account features and unknown keys. A new
// switchable tile needs a line here as well as one in tiles.
template <typename Form>
auto flag(Form& f, const QString& key) -> decltype(&f.enableCoffeeShop) {
    if (key == QLatin1String("coffee_shop")) return &f.enableCoffeeShop;
    if (key == QLatin1String("laundry_shop")) return &f.enableLaundryShop;
    if (key == QLatin1String("wholesale")) return &f.enableWholesale;
    if (key == QLatin1String("electronics_appliances")) return &f.enableElectronicsAppliances;
    if (key == QLatin1String("keyboard_shortcuts")) return &f.enableKeyboardShortcuts;
    if (key == QLatin1String("pay_later")) return &f.enablePayLater;
    if (key == QLatin1String("kitchen_display")) return &f.enableKitchenDisplay;
    if (key == QLatin1String("order_display")) return &f.enableOrderDisplay;
    return nullptr;
}

}  // namespace

QList<Tile> tiles(bool restaurantOn) {
    QList<Tile> out = {
        {"coffee_shop", "Coffee Shop", "Coffee ingredients, recipes, preparation, and stock usage.", "coffee", false},
        {"restaurant_features", "Restaurant Features", "Dine-in, take-out, Open Bills, KDS, and Order Display.",
         "silverware", false},
        {"laundry_shop", "Laundry Shop", "Laundry tickets and stages without restaurant displays.", "tshirt-crew",
         false},
        {"wholesale", "Retail / Merchandise", "Variants, labels, suppliers, cost tracking, and wholesale mode.",
         "tag-multiple", false},
        {"electronics_appliances", "Electronics & Appliances",
         "Serial/IMEI, warranty claims, repairs, bundles, and A4 service forms.", "laptop", false},
        {"keyboard_shortcuts", "Keyboard Mode", "Keep function-key commands ready.", "keyboard", false},
    };
    // These three are appended here, so they come after the permanent tiles and before the account
    // features.
    if (restaurantOn) {
        out.append({"pay_later", "Open Bills", "Hold dine-in or counter orders before payment.", "receipt", false});
        out.append(
            {"kitchen_display", "Kitchen Display", "Route coffee and food orders to a KDS screen.", "monitor", false});
        out.append({"order_display", "Order Display", "Customer-facing screen for ready orders.", "television", false});
    }
    // The read-only keys must also be listed at the end of value, or their tiles would read as
    // off.
    out.append({"loyalty_points", "Loyalty Points", "Earn points from completed sales when synced.", "star", true});
    out.append({"promo_engine", "Promo Engine", "Apply backend promos at checkout.", "sale", true});
    out.append({"laundry_sms_alerts", "Laundry SMS Alerts", "Allow SIM-based laundry customer SMS prompts.",
                "message-text", true});
    return out;
}

bool value(const settings_form::SettingsForm& form, const QString& key) {
    if (key == QLatin1String("restaurant_features")) return form.enableRestaurantFeatures;
    if (const bool* b = flag(form, key)) return *b;
    // Reached only by keys without a switch: the three account features read as on, an unknown key
    // as off.
    return key == QLatin1String("loyalty_points") || key == QLatin1String("promo_engine") ||
           key == QLatin1String("laundry_sms_alerts");
}

bool highlighted(const Tile& tile, bool on) { return on && !tile.readOnly; }

// Restaurant features goes through the form's own method because it is more than a single flag.
// For other keys a null pointer from flag means nothing is written.
void setValue(settings_form::SettingsForm& form, const QString& key, bool on) {
    if (key == QLatin1String("restaurant_features")) {
        form.setRestaurantFeatures(on);
        return;
    }
    if (bool* b = flag(form, key)) *b = on;
}

// A larger ratio makes a flatter tile: at 3.6 a tile 360 wide is 100 high. The tablet flag matters
// only with two columns.
double tileAspect(int columns, bool tabletWindow) {
    if (columns >= 3) return 3.05;
    if (columns == 2) return tabletWindow ? 3.6 : 3.25;
    return 3.8;
}

}  // namespace qpos::settings_modules
