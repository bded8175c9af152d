#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "models/coffee_ingredient.h"
#include "models/coffee_usage_report.h"
#include "models/stock_movement.h"
#include "utils/worker.h"
#include "viewmodels/revision_follower.h"

namespace qpos {

class AccessContext;
class Clock;
class CoffeeShopRepository;

// Behind the coffee screen and its dialogs, and the product form's coffee
// recipe: the active ingredients with the current branch's stock, the usage
// report of the selected day, the coffee stock movements and the product
// costings.
//
// Changes go to the repository, then the view model reloads and bumps the
// refresh revision (as its own: it does not reload for it again; a reload
// that failed after a stored change bumps a plain revision instead). They need
// a signed-in user for whom the coffee shop module is on (the user's module
// and the store's switch, as the coffee route asks); a stock change also
// needs "inventory.adjust". Refusals and repository failures reach the
// caller with nothing reloaded or bumped.
//
// Revisions are followed through RevisionFollower: 0 and a revision already
// seen do nothing; one that arrives while a load runs is remembered and
// loads once when that load has ended.
class CoffeeShopViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        CoffeeShopRepository& repository;
        // Who is signed in and what is switched on; none: every change is refused.
        const AccessContext* access = nullptr;
        const Clock* clock = nullptr;  // default: Clock::system()
    };
    explicit CoffeeShopViewModel(Dependencies deps, QObject* parent = nullptr);

    static const QString kSignInRequired;   // "Sign in to manage the coffee shop."
    static const QString kModuleOff;        // "The Coffee Shop module is not enabled."
    static const QString kStockNotAllowed;  // "You do not have permission to adjust stock."

    // None until the first load has completed.
    const std::optional<CoffeeUsageReport>& report() const { return report_; }
    const QList<CoffeeIngredient>& ingredients() const { return ingredients_; }
    const QList<CoffeeProductCosting>& productCostings() const { return productCostings_; }
    const QList<StockMovement>& stockMovements() const { return stockMovements_; }
    bool isLoading() const { return isLoading_; }
    // The day of the usage report: the moment of construction until a load
    // is given a date.
    const QDateTime& selectedDate() const { return selectedDate_; }
    // The report's bounds for the selected day: local midnight and 23:59:59.999.
    QDateTime dayStart() const;
    QDateTime dayEnd() const;

    // Reloads the four reads for the given day (kept as the selected day) or
    // the selected one. A failed read passes on to the caller; the lists and
    // the report keep their previous values and the loading flag clears.
    void load(std::optional<QDateTime> date = std::nullopt);
    // The database file a worker opens its own connection to for
    // loadInBackground; empty (the default): loadInBackground is load().
    void setWorkerDatabase(QString path) { workerDatabase_ = std::move(path); }
    bool loadsInBackground() const { return !workerDatabase_.isEmpty(); }
    // load()'s four reads on a worker's own connection (the schema check and
    // the current branch stay on this thread): the loading flag is announced
    // at once, the lists and the report change together when the answer
    // arrives. Only the newest load counts, and only while `requester` still
    // exists (a closed screen's answer is dropped and the lists stay as they
    // were). `finished` gets the failure's text, empty on success, before
    // the closing notification.
    void loadInBackground(std::optional<QDateTime> date, QObject* requester,
                          std::function<void(const QString& failure)> finished = {});

    void saveIngredient(const CoffeeIngredient& ingredient, const QList<QVariantMap>& assignments = {});
    void deleteIngredient(const CoffeeIngredient& ingredient);
    void adjustIngredientStock(const CoffeeIngredient& ingredient, const QString& note, const QString& movementType,
                               double quantity);
    // Saves and bumps without reloading (the recipe sheet loads itself).
    void saveRecipe(const QList<CoffeeRecipeItem>& items, const QString& productId);
    QList<CoffeeRecipeItem> getRecipe(const QString& productId);
    QList<QVariantMap> ingredientBranchAssignments(const CoffeeIngredient& ingredient);

    RevisionFollower& revisions() { return revisions_; }

    // Whether the signed-in user may add, edit and delete ingredients and
    // save recipes (the checks the changes make), and may change stock too.
    bool canManage() const;
    bool canAdjustStock() const;
    // Why a change would be refused (the changes' own message); empty when allowed.
    QString manageRefusal() const;
    // The recipe builder's save: replaces the product's enabled rows and
    // keeps its disabled ones; bumps without reloading.
    void saveRecipeKeepingDisabled(const QList<CoffeeRecipeItem>& items, const QString& productId);

signals:
    void changed();

private:
    void requireCoffeeAccess() const;
    void reloadForRevision();
    void reloadAndBump();

    Dependencies deps_;
    std::optional<CoffeeUsageReport> report_;
    QList<CoffeeIngredient> ingredients_;
    QList<CoffeeProductCosting> productCostings_;
    QList<StockMovement> stockMovements_;
    bool isLoading_ = false;
    bool reloadAfterLoad_ = false;
    QDateTime selectedDate_;
    QString workerDatabase_;
    NewestAnswer backgroundLoads_;
    RevisionFollower revisions_{[this] { reloadForRevision(); }};
};

}  // namespace qpos
