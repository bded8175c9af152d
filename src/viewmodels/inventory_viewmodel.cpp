/*
 * Feeds the inventory screen with a paged movement log, stock lists and period totals, and carries
 * out manual stock changes. load() refreshes the lists and empties the totals caches, which
 * cachedTotals() fills again when a period is asked for. A stock change passes the saving check,
 * then the approval, then the repository, and ends with a reload and a revision bump. Failed reads
 * are kept as a message or logged, while refused or failed changes are thrown, or handed to the
 * callback in the prepared variant.
 */
#include "viewmodels/inventory_viewmodel.h"

#include <limits>

#include <cmath>

#include "services/app_refresh_controller.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/number_text.h"
#include "utils/shown_text.h"
#include "utils/typed_number.h"

namespace qpos {

StockMovementListModel::StockMovementListModel(InventoryRepository& repository, QObject* parent)
    : QAbstractListModel(parent), repository_(repository) {}

int StockMovementListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StockMovementListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const StockMovement& m = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return m.productName;
    case TypeRole: return m.type;
    case NoteRole: return m.note;
    case QuantityRole: return m.quantity;
    case CreatedAtRole: return m.createdAt;
    default: return {};
    }
}

// Compares the rows held with the size of the log taken at the last reload, so a view keeps asking
// until both are equal.
bool StockMovementListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && rows_.size() < total_;
}

void StockMovementListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // The number of rows held is also the offset of the next page, so rows_ must stay an unbroken
    // run from the start of the log. A log of 450 arrives as 200, 200 and 50 rows. Reading before
    // beginInsertRows() means a read that throws leaves the model unchanged.
    const QList<StockMovement> page = repository_.getMovementsPage(static_cast<int>(rows_.size()), kPageSize);
    if (page.isEmpty()) {
        // The log shrank under us (a restore): stop asking for more.
        total_ = static_cast<int>(rows_.size());
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The last row is inclusive, hence the -1: 50 rows added to 200 are rows 200 to 249.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    rows_.append(page);
    endInsertRows();
}

void StockMovementListModel::reload() {
    const int total = repository_.movementCount();
    // Both reads come before beginResetModel(), so a failure cannot leave views stuck in a
    // half-finished reset, and the old rows stay.
    QList<StockMovement> first = repository_.getMovementsPage(0, kPageSize);
    beginResetModel();
    total_ = total;
    rows_ = std::move(first);
    endResetModel();
}

InventoryViewModel::InventoryViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), movements_(deps_.repository, this) {}

QDateTime InventoryViewModel::now() const {
    const Clock& clock = deps_.clock ? *deps_.clock : Clock::system();
    return clock.nowDateTime();
}

bool InventoryViewModel::needsApproval() const { return deps_.approvalRequired && deps_.approvalRequired(); }

bool InventoryViewModel::load() {
    if (isLoading_ || isRefreshing_) return false;
    // Decides which busy flag is raised: isLoading_ when there is nothing to show yet,
    // isRefreshing_ when earlier data can stay on screen meanwhile.
    const bool shown = hasData();
    isLoading_ = !shown;
    isRefreshing_ = shown;
    revisions_.markCurrent();
    emit changed();
    bool ok = true;
    try {
        movements_.reload();
        const auto today = stock_report::windowFor(stock_report::Range::today, now());
        adjustmentsToday_ = deps_.repository.countAdjustmentsBetween(LocalTimestamp(today.start).toIso(),
                                                                     LocalTimestamp(today.end).toIso());
        lowStock_ = deps_.repository.getLowStockProducts();
        ingredients_ = deps_.repository.getCoffeeIngredients();
        // Reached only when all the reads above succeeded; after a failed load the cached totals
        // and any earlier error message are not cleared. Emptying both caches makes the next
        // report query the database again.
        productTotals_.clear();
        ingredientTotals_.clear();
        error_.clear();
    } catch (const std::exception& e) {
        error_ = shownErrorText(e);
        qCWarning(lcDb).noquote() << "Inventory load failed:" << error_;
        ok = false;
    }
    isLoading_ = false;
    isRefreshing_ = false;
    emit changed();
    return ok;
}

bool InventoryViewModel::applyStockChange(const Product& product, const QString& type, double quantity,
                                          const QString& note, const QString& movementId, const QString& managerPin) {
    if (isSaving_) throw AppError::state(QStringLiteral("A stock change is already being saved."));
    isSaving_ = true;
    emit changed();
    // Clears the flag and signals on every way out: success, a used key, or an exception from the
    // approval or the repository. It is set up after the check above, so a refused second call
    // does not release the first one's flag.
    struct SavingGuard {
        InventoryViewModel* vm;
        ~SavingGuard() {
            vm->isSaving_ = false;
            emit vm->changed();
        }
    } guard{this};

    // Approval is settled before the repository is called, so a refusal writes nothing. If
    // approval is required but no approve callback was given, the change is refused.
    if (needsApproval()) {
        if (managerPin.trimmed().isEmpty()) throw AppError::state(QStringLiteral("Manager PIN is required."));
        if (!deps_.approve || !deps_.approve(managerPin, note))
            throw AppError::state(QStringLiteral("Manager approval failed. Check the PIN."));
    }
    const bool applied = deps_.repository.applyStockChange(product, type, quantity, note, movementId);
    // Nothing was written for a key already used, so there is nothing to reload or announce.
    if (!applied) return false;
    // The result is ignored on purpose of the return value's meaning: the change is already
    // stored, so true is returned even if the reload fails, and that failure is found in
    // errorMessage().
    load();
    bumpAfterLocalWrite();
    return true;
}

