/*
 * Checks how a product's variants are grouped, priced, stocked and validated, and how draft rows
 * of text turn into product data and back. Product tests start from one small base product and
 * fill its per-name maps, then ask the product for the derived answer. Draft tests run the other
 * path: variantConfigFromDrafts filters and parses the rows, applyVariantConfig puts the result on
 * a product, and variantDraftsFromProduct reads it back. A selection is one comma-separated text
 * of variant names, which is why names may not hold commas.
 */
#include <gtest/gtest.h>

#include "models/product.h"
#include "models/product_variant.h"
#include "utils/app_error.h"

using namespace qpos;

namespace {

// Variants are switched on here because stock lookups ignore per-variant stock when hasVariants is
// false. The stock passed in is the product's own count, which also caps plain variants.
Product variantProduct(double stock) {
    Product p{.id = "p", .name = "Drink", .stockQty = stock};
    p.hasVariants = true;
    return p;
}

}  // namespace

TEST(ProductVariants, GroupsAndModes) {
    Product p = variantProduct(10);
    // Group names are trimmed on reading, so "  Size " answers as "Size", and a group of blanks
    // falls back to "Options".
    p.variantGroups.insert("Large", "  Size ");
    p.variantGroups.insert("Plain", "   ");
    // Stored modes are trimmed and compared without regard to case. A mode that is not recognised,
    // such as "weird", reads as "single".
    p.variantSelectionModes.insert("Size", " MULTIPLE ");
    p.variantSelectionModes.insert("Options", "product_component");
    p.variantSelectionModes.insert("Milk", "weird");
    p.variantSelectionModes.insert("Cups", "Product_Component_Multiple");
    p.variantRequiredGroups.insert("Options", true);

    struct Case {
        QString group;
        QString mode;
        bool multiple;
        bool component;
        bool required;
    };
    // An empty or blank group must be looked up under "Options", so it picks up the component mode
    // and the required flag stored there. "Cups" shows that the multiple and component flags are
    // independent: its mode sets both. A group with no entry, like "Unknown", is single choice and
    // optional.
    const std::vector<Case> cases = {
        {"Size", "multiple", true, false, false},
        {"", "product_component", false, true, true},
        {"   ", "product_component", false, true, true},
        {"Milk", "single", false, false, false},
        {"Cups", "product_component_multiple", true, true, false},
        {"Unknown", "single", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.selectionModeForGroup(c.group), c.mode) << c.group.toStdString();
        EXPECT_EQ(p.isMultipleChoiceGroup(c.group), c.multiple) << c.group.toStdString();
        EXPECT_EQ(p.isProductComponentGroup(c.group), c.component) << c.group.toStdString();
        EXPECT_EQ(p.isGroupRequired(c.group), c.required) << c.group.toStdString();
    }
    EXPECT_EQ(p.variantGroupFor("Large"), "Size");
    EXPECT_EQ(p.variantGroupFor("Plain"), "Options");
    // A name that was never given a group still gets "Options", the same answer as a blank group.
    EXPECT_EQ(p.variantGroupFor("Missing"), "Options");
}

