#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qpos {

class AppDatabase;

// The coffee and laundry recipes of one product as the product form edits
// them: the active ingredients and supplies to choose from, the product's
// stored rows, and replacing them. A laundry row keeps the variant it is for
// in variant_name ("" for every variant) and the basis "per_kilo" and stage
// "washing" in usage_basis and usage_stage, the form the sale deduction reads.
class ProductRecipeRepository {
public:
    struct Source {
        QString id{};
        QString name{};
        QString unit{};
    };
    struct Line {
        QString sourceId{};  // ingredient or supply id
        double quantity = 0;
        QString variantName{};
    };

    ProductRecipeRepository(AppDatabase& db, std::function<QString()> uuid = {});
    virtual ~ProductRecipeRepository() = default;

    // Active entries ordered by name.
    virtual QList<Source> activeCoffeeIngredients();
    virtual QList<Source> activeLaundrySupplies();
    // The product's enabled coffee rows and its laundry rows, in stored order.
    virtual QList<Line> coffeeRecipe(const QString& productId);
    virtual QList<Line> laundryRecipe(const QString& productId);
    // Replaces every row of the product in one transaction; an empty list
    // removes the recipe.
    virtual void saveCoffeeRecipe(const QString& productId, const QList<Line>& lines);
    virtual void saveLaundryRecipe(const QString& productId, const QList<Line>& lines);

private:
    QString newId() const;
    AppDatabase& db_;
    std::function<QString()> uuid_;
};

}  // namespace qpos
