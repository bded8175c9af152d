/*
 * Pins down how a stored settings record becomes an editable form and how the form becomes a
 * record to save. fromSettings normalises what it loads, commonSaveRecord lays the form over the
 * stored record and infers the device role, and snapshotRecord lays over only the sections it is
 * given. Both saves also clean the endpoint and apply the restaurant dependant rules. The module
 * tile tests edit the same form through settings_modules::setValue, then read it back or pass it
 * through the common save. Comparing whole records makes an unexpected change in another field
 * fail the test too.
 */
#include "viewmodels/settings_form.h"

#include <gtest/gtest.h>

#include "models/restaurant_dependants.h"
#include "services/local_host_control.h"
#include "support/settings_env.h"
#include "utils/app_constants.h"
#include "viewmodels/settings_modules.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;
namespace sf = qpos::settings_form;

namespace {

// Counts by code rather than by name, adding each comparison as 0 or 1, so a credit method added
// twice would give 2.
int creditMethods(const QList<PaymentMethodConfig>& list) {
    int n = 0;
    for (const auto& m : list) n += m.code == kCreditMethodCode;
    return n;
}

// A record with every restaurant dependant switched on.
StoreSettings allDependantsOn(bool restaurant) {
    StoreSettings s;
    // This flag is set apart from the dependants, so passing false builds a contradictory record:
    // restaurant features off, yet everything that relies on them on.
    s.enableRestaurantFeatures = restaurant;
    s.enablePayLater = true;
    s.enableKitchenDisplay = true;
    s.enableOrderDisplay = true;
    s.kdsLocalHostEnabled = true;
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.kdsHostIp = QStringLiteral("192.168.1.40");
    s.orderDisplayPromotionsEnabled = true;
    return s;
}

}  // namespace

TEST(SettingsFormTest, LoadingNormalisesSizesKeyAndPaymentMethods) {
    StoreSettings s;
    // Sizes are trimmed and lower-cased before they are matched, so " LARGE " loads as large,
    // while an unknown word such as "huge" falls back to medium.
    s.receiptStoreDetailsFontSize = QStringLiteral(" LARGE ");
    s.receiptLogoSize = QStringLiteral("huge");
    s.syncGroupKey = QStringLiteral("main-branch");
    s.paymentMethodConfigs = {};
    sf::SettingsForm f = sf::SettingsForm::fromSettings(s);
    EXPECT_EQ(f.receiptStoreDetailsFontSize, "large");
    EXPECT_EQ(f.receiptLogoSize, "medium");
    EXPECT_EQ(f.syncGroupKey, "MAIN-BRANCH");
    // No stored methods: the six defaults, "Utang / Credit" among them once.
    EXPECT_EQ(f.paymentMethodConfigs.size(), 6);
    EXPECT_EQ(creditMethods(f.paymentMethodConfigs), 1);

    // Neither of these two is the credit method, so loading appends it at the end: 2 stored
    // methods give 3 in the form.
    s.paymentMethodConfigs = {PaymentMethodConfig::fromName("Cash"), PaymentMethodConfig::fromName("GCash")};
    f = sf::SettingsForm::fromSettings(s);
    ASSERT_EQ(f.paymentMethodConfigs.size(), 3);
    EXPECT_EQ(f.paymentMethodConfigs.last().name, "Utang / Credit");
    // With the credit method already stored, loading must not add a second one.
    s.paymentMethodConfigs.append(PaymentMethodConfig::fromName("Utang / Credit"));
    EXPECT_EQ(creditMethods(sf::SettingsForm::fromSettings(s).paymentMethodConfigs), 1);

    for (const auto& [stored, shown] : QList<QPair<QString, QString>>{
             {" small ", "small"}, {"Large", "large"}, {"medium", "medium"}, {"", "medium"}, {"x", "medium"}})
        EXPECT_EQ(sf::normalizedReceiptSize(stored), shown) << stored.toStdString();
}

