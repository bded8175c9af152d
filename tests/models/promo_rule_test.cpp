/*
 * Checks how promo rules and loyalty settings are read from loosely typed maps, and the amounts
 * they then produce. Reading accepts several key spellings, numbers held as text and missing keys,
 * so discountFor and pointsForTotal work on plain typed fields. The calculation tests build their
 * objects through fromMap too, and so depend on those fallbacks.
 */
#include <gtest/gtest.h>

#include "models/loyalty_settings.h"
#include "models/promo_rule.h"

using namespace qpos;

TEST(PromoRuleTest, FromMapFallbacks) {
    const auto bare = PromoRule::fromMap({});
    EXPECT_EQ(bare.promoName, "Promo");
    EXPECT_TRUE(bare.active);
    EXPECT_FALSE(bare.stackable);

    // A lone "type" fills both the promo type and the discount type, and the text "10" is read as
    // a number.
    const auto typed = PromoRule::fromMap({{"promo_id", "p9"}, {"type", "percentage"}, {"discountValue", "10"}});
    EXPECT_EQ(typed.id, "p9");
    EXPECT_EQ(typed.promoType, "percentage");
    EXPECT_EQ(typed.discountType, "percentage");
    EXPECT_DOUBLE_EQ(typed.discountValue, 10);

    // The minimum spend may sit inside "rules", given either as a map or as JSON text, in camel or
    // snake case. Text that is not JSON counts as no minimum instead of failing the read.
    EXPECT_DOUBLE_EQ(PromoRule::fromMap({{"rules", QVariantMap{{"minimumSpend", 500}}}}).minimumSpend, 500);
    EXPECT_DOUBLE_EQ(PromoRule::fromMap({{"rules", "{\"minimum_spend\": \"250\"}"}}).minimumSpend, 250);
    EXPECT_DOUBLE_EQ(PromoRule::fromMap({{"rules", "not json"}}).minimumSpend, 0);

    struct Flag {
        QVariant v;
        bool want;
    };
    // Texts are trimmed and compared without case. A missing or unclear value such as "perhaps"
    // leaves the promo active, so it takes a recognised negative value or 0 to switch it off.
    const std::vector<Flag> flags = {
        {QStringLiteral(" YES "), true},
        {QStringLiteral("inactive"), false},
        {QStringLiteral("perhaps"), true},
        {0, false},
        {QVariant(), true},
        {QStringLiteral("Active"), true},
    };
    for (const auto& f : flags) EXPECT_EQ(PromoRule::fromMap({{"active", f.v}}).active, f.want);
    // Fractions are cut, not rounded, and a text that is no number gives 0.
    EXPECT_EQ(PromoRule::fromMap({{"priority", 7.9}}).priority, 7);
    EXPECT_EQ(PromoRule::fromMap({{"priority", "high"}}).priority, 0);
}

TEST(PromoRuleTest, DiscountFor) {
    struct Case {
        QVariantMap promo;
        double subtotal;
        double want;
    };
    // The minimum is inclusive: 300 earns the discount and 299.99 does not. A discount never
    // exceeds the subtotal, so 500 off 120 gives 120, and a negative value gives 0 rather than a
    // surcharge.
    const std::vector<Case> cases = {
        {{{"type", "percentage"}, {"discount_value", 10}}, 200, 20},
        {{{"promo_type", "minimum_spend"}, {"discount_type", "fixed"}, {"discount_value", 50}, {"minimum_spend", 300}},
         300,
         50},
        {{{"promo_type", "minimum_spend"}, {"discount_type", "fixed"}, {"discount_value", 50}, {"minimum_spend", 300}},
         299.99,
         0},
        {{{"type", "fixed"}, {"discount_value", 500}}, 120, 120},
        {{{"type", "percent"}, {"discount_value", 150}}, 80, 80},
        {{{"type", "fixed"}, {"discount_value", 50}, {"active", false}}, 200, 0},
        {{{"promo_type", "bogo"}, {"discount_type", "free_item"}, {"discount_value", 50}}, 200, 0},
        {{{"type", "fixed"}, {"discount_value", 50}}, 0, 0},
        {{{"type", "fixed"}, {"discount_value", -5}}, 100, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(PromoRule::fromMap(c.promo).discountFor(c.subtotal), c.want);
}

TEST(LoyaltySettingsTest, FromMapAndPoints) {
    const auto d = LoyaltySettings::fromMap({});
    EXPECT_FALSE(d.enabled);
    EXPECT_DOUBLE_EQ(d.amountPerPoint, 100);
    EXPECT_DOUBLE_EQ(d.pointValue, 1);
    EXPECT_EQ(d.minimumRedeemPoints, 0);
    EXPECT_FALSE(d.expiryDays.has_value());

    const auto s = LoyaltySettings::fromMap(
        {{"enable_loyalty", "yes"}, {"amountPerPoint", "50"}, {"pointValue", 0.5}, {"expiryDays", 365}});
    EXPECT_TRUE(s.enabled);
    EXPECT_DOUBLE_EQ(s.amountPerPoint, 50);
    EXPECT_EQ(s.expiryDays.value_or(-1), 365);

    auto on = LoyaltySettings::fromMap({{"enabled", true}});
    // Points are whole and rounded down: 1999.99 / 100 is 19.9999, which gives 19.
    EXPECT_EQ(on.pointsForTotal(1999.99), 19);
    EXPECT_EQ(on.pointsForTotal(99), 0);
    // The defaults leave loyalty disabled, so 5000 earns nothing where an enabled setting would
    // give 50.
    EXPECT_EQ(d.pointsForTotal(5000), 0);
    // An amount of 0 per point must yield no points instead of a division by zero.
    on.amountPerPoint = 0;
    EXPECT_EQ(on.pointsForTotal(5000), 0);
}
