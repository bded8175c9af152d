/*
 * Checks how a product's options turn into groups, how taps build up a choice, and what stock and
 * window width do to the dialog. milkTea supplies the product, each test changes it before
 * building a VariantChoice, and the choice is then driven through tap and read back through its
 * name, total and missing groups. A required group blocks confirming until it holds an option.
 */
#include <gtest/gtest.h>

#include "support/pos_sample_products.h"
#include "viewmodels/variant_choice_rules.h"

using namespace qpos;

namespace {

// The sample tea, its options listed out of group order and one group name
// with blanks around it.
Product milkTea() {
    Product p = test::milkTeaWithOptions();
    // The product's own stock, which the stock test expects wherever Pearl's own count is not
    // used.
    p.stockQty = 8;
    p.variantOptions = {"Small", "Pearl", "Large", "Cheese"};
    p.variantGroups.insert("Large", " Size ");
    return p;
}

TEST(VariantChoiceRules, GroupsFollowTheFirstOptionAndBlankGroupsAreOptions) {
    Product p = milkTea();
    p.variantOptions << "Straw";
    // Small opens Size, Pearl opens Toppings, and Large joins Size once its group name is trimmed.
    // Straw has no group and opens "Options", which comes last because Straw does.
    const QList<VariantGroup> groups = variantGroupsOf(p);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, "Size");
    EXPECT_EQ(groups[0].options, QStringList({"Small", "Large"}));
    EXPECT_TRUE(groups[0].required);
    EXPECT_FALSE(groups[0].multipleChoice);
    EXPECT_EQ(groups[1].name, "Toppings");
    EXPECT_TRUE(groups[1].multipleChoice);
    EXPECT_EQ(groups[2].name, "Options");
    EXPECT_EQ(groups[2].options, QStringList({"Straw"}));
}

TEST(VariantChoiceRules, ChoosingKeepsTheTickingOrderAndRequiredGroupsBlock) {
    VariantChoice choice(milkTea());
    EXPECT_EQ(choice.missingGroups(), QStringList({"Size"}));
    EXPECT_FALSE(choice.canConfirm());
    EXPECT_EQ(requiredOptionsNotice(choice.missingGroups()), "Required: Size");
    // Pearl is ticked, unticked and ticked again, which puts it behind Cheese. Unticking also
    // returns true: the result says that the tap was accepted, not that the option is now chosen.
    for (const char* tap : {"Large", "Pearl", "Cheese", "Pearl", "Pearl"}) EXPECT_TRUE(choice.tap(tap));
    EXPECT_TRUE(choice.canConfirm());
    EXPECT_EQ(requiredOptionsNotice(choice.missingGroups()), "Required options complete");
    EXPECT_EQ(choice.variantName(), "Large, Cheese, Pearl");
    // Pearl counts once in the sum, however often it was tapped.
    EXPECT_DOUBLE_EQ(choice.addOnTotal(), 45);
    // Tapping the chosen single option keeps it; another replaces it in place.
    choice.tap("Large");
    EXPECT_TRUE(choice.isSelected("Large"));
    // Small is tapped last but stands first in the name, since it takes over Large's place.
    choice.tap("Small");
    EXPECT_FALSE(choice.isSelected("Large"));
    EXPECT_EQ(choice.variantName(), "Small, Cheese, Pearl");
}

TEST(VariantChoiceRules, RequiredComponentGroupAndProductsWithoutOptions) {
    Product p = milkTea();
    // This mode both allows several options and marks the group as a product component.
    p.variantSelectionModes.insert("Toppings", "product_component_multiple");
    p.variantRequiredGroups.insert("Toppings", true);
    VariantChoice choice(p);
    EXPECT_EQ(choice.missingGroups(), QStringList({"Size", "Toppings"}));
    // One option satisfies a required group, even where several may be chosen.
    choice.tap("Cheese");
    EXPECT_EQ(choice.missingGroups(), QStringList({"Size"}));
    EXPECT_TRUE(choice.groups()[1].productComponent);

    Product bare = milkTea();
    // The group map is still filled; groups come from the options, so none are left and nothing
    // can be required.
    bare.variantOptions.clear();
    VariantChoice none(bare);
    EXPECT_TRUE(none.groups().isEmpty());
    EXPECT_TRUE(none.canConfirm());
    EXPECT_EQ(none.variantName(), "");
    EXPECT_DOUBLE_EQ(none.addOnTotal(), 0);
}

TEST(VariantChoiceRules, StockDecidesAvailability) {
    struct Case {
        const char* name;
        bool trackStock;
        bool trackVariants;
        double pearlStock;
        double shownStock;
        bool available;
    };
    // Pearl's own count is used only when both flags are on. In the third row Pearl has 0 but the
    // product's 8 is shown, and in the last one availability doesn't depend on a count.
    const Case cases[] = {
        {"variant stock tracked", true, true, 4, 4, true},
        {"variant stock at zero", true, true, 0, 0, false},
        {"variants not tracked: the product's own stock", true, false, 0, 8, true},
        {"stock not tracked: always available", false, true, 0, 8, true},
    };
    for (const Case& c : cases) {
        Product p = milkTea();
        p.trackStockQuantity = c.trackStock;
        p.trackVariantQuantity = c.trackVariants;
        p.variantStocks.insert("Pearl", c.pearlStock);
        VariantChoice choice(p);
        const VariantOptionView pearl = choice.option("Pearl");
        EXPECT_DOUBLE_EQ(pearl.stock, c.shownStock) << c.name;
        EXPECT_EQ(pearl.available, c.available) << c.name;
        EXPECT_EQ(pearl.stockTracked, c.trackStock) << c.name;
        // A tap on an unavailable option is refused and leaves the choice as it was.
        EXPECT_EQ(choice.tap("Pearl"), c.available) << c.name;
        EXPECT_EQ(choice.isSelected("Pearl"), c.available) << c.name;
    }
    EXPECT_EQ(variantStockBadgeText(2.5, true), "Stock 2.5");
    EXPECT_EQ(variantStockBadgeText(0, false), "Out of stock");
}

TEST(VariantChoiceRules, FrameAndColumnsFollowTheWidth) {
    const VariantDialogFrame narrow = variantDialogFrame(599, 844);
    EXPECT_TRUE(narrow.narrow);
    // 24 less than the window's 599; the wide dialog below stays at 560 in a window of 1366.
    EXPECT_EQ(narrow.width, 575);
    EXPECT_EQ(narrow.cornerRadius, 22);
    EXPECT_EQ(narrow.addButtonMinHeight, 46);
    const VariantDialogFrame wide = variantDialogFrame(1366, 768);
    EXPECT_FALSE(wide.narrow);
    EXPECT_EQ(wide.width, 560);
    EXPECT_EQ(wide.maxHeight, 675);
    // A narrow dialog has one column even at 560; otherwise the second column starts at exactly
    // 500.
    EXPECT_EQ(variantCardColumns(true, 560), 1);
    EXPECT_EQ(variantCardColumns(false, 500), 2);
    EXPECT_EQ(variantCardColumns(false, 499), 1);
}

}  // namespace