TEST(SettingsFormTest, AnUnchangedFormSavesTheStoredRecord) {
    test::SettingsEnv env;
    StoreSettings stored = env.repository.getSettings();
    stored.storeName = QStringLiteral("Corner Store");
    // The record is first put into the state that loading and saving would produce anyway, with
    // the role already cashier and the credit method already present. Otherwise normalisation
    // alone would make the saved record differ from the stored one.
    stored.taxRate = 0.12;
    stored.syncDeviceRole = QStringLiteral("cashier");
    stored.paymentMethodConfigs = PaymentMethodConfig::ensureCreditMethod(PaymentMethodConfig::defaultMethods());
    const sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    // The rate travels through the form as text, so this comparison also needs 0.12 to come back
    // from that text as the same number.
    EXPECT_EQ(sf::commonSaveRecord(stored, f, QStringLiteral("cashier")), stored);
    EXPECT_EQ(sf::snapshotRecord(stored, f, sf::kAllSections), stored);
}

// The common save upper-cases the group key and infers the role; a
// snapshot leaves both, the sync options and the interval as stored.
TEST(SettingsFormTest, SnapshotLeavesSyncFieldsAndRoleAsStored) {
    StoreSettings stored;
    stored.syncGroupKey = QStringLiteral("north");
    stored.syncDeviceRole = QStringLiteral("kiosk");
    stored.syncIntervalMinutes = 30;
    sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    // Numbers are edited as text and only turned into integers when a record is built, which is
    // why "45" is expected as 45 below.
    f.syncIntervalMinutes = QStringLiteral("45");
    f.syncOnAppStart = false;

    // A cashier does not keep the stored kiosk role; an owner would, as the device role test
    // shows.
    const StoreSettings common = sf::commonSaveRecord(stored, f, QStringLiteral("cashier"));
    EXPECT_EQ(common.syncGroupKey, "NORTH");
    EXPECT_EQ(common.syncDeviceRole, "cashier");
    EXPECT_EQ(common.syncIntervalMinutes, 45);
    EXPECT_FALSE(common.syncOnAppStart);

    // Naming every section still does not bring the sync fields in. The form already holds the key
    // in upper case after loading, so "north" here can only come from the stored record.
    const StoreSettings snap = sf::snapshotRecord(stored, f, sf::kAllSections);
    EXPECT_EQ(snap.syncGroupKey, "north");
    EXPECT_EQ(snap.syncDeviceRole, "kiosk");
    EXPECT_EQ(snap.syncIntervalMinutes, 30);
    // The stored record never sets this flag, so the check relies on it being true by default.
    EXPECT_TRUE(snap.syncOnAppStart);
}

// A snapshot names its sections: other unsaved edits stay out of it.
TEST(SettingsFormTest, SnapshotWritesOnlyItsSections) {
    StoreSettings stored;
    stored.storeName = QStringLiteral("Corner Store");
    stored.receiptHeader = QStringLiteral("Welcome");
    sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    // The padding shows that the store name is trimmed when its section is written, so "  Renamed
    // " is saved as "Renamed".
    f.storeName = QStringLiteral("  Renamed  ");
    f.receiptHeader = QStringLiteral("Edited header");
    f.enableWholesale = true;

    // The form carries three edits, but only the header belongs to the receipt section, so the
    // name and the wholesale flag keep their stored values.
    const StoreSettings receiptOnly = sf::snapshotRecord(stored, f, sf::Section::receipt);
    EXPECT_EQ(receiptOnly.receiptHeader, "Edited header");
    EXPECT_EQ(receiptOnly.storeName, "Corner Store");
    EXPECT_FALSE(receiptOnly.enableWholesale);

    // Sections combine with |, so one snapshot can cover several; the edited header now stays out
    // because receipt is not among them.
    const StoreSettings two = sf::snapshotRecord(stored, f, sf::Section::store | sf::Section::modules);
    EXPECT_EQ(two.storeName, "Renamed");
    EXPECT_TRUE(two.enableWholesale);
    EXPECT_EQ(two.receiptHeader, "Welcome");
}

