#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qpos {

// The units of the coffee module: an ingredient is bought in one unit (a
// 1 kg bag), stocked and costed in another (grams) and used in recipes in a
// third (tablespoons). Units fall into three kinds, each with a base unit:
// volume (ml: liter, tbsp, tsp, cup = 240 ml, fl oz, drops), weight (grams:
// kg, oz weight) and count (pcs: pack, bottle, cup item, lid, straw, 1, and
// the portions 1/2, 1/3, 1/4). Units of different kinds never convert: there
// is no density, so millilitres never become grams and a "cup" measure is
// not a counted "cup item".
//
// The sale path converts recipe quantities into ingredient units with this
// same convert, so what a recipe costs and what a sale deducts agree.
class CoffeeUnitConverter {
public:
    CoffeeUnitConverter() = delete;

    // The canonical name of a typed unit: trimmed and lower-cased, then the
    // known spellings folded ("g", "gram" → "grams"; "l", "litres" → "liter";
    // "oz", "ounces" → "oz weight"; "pc", "pieces" → "pcs"; ...). Any other
    // text stays as typed, lower-cased ("Box " → "box").
    static QString normalize(const QString& unit);

    // The quantity in the to-unit; none when the units are of different kinds
    // or either is unknown. A blank unit on either side, or two units equal
    // after normalising, give the quantity unchanged. The arithmetic
    // multiplies by the from-unit's factor first and then divides by the
    // to-unit's ("1/3" is a division or multiplication by 3, never 0.333…).
    static std::optional<double> convert(const QString& fromUnit, const QString& toUnit, double quantity);

    // The cost of `quantity` in the recipe unit for an ingredient costed at
    // `unitCost` per costing unit: the quantity converted to the costing unit
    // (unchanged when it does not convert) times the unit cost, unrounded.
    static double costFor(const QString& costingUnit, const QString& recipeUnit, double quantity, double unitCost);

    // What the usage figures add up by kind: an amount in `unit` as grams
    // (base "grams": g, kg, oz weight and their spellings), as millilitres
    // ("ml": ml, liter, tbsp, cup, ...) or as pieces ("pcs": only the unit
    // pcs and its spellings pc, piece, pieces; a straw or a lid is no cup).
    // None when the unit is not of that kind, a blank unit included.
    static std::optional<double> amountInBase(const QString& unit, double quantity, const QString& base);
    // Every typed spelling (trimmed, lower-cased) of the units amountInBase
    // counts for `base`, each with the factor that turns it into the base,
    // for summing by the database; empty for any other base.
    static QList<std::pair<QString, double>> baseSpellings(const QString& base);

    // The units the coffee dialogs offer, in their order (21 entries); the
    // last, kCustomUnit, is not a unit: the dialog then takes a typed one.
    static const QStringList& unitChoices();
    static const QString kCustomUnit;  // "custom"
};

}  // namespace qpos
