#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <optional>

#include "models/product.h"
#include "viewmodels/product_form_rules.h"

namespace qpos {

class ProductFormRecipes;
class ProductViewModel;

// The product form's state that outlives one press of Save: the id of the
// product being made (the same on every retry, so a failed save never
// leaves a second product behind), the saving flag, and the loads and
// writes of recipes and branch assignments.
class ProductFormViewModel : public QObject {
    Q_OBJECT
public:
    ProductFormViewModel(ProductViewModel& products, ProductFormRecipes* recipes, std::optional<Product> edited,
                         std::function<QString()> uuid = {}, QObject* parent = nullptr);

    const std::optional<Product>& edited() const { return edited_; }
    const QString& productId() const { return productId_; }
    bool isSaving() const { return saving_; }
    ProductViewModel& products() { return products_; }

    QList<product_form::RecipeSource> coffeeIngredients() const;
    QList<product_form::RecipeSource> laundrySupplies() const;
    QList<product_form::RecipeDraft> loadCoffeeRecipe() const;
    QList<product_form::RecipeDraft> loadLaundryRecipe() const;
    QList<product_form::BranchRow> loadBranches(const QString& stockText) const;

    // Builds and stores the product, then its recipes. The future fails with
    // the refusal or the failure; a refusal stores nothing.
    QFuture<Product> save(const product_form::FormInput& input);

signals:
    void savingChanged(bool saving);

private:
    void setSaving(bool saving);
    ProductViewModel& products_;
    ProductFormRecipes* recipes_;
    std::optional<Product> edited_;
    QString productId_;
    bool saving_ = false;
};

}  // namespace qpos