// Fields the form does not hold (printer, paper, label, drawer, the
// inventory alerts) come from the record stored at save time.
TEST(SettingsFormTest, CommonSaveWritesNoPrinterOrDrawerField) {
    StoreSettings opened;
    // The form is loaded from the older record and later saved against the newer one. A save that
    // took these fields from the time of loading would undo what the printer screen wrote in
    // between.
    sf::SettingsForm f = sf::SettingsForm::fromSettings(opened);
    f.storeName = QStringLiteral("Corner Store");
    StoreSettings storedSince = opened;  // the printer screen saved meanwhile
    storedSince.printerName = QStringLiteral("XP-58");
    storedSince.printerMacAddress = QStringLiteral("00:11:22:33:44:55");
    storedSince.printerPaperSize = QStringLiteral("80mm");
    storedSince.receiptTemplate = QStringLiteral("premium");
    storedSince.autoPrintAfterPayment = true;
    storedSince.cashDrawerOpenTiming = QStringLiteral("before_print");
    storedSince.labelDefaultCopies = 3;
    storedSince.keepScreenAwake = true;
    storedSince.enableLowStockNotifications = false;
    StoreSettings expected = storedSince;
    expected.storeName = QStringLiteral("Corner Store");
    expected.syncDeviceRole = QStringLiteral("cashier");
    // A record in "local" backend mode is saved with the cloud endpoint.
    expected.apiEndpoint = AppConstants::kDefaultApiEndpoint;
    EXPECT_EQ(sf::commonSaveRecord(storedSince, f, QStringLiteral("cashier")), expected);
}

// A number whose text does not read keeps the stored value: a VAT rate never
// turns 0 through a field that is not on screen.
TEST(SettingsFormTest, UnreadableNumbersKeepTheirStoredValues) {
    StoreSettings stored;
    stored.taxRate = 0.12;
    stored.syncIntervalMinutes = 15;
    stored.kdsPort = 9000;
    stored.kdsReadyAutoCompleteSeconds = 30;
    struct Case {
        const char* text;
        double rate;
        // Holds the integer expected in all three whole-number fields, with -1 meaning that each
        // keeps its own stored value.
        int whole;
    };
    // The same text goes into the rate and the whole-number fields, which accept different ranges.
    // A rate must be at least 0 and below 1: "0.999" is taken, "1" is not. The others take whole
    // numbers from 0 up, so "20" leaves the rate at 0.12 but sets the interval to 20, and "12.5"
    // changes nothing. "0" is a real value in all four, not a missing one.
    for (const Case& c : {Case{"", 0.12, -1}, Case{"abc", 0.12, -1}, Case{" 0.12 ", 0.12, -1}, Case{"0.05", 0.05, -1},
                          Case{"-1", 0.12, -1}, Case{"0", 0, 0}, Case{"20", 0.12, 20}, Case{"12.5", 0.12, -1},
                          Case{"1", 0.12, 1}, Case{"0.999", 0.999, -1}}) {
        sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
        f.taxRate = f.syncIntervalMinutes = f.kdsPort = f.kdsReadyAutoCompleteSeconds = QString::fromLatin1(c.text);
        const StoreSettings s = sf::commonSaveRecord(stored, f, QStringLiteral("cashier"));
        EXPECT_DOUBLE_EQ(s.taxRate, c.rate) << c.text;
        EXPECT_EQ(s.syncIntervalMinutes, c.whole < 0 ? 15 : c.whole) << c.text;
        EXPECT_EQ(s.kdsPort, c.whole < 0 ? 9000 : c.whole) << c.text;
        EXPECT_EQ(s.kdsReadyAutoCompleteSeconds, c.whole < 0 ? 30 : c.whole) << c.text;
    }
}

// Saving an unchanged form through the store writes no VAT change entry.
TEST(SettingsFormTest, AnUnchangedVatRateWritesNoAuditEntry) {
    test::SettingsEnv env;
    StoreSettings stored = env.repository.getSettings();
    stored.taxRate = 0.12;
    env.repository.saveSettings(stored);
    // Counted after the first save, so an entry written for setting the rate to 0.12 is already
    // included and only the second save is measured.
    const int before = env.count(QStringLiteral("tax_audit_logs"));
    stored = env.repository.getSettings();
    sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    // Unreadable text falls back to the stored 0.12, so the repository is handed the same rate it
    // already holds and has no change to log.
    f.taxRate = QStringLiteral("not a number");
    env.repository.saveSettings(sf::commonSaveRecord(stored, f, QStringLiteral("cashier")));
    EXPECT_DOUBLE_EQ(env.repository.getSettings().taxRate, 0.12);
    EXPECT_EQ(env.count(QStringLiteral("tax_audit_logs")), before);
}

