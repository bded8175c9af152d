/*
 * Turns the form's typed input into a stored product and then into its recipes, and loads what the
 * form shows when it opens. Loads run through small converters that change the recipe store's
 * lines into the text rows of the form, and a save converts them back. A save builds the product
 * from the input first, stores it, then writes the recipes under the stored id, so a refusal from
 * the build reaches neither store. The product id is fixed at construction, and the saving flag
 * lets one save run at a time.
 */
#include "viewmodels/product_form_viewmodel.h"

#include <QPromise>
#include <QUuid>

#include "utils/app_error.h"
#include "viewmodels/product_form_recipes.h"
#include "viewmodels/product_viewmodel.h"

namespace qpos {

using namespace product_form;

namespace {

QList<RecipeSource> toSources(const QList<ProductFormRecipes::Source>& in) {
    QList<RecipeSource> out;
    for (const auto& s : in) out.append({s.id, s.name, s.unit});
    return out;
}

// Quantities become text because the rows hold what the user types. Rows whose source is missing
// from the active ones are flagged rather than dropped, so the user sees what has to be chosen
// again.
QList<RecipeDraft> toDrafts(const QList<ProductFormRecipes::Line>& lines, const QList<RecipeSource>& sources) {
    QList<RecipeDraft> out;
    for (const auto& l : lines) out.append({l.sourceId, Product::numberText(l.quantity), l.variantName});
    markUnavailable(out, sources);
    return out;
}

// Goes through recipeLines, so half-filled rows vanish here: of three rows where one has no source
// and one has quantity 0, a single line is written.
QList<ProductFormRecipes::Line> toLines(const QList<RecipeDraft>& rows) {
    QList<ProductFormRecipes::Line> out;
    for (const RecipeLine& l : recipeLines(rows)) out.append({l.sourceId, l.quantity, l.variantName});
    return out;
}

// Gives an already finished future that carries the message as an exception, so callers of save
// handle a refusal and a storage failure in the same way.
QFuture<Product> failed(const QString& message) {
    QPromise<Product> promise;
    QFuture<Product> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(AppError::state(message)));
    promise.finish();
    return future;
}

}  // namespace

ProductFormViewModel::ProductFormViewModel(ProductViewModel& products, ProductFormRecipes* recipes,
                                           std::optional<Product> edited, std::function<QString()> uuid,
                                           QObject* parent)
    : QObject(parent), products_(products), recipes_(recipes), edited_(std::move(edited)) {
    // An edited product with an empty id counts as new here, as it does in the loads below, and
    // gets a generated id. The uuid function is optional and replaces the random id when given.
    if (edited_ && !edited_->id.isEmpty())
        productId_ = edited_->id;
    else
        productId_ = uuid ? uuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<RecipeSource> ProductFormViewModel::coffeeIngredients() const {
    return recipes_ ? toSources(recipes_->activeCoffeeIngredients()) : QList<RecipeSource>{};
}
QList<RecipeSource> ProductFormViewModel::laundrySupplies() const {
    return recipes_ ? toSources(recipes_->activeLaundrySupplies()) : QList<RecipeSource>{};
}
QList<RecipeDraft> ProductFormViewModel::loadCoffeeRecipe() const {
    // A new product has no stored recipe to look up, and without a recipe store there is nothing
    // to ask, so both give an empty list.
    if (!recipes_ || !edited_ || edited_->id.isEmpty()) return {};
    return toDrafts(recipes_->coffeeRecipe(edited_->id), coffeeIngredients());
}
QList<RecipeDraft> ProductFormViewModel::loadLaundryRecipe() const {
    if (!recipes_ || !edited_ || edited_->id.isEmpty()) return {};
    return toDrafts(recipes_->laundryRecipe(edited_->id), laundrySupplies());
}
QList<BranchRow> ProductFormViewModel::loadBranches(const QString& stockText) const {
    const QList<QVariantMap> branches = products_.getActiveBranches();
    QList<QVariantMap> assignments;
    // For a new product the assignments stay empty, which branchRowsFrom treats as a product not
    // yet assigned to any branch.
    if (edited_ && !edited_->id.isEmpty()) assignments = products_.getProductBranchAssignments(edited_->id);
    return branchRowsFrom(branches, assignments, stockText, products_.currentBranchId());
}

void ProductFormViewModel::setSaving(bool saving) {
    // The signal goes out only on a real change, so setting the same value twice notifies once.
    if (saving_ == saving) return;
    saving_ = saving;
    emit savingChanged(saving);
}

QFuture<Product> ProductFormViewModel::save(const FormInput& input) {
    if (saving_) return failed(QStringLiteral("A save is already running."));
    FormInput in = input;
    // The product held here replaces whatever the caller put in the input, because after a
    // successful store it is newer than the one the form was opened with.
    in.edited = edited_;
    const BuildResult built = buildProduct(in, products_.categories(), products_.brands(), productId_);
    if (!built.product) return failed(built.message);
    setSaving(true);
    QPointer<ProductFormViewModel> self(this);
    // Both flags are read before the continuation replaces edited_ with the saved product; read
    // later, they would show the new switches and a recipe just switched off would not be noticed.
    const bool wasCoffee = edited_ && edited_->isCoffeeItem;
    const bool wasLaundry = edited_ && edited_->isLaundryItem;
    QSet<QString> picked;
    if (built.product->imagePath && !built.product->imagePath->isEmpty()) picked.insert(*built.product->imagePath);
    // Variant pictures are gathered together with the main one; the set drops a path that is used
    // twice.
    for (const auto& [option, path] : built.product->variantImagePaths) picked.insert(path);
    return products_.saveProduct(*built.product, built.branchAssignments, picked)
        .then(this,
              [self, in, wasCoffee, wasLaundry](Product saved) {
                  // Set before the recipes are written, so if one of those writes throws, the next
                  // press of Save starts from the product that is already stored.
                  if (self) self->edited_ = saved;
                  if (self && self->recipes_) {
                      // A hidden section leaves the stored recipe alone. When it is visible, a
                      // product that was a coffee item and no longer is gets an empty list, while
                      // one that never was causes no write.
                      if (in.coffeeVisible && (in.isCoffeeItem || wasCoffee))
                          self->recipes_->saveCoffeeRecipe(saved.id, in.isCoffeeItem
                                                                         ? toLines(in.coffeeRecipe)
                                                                         : QList<ProductFormRecipes::Line>{});
                      if (in.laundryVisible && (in.isLaundryItem || wasLaundry))
                          self->recipes_->saveLaundryRecipe(saved.id, in.isLaundryItem
                                                                          ? toLines(in.laundryRecipe)
                                                                          : QList<ProductFormRecipes::Line>{});
                  }
                  return saved;
              })
        .then(this, [self](QFuture<Product> done) {
            // Saving stays on after success: the screen closes.
            try {
                return done.result();
            } catch (...) {
                // This continuation takes the future itself, so it also runs when the product save
                // or a recipe write failed. Clearing the flag allows another try, and the rethrow
                // passes the error on to the caller.
                if (self) self->setSaving(false);
                throw;
            }
        });
}

}  // namespace qpos
