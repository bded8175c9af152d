/*
 * Builds one fixed product whose options sit in a flat list, while separate maps keyed by the same
 * strings give each option its group and price and each group its rules, so the spellings must
 * match.
 */
#include "support/pos_sample_products.h"

namespace qpos::test {

Product milkTeaWithOptions() {
    Product tea{.id = "p-tea",
                .name = "Milk Tea",
                .barcode = "4800000000024",
                .sku = "MT-1",
                .categoryName = "Drinks",
                .sellingPrice = 100,
                .stockQty = 30};
    tea.hasVariants = true;
    tea.trackVariantQuantity = false;
    tea.variantOptions = {"Small", "Large", "Pearl", "Cheese"};
    for (const char* size : {"Small", "Large"}) tea.variantGroups.insert(size, "Size");
    for (const char* topping : {"Pearl", "Cheese"}) tea.variantGroups.insert(topping, "Toppings");
    // Small has no entry because it adds nothing to the base 100.
    tea.variantPrices.insert("Large", 15);
    tea.variantPrices.insert("Pearl", 10);
    tea.variantPrices.insert("Cheese", 20);
    tea.variantSelectionModes.insert("Toppings", "multiple");
    tea.variantRequiredGroups.insert("Size", true);
    return tea;
}

}  // namespace qpos::test