TEST(SettingsFormTest, RestaurantOffStoresEveryDependantOff) {
    struct Case {
        bool restaurant, kitchen, order;
    };
    // A display stays on only when both restaurant features and its own flag are on. For {true,
    // false, true} the kitchen side is cleared, with its mode back to backend and its host address
    // emptied, while the order display keeps its promotions.
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
        StoreSettings s = allDependantsOn(c.restaurant);
        s.enableKitchenDisplay = c.kitchen;
        s.enableOrderDisplay = c.order;
        const StoreSettings g = withRestaurantDependants(s);
        const bool kds = c.restaurant && c.kitchen;
        const bool od = c.restaurant && c.order;
        EXPECT_EQ(g.enablePayLater, c.restaurant);
        EXPECT_EQ(g.enableKitchenDisplay, kds);
        EXPECT_EQ(g.enableOrderDisplay, od);
        EXPECT_EQ(g.kdsLocalHostEnabled, kds);
        EXPECT_EQ(g.kdsConnectionMode, kds ? "local_network" : "backend");
        EXPECT_EQ(g.kdsHostIp, kds ? "192.168.1.40" : "");
        EXPECT_EQ(g.orderDisplayPromotionsEnabled, od);
    }
    // With everything switched on the function must return the record unchanged, so it only ever
    // clears settings that have lost their parent.
    EXPECT_EQ(withRestaurantDependants(allDependantsOn(true)), allDependantsOn(true));

    // Both saves apply it, whatever the working values hold.
    const StoreSettings stored = allDependantsOn(false);
    // Loading does not apply the dependant rule; the form keeps the contradictory flags, and they
    // are switched off only when a record is built.
    const sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    EXPECT_TRUE(f.enablePayLater);  // the working value stays as loaded
    // The snapshot names only the receipt section, yet the kitchen and order display fields are
    // still cleared, so the rule runs on the whole record and not per section.
    for (const StoreSettings& saved : {sf::commonSaveRecord(stored, f, QStringLiteral("cashier")),
                                       sf::snapshotRecord(stored, f, sf::Section::receipt)}) {
        EXPECT_FALSE(saved.enablePayLater);
        EXPECT_FALSE(saved.enableKitchenDisplay);
        EXPECT_FALSE(saved.enableOrderDisplay);
        EXPECT_FALSE(saved.kdsLocalHostEnabled);
        EXPECT_FALSE(saved.orderDisplayPromotionsEnabled);
        EXPECT_EQ(saved.kdsConnectionMode, "backend");
        EXPECT_EQ(saved.kdsHostIp, "");
    }
}

TEST(SettingsFormTest, DeviceRoleFollowsTheUserAndKeepsADeviceTerminal) {
    struct Case {
        const char* role;
        const char* stored;
        const char* expected;
    };
    // Both inputs are normalised before matching, so " KITCHEN " reads as kitchen and a stored
    // "Order Display" becomes order_display. Owners and admins keep a stored terminal role such as
    // kiosk or queue_counter. Without one, an admin gets admin and an owner gets cashier, even
    // when the stored role is "manager". A kitchen user gets kitchen whatever terminal was stored,
    // and a manager ends up as cashier.
    for (const Case& c :
         {Case{"owner", "", "cashier"}, Case{"Owner", "kiosk", "kiosk"}, Case{"admin", "cashier", "admin"},
          Case{"admin", "Order Display", "order_display"}, Case{"owner", "queue_counter", "queue_counter"},
          Case{"kitchen", "", "kitchen"}, Case{" KITCHEN ", "kiosk", "kitchen"},
          Case{"order display", "", "order_display"}, Case{"order_display", "", "cashier"},
          Case{"manager", "kiosk", "cashier"}, Case{"", "", "cashier"}, Case{"owner", "manager", "cashier"}}) {
        EXPECT_EQ(sf::inferredDeviceRole(QString::fromLatin1(c.role), QString::fromLatin1(c.stored)), c.expected)
            << c.role << " / " << c.stored;
    }
}

