/*
 * Carries a product's coffee and laundry recipes between the product form and the two modules that
 * own them. Each call asks for the module afresh through its accessor; if the module is absent,
 * reads give an empty list and saves do nothing. Choices come from the module's repository, while
 * recipe rows are read and saved through its view model. Rows of both modules are reduced to the
 * same source, quantity and variant, so the caller can treat them alike.
 */
#include "viewmodels/product_form_recipes.h"

#include "models/coffee_ingredient.h"
#include "models/laundry_models.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/laundry_repository.h"
#include "viewmodels/coffee_shop_viewmodel.h"
#include "viewmodels/laundry_viewmodel.h"

namespace qpos {

namespace {

// The variant a catalogue product's stored laundry row is for: its variant
// name as the laundry module writes it for a product, or the variant that
// an older "basis|stage|variant" text carries.
QString productVariantOfRow(const LaundryRecipeItem& row) {
    // A bar marks the older combined text, which productVariantOf takes apart; a plain name just
    // loses its outer spaces.
    return row.variantName.contains(QLatin1Char('|')) ? LaundryRecipeItem::productVariantOf(row.variantName, {})
                                                      : row.variantName.trimmed();
}

}  // namespace

ProductFormRecipes::ProductFormRecipes(Modules modules) : modules_(std::move(modules)) {}

// Returns both pointers or neither. An unset accessor and a half-filled answer both become an
// empty pair, so callers test one pointer and may then use the other.
ProductFormRecipes::Coffee ProductFormRecipes::coffee() const {
    Coffee c = modules_.coffee ? modules_.coffee() : Coffee{};
    return c.store && c.viewModel ? c : Coffee{};
}

ProductFormRecipes::Laundry ProductFormRecipes::laundry() const {
    Laundry l = modules_.laundry ? modules_.laundry() : Laundry{};
    return l.store && l.viewModel ? l : Laundry{};
}

QList<ProductFormRecipes::Source> ProductFormRecipes::activeCoffeeIngredients() const {
    QList<Source> out;
    if (const Coffee c = coffee(); c.store)
        for (const CoffeeIngredient& i : c.store->getIngredients()) out.append({i.id, i.name, i.unit});
    return out;
}

QList<ProductFormRecipes::Source> ProductFormRecipes::activeLaundrySupplies() const {
    QList<Source> out;
    if (const Laundry l = laundry(); l.store)
        for (const LaundrySupply& s : l.store->getSupplies()) out.append({s.id, s.name, s.unit});
    return out;
}

QList<ProductFormRecipes::Line> ProductFormRecipes::coffeeRecipe(const QString& productId) const {
    QList<Line> out;
    if (const Coffee c = coffee(); c.store)
        for (const CoffeeRecipeItem& r : c.viewModel->getRecipe(productId))
            out.append({r.ingredientId, r.quantityPerUnit, r.variantName.trimmed()});
    return out;
}

QList<ProductFormRecipes::Line> ProductFormRecipes::laundryRecipe(const QString& productId) const {
    QList<Line> out;
    if (const Laundry l = laundry(); l.store)
        for (const LaundryRecipeItem& r : l.viewModel->getRecipe(productId))
            out.append({r.supplyId, r.quantityPerUnit, productVariantOfRow(r)});
    return out;
}

void ProductFormRecipes::saveCoffeeRecipe(const QString& productId, const QList<Line>& lines) {
    const Coffee c = coffee();
    // Without the module the lines are dropped silently and the caller gets no error.
    if (!c.viewModel) return;
    // What the form knows of a row; the module fills the unit, the cost and
    // the ingredient's name as it stores it.
    QList<CoffeeRecipeItem> items;
    for (const Line& line : lines)
        items.append(CoffeeRecipeItem{.productId = productId,
                                      .ingredientId = line.sourceId,
                                      .quantityPerUnit = line.quantity,
                                      .variantName = line.variantName.trimmed()});
    // The product id goes along separately because an empty list, which clears the recipe, has no
    // row to name the product.
    c.viewModel->saveRecipe(items, productId);
}

void ProductFormRecipes::saveLaundryRecipe(const QString& productId, const QList<Line>& lines) {
    const Laundry l = laundry();
    if (!l.viewModel) return;
    QList<LaundryRecipeItem> items;
    // Lines are passed on unfiltered; product_form::recipeLines is the step that drops rows
    // without a source or a positive quantity.
    for (const Line& line : lines) {
        LaundryRecipeItem item;
        item.productId = productId;
        item.supplyId = line.sourceId;
        item.quantityPerUnit = line.quantity;
        item.variantName = line.variantName.trimmed();
        items.append(item);
    }
    l.viewModel->saveRecipe(items, productId);
}

}  // namespace qpos
