#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace qpos {

class CoffeeShopRepository;
class CoffeeShopViewModel;
class LaundryRepository;
class LaundryViewModel;

// The coffee and laundry recipes of one product as the product form edits
// them, kept by the two modules themselves: the active ingredients and
// supplies to choose from and the product's stored rows come from the
// modules' reads (rows whose ingredient or supply is gone are not offered),
// and a save is the module's own recipe save (the coffee module costs each
// row in its ingredient's costing unit and sends the recipe to the backend;
// both guard the change and raise the refresh signal).
//
// A module answers nothing while it is not offered to the signed-in user
// (its accessor gives no store): the form then reads no recipe of it and
// stores none, so a shop without the module never makes its parts.
class ProductFormRecipes {
public:
    struct Source {
        QString id{};
        QString name{};
        QString unit{};
    };
    struct Line {
        QString sourceId{};  // ingredient or supply id
        double quantity = 0;
        QString variantName{};  // "" for every variant
    };
    struct Coffee {
        CoffeeShopRepository* store = nullptr;
        CoffeeShopViewModel* viewModel = nullptr;
    };
    struct Laundry {
        LaundryRepository* store = nullptr;
        LaundryViewModel* viewModel = nullptr;
    };
    struct Modules {
        std::function<Coffee()> coffee{};
        std::function<Laundry()> laundry{};
    };

    explicit ProductFormRecipes(Modules modules);

    QList<Source> activeCoffeeIngredients() const;
    QList<Source> activeLaundrySupplies() const;
    QList<Line> coffeeRecipe(const QString& productId) const;
    QList<Line> laundryRecipe(const QString& productId) const;
    // Replace the product's whole recipe; an empty list clears it. Failures
    // (a refusal of the module, the database) reach the caller.
    void saveCoffeeRecipe(const QString& productId, const QList<Line>& lines);
    void saveLaundryRecipe(const QString& productId, const QList<Line>& lines);

private:
    Coffee coffee() const;
    Laundry laundry() const;
    Modules modules_;
};

}  // namespace qpos
