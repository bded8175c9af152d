/*
 * Holds the ingredients, day report, stock movements and costings of the coffee shop and passes
 * edits on to the repository after an access check. Loading runs on the calling thread, or through
 * a worker connection when a worker database is set; either way the held lists are replaced only
 * once all four reads have succeeded. Ingredient and stock edits write, reload and then announce a
 * new revision, while recipe saves announce it without loading. A revision that arrives during a
 * load is remembered in reloadAfterLoad_ and answered by one reload afterwards.
 */
#include "viewmodels/coffee_shop_viewmodel.h"

#include "local_db/worker_connection.h"
#include "repositories/coffee_branch_stock.h"
#include "repositories/coffee_shop_repository.h"
#include "repositories/permission_checker.h"
#include "utils/app_error.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/shown_text.h"
#include "viewmodels/access_context.h"
#include "viewmodels/route_catalog.h"
#include "viewmodels/route_gates.h"

namespace qpos {

const QString CoffeeShopViewModel::kSignInRequired = QStringLiteral("Sign in to manage the coffee shop.");
const QString CoffeeShopViewModel::kModuleOff = QStringLiteral("The Coffee Shop module is not enabled.");
const QString CoffeeShopViewModel::kStockNotAllowed = QStringLiteral("You do not have permission to adjust stock.");

// The start date is read through deps_, because the parameter has been moved from by then. This
// needs deps_ to be declared before selectedDate_ in the class. Without a clock the system clock
// is used.
CoffeeShopViewModel::CoffeeShopViewModel(Dependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      selectedDate_((deps_.clock ? *deps_.clock : Clock::system()).nowDateTime()) {}

// Only the date part of selectedDate_ counts, so any time within a day selects the same report.
QDateTime CoffeeShopViewModel::dayStart() const { return QDateTime(selectedDate_.date(), QTime(0, 0)); }

// The last millisecond of the same day, so the range does not touch the next day's midnight.
QDateTime CoffeeShopViewModel::dayEnd() const { return QDateTime(selectedDate_.date(), QTime(23, 59, 59, 999)); }

// Blocks until everything is read and lets exceptions through to the caller. An absent or invalid
// date keeps the day already selected. After a failure the earlier lists remain, but a newly given
// date stays selected.
void CoffeeShopViewModel::load(std::optional<QDateTime> date) {
    isLoading_ = true;
    emit changed();
    if (date && date->isValid()) selectedDate_ = *date;
    try {
        // Read into locals first: if a later read throws, the members still hold one complete
        // earlier set instead of a mix of old and new.
        auto ingredients = deps_.repository.getIngredients();
        auto report = deps_.repository.getReport(dayStart(), dayEnd());
        auto movements = deps_.repository.getStockMovements();
        auto costings = deps_.repository.getCostingReport();
        ingredients_ = std::move(ingredients);
        report_ = std::move(report);
        stockMovements_ = std::move(movements);
        productCostings_ = std::move(costings);
    } catch (...) {
        isLoading_ = false;
        emit changed();
        throw;
    }
    isLoading_ = false;
    // Reached only after a full load, so a failed one is not taken as up to date.
    revisions_.markCurrent();
    emit changed();
    // Set by reloadForRevision while this load was running. It is cleared before the reload is
    // queued, so one reload answers it however many revisions came in.
    if (reloadAfterLoad_) {
        reloadAfterLoad_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // load may throw, and an exception must not escape into Qt's event loop, so the
                // guard catches it here.
                runGuarded(
                    QStringLiteral("Coffee shop reload"), [this] { load(); }, FailureMode::DebugLine);
            },
            Qt::QueuedConnection);
    }
}

