/*
 * Prices a laundry order in one pass, without state between calls: billable quantity, service
 * total, supplies, add-ons, then fee and discount. Supply use follows the quantity handed in, not
 * the billable one, so a minimum weight raises the service price without using more supplies.
 */
#include "models/laundry_computation.h"

#include <cmath>

namespace qpos {

// NaN and infinity also give 0, which keeps them out of the supply amounts; 2.1 gives 3.
double LaundryComputationHelper::roundedUp(double quantity) {
    return quantity > 0 && std::isfinite(quantity) ? std::ceil(quantity) : 0.0;
}

// Applies the same three cases as the recipe loop in compute, so a change to a usage basis belongs
// in both. A basis that is neither per order nor per piece counts as per kilo.
double LaundryComputationHelper::supplyDeductionQuantity(const LaundryRecipeItem& item, double quantity) {
    if (item.usageBasis == laundry_vocab::perOrder()) return item.quantityPerUnit;
    if (item.usageBasis == laundry_vocab::perPiece()) return quantity * item.quantityPerUnit;
    return roundedUp(quantity) * item.quantityPerUnit;
}

LaundryComputation LaundryComputationHelper::compute(const Input& in) {
    LaundryComputation out;
    const double q = in.quantity < 0 ? 0.0 : in.quantity;
    const double minimumWeight = in.service.minimumBillableWeight > 0 ? in.service.minimumBillableWeight : 1.0;
    // With no charge set, a rate of 50 and a minimum weight of 5 give 250.
    const double minimumCharge = in.service.minimumCharge > 0 ? in.service.minimumCharge : in.rate * minimumWeight;
    const bool fixed = in.quantityType == QLatin1String("fixed");
    const bool piece = in.quantityType == QLatin1String("piece");

    double billable = q;
    if (fixed) {
        billable = 1;
    } else if (!piece) {
        double weight = q;
        if (in.service.billingMode == QLatin1String("round_up_weight")) weight = roundedUp(q);
        billable = weight < minimumWeight ? minimumWeight : weight;
    }

    double serviceTotal = 0;
    if (fixed) {
        serviceTotal = in.rate;
    } else if (!piece && q <= minimumWeight) {
        // The test uses the weight before rounding up: with a minimum of 4.5, an order of 4.2
        // rounds to a billable 5 but still costs the flat minimum charge.
        serviceTotal = minimumCharge;
    } else {
        serviceTotal = billable * in.rate;
        // Only piece orders can meet this condition, as light kilo orders were handled above. Two
        // pieces at 30 make 60, raised to a minimum charge of 100.
        if (q <= minimumWeight && serviceTotal < minimumCharge) serviceTotal = minimumCharge;
    }

    out.quantity = q;
    out.billableQuantity = billable;
    out.roundedKilos = roundedUp(q);
    out.rate = in.rate;
    out.serviceTotal = serviceTotal;

    for (const LaundryRecipeItem& line : in.recipe) {
        const LaundrySupply* supply = nullptr;
        for (const LaundrySupply& s : in.supplies)
            if (s.id == line.supplyId) {
                supply = &s;
                break;
            }
        // A recipe line whose supply is not in the list adds neither a cost nor an entry.
        if (!supply) continue;
        LaundrySupplyComputation c;
        c.recipeItem = line;
        c.supply = *supply;
        if (line.usageBasis == laundry_vocab::perOrder()) {
            c.multiplier = 1;
            c.quantity = line.quantityPerUnit;
        } else {
            c.multiplier = line.usageBasis == laundry_vocab::perPiece() ? q : out.roundedKilos;
            c.quantity = line.quantityPerUnit * c.multiplier;
        }
        // A supply without a positive unit cost is still listed with its quantity, at no cost.
        c.cost = supply->costPerUnit > 0 ? supply->costPerUnit * c.quantity : 0.0;
        out.supplyTotal += c.cost;
        out.supplies.append(std::move(c));
    }
    for (const LaundryAddOn& a : in.addOns) out.addOnTotal += a.price;
    const double total = out.serviceTotal + out.supplyTotal + out.addOnTotal + in.fee - in.discount;
    // Only the total is held at 0; the partial sums keep their values when the discount exceeds
    // them.
    out.total = total > 0 ? total : 0.0;
    return out;
}

}  // namespace qpos
