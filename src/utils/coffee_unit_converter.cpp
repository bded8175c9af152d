/*
 * Converts ingredient quantities between units, prices them and sums them up by kind, all from
 * lookup tables inside functions. Typed unit names first pass through normalize, so the factor
 * tables and the count-unit list need to know canonical names only. Volume and weight convert by
 * the ratio of two factors from one table, while count units go through a number of pieces.
 * costFor is built on convert, and baseSpellings on amountInBase. The tables are filled on first
 * use and never change afterwards, so calls need no particular order.
 */
#include "utils/coffee_unit_converter.h"

#include <QHash>

namespace qpos {

namespace {

// Base units per unit, per kind.
const QHash<QString, double>& volumeFactors() {
    // Each value is the number of millilitres in one unit. The base is listed with factor 1 so
    // that lookups need no special case for it.
    static const QHash<QString, double> factors = {{QStringLiteral("ml"), 1},      {QStringLiteral("liter"), 1000},
                                                   {QStringLiteral("tbsp"), 15},   {QStringLiteral("tsp"), 5},
                                                   {QStringLiteral("cup"), 240},   {QStringLiteral("fl oz"), 29.5735},
                                                   {QStringLiteral("drops"), 0.05}};
    return factors;
}

const QHash<QString, double>& weightFactors() {
    // Grams in one unit. The ounce is keyed "oz weight" because normalize turns a bare "oz" into
    // that; "fl oz" is found among the volumes instead.
    static const QHash<QString, double> factors = {
        {QStringLiteral("grams"), 1}, {QStringLiteral("kg"), 1000}, {QStringLiteral("oz weight"), 28.3495}};
    return factors;
}

bool isCountUnit(const QString& unit) {
    // These names must be in normalised form, since convert tests units after folding them. A name
    // added here without a case in toPieces and fromPieces counts as one whole piece.
    static const QStringList units = {QStringLiteral("pcs"),      QStringLiteral("pack"), QStringLiteral("bottle"),
                                      QStringLiteral("cup item"), QStringLiteral("lid"),  QStringLiteral("straw"),
                                      QStringLiteral("1"),        QStringLiteral("1/2"),  QStringLiteral("1/3"),
                                      QStringLiteral("1/4")};
    return units.contains(unit);
}

// Pieces from a count unit, and back.
double toPieces(const QString& unit, double quantity) {
    // A portion is worth its share of a piece: 3 of "1/2" are 1.5 pieces. Units without a case
    // here count one for one, so 2 "pack" are 2 pieces.
    if (unit == QLatin1String("1/2")) return quantity * 0.5;
    if (unit == QLatin1String("1/3")) return quantity / 3;
    if (unit == QLatin1String("1/4")) return quantity * 0.25;
    return quantity;
}

double fromPieces(const QString& unit, double pieces) {
    // The exact inverse of toPieces, so the two must change together: 1.5 pieces are 1.5 / 0.25 =
    // 6 of "1/4".
    if (unit == QLatin1String("1/2")) return pieces / 0.5;
    if (unit == QLatin1String("1/3")) return pieces * 3;
    if (unit == QLatin1String("1/4")) return pieces / 0.25;
    return pieces;
}

// The known spellings of the canonical units.
const QHash<QString, QString>& typedSpellings() {
    // Keys have to be trimmed and lower-case, because normalize folds the text before looking it
    // up. Canonical names map to themselves so that baseSpellings finds them among the keys; "pcs"
    // has no factor table that could supply it otherwise.
    static const QHash<QString, QString> spellings = {
        {QStringLiteral("g"), QStringLiteral("grams")},
        {QStringLiteral("gram"), QStringLiteral("grams")},
        {QStringLiteral("grams"), QStringLiteral("grams")},
        {QStringLiteral("kg"), QStringLiteral("kg")},
        {QStringLiteral("kilogram"), QStringLiteral("kg")},
        {QStringLiteral("kilograms"), QStringLiteral("kg")},
        {QStringLiteral("l"), QStringLiteral("liter")},
        {QStringLiteral("liter"), QStringLiteral("liter")},
        {QStringLiteral("liters"), QStringLiteral("liter")},
        {QStringLiteral("litre"), QStringLiteral("liter")},
        {QStringLiteral("litres"), QStringLiteral("liter")},
        {QStringLiteral("tablespoon"), QStringLiteral("tbsp")},
        {QStringLiteral("tablespoons"), QStringLiteral("tbsp")},
        {QStringLiteral("tbsp"), QStringLiteral("tbsp")},
        {QStringLiteral("teaspoon"), QStringLiteral("tsp")},
        {QStringLiteral("teaspoons"), QStringLiteral("tsp")},
        {QStringLiteral("tsp"), QStringLiteral("tsp")},
        {QStringLiteral("cups"), QStringLiteral("cup")},
        {QStringLiteral("cup"), QStringLiteral("cup")},
        {QStringLiteral("ml"), QStringLiteral("ml")},
        {QStringLiteral("milliliter"), QStringLiteral("ml")},
        {QStringLiteral("milliliters"), QStringLiteral("ml")},
        {QStringLiteral("fluid ounce"), QStringLiteral("fl oz")},
        {QStringLiteral("fluid ounces"), QStringLiteral("fl oz")},
        {QStringLiteral("fl oz"), QStringLiteral("fl oz")},
        {QStringLiteral("oz"), QStringLiteral("oz weight")},
        {QStringLiteral("ounce"), QStringLiteral("oz weight")},
        {QStringLiteral("ounces"), QStringLiteral("oz weight")},
        {QStringLiteral("oz weight"), QStringLiteral("oz weight")},
        {QStringLiteral("pc"), QStringLiteral("pcs")},
        {QStringLiteral("piece"), QStringLiteral("pcs")},
        {QStringLiteral("pieces"), QStringLiteral("pcs")},
        {QStringLiteral("pcs"), QStringLiteral("pcs")},
    };
    return spellings;
}

}  // namespace

// unitChoices() ends with its own literal of this text, so a change here must be made there too.
const QString CoffeeUnitConverter::kCustomUnit = QStringLiteral("custom");

QString CoffeeUnitConverter::normalize(const QString& unit) {
    const QHash<QString, QString>& spellings = typedSpellings();
    const QString folded = unit.trimmed().toLower();
    // The fallback is the folded text, which is how "Drops " still reaches its factor without a
    // spelling entry. Spaces inside the text are not collapsed.
    return spellings.value(folded, folded);
}

std::optional<double> CoffeeUnitConverter::convert(const QString& fromUnit, const QString& toUnit, double quantity) {
    const QString from = normalize(fromUnit);
    const QString to = normalize(toUnit);
    // This comes before the table lookups, so a unit that no table knows still converts to itself,
    // as from "box" to "Box ".
    if (from.isEmpty() || to.isEmpty() || from == to) return quantity;
    for (const QHash<QString, double>* kind : {&volumeFactors(), &weightFactors()}) {
        const auto f = kind->constFind(from);
        const auto t = kind->constFind(to);
        // Both units must sit in the same table for this to be reached. For 2 cups in tablespoons
        // it gives 2 * 240 / 15 = 32.
        if (f != kind->cend() && t != kind->cend()) return quantity * f.value() / t.value();
    }
    // 3 of "1/2" asked for in "1/4" become 1.5 pieces and then 6.
    if (isCountUnit(from) && isCountUnit(to)) return fromPieces(to, toPieces(from, quantity));
    return std::nullopt;
}

double CoffeeUnitConverter::costFor(const QString& costingUnit, const QString& recipeUnit, double quantity,
                                    double unitCost) {
    // The recipe unit is the from-side here, although it is the second parameter. With 2 tbsp and
    // a cost of 100 per liter, 2 * 15 / 1000 = 0.03 liter costs 3.
    return convert(recipeUnit, costingUnit, quantity).value_or(quantity) * unitCost;
}

std::optional<double> CoffeeUnitConverter::amountInBase(const QString& unit, double quantity, const QString& base) {
    const QString n = normalize(unit);
    // Unlike convert, this accepts no other count unit: "pack" or "1/2" gives none. The base
    // itself is compared as passed, without normalising, so "g" is not accepted for "grams".
    if (base == QLatin1String("pcs")) return n == base ? std::optional<double>(quantity) : std::nullopt;
    const QHash<QString, double>* kind = base == QLatin1String("grams") ? &weightFactors()
                                         : base == QLatin1String("ml")  ? &volumeFactors()
                                                                        : nullptr;
    if (!kind) return std::nullopt;
    const auto f = kind->constFind(n);
    if (f == kind->cend()) return std::nullopt;
    return quantity * f.value();
}

QList<std::pair<QString, double>> CoffeeUnitConverter::baseSpellings(const QString& base) {
    QStringList typed = typedSpellings().keys();
    // Adds the canonical units that have a factor but no spelling entry, at present "drops".
    for (const QHash<QString, double>* kind : {&volumeFactors(), &weightFactors()})
        for (auto it = kind->cbegin(); it != kind->cend(); ++it)
            if (!typed.contains(it.key())) typed << it.key();
    // A QHash iterates in no defined order; sorting makes the result the same from run to run.
    typed.sort();
    QList<std::pair<QString, double>> out;
    for (const QString& spelling : typed)
        if (const auto factor = amountInBase(spelling, 1, base)) out.append({spelling, *factor});
    return out;
}

const QStringList& CoffeeUnitConverter::unitChoices() {
    // Every entry but "custom" is already in normalised form and belongs to one of the three
    // kinds, so each can be passed to convert as it stands.
    static const QStringList choices = {QStringLiteral("ml"),        QStringLiteral("liter"), QStringLiteral("cup"),
                                        QStringLiteral("tbsp"),      QStringLiteral("tsp"),   QStringLiteral("fl oz"),
                                        QStringLiteral("oz weight"), QStringLiteral("grams"), QStringLiteral("kg"),
                                        QStringLiteral("pcs"),       QStringLiteral("pack"),  QStringLiteral("bottle"),
                                        QStringLiteral("cup item"),  QStringLiteral("lid"),   QStringLiteral("straw"),
                                        QStringLiteral("drops"),     QStringLiteral("1/4"),   QStringLiteral("1/3"),
                                        QStringLiteral("1/2"),       QStringLiteral("1"),     QStringLiteral("custom")};
    return choices;
}

}  // namespace qpos