// Both saves store the endpoint cleaned; no control edits it.
TEST(SettingsFormTest, TheEndpointIsStoredCleaned) {
    StoreSettings stored;
    // Surrounding spaces, a trailing slash and an ending of /api or /public are all removed, so
    // the three spellings lead to one base address. An address that is already clean passes
    // through unchanged.
    for (const char* raw :
         {" https://pos.example.com/api/ ", "https://pos.example.com/public", "https://pos.example.com"}) {
        sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
        f.apiEndpoint = QString::fromLatin1(raw);
        EXPECT_EQ(sf::commonSaveRecord(stored, f, QStringLiteral("cashier")).apiEndpoint, "https://pos.example.com")
            << raw;
        EXPECT_EQ(sf::snapshotRecord(stored, f, sf::kAllSections).apiEndpoint, "https://pos.example.com") << raw;
    }
}

// The VAT rate is checked only while its field is on screen.
TEST(SettingsFormTest, VatRateIsCheckedOnlyOnScreen) {
    struct Case {
        const char* typed;
        const char* error;  // nullptr: valid
    };
    // The rate is a fraction, so 12 percent is typed as 0.12 and "12" is rejected. Zero is valid,
    // and empty text has its own message, separate from the one for a bad number.
    for (const Case& c : {Case{"12", "VAT rate must be a valid positive number"},
                          Case{"-0.12", "VAT rate must be a valid positive number"}, Case{"", "VAT rate is required"},
                          Case{"0", nullptr}, Case{"0.12", nullptr}}) {
        sf::SettingsForm f;
        f.taxRate = QString::fromLatin1(c.typed);
        // With no field listed as visible, even the bad rates pass, so a hidden field cannot block
        // a save.
        EXPECT_TRUE(sf::validate(f, {}).isEmpty()) << c.typed;
        const auto errors = sf::validate(f, {sf::Field::vatRate});
        EXPECT_EQ(errors.size(), c.error ? 1 : 0) << c.typed;
        // EXPECT_EQ does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.error && !errors.isEmpty()) {
            EXPECT_EQ(errors[0].first, sf::Field::vatRate);
            EXPECT_EQ(errors[0].second, c.error);
        }
    }
}

TEST(SettingsFormTest, StoreNameIsCheckedOnlyOnScreenAndSavingNeedsTheRight) {
    sf::SettingsForm f;
    // Spaces alone count as empty, so this name gives the same error as no name at all.
    f.storeName = QStringLiteral("   ");
    EXPECT_TRUE(sf::validate(f, {}).isEmpty());
    const auto errors = sf::validate(f, {sf::Field::storeName});
    // ASSERT is used because the next line reads the first entry and must not run on an empty
    // list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].second, "Store name is required");
    f.storeName = QStringLiteral("Corner Store");
    EXPECT_TRUE(sf::validate(f, {sf::Field::storeName}).isEmpty());

    // Either right on its own is enough to save; only the lack of both refuses it.
    EXPECT_TRUE(sf::maySave(true, false));
    EXPECT_TRUE(sf::maySave(false, true));
    EXPECT_FALSE(sf::maySave(false, false));
}

TEST(SettingsModulesTest, RestaurantOffAndOnLeavesItsDependantsOff) {
    StoreSettings stored = allDependantsOn(true);
    sf::SettingsForm f = sf::SettingsForm::fromSettings(stored);
    // Switching the parent off clears its dependants in the form itself, and switching it on again
    // does not bring them back. The user has to turn each one on anew, and the host address is
    // gone.
    settings_modules::setValue(f, QStringLiteral("restaurant_features"), false);
    settings_modules::setValue(f, QStringLiteral("restaurant_features"), true);
    for (const char* key : {"pay_later", "kitchen_display", "order_display"})
        EXPECT_FALSE(settings_modules::value(f, QString::fromLatin1(key))) << key;
    EXPECT_FALSE(f.kdsLocalHostEnabled);
    EXPECT_EQ(f.kdsConnectionMode, "backend");
    EXPECT_EQ(f.kdsHostIp, "");

    auto titles = [](bool on) {
        QStringList out;
        for (const auto& t : settings_modules::tiles(on)) out << t.title;
        return out;
    };
    EXPECT_FALSE(titles(false).contains("Open Bills"));
    // The three dependant tiles sit together after the first six and in this order, so a tile
    // added or moved ahead of them shifts the range checked here.
    EXPECT_EQ(titles(true).mid(6, 3), (QStringList{"Open Bills", "Kitchen Display", "Order Display"}));
}

