#pragma once

#include <QList>

#include "models/tax_breakdown.h"

namespace qpos {

// One cart line as the tax engine sees it.
struct TaxLineInput {
    double grossAmount = 0;   // unit price × quantity
    double lineDiscount = 0;  // pesos for the whole line
    ProductTaxType taxType = ProductTaxType::vatable;
};

// The one place where the VAT of a sale is computed. Stateless and pure: it
// never fails and never rounds. Negative, infinite and NaN amounts count as 0;
// a line discount counts up to its line's gross amount and the order discount
// up to the lines' amount after line discounts. The order discount is spread
// over the lines in proportion to their amounts after line discounts, whatever
// their tax types; its kind only decides which column reports it.
class TaxEngineService {
public:
    struct Input {
        QList<TaxLineInput> lines;
        DiscountType orderDiscountType = DiscountType::manual;
        VatPricingMode pricingMode = VatPricingMode::inclusive;
        bool vatRegistered = false;
        double orderDiscount = 0;
        double vatRate = 0.12;  // a fraction, clamped to 0..1
    };

    static TaxBreakdown calculate(const Input& input);
    // The capped order discount the breakdown will report.
    static double appliedOrderDiscount(const QList<TaxLineInput>& lines, double orderDiscount);
};

}  // namespace qpos
