/*
 * Runs CustomerUxPreferences against an in-memory preference store, so each test controls exactly
 * which device keys exist. A test writes keys first, then calls load(), and only then reads the
 * getters; before load() they give the defaults. The mode and business type come back as the
 * stored text, while the setup checks are filtered and ordered by the fixed list of checklist ids.
 * No state is shared between tests, as each builds its own store and preferences object.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/preference_store.h"
#include "services/customer_ux_preferences.h"
#include "support/qt_printers.h"

using namespace qpos;

TEST(CustomerUxPreferencesTest, DefaultsBeforeAndAfterLoadingAnEmptyStore) {
    InMemoryPreferenceStore store;
    CustomerUxPreferences prefs(&store);
    // The first pass reads the values before load() has run, the second after a load from a store
    // without keys. Both must give the same defaults.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(prefs.uiMode(), "basic");
        EXPECT_EQ(prefs.businessType(), "mini_mart");
        EXPECT_TRUE(prefs.completedSetupChecks().isEmpty());
        EXPECT_FALSE(prefs.isAdvancedMode());
        prefs.load();
    }
}

TEST(CustomerUxPreferencesTest, LoadReadsTheDeviceKeysAndNotifiesOnce) {
    InMemoryPreferenceStore store;
    store.setValue("quorvel_pos_ui_mode", "advanced");
    store.setValue("quorvel_pos_business_type", "coffee_shop");
    // Stored out of checklist order, plus one flag that is off and one for an unknown id.
    store.setFlag("quorvel_pos_setup_check_low_stock_alerts", true);
    store.setFlag("quorvel_pos_setup_check_store_details", true);
    store.setFlag("quorvel_pos_setup_check_printer_tested", false);
    store.setFlag("quorvel_pos_setup_check_not_a_check", true);

    CustomerUxPreferences prefs(&store);
    // The spy has to be attached before load(), because it counts only signals emitted after its
    // construction.
    QSignalSpy changed(&prefs, &CustomerUxPreferences::changed);
    prefs.load();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(prefs.isLoaded());
    EXPECT_EQ(prefs.uiMode(), "advanced");
    EXPECT_TRUE(prefs.isAdvancedMode());
    EXPECT_EQ(prefs.businessType(), "coffee_shop");
    // low_stock_alerts was written first but comes second, so the order is that of the checklist.
    // The flag stored as false and the unknown id are both left out.
    EXPECT_EQ(prefs.completedSetupChecks(), (QStringList{"store_details", "low_stock_alerts"}));
    EXPECT_FALSE(prefs.isSetupCheckComplete("not_a_check"));
}

TEST(CustomerUxPreferencesTest, OnlyTheExactTextAdvancedIsTheAdvancedMode) {
    struct Case {
        const char* stored;
        bool advanced;
    };
    // The near misses differ from "advanced" only by case or a leading blank, so lower-casing or
    // trimming the stored text would break this test.
    const Case cases[] = {{"advanced", true}, {"Advanced", false}, {"ADVANCED", false}, {" advanced", false},
                          {"basic", false},   {"", false},         {"expert", false}};
    for (const auto& c : cases) {
        InMemoryPreferenceStore store;
        store.setValue("quorvel_pos_ui_mode", c.stored);
        CustomerUxPreferences prefs(&store);
        prefs.load();
        EXPECT_EQ(prefs.isAdvancedMode(), c.advanced) << '"' << c.stored << '"';
        EXPECT_EQ(prefs.uiMode(), c.stored) << "the stored text is kept as it is";
    }
}

TEST(CustomerUxPreferencesTest, ChecklistIdsAndTheirKeys) {
    const QStringList expected = {"store_details",   "receipt_logo",      "printer_tested",  "products_added",
                                  "cashier_created", "first_sale_tested", "backup_exported", "low_stock_alerts"};
    EXPECT_EQ(CustomerUxPreferences::setupChecklistIds(), expected);
    EXPECT_EQ(CustomerUxPreferences::setupCheckKey("receipt_logo"), "quorvel_pos_setup_check_receipt_logo");

    // Every check stored on: all of them, in the fixed order.
    InMemoryPreferenceStore store;
    // Writes the flags from last to first, beginning with low_stock_alerts, so a result in order
    // of writing would not match the expected list.
    for (auto it = expected.crbegin(); it != expected.crend(); ++it)
        store.setFlag(CustomerUxPreferences::setupCheckKey(*it), true);
    CustomerUxPreferences prefs(&store);
    prefs.load();
    EXPECT_EQ(prefs.completedSetupChecks(), expected);

    // A later load starts from an empty set.
    store.setFlag(CustomerUxPreferences::setupCheckKey("receipt_logo"), false);
    // Loads again into the same object. With receipt_logo switched off, 7 of the 8 ids must
    // remain; a load that only added ids would still report 8.
    prefs.load();
    EXPECT_FALSE(prefs.isSetupCheckComplete("receipt_logo"));
    EXPECT_EQ(prefs.completedSetupChecks().size(), expected.size() - 1);
}
