/*
 * Checks the tax calculation with a table of inputs and expected breakdowns, then a percentage
 * promo and the loyalty points with two short cases. Each table entry goes through the calculation
 * once, and the result is compared figure by figure using a list of member pointers. A figure an
 * entry doesn't name is expected to be 0, so stray amounts in other fields fail too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "models/loyalty_settings.h"
#include "models/promo_rule.h"
#include "services/tax_engine_service.h"

using namespace qpos;

namespace {

// The name is used only to mark which case failed.
struct TaxCase {
    const char* name;
    TaxEngineService::Input input;
    TaxBreakdown expected;
};

// One order for three cases. The lines come to 112 and 100 - 10 = 90, together 202. The order
// discount of 20 is shared by size: 20 x 112 / 202 = 11.0891 off the vatable line and 8.9109 off
// the exempt one, leaving 100.9109 and 81.0891.
TaxEngineService::Input worked(VatPricingMode mode, bool registered) {
    return {{{112, 0, ProductTaxType::vatable}, {100, 10, ProductTaxType::vatExempt}},
            DiscountType::manual,
            mode,
            registered,
            20,
            0.12};
}

// Every figure of a breakdown, compared to 4 decimals.
const std::vector<std::pair<const char*, double TaxBreakdown::*>> kFigures = {
    {"gross", &TaxBreakdown::grossSales},
    {"vatable", &TaxBreakdown::vatableSales},
    {"vat", &TaxBreakdown::vatAmount},
    {"exempt", &TaxBreakdown::vatExemptSales},
    {"zero rated", &TaxBreakdown::zeroRatedSales},
    {"non-vat", &TaxBreakdown::nonVatSales},
    {"discounts", &TaxBreakdown::discountTotal},
    {"net due", &TaxBreakdown::netDue},
    {"regular", &TaxBreakdown::regularDiscount},
    {"senior", &TaxBreakdown::seniorDiscount},
    {"pwd", &TaxBreakdown::pwdDiscount},
    {"promo", &TaxBreakdown::promoDiscount},
    {"manual", &TaxBreakdown::manualDiscount},
};

TEST(TaxEngineService, BreakdownTable) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Inclusive mode takes the tax out of 100.9109: 100.9109 / 1.12 = 90.0990, with 10.8119 as
    // VAT, so 182 is due. Exclusive mode adds 12.1093 on top, giving 194.1093. Later cases cover
    // the limits: a discount of 80 on a line of 50 counts as 50, an order discount of 500 on 100
    // counts as 100, and a rate of 3 is held at 1 and one of -1 at 0.
    const std::vector<TaxCase> cases = {
        {"worked inclusive",
         worked(VatPricingMode::inclusive, true),
         {.grossSales = 212,
          .vatableSales = 90.0990,
          .vatAmount = 10.8119,
          .vatExemptSales = 81.0891,
          .discountTotal = 30,
          .netDue = 182,
          .manualDiscount = 20}},
        {"worked exclusive",
         worked(VatPricingMode::exclusive, true),
         {.grossSales = 212,
          .vatableSales = 100.9109,
          .vatAmount = 12.1093,
          .vatExemptSales = 81.0891,
          .discountTotal = 30,
          .netDue = 194.1093,
          .manualDiscount = 20}},
        {"worked not registered",
         worked(VatPricingMode::inclusive, false),
         {.grossSales = 212, .nonVatSales = 182, .discountTotal = 30, .netDue = 182, .manualDiscount = 20}},
        {"empty", {}, {}},
        {"line discount above gross",
         {{{50, 80, ProductTaxType::nonVat}}, DiscountType::manual, VatPricingMode::inclusive, true, 0, 0.12},
         {.grossSales = 50, .discountTotal = 50}},
        {"order discount capped",
         {{{100, 0, ProductTaxType::vatable}}, DiscountType::senior, VatPricingMode::inclusive, true, 500, 0.12},
         {.grossSales = 100, .discountTotal = 100, .seniorDiscount = 100}},
        {"bad numbers count as 0",
         {{{inf, 5, ProductTaxType::vatable}, {-10, 0, ProductTaxType::vatable}, {10, nan, ProductTaxType::zeroRated}},
          DiscountType::promo,
          VatPricingMode::inclusive,
          true,
          nan,
          0.12},
         {.grossSales = 10, .zeroRatedSales = 10, .netDue = 10}},
        {"rate above 1 counts as 1",
         {{{100, 0, ProductTaxType::vatable}}, DiscountType::manual, VatPricingMode::exclusive, true, 0, 3},
         {.grossSales = 100, .vatableSales = 100, .vatAmount = 100, .netDue = 200}},
        {"inclusive rate 0",
         {{{100, 0, ProductTaxType::vatable}}, DiscountType::manual, VatPricingMode::inclusive, true, 0, -1},
         {.grossSales = 100, .vatableSales = 100, .netDue = 100}},
    };
    for (const TaxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TaxBreakdown b = TaxEngineService::calculate(c.input);
        // Walks the member pointers, so a new breakdown figure is checked only once it is added to
        // kFigures.
        for (const auto& [field, member] : kFigures) {
            SCOPED_TRACE(field);
            // Half a unit in the fourth decimal, because the expected values are written rounded
            // to four places.
            EXPECT_NEAR(b.*member, c.expected.*member, 0.00005);
        }
    }
}

TEST(PromotionsAndLoyalty, PercentPromoAndPoints) {
    // Built from a map, as a stored rule would be; 10 percent of 500 is 50.
    const PromoRule tenPercent = PromoRule::fromMap({{"type", "percentage"}, {"discount_value", 10}});
    EXPECT_DOUBLE_EQ(tenPercent.discountFor(500), 50);
    LoyaltySettings loyalty;
    // Loyalty is off until enabled, so even a large total earns nothing.
    EXPECT_EQ(loyalty.pointsForTotal(1999.99), 0);
    loyalty.enabled = true;
    // Points are rounded down: under the default settings 1999.99 gives 19, not 20.
    EXPECT_EQ(loyalty.pointsForTotal(1999.99), 19);
}

}  // namespace