TEST(ProductVariants, SelectionText) {
    struct Case {
        QString selection;
        QStringList names;
    };
    // Pieces are trimmed and blank ones dropped, so " Large , ,Oat Milk," gives two names. Repeats
    // are kept, since "A,A" means the same variant chosen twice and is charged twice by
    // variantAddOnTotal.
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {" Large , ,Oat Milk,", {"Large", "Oat Milk"}},
        {"A,A", {"A", "A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Product::variantNamesFromSelection(c.selection), c.names);
    // Joining uses a comma and a space, and the trimming on the way in makes the text split back
    // into the same names.
    EXPECT_EQ(Product::selectionFromVariantNames({"Large", "Oat Milk"}), "Large, Oat Milk");
}

TEST(ProductVariants, AddOnTotal) {
    Product p = variantProduct(10);
    p.variantPrices.insert("Large", 20);
    p.variantPrices.insert("Shot", 15);
    struct Case {
        QString selection;
        double total;
    };
    // The total is a plain sum over the selected names. "Large, Shot" is 20 + 15 = 35, a name
    // without a price such as "Plain" adds 0, and "Large, Large" counts 20 twice for 40.
    const std::vector<Case> cases = {
        {"Large, Shot", 35},
        {"Large, Plain", 20},
        {"Large, Large", 40},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(p.variantAddOnTotal(c.selection), c.total) << c.selection.toStdString();
}

TEST(ProductVariants, AvailableStock) {
    struct Case {
        const char* label;
        std::function<void(Product&)> setup;
        QString selection;
        double expected;
    };
    // Sets up a variant that draws on another product's stock. An empty optional leaves its key
    // out of the map, so a case can tell a missing quantity apart from a stored 0.
    auto component = [](Product& p, const QString& name, double stock, std::optional<double> qty,
                        std::optional<bool> tracked) {
        p.variantComponentProductIds.insert(name, "comp-" + name);
        if (qty) p.variantComponentQuantities.insert(name, *qty);
        p.variantComponentStockQty.insert(name, stock);
        if (tracked) p.variantComponentTrackStock.insert(name, *tracked);
    };
    // A plain variant offers the smaller of its own stock and the product's 10: 25 is cut to 10, 4
    // stays 4, and with no own stock the product's 10 applies. A component variant offers
    // component stock divided by the quantity used per sale, and the product's own stock does not
    // cap it: 50 / 2 = 25 although the product has 10. A component id with no stock entry gives 0,
    // so an unread component cannot be sold as if it were in stock.
    const std::vector<Case> cases = {
        {"own stock above product", [](Product& p) { p.variantStocks.insert("Large", 25); }, "Large", 10},
        {"own stock below product", [](Product& p) { p.variantStocks.insert("Large", 4); }, "Large", 4},
        {"no own stock", [](Product&) {}, "Large", 10},
        {"components only",
         [&](Product& p) {
             // Each component allows 12 / 4 = 3 sales, and the scarcest one decides for the whole
             // selection.
             component(p, "A", 12, 4, true);
             component(p, "B", 12, 4, true);
         },
         "A, B", 3},
        {"component qty zero counts one", [&](Product& p) { component(p, "A", 12, 0, true); }, "A", 12},
        {"component qty missing counts one", [&](Product& p) { component(p, "A", 12, std::nullopt, true); }, "A", 12},
        {"untracked component", [&](Product& p) { component(p, "A", 0, 1, false); }, "A", kUnlimitedStock},
        {"untracked with plain",
         [&](Product& p) {
             // The untracked component sets no limit despite its stock of 0, so the plain
             // variant's 5 is what remains.
             component(p, "A", 0, 1, false);
             p.variantStocks.insert("Plain", 5);
         },
         "A, Plain", 5},
        {"component not read", [](Product& p) { p.variantComponentProductIds.insert("A", "gone"); }, "A", 0},
        {"components not capped by own stock", [&](Product& p) { component(p, "A", 50, 2, true); }, "A", 25},
        {"tracking off",
         [](Product& p) {
             // With product tracking off the variant's stock of 1 is ignored and the product's 10
             // is returned. Turning off variant tracking or hasVariants has the same effect in the
             // next cases.
             p.trackStockQuantity = false;
             p.variantStocks.insert("Large", 1);
         },
         "Large", 10},
        {"variant tracking off",
         [](Product& p) {
             p.trackVariantQuantity = false;
             p.variantStocks.insert("Large", 1);
         },
         "Large", 10},
        {"has variants off",
         [](Product& p) {
             p.hasVariants = false;
             p.variantStocks.insert("Large", 1);
         },
         "Large", 10},
        {"blank selection", [](Product& p) { p.variantStocks.insert("Large", 1); }, "  ", 10},
        {"only commas", [](Product& p) { p.variantStocks.insert("Large", 1); }, " , ", 10},
    };
    for (const auto& c : cases) {
        // A new product for each case keeps map entries and switched-off flags from leaking into
        // the next one.
        Product p = variantProduct(10);
        c.setup(p);
        EXPECT_DOUBLE_EQ(p.availableStockForVariant(c.selection), c.expected) << c.label;
    }
}

TEST(ProductVariants, ComponentOptionAndQuantity) {
    Product p = variantProduct(1);
    // A blank component id does not make the variant a component, even though the key exists in
    // the map.
    p.variantComponentProductIds.insert("A", "  ");
    p.variantComponentProductIds.insert("B", "x");
    // A negative quantity is treated like a missing one and reads as 1, so the stock division
    // never gets a zero or negative divisor from it.
    p.variantComponentQuantities.insert("B", -3);
    EXPECT_FALSE(p.isProductComponentOption("A"));
    EXPECT_TRUE(p.isProductComponentOption("B"));
    EXPECT_DOUBLE_EQ(p.componentQtyForVariant("B"), 1);
    EXPECT_DOUBLE_EQ(p.componentQtyForVariant("none"), 1);
}

TEST(ProductVariants, SeparatorsAreRefused) {
    struct Case {
        const char* label;
        std::function<void(Product&)> setup;
        bool refused;
    };
    // "|" and "::" are refused in names and "|" in groups as well. Map keys are checked too, not
    // just variantOptions, as the price key "a,b" shows. An image path may hold a comma but not a
    // pipe, because paths are never part of a comma-separated selection.
    const std::vector<Case> cases = {
        {"clean",
         [](Product& p) {
             p.variantOptions = {"Large"};
             p.variantGroups.insert("Large", "Size");
         },
         false},
        {"pipe in name", [](Product& p) { p.variantOptions = {"A|B"}; }, true},
        {"double colon in name", [](Product& p) { p.variantOptions = {"A::B"}; }, true},
        {"comma in name", [](Product& p) { p.variantOptions = {"Salt, Pepper"}; }, true},
        {"comma in price key", [](Product& p) { p.variantPrices.insert("a,b", 1); }, true},
        {"pipe in group", [](Product& p) { p.variantGroups.insert("A", "Size|Cup"); }, true},
        {"comma in mode group", [](Product& p) { p.variantSelectionModes.insert("S,M", "single"); }, true},
        {"pipe in image path", [](Product& p) { p.variantImagePaths.insert("A", "/a|b.jpg"); }, true},
        {"comma in image path", [](Product& p) { p.variantImagePaths.insert("A", "/a, b.jpg"); }, false},
    };
    for (const auto& c : cases) {
        Product p = variantProduct(1);
        c.setup(p);
        // An empty problem text means the product is accepted, so refusal is read as a non-empty
        // text.
        EXPECT_EQ(!p.variantTextProblem().isEmpty(), c.refused) << c.label;
    }
    Product p = variantProduct(1);
    p.variantOptions = {"Salt, Pepper"};
    // Read back as a selection, "Salt, Pepper" would split into two names, neither of which is
    // this variant.
    EXPECT_EQ(p.variantTextProblem(), "Variant name \"Salt, Pepper\" cannot contain \"|\", \"::\" or \",\".");
}

TEST(VariantDrafts, Conversion) {
    // Each case carries its own check because the rows look at different parts of the resulting
    // config. The track flag decides whether a plain row with a blank quantity is dropped or kept
    // without a stock entry.
    struct Case {
        const char* label;
        QList<VariantDraft> drafts;
        bool track;
        std::function<bool(const VariantConfig&)> check;
    };
    // A bad quantity drops the row, while a bad price only becomes 0. "nan" and "inf" count as bad
    // in both fields, although a number parser may accept them. The -1 default in the price
    // lookups proves that a 0 was really stored and the key is not just missing.
    const std::vector<Case> cases = {
        {"plain blank qty with tracking is left out",
         {{.name = "A", .price = "5"}},
         true,
         [](const VariantConfig& c) { return c.options.isEmpty(); }},
        {"plain blank qty without tracking stays, no stock",
         {{.name = "A", .price = "5"}},
         false,
         [](const VariantConfig& c) { return c.options == QStringList{"A"} && c.stocks.isEmpty(); }},
        {"qty not a number is left out",
         {{.name = "A", .price = "5", .stock = "x"}},
         false,
         [](const VariantConfig& c) { return c.options.isEmpty(); }},
        {"price not a number counts 0",
         {{.name = "A", .price = "abc", .stock = "2"}},
         true,
         [](const VariantConfig& c) { return c.prices.value("A", -1) == 0 && c.stocks.value("A") == 2; }},
        {"price nan or inf counts 0",
         {{.name = "A", .price = "nan", .stock = "2"}, {.name = "B", .price = "-inf", .stock = "1"}},
         true,
         [](const VariantConfig& c) { return c.prices.value("A", -1) == 0 && c.prices.value("B", -1) == 0; }},
        {"qty nan or inf is left out",
         {{.name = "A", .price = "1", .stock = "nan"},
          {.name = "B", .price = "1", .stock = "inf"},
          {.name = "C", .price = "1", .stock = "-inf"}},
         true,
         [](const VariantConfig& c) { return c.options.isEmpty(); }},
        {"component qty inf is left out",
         {{.name = "Milk", .stock = "inf", .selectionMode = "product_component", .componentProductId = "m1"}},
         true,
         [](const VariantConfig& c) { return c.options.isEmpty(); }},
        {"component blank qty gets 1",
         {{.name = "Milk", .selectionMode = "product_component", .componentProductId = "m1"}},
         true,
         [](const VariantConfig& c) {
             // For a component row the stock field means units used per sale. It therefore lands
             // in componentQuantities and leaves stocks empty, and a blank or 0 becomes 1.
             return c.componentQuantities.value("Milk") == 1 && c.componentProductIds.value("Milk") == "m1" &&
                    c.stocks.isEmpty();
         }},
        {"component zero qty gets 1",
         {{.name = "Milk", .stock = "0", .selectionMode = "product_component", .componentProductId = "m1"}},
         true,
         [](const VariantConfig& c) { return c.componentQuantities.value("Milk") == 1; }},
        {"component without product is left out",
         {{.name = "Milk", .stock = "1", .selectionMode = "product_component"}},
         true,
         [](const VariantConfig& c) { return c.options.isEmpty(); }},
        {"last row of a group decides",
         {{.name = "A", .stock = "1", .group = "Size", .isRequired = true, .selectionMode = "single"},
          {.name = "B", .stock = "1", .group = "Size", .isRequired = false, .selectionMode = "multiple"}},
         true,
         [](const VariantConfig& c) {
             // Mode and required flag belong to the group, not the row, so row B overwrites what
             // row A set for "Size". The true default makes the check fail if no flag was stored.
             return c.selectionModes.value("Size") == "multiple" && !c.requiredGroups.value("Size", true);
         }},
        {"repeated name keeps first place",
         {{.name = "A", .price = "1", .stock = "1", .group = "G1", .imagePath = "/a.jpg"},
          {.name = "B", .price = "2", .stock = "1"},
          {.name = "A", .price = "3", .stock = "1", .group = "G2"}},
         true,
         [](const VariantConfig& c) {
             // The second "A" updates price and group but keeps its position before "B". Its blank
             // image path does not erase the earlier "/a.jpg".
             return c.options == QStringList{"A", "B"} && c.prices.value("A") == 3 && c.groups.value("A") == "G2" &&
                    c.imagePaths.value("A") == "/a.jpg";
         }},
        {"blank group is Options, unknown mode single",
         {{.name = "A", .stock = "1", .group = "  ", .selectionMode = "bogus"}},
         true,
         [](const VariantConfig& c) {
             return c.groups.value("A") == "Options" && c.selectionModes.value("Options") == "single";
         }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.check(variantConfigFromDrafts(c.drafts, c.track))) << c.label;
}

TEST(VariantDrafts, ApplyAndLoad) {
    const Product base{.id = "p", .name = "Drink"};
    // Turning variants on with nothing but an empty draft is an error rather than a product with
    // an empty choice.
    EXPECT_THROW(applyVariantConfig(base, variantConfigFromDrafts({VariantDraft{}}, true), true), AppError);

    const auto config = variantConfigFromDrafts({{.name = "Large", .price = "25", .stock = "7"}}, true);
    // Switching variants off keeps the options on the product, so the setup is not lost when they
    // are switched on again.
    const Product off = applyVariantConfig(base, config, false);
    EXPECT_FALSE(off.hasVariants);
    EXPECT_EQ(off.variantOptions, QStringList{"Large"});

    Product on = applyVariantConfig(base, config, true);
    EXPECT_TRUE(on.hasVariants);
    on.variantComponentProductIds.insert("Large", "c1");
    on.variantComponentQuantities.insert("Large", 2);
    const auto drafts = variantDraftsFromProduct(on);
    // Stops the test here on a wrong size, since indexing an empty list below would be invalid.
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].price, "25.0");
    // For a component the draft shows the quantity per sale, 2, and not the stored stock of 7.
    // Numbers come back as text with one decimal.
    EXPECT_EQ(drafts[0].stock, "2.0");
    EXPECT_EQ(drafts[0].group, "Options");
}

TEST(VariantDrafts, InputRefusesSeparators) {
    struct Case {
        QString text;
        bool refused;
    };
    // A single colon is fine; only the doubled one is a separator.
    const std::vector<Case> cases = {
        {"Large", false}, {"Oat Milk", false}, {"A|B", true}, {"A::B", true}, {"A:B", false}, {"A,B", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!variantTextInputProblem("Variant Name", c.text).isEmpty(), c.refused) << c.text.toStdString();
    // Rows are counted from 1 in the message, so the second draft is "Variant 2". The group is
    // checked as well as the name, and the message says which field is at fault.
    EXPECT_EQ(variantDraftsProblem({{.name = "ok"}, {.name = "x", .group = "S|M"}}),
              "Variant 2: Variant Group cannot contain \"|\", \"::\" or \",\".");
    EXPECT_EQ(variantDraftsProblem({{.name = "ok"}}), "");
}
