#include "services/tax_engine_service.h"

#include <algorithm>
#include <cmath>

namespace qpos {

namespace {

double positive(double x) { return std::isfinite(x) && x > 0 ? x : 0.0; }

struct Totals {
    double gross = 0;
    double lineDiscounts = 0;
    double netBeforeOrder = 0;
    double orderApplied = 0;
};

Totals totalsOf(const QList<TaxLineInput>& lines, double orderDiscount) {
    Totals t;
    for (const TaxLineInput& line : lines) {
        const double g = positive(line.grossAmount);
        t.gross += g;
        t.lineDiscounts += std::min(positive(line.lineDiscount), g);
    }
    t.netBeforeOrder = std::clamp(t.gross - t.lineDiscounts, 0.0, t.gross);
    t.orderApplied = std::min(positive(orderDiscount), t.netBeforeOrder);
    return t;
}

}  // namespace

double TaxEngineService::appliedOrderDiscount(const QList<TaxLineInput>& lines, double orderDiscount) {
    return totalsOf(lines, orderDiscount).orderApplied;
}

TaxBreakdown TaxEngineService::calculate(const Input& input) {
    const double rate = std::isnan(input.vatRate) ? 0.0 : std::clamp(input.vatRate, 0.0, 1.0);
    const Totals t = totalsOf(input.lines, input.orderDiscount);

    TaxBreakdown b;
    for (const TaxLineInput& line : input.lines) {
        const double g = positive(line.grossAmount);
        const double d = std::min(positive(line.lineDiscount), g);
        const double share = t.netBeforeOrder > 0 ? (g - d) / t.netBeforeOrder * t.orderApplied : 0.0;
        const double amount = std::max(0.0, g - d - share);
        if (!input.vatRegistered) {
            b.nonVatSales += amount;
            continue;
        }
        switch (line.taxType) {
        case ProductTaxType::vatable:
            if (input.pricingMode == VatPricingMode::inclusive && rate > 0) {
                const double net = amount / (1 + rate);
                b.vatableSales += net;
                b.vatAmount += amount - net;
            } else {
                b.vatableSales += amount;
                b.vatAmount += amount * rate;
            }
            break;
        case ProductTaxType::vatExempt: b.vatExemptSales += amount; break;
        case ProductTaxType::zeroRated: b.zeroRatedSales += amount; break;
        case ProductTaxType::nonVat: b.nonVatSales += amount; break;
        }
    }
    b.grossSales = t.gross;
    b.discountTotal = t.lineDiscounts + t.orderApplied;
    b.netDue = b.vatableSales + b.vatAmount + b.vatExemptSales + b.zeroRatedSales + b.nonVatSales;
    switch (input.orderDiscountType) {
    case DiscountType::regular: b.regularDiscount = t.orderApplied; break;
    case DiscountType::senior: b.seniorDiscount = t.orderApplied; break;
    case DiscountType::pwd: b.pwdDiscount = t.orderApplied; break;
    case DiscountType::promo: b.promoDiscount = t.orderApplied; break;
    case DiscountType::manual: b.manualDiscount = t.orderApplied; break;
    }
    return b;
}

}  // namespace qpos