void InventoryViewModel::applyStockChangeWhenPrepared(QObject* guard, const Product& product, const QString& type,
                                                      double quantity, const QString& note, const QString& movementId,
                                                      const QString& managerPin,
                                                      std::function<void(std::exception_ptr)> answered) {
    // The work may run after this call has returned, so the lambda copies its arguments and
    // watches the view model through a QPointer, which becomes null when the object is destroyed.
    // In that case `answered` receives an error.
    QPointer<InventoryViewModel> self(this);
    auto apply = [self, product, type, quantity, note, movementId, managerPin, answered] {
        std::exception_ptr failure;
        try {
            if (!self) throw AppError::state(QStringLiteral("Stock change failed."));
            // The bool result is dropped, which is why a key already used is answered with a null
            // pointer, like a success.
            self->applyStockChange(product, type, quantity, note, movementId, managerPin);
        } catch (...) {
            failure = std::current_exception();
        }
        if (answered) answered(failure);
    };
    // Preparation is skipped where it would serve nothing: a save is running or the PIN is blank,
    // which applyStockChange() refuses by itself, no approval is needed, or no preparer was given.
    // `answered` is then called before this method returns.
    if (isSaving_ || !deps_.prepareApproval || managerPin.trimmed().isEmpty() || !needsApproval()) {
        apply();
        return;
    }
    deps_.prepareApproval(guard, managerPin, std::move(apply));
}

const QHash<QString, stock_report::Totals>& InventoryViewModel::productTotals(stock_report::Range range) {
    return cachedTotals(productTotals_, range, &InventoryRepository::movementTotalsBetween);
}

const QHash<QString, stock_report::Totals>& InventoryViewModel::ingredientTotals(stock_report::Range range) {
    return cachedTotals(ingredientTotals_, range, &InventoryRepository::coffeeMovementTotalsBetween);
}

// Runs the query at most once per period between cache clears; `query` is the repository method
// that tells products from ingredients. The returned reference points into the cache, so do not
// keep it across a load(), which empties it.
const QHash<QString, stock_report::Totals>& InventoryViewModel::cachedTotals(TotalsCache& cache,
                                                                             stock_report::Range range,
                                                                             TotalsQuery query) {
    const int key = static_cast<int>(range);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const auto w = stock_report::windowFor(range, now());
        QHash<QString, stock_report::Totals> totals;
        try {
            totals = (deps_.repository.*query)(LocalTimestamp(w.start).toIso(), LocalTimestamp(w.end).toIso());
        } catch (const std::exception& e) {
            // The report then shows zero totals; the next load tries again.
            qCWarning(lcDb).noquote() << "Stock report totals failed:" << errorText(e);
        }
        // Inserted after a failed query as well, as an empty table, so asking for the same period
        // again does not repeat the query until the cache is cleared.
        it = cache.insert(key, std::move(totals));
    }
    return it.value();
}

void InventoryViewModel::bumpAfterLocalWrite() { revisions_.bumpOwn(); }

}  // namespace qpos

namespace qpos::stock_adjustment {

const QList<ActionEntry>& actions() {
    static const QList<ActionEntry> entries{{QStringLiteral("Stock In"), movement_types::kStockIn},
                                            {QStringLiteral("Stock Out"), movement_types::kStockOut},
                                            {QStringLiteral("Adjustment"), movement_types::kAdjustment}};
    return entries;
}

// For an adjustment the typed number is the stock to end up with; for the other types it is the
// amount moved.
QString quantityLabel(const QString& type) {
    return type == movement_types::kAdjustment ? QStringLiteral("Set Final Stock") : QStringLiteral("Quantity");
}

double quantityFromText(const QString& text) {
    // An empty field is a count of nothing (setting the final stock to 0); text that is no number is refused.
    if (text.trimmed().isEmpty()) return 0.0;
    // NaN keeps unreadable text apart from a real 0, which would be a valid final stock.
    return readTypedNumber(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The result is never empty, so a change saved with it has a note; applyStockChange() also passes
// that note to the approval as its reason.
QString noteOrDefault(const QString& text) {
    const QString note = text.trimmed();
    return note.isEmpty() ? QStringLiteral("Manual inventory update") : note;
}

}  // namespace qpos::stock_adjustment