namespace {

// What one load reads.
struct CoffeeRead {
    QList<CoffeeIngredient> ingredients;
    CoffeeUsageReport report;
    QList<StockMovement> movements;
    QList<CoffeeProductCosting> costings;
};

// The branch as this thread found it, for a worker's copy of the repository,
// which only reads: a change of stock there is refused.
class BranchAsFound final : public CoffeeBranchStock {
public:
    explicit BranchAsFound(QString id) : id_(std::move(id)) {}
    // The only question this class answers. The id was taken before the worker started, so the
    // worker never asks the live branch object.
    QString currentBranchId() override { return id_; }
    double total(const QString&) override { throw refused(); }
    double adjust(const QString&, const QString&, const QString&, const QString&, double) override { throw refused(); }
    QList<QVariantMap> assignments(const QString&, double, double) override { throw refused(); }
    void saveAssignments(const QList<QVariantMap>&, const QString&) override { throw refused(); }

private:
    static AppError refused() { return AppError::state(QStringLiteral("Branch stock is not changed from a reader.")); }
    QString id_;
};

}  // namespace

// Reports through finished: an empty string for success, otherwise the text to show. On the worker
// path finished is not called when a newer load has taken over or the requester is gone. A null
// requester counts as gone, so pass a live object.
void CoffeeShopViewModel::loadInBackground(std::optional<QDateTime> date, QObject* requester,
                                           std::function<void(const QString& failure)> finished) {
    auto failed = [&finished](const std::exception& e) {
        if (finished) finished(shownErrorText(e));
    };
    if (workerDatabase_.isEmpty()) {
        try {
            load(date);
        } catch (const std::exception& e) {
            failed(e);
            return;
        }
        // Called outside the try block, so an exception thrown by the callback is not reported as
        // a failed load.
        if (finished) finished(QString());
        return;
    }
    QString branch;
    try {
        // The schema is brought up to date here, where writes belong.
        deps_.repository.ensureSchema();
        branch = deps_.repository.currentBranchId();
    } catch (const std::exception& e) {
        // Neither the selected date nor isLoading_ has been touched yet, so there is nothing to
        // undo before returning.
        failed(e);
        return;
    }
    if (date && date->isValid()) selectedDate_ = *date;
    isLoading_ = true;
    emit changed();
    // Only the newest ticket may store its result. If day A is asked for and then day B, a late
    // answer for A is dropped instead of replacing B.
    const quint64 ticket = backgroundLoads_.ask();
    QPointer<QObject> wants(requester);
    // Both outcome handlers call this first and stop on false. An outdated load leaves isLoading_
    // alone, because the newer one is still running. The newest clears it and starts any
    // remembered reload, even when its requester has gone.
    auto settle = [this, ticket, wants] {
        if (!backgroundLoads_.isNewest(ticket)) return false;
        isLoading_ = false;
        if (reloadAfterLoad_) {
            reloadAfterLoad_ = false;
            // Queued, so the handler that called this finishes storing its result before the next
            // load begins.
            QMetaObject::invokeMethod(this, [this] { reloadForRevision(); }, Qt::QueuedConnection);
        }
        return !wants.isNull();
    };
    runOnWorkerConnection(
        this, QStringLiteral("coffee shop load"), workerDatabase_,
        [branch, from = dayStart(), to = dayEnd()](AppDatabase& db) {
            // Runs on the worker with copies of the branch id and the day's bounds, its own
            // connection and its own repository; it must not touch members of the view model. The
            // branch object is declared before the reader that is given it, so it outlives it.
            BranchAsFound branches(branch);
            CoffeeShopRepository reader({.db = db, .branches = branches});
            CoffeeRead read;
            read.ingredients = reader.getIngredients();
            read.report = reader.getReport(from, to);
            read.movements = reader.getStockMovements();
            read.costings = reader.getCostingReport();
            return read;
        },
        [this, settle, finished](CoffeeRead read) {
            if (!settle()) return;
            ingredients_ = std::move(read.ingredients);
            report_ = std::move(read.report);
            stockMovements_ = std::move(read.movements);
            productCostings_ = std::move(read.costings);
            revisions_.markCurrent();
            // The lists are already replaced at this point, so the callback can read the new data;
            // the changed signal follows it.
            if (finished) finished(QString());
            emit changed();
        },
        [this, settle, finished](const AppError& e) {
            // A failure leaves the earlier lists and their revision mark as they were.
            if (!settle()) return;
            if (finished) finished(shownErrorText(e));
            emit changed();
        });
}

