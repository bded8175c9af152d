/*
 * Pins how a typed unit becomes one canonical name and how quantities, costs and base amounts
 * follow from it. The text is folded to a single spelling, both units must then share a kind, and
 * the quantity is scaled by their factors; a cost multiplies that result by a unit price. The
 * functions under test are static and keep nothing between calls, so the tests can run in any
 * order. A changed spelling or factor shows up in the tables of rows as well as in the list of
 * base spellings at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "utils/coffee_unit_converter.h"

using namespace qpos;

// Trimming and lower-casing come before the lookup, so " G " is looked up as "g" and gives
// "grams". Text without an entry is returned in that cleaned form, which is why "gr" stays "gr"
// and blank input gives an empty string instead of an error.
TEST(CoffeeUnitConverter, NormalizeFoldsEveryKnownSpellingAndKeepsTheRestLowerCased) {
    const struct {
        const char* typed;
        // A bare "oz" means weight, so "OZ" gives "oz weight"; the volume unit must be typed as
        // "fl oz" or "fluid ounce".
        const char* canonical;
    } cases[] = {
        {" G ", "grams"},
        {"gram", "grams"},
        {"Grams", "grams"},
        {"KG", "kg"},
        {"kilogram", "kg"},
        {"Kilograms", "kg"},
        {"l", "liter"},
        {"Liter", "liter"},
        {"liters", "liter"},
        {"litre", "liter"},
        {"Litres", "liter"},
        {"tablespoon", "tbsp"},
        {"Tablespoons", "tbsp"},
        {"TBSP", "tbsp"},
        {"teaspoon", "tsp"},
        {"teaspoons", "tsp"},
        {"tsp", "tsp"},
        {"Cups", "cup"},
        {"cup", "cup"},
        {"ML", "ml"},
        {"milliliter", "ml"},
        {"milliliters", "ml"},
        {"fluid ounce", "fl oz"},
        {"Fluid Ounces", "fl oz"},
        {"fl oz", "fl oz"},
        {"OZ", "oz weight"},
        {"ounce", "oz weight"},
        {"ounces", "oz weight"},
        {"oz weight", "oz weight"},
        {"pc", "pcs"},
        {"Piece", "pcs"},
        {"pieces", "pcs"},
        {"PCS", "pcs"},
        // Not in the table: trimmed and lower-cased only.
        {"Box", "box"},
        {"Pack ", "pack"},
        {"Drops", "drops"},
        {"1/2", "1/2"},
        {"millilitre", "millilitre"},
        {"gr", "gr"},
        {"  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoffeeUnitConverter::normalize(QString::fromUtf8(c.typed)), QString::fromUtf8(c.canonical))
            << c.typed;
}

// Results are quantity * from factor / to factor: 500 g is 500 * 1 / 1000 = 0.5 kg, and 3 of "1/2"
// in pcs is 3 * 0.5 / 1 = 1.5.
TEST(CoffeeUnitConverter, ConvertsWithinAKindAndNeverAcrossKinds) {
    const struct {
        const char* from;
        const char* to;
        double quantity;
        // An empty optional means the conversion is refused, which is not the same as zero. Equal
        // names need no factor: "millilitre" converts to itself as 7, yet "millilitre" to "ml"
        // gives nothing.
        std::optional<double> expected;
    } cases[] = {
        {"g", "kg", 500, 0.5},
        {"l", "ml", 1, 1000},
        {"tbsp", "tsp", 1, 3},
        {"oz", "grams", 1, 28.3495},
        {"ml", "drops", 1, 20},
        {"cup", "fl oz", 1, 240 / 29.5735},
        {"kg", "oz weight", 1, 1000 / 28.3495},
        {"1/2", "pcs", 3, 1.5},
        {"pcs", "1/3", 1, 3},
        {"1/3", "pcs", 3, 1},
        {"1/4", "1/2", 2, 1},
        {"pack", "straw", 4, 4},
        {"1", "bottle", 2, 2},
        // Blank on either side, or equal after normalising: unchanged.
        {"", "kg", 5, 5},
        {"kg", " ", 5, 5},
        {"box", "Box", 2, 2},
        {"millilitre", "millilitre", 7, 7},
        // Different kinds or unknown units: none.
        {"ml", "grams", 1, std::nullopt},
        {"cup", "cup item", 1, std::nullopt},
        {"box", "pcs", 1, std::nullopt},
        {"millilitre", "ml", 1, std::nullopt},
        {"kg", "pcs", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const auto got = CoffeeUnitConverter::convert(QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.quantity);
        // Presence must agree first, because a value in got with none expected would make the
        // dereference of c.expected below undefined. ASSERT leaves the whole test, so the rows
        // after a mismatch do not run.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// EXPECT_EQ compares doubles exactly, whereas EXPECT_DOUBLE_EQ in the table test accepts a few
// units in the last place. Dividing the factors first, as in 3 * (240 / 29.5735), can round
// differently, so a reordering may fail here alone.
TEST(CoffeeUnitConverter, MultipliesByTheFromFactorBeforeDividingByTheToFactor) {
    // The order of the arithmetic is part of the result: bit for bit.
    EXPECT_EQ(*CoffeeUnitConverter::convert("cup", "fl oz", 3), 3 * 240 / 29.5735);
    EXPECT_EQ(*CoffeeUnitConverter::convert("tbsp", "tsp", 0.7), 0.7 * 15 / 5);
    EXPECT_EQ(*CoffeeUnitConverter::convert("1/3", "1/4", 1), 1.0 / 3 / 0.25);
}

TEST(CoffeeUnitConverter, CostConvertsToTheCostingUnitOrTakesTheQuantityAsTyped) {
    // The price is per unit of the first argument and the quantity is typed in the second: 0.018
    // kg becomes 18 grams, and 18 * 2 is 36.
    EXPECT_DOUBLE_EQ(CoffeeUnitConverter::costFor("grams", "kg", 0.018, 2), 36);
    // Not convertible: the quantity as typed.
    EXPECT_DOUBLE_EQ(CoffeeUnitConverter::costFor("grams", "ml", 10, 2), 20);
    // 250 ml is 0.25 liter, and 0.25 * 80 gives 20.
    EXPECT_DOUBLE_EQ(CoffeeUnitConverter::costFor("liter", "ml", 250, 80), 20);
    // Unrounded.
    EXPECT_EQ(CoffeeUnitConverter::costFor("kg", "g", 1, 0.333), 0.001 * 0.333);
}

// The order is compared too, so adding or moving a choice means editing this list. "custom" has to
// stay last, because the loop below takes the first 20 entries in order to leave it out.
TEST(CoffeeUnitConverter, TheChoiceListHoldsTheTwentyOneEntriesInOrder) {
    const QStringList expected = {"ml",    "liter", "cup", "tbsp", "tsp",    "fl oz",    "oz weight",
                                  "grams", "kg",    "pcs", "pack", "bottle", "cup item", "lid",
                                  "straw", "drops", "1/4", "1/3",  "1/2",    "1",        "custom"};
    EXPECT_EQ(CoffeeUnitConverter::unitChoices(), expected);
    EXPECT_EQ(CoffeeUnitConverter::unitChoices().last(), CoffeeUnitConverter::kCustomUnit);
    // Every entry but "custom" is a unit as normalize writes it.
    for (const QString& unit : CoffeeUnitConverter::unitChoices().mid(0, 20))
        EXPECT_EQ(CoffeeUnitConverter::normalize(unit), unit);
}

// Stricter than convert: a blank unit gives nothing here, although convert hands its quantity back
// unchanged, and "straw" does not count towards pcs.
TEST(CoffeeUnitConverter, AmountsInABaseCountOnlyUnitsOfItsKind) {
    const struct {
        const char* unit;
        double quantity;
        const char* base;
        std::optional<double> expected;
    } cases[] = {
        {"g", 18, "grams", 18},          {"Grams ", 18, "grams", 18},     {"kg", 0.5, "grams", 500},
        {"oz", 1, "grams", 28.3495},     {"ml", 150, "ml", 150},          {"Liters", 0.15, "ml", 150},
        {"tbsp", 2, "ml", 30},           {"pcs", 2, "pcs", 2},            {"pieces", 2, "pcs", 2},
        {"ml", 150, "grams", std::nullopt}, {"kg", 1, "ml", std::nullopt}, {"", 5, "grams", std::nullopt},
        {"straw", 1, "pcs", std::nullopt}, {"box", 1, "pcs", std::nullopt}, {"g", 1, "box", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " -> " + c.base);
        const auto got = CoffeeUnitConverter::amountInBase(QString::fromLatin1(c.unit), c.quantity,
                                                           QString::fromLatin1(c.base));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.expected);
    }
    // The database sums by the same spellings and factors.
    for (const char* base : {"grams", "ml", "pcs"})
        for (const auto& [spelling, factor] : CoffeeUnitConverter::baseSpellings(QString::fromLatin1(base)))
            EXPECT_EQ(CoffeeUnitConverter::amountInBase(spelling, 1, QString::fromLatin1(base)), factor) << spelling.toStdString();
    // A name that is not a base gives an empty list, not an error.
    EXPECT_TRUE(CoffeeUnitConverter::baseSpellings(QStringLiteral("box")).isEmpty());
    // Compared as a list, so the spellings must also come in this alphabetical order. Weight
    // ounces count towards grams; "fl oz" must not appear.
    QStringList grams;
    for (const auto& entry : CoffeeUnitConverter::baseSpellings(QStringLiteral("grams"))) grams << entry.first;
    EXPECT_EQ(grams, (QStringList{"g", "gram", "grams", "kg", "kilogram", "kilograms", "ounce", "ounces", "oz",
                                  "oz weight"}));
}
