#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qpos {

class AppDatabase;

// The coffee and laundry recipes of one product as the product form edits
// them: the active ingredients and supplies to choose from, the product's
// stored rows, and replacing them. Laundry rows are stored in the form the
// sale deduction reads: "per_kilo|washing", followed by "|" and the variant
// name when the row is for one variant only.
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

    static QString laundryStoredVariant(const QString& variantName);
    static QString laundryVariantFromStored(const QString& stored);

private:
    QString newId() const;
    AppDatabase& db_;
    std::function<QString()> uuid_;
};

}  // namespace qpos
