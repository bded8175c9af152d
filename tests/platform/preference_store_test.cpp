/*
 * Puts the preference stores through storing, reading, removing and flag parsing. The first test
 * runs the same steps on the memory store and on the one kept in a file, both made by a table of
 * factories. The others check that values outlive a file store and which texts count as on.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "platform/preference_store.h"
#include "platform/settings_preference_store.h"
#include "support/qt_printers.h"

using namespace qpos;

namespace {

struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<PreferenceStore>(const QString& folder)> make;
};

const StoreKind kKinds[] = {
    {"memory", [](const QString&) { return std::make_unique<InMemoryPreferenceStore>(); }},
    {"settings",
     [](const QString& folder) { return std::make_unique<SettingsPreferenceStore>(folder + "/prefs.ini"); }},
};

}  // namespace

TEST(PreferenceStoreTest, ValuesAreStoredReadAndRemoved) {
    for (const auto& kind : kKinds) {
        // Declared before the store, so it is destroyed after it and the folder is there for as
        // long as the store is.
        QTemporaryDir dir;
        auto store = kind.make(dir.path());
        EXPECT_FALSE(store->value("quorvel_pos_ui_mode").has_value()) << kind.name;
        EXPECT_EQ(store->valueOr("quorvel_pos_ui_mode", "basic"), "basic") << kind.name;
        store->setValue("quorvel_pos_ui_mode", "advanced");
        EXPECT_EQ(store->value("quorvel_pos_ui_mode").value_or(""), "advanced") << kind.name;
        store->setValue("empty", "");
        EXPECT_TRUE(store->contains("empty")) << kind.name << ": an empty text is still a stored value";
        store->remove("quorvel_pos_ui_mode");
        EXPECT_FALSE(store->contains("quorvel_pos_ui_mode")) << kind.name;
    }
}

TEST(PreferenceStoreTest, SettingsStoreKeepsValuesAcrossInstances) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/prefs.ini";
    {
        // The inner scope ends this store before the second opens the same path, so what is read
        // below cannot come from this object's own memory.
        SettingsPreferenceStore first(file);
        first.setValue("quorvel_pos_business_type", "laundry");
        first.setFlag("quorvel_pos_setup_check_receipt_logo", true);
        first.sync();
    }
    SettingsPreferenceStore second(file);
    EXPECT_EQ(second.valueOr("quorvel_pos_business_type", ""), "laundry");
    EXPECT_TRUE(second.flag("quorvel_pos_setup_check_receipt_logo"));
}

TEST(PreferenceStoreTest, FlagTextsThatReadAsOn) {
    struct Case {
        const char* stored;
        bool on;
    };
    // Case and outer spaces do not count, but the whole text has to match: "truthy" is off, and so
    // is "2", though it is a number other than zero.
    const Case cases[] = {
        {"true", true}, {"TRUE", true}, {" true ", true}, {"1", true},       {"yes", true}, {"false", false},
        {"0", false},   {"", false},    {"null", false},  {"truthy", false}, {"2", false},
    };
    InMemoryPreferenceStore store;
    EXPECT_FALSE(store.flag("absent"));
    for (const auto& c : cases) {
        store.setValue("k", c.stored);
        EXPECT_EQ(store.flag("k"), c.on) << '"' << c.stored << '"';
    }
    store.setFlag("k", false);
    // Turning a flag off stores the text "false"; had the key been removed instead, the fallback
    // "" would come back here.
    EXPECT_EQ(store.valueOr("k", ""), "false");
}