// Does not start a second load while one runs; the flag makes the running one follow up. The
// selected day is kept on both paths.
void CoffeeShopViewModel::reloadForRevision() {
    if (isLoading_) {
        reloadAfterLoad_ = true;
        return;
    }
    if (!workerDatabase_.isEmpty()) {
        // Passes itself as the requester, since a null one would have the result dropped.
        loadInBackground(std::nullopt, this);
        return;
    }
    load();
}

// Call this only after the write has gone through. An exception from here means that reading back
// failed, not that the change was lost.
void CoffeeShopViewModel::reloadAndBump() {
    try {
        load();
    } catch (...) {
        // The change is stored: the others hear of it, and this view model
        // takes the revision as a reason to try its load again.
        if (revisions_.controller()) revisions_.controller()->bump();
        throw;
    }
    revisions_.bumpOwn();
}

// A missing access context counts as not signed in. Once this returns, deps_.access is known not
// to be null, which the permission checks below rely on.
void CoffeeShopViewModel::requireCoffeeAccess() const {
    const AccessContext* a = deps_.access;
    if (!a || !a->isSignedIn()) throw AppError::state(kSignInRequired);
    if (decideGate(RouteGate::featureRoute(FeatureRoute::coffee), *a) != Refusal::None)
        throw AppError::state(kModuleOff);
}

void CoffeeShopViewModel::saveIngredient(const CoffeeIngredient& ingredient, const QList<QVariantMap>& assignments) {
    requireCoffeeAccess();
    deps_.repository.saveIngredient(ingredient, assignments);
    reloadAndBump();
}

void CoffeeShopViewModel::deleteIngredient(const CoffeeIngredient& ingredient) {
    requireCoffeeAccess();
    deps_.repository.deleteIngredient(ingredient);
    reloadAndBump();
}

// Needs the inventory permission on top of coffee access. Both are checked before the repository
// is called, so a refusal changes no stock.
void CoffeeShopViewModel::adjustIngredientStock(const CoffeeIngredient& ingredient, const QString& note,
                                                const QString& movementType, double quantity) {
    requireCoffeeAccess();
    if (!deps_.access->can(permission_keys::kAdjustInventory)) throw AppError::state(kStockNotAllowed);
    deps_.repository.adjustIngredientStock(ingredient, note, movementType, quantity);
    reloadAndBump();
}

// Announces the change without calling load, unlike the ingredient edits.
void CoffeeShopViewModel::saveRecipe(const QList<CoffeeRecipeItem>& items, const QString& productId) {
    requireCoffeeAccess();
    deps_.repository.saveRecipe(items, productId);
    revisions_.bumpOwn();
}

QList<CoffeeRecipeItem> CoffeeShopViewModel::getRecipe(const QString& productId) {
    return deps_.repository.getRecipe(productId);
}

QList<QVariantMap> CoffeeShopViewModel::ingredientBranchAssignments(const CoffeeIngredient& ingredient) {
    return deps_.repository.ingredientBranchAssignments(ingredient);
}

// Asks the very check the edits use and returns its message instead of throwing, so what the
// screen offers and what an edit accepts follow one rule. Empty means allowed.
QString CoffeeShopViewModel::manageRefusal() const {
    try {
        requireCoffeeAccess();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

bool CoffeeShopViewModel::canManage() const { return manageRefusal().isEmpty(); }

bool CoffeeShopViewModel::canAdjustStock() const {
    // canManage must come first: it is false when there is no access context, which keeps the
    // second half from using a null pointer.
    return canManage() && deps_.access->can(permission_keys::kAdjustInventory);
}

// Differs from saveRecipe only in the keep option handed to the repository; the access check and
// the announcement are the same.
void CoffeeShopViewModel::saveRecipeKeepingDisabled(const QList<CoffeeRecipeItem>& items, const QString& productId) {
    requireCoffeeAccess();
    deps_.repository.saveRecipe(items, productId, CoffeeShopRepository::DisabledRows::keep);
    revisions_.bumpOwn();
}

}  // namespace qpos
