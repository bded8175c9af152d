/*
 * Exercises the compliance settings as they pass from stored text to decisions. fromMap parses
 * flag maps out of JSON text, the query methods answer from those maps or from a fallback, and
 * preset rewrites a base configuration for a chosen mode. A preset's features and payment rules
 * must survive toMap and fromMap unchanged.
 */
#include <gtest/gtest.h>

#include "models/compliance_configuration.h"
#include "support/qt_printers.h"

using namespace qpos;

TEST(ComplianceConfigurationTest, FromMapTrimsFallsBackAndReadsFlagsStrictly) {
    const auto c = ComplianceConfiguration::fromMap({
        {"compliance_mode", "  bir_ready "},
        {"store_type", "   "},
        {"features_json", R"({"a":true,"b":1,"c":"1","d":"true","e":2,"f":false})"},
        {"feature_visibility", "not json"},
        {"payment_rules", R"({"cash":{"x":1},"card":"junk"})"},
    });
    EXPECT_EQ(c.id, "default");
    EXPECT_TRUE(c.isBirReady());
    EXPECT_EQ(c.storeType, "retail");
    // The number 1 and the text "1" count as true, but 2 and the text "true" do not.
    const std::pair<const char*, bool> flags[] = {{"a", true},  {"b", true},  {"c", true},
                                                  {"d", false}, {"e", false}, {"f", false}};
    for (const auto& [k, v] : flags) EXPECT_EQ(c.features.value(k), v) << k;
    // Text that is not JSON leaves the map empty instead of failing the whole row.
    EXPECT_TRUE(c.featureVisibility.isEmpty());
    EXPECT_TRUE(c.paymentRules.value("cash").value("x"));
    // A payment entry that is not an object keeps its key, with no rules under it.
    EXPECT_TRUE(c.paymentRules.contains("card"));
    EXPECT_TRUE(c.paymentRules.value("card").isEmpty());
}

TEST(ComplianceConfigurationTest, FeatureVisibilityAndOverrideFallbacks) {
    struct Case {
        const char* mode;
        const char* key;
        bool enabled;
    };
    // No feature is set in these configurations, so the answer comes from the mode: business_pos
    // turns on audit_trail and backup_compliance_logs by itself, while bir_ready gets no such help
    // for audit_trail.
    const Case cases[] = {
        {"business_pos", "audit_trail", true}, {"business_pos", "backup_compliance_logs", true},
        {"business_pos", "x_reading", false},  {"custom", "audit_trail", false},
        {"bir_ready", "audit_trail", false},
    };
    for (const auto& c : cases) {
        ComplianceConfiguration cfg;
        cfg.complianceMode = c.mode;
        EXPECT_EQ(cfg.featureEnabled(c.key), c.enabled) << c.mode << " " << c.key;
    }
    ComplianceConfiguration cfg;
    cfg.features.insert("audit_trail", false);
    cfg.features.insert("vat_engine", true);
    cfg.complianceMode = "custom";
    EXPECT_FALSE(cfg.featureEnabled("audit_trail"));
    EXPECT_TRUE(cfg.featureEnabled("vat_engine"));
    // An unlisted feature is visible, while an unlisted action needs no manager PIN.
    EXPECT_TRUE(cfg.visible("anything"));
    EXPECT_FALSE(cfg.managerPinRequired("void"));
    cfg.zReadingMode = "required";
    EXPECT_TRUE(cfg.requiresZBeforeShiftClose());
    // The value is matched with its case, so a capital letter turns the requirement off.
    cfg.zReadingMode = "Required";
    EXPECT_FALSE(cfg.requiresZBeforeShiftClose());
}

TEST(ComplianceConfigurationTest, Presets) {
    ComplianceConfiguration base;
    base.storeType = "pharmacy";
    base.features.insert("vat_engine", true);
    base.updatedAt = "old";
    base.createdAt = "created";
    base.paymentRules.insert("cash", {{"x", true}});

    // The custom preset keeps the base's features and does not apply the passed time, so updatedAt
    // stays "old".
    const auto custom = ComplianceConfiguration::preset("custom", base, "laundry", "now");
    EXPECT_EQ(custom.complianceMode, "custom");
    EXPECT_EQ(custom.storeType, "laundry");
    EXPECT_EQ(custom.features, base.features);
    EXPECT_EQ(custom.updatedAt, "old");

    const auto basic = ComplianceConfiguration::preset("basic_pos", base, "retail", "now");
    EXPECT_EQ(basic.featureVisibility.size(), 7);
    for (bool v : basic.featureVisibility) EXPECT_FALSE(v);
    for (bool v : basic.features) EXPECT_FALSE(v);
    for (bool v : basic.managerOverrides) EXPECT_FALSE(v);
    EXPECT_EQ(basic.reprintMode, "allowed");
    EXPECT_EQ(basic.updatedAt, "now");

    // Without a store type argument the result is retail, not the base's pharmacy. The vat_engine
    // flag set in the base is overwritten, while the creation time and payment rules carry over.
    const auto business = ComplianceConfiguration::preset("business_pos", base);
    EXPECT_EQ(business.storeType, "retail");
    EXPECT_FALSE(business.features.value("vat_engine"));
    EXPECT_TRUE(business.features.value("x_reading"));
    EXPECT_TRUE(business.managerOverrides.value("void"));
    EXPECT_FALSE(business.managerOverrides.value("discount"));
    EXPECT_EQ(business.createdAt, "created");
    EXPECT_EQ(business.paymentRules, base.paymentRules);

    const auto bir = ComplianceConfiguration::preset("bir_ready", base);
    EXPECT_EQ(bir.reprintMode, "manager_pin");
    EXPECT_EQ(bir.invoiceMode, "sales_invoice_only");
    for (bool v : bir.features) EXPECT_TRUE(v);
    // A loop over an empty map would pass unnoticed, so the counts are checked as well.
    EXPECT_EQ(bir.features.size(), 12);
    EXPECT_EQ(bir.managerOverrides.size(), 8);

    const auto back = ComplianceConfiguration::fromMap(bir.toMap());
    EXPECT_EQ(back.features, bir.features);
    EXPECT_EQ(back.paymentRules, bir.paymentRules);
}