// Only a tile the user can switch reads as chosen; an account feature that
// is on but locked stays a plain tile.
TEST(SettingsModulesTest, OnlySwitchableTilesOnAreHighlighted) {
    struct Case {
        const char* key;
        bool on;
        bool highlighted;
    } cases[] = {{"coffee_shop", true, true},        {"coffee_shop", false, false},
                 {"loyalty_points", true, false},    {"promo_engine", true, false},
                 {"laundry_sms_alerts", true, false}};
    for (const Case& c : cases) {
        // Without this flag, a key that matches no tile would skip the inner check and the case
        // would pass untested.
        bool found = false;
        for (const auto& tile : settings_modules::tiles(false)) {
            if (tile.key != QLatin1String(c.key)) continue;
            found = true;
            EXPECT_EQ(settings_modules::highlighted(tile, c.on), c.highlighted) << c.key << " on=" << c.on;
        }
        EXPECT_TRUE(found) << c.key;
    }
}

// Each switch changes its own flag and nothing else; the account features
// change nothing at all.
TEST(SettingsModulesTest, EachTileChangesOnlyItsOwnFlag) {
    StoreSettings stored;
    // Restaurant features must be on here, or the save would switch pay_later, kitchen_display and
    // order_display off again and their cases would fail.
    stored.enableRestaurantFeatures = true;
    stored.backendMode = QStringLiteral("live");
    // The endpoint already has the value a save would give it, so it adds no difference to the
    // record comparison.
    stored.apiEndpoint = AppConstants::kDefaultApiEndpoint;
    const sf::SettingsForm base = sf::SettingsForm::fromSettings(stored);
    struct Case {
        const char* key;
        // A pointer to member lets each row name the flag its key should change, so one loop body
        // serves all the switches.
        bool StoreSettings::*field;
    };
    for (const Case& c :
         {Case{"coffee_shop", &StoreSettings::enableCoffeeShop},
          Case{"laundry_shop", &StoreSettings::enableLaundryShop}, Case{"wholesale", &StoreSettings::enableWholesale},
          Case{"electronics_appliances", &StoreSettings::enableElectronicsAppliances},
          Case{"keyboard_shortcuts", &StoreSettings::enableKeyboardShortcuts},
          Case{"pay_later", &StoreSettings::enablePayLater},
          Case{"kitchen_display", &StoreSettings::enableKitchenDisplay},
          Case{"order_display", &StoreSettings::enableOrderDisplay}}) {
        // Each case starts from a fresh copy of the base form, so a switch turned on earlier
        // cannot hide a wrong key later.
        sf::SettingsForm f = base;
        settings_modules::setValue(f, QString::fromLatin1(c.key), true);
        EXPECT_TRUE(settings_modules::value(f, QString::fromLatin1(c.key))) << c.key;
        StoreSettings expected = stored;
        expected.*c.field = true;
        // The common save fills in the role as well, so it has to be expected next to the one
        // switched flag.
        expected.syncDeviceRole = QStringLiteral("cashier");
        EXPECT_EQ(sf::commonSaveRecord(stored, f, QStringLiteral("cashier")), expected) << c.key;
    }
    for (const char* key : {"loyalty_points", "promo_engine", "laundry_sms_alerts"}) {
        sf::SettingsForm f = base;
        // The call asks for false, but the form must stay equal to base and the feature must still
        // read as on.
        settings_modules::setValue(f, QString::fromLatin1(key), false);
        EXPECT_EQ(f, base) << key;
        EXPECT_TRUE(settings_modules::value(f, QString::fromLatin1(key))) << key;
    }

    // Restaurant off with open bills stored on: open bills is saved off.
    StoreSettings old;
    // Only this flag is set; the case relies on restaurant features being off in a default record.
    old.enablePayLater = true;
    EXPECT_FALSE(
        sf::commonSaveRecord(old, sf::SettingsForm::fromSettings(old), QStringLiteral("cashier")).enablePayLater);
}
