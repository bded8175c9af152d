#pragma once

#include <QList>
#include <QString>

#include "models/laundry_models.h"

namespace qpos {

// One recipe supply priced into an order.
struct LaundrySupplyComputation {
    LaundryRecipeItem recipeItem{};
    LaundrySupply supply{};
    double multiplier = 0;
    double quantity = 0;  // of the supply, in its unit
    double cost = 0;

    bool operator==(const LaundrySupplyComputation&) const = default;
};

// The price of an order as the order dialog shows and stores it.
struct LaundryComputation {
    double quantity = 0;          // as given, a negative one as 0
    double billableQuantity = 0;  // what the service is billed on
    double roundedKilos = 0;      // the quantity rounded up, the multiplier of per-kilo supplies
    double rate = 0;
    double serviceTotal = 0;
    double supplyTotal = 0;
    double addOnTotal = 0;
    double total = 0;  // never below 0
    QList<LaundrySupplyComputation> supplies{};

    bool operator==(const LaundryComputation&) const = default;
};

// The pricing rules of a laundry order: pure functions, no rounding to
// centavos (amounts are rounded where they are shown or summed).
//
// A kilo order is billed on its weight, rounded up first under
// "round_up_weight", and never on less than the service's minimum weight (1
// when none is set); up to that weight it costs the minimum charge (rate
// times the minimum weight when none is set). A piece order is billed per
// piece, raised to the minimum charge up to the minimum quantity; a fixed
// order costs its rate. The service's recipe supplies add their cost, the
// add-ons their prices (not multiplied by their quantities), then the fee;
// the discount comes off last.
class LaundryComputationHelper {
public:
    struct Input {
        QList<LaundryAddOn> addOns{};
        QString quantityType = QStringLiteral("kilo");  // "kilo", "piece" or "fixed"
        QList<LaundryRecipeItem> recipe{};
        LaundryService service{};
        QList<LaundrySupply> supplies{};  // the known (active) supplies
        double discount = 0;
        double fee = 0;  // pick-up or delivery
        double quantity = 0;
        double rate = 0;
    };
    static LaundryComputation compute(const Input& input);

    // How much of a recipe line's supply an order of this quantity uses: the
    // line's quantity once per order, per piece, or per started kilogram.
    static double supplyDeductionQuantity(const LaundryRecipeItem& item, double quantity);

    // The quantity rounded up to a whole number; 0 for 0 or less.
    static double roundedUp(double quantity);
};

}  // namespace qpos
