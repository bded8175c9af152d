#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "models/product.h"
#include "models/stock_movement.h"
#include "repositories/inventory_repository.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/stock_report.h"

namespace qpos {

class AppRefreshController;
class Clock;

// The stock movement log for a list view, newest first, read from the
// database a page at a time as the view scrolls: the whole log is listed
// without ever being held in memory at once.
class StockMovementListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;
    enum Roles { TypeRole = Qt::UserRole + 1, NoteRole, QuantityRole, CreatedAtRole };

    explicit StockMovementListModel(InventoryRepository& repository, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Every movement of the log (not only the rows fetched so far).
    int totalCount() const { return total_; }
    const StockMovement& movementAt(int row) const { return rows_.at(row); }
    // Starts again from the newest row with the log's current size.
    void reload();

private:
    InventoryRepository& repository_;
    QList<StockMovement> rows_;
    int total_ = 0;
};

// Behind the inventory screen: the low-stock list, the movement log (as a
// paged model), the day's adjustment count and the stock report's period
// totals, all summed by the database, and the manual stock changes.
//
// A load that fails clears both busy flags and keeps its message in
// errorMessage() for the screen to show with a retry. A stock change needs
// "inventory.adjust" (checked by the repository) and, while the compliance
// configuration asks for it, a manager's approval of the "inventory_adjustment"
// action (checked here before anything is written).
class InventoryViewModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        InventoryRepository& repository;
        const Clock* clock = nullptr;  // default: Clock::system()
        // Whether a manual change needs a manager's approval now; none: never.
        std::function<bool()> approvalRequired{};
        // Approves one change with a manager PIN; false when refused.
        std::function<bool(const QString& pin, const QString& reason)> approve{};
        // Works out approve()'s PIN derivations elsewhere, then runs `then`
        // on guard's thread while the guard lives; none: `then` runs at once.
        std::function<void(QObject* guard, const QString& pin, std::function<void()> then)> prepareApproval{};
    };

    explicit InventoryViewModel(Dependencies deps, QObject* parent = nullptr);

    const QList<Product>& lowStockProducts() const { return lowStock_; }
    StockMovementListModel* movements() { return &movements_; }
    int movementCount() const { return movements_.totalCount(); }
    // Movements of today whose type contains "adjust".
    int adjustmentsToday() const { return adjustmentsToday_; }
    bool isLoading() const { return isLoading_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isSaving() const { return isSaving_; }
    bool hasData() const { return movementCount() > 0 || !lowStock_.isEmpty(); }
    const QString& errorMessage() const { return error_; }
    bool needsApproval() const;

    // Reloads the lists; returns at once (false) while a load runs. False
    // when the load failed (see errorMessage()).
    bool load();

    // Applies one manual change through the repository, then reloads and
    // bumps the refresh signal. movementId is the change's idempotency key
    // (the dialog takes one when it opens), so a repeated save writes
    // nothing. Refused while another change is being saved, without the
    // approval the settings ask for, or without the right. False when the
    // key was already used.
    bool applyStockChange(const Product& product, const QString& type, double quantity, const QString& note,
                          const QString& movementId = {}, const QString& managerPin = {});
    // applyStockChange once the manager PIN the change needs has been
    // prepared (Dependencies::prepareApproval); `answered` gets a null
    // pointer when the change went through (or its key was already used) and
    // the refusal or failure otherwise, on guard's thread while the guard
    // lives. Nothing runs once the guard is gone.
    void applyStockChangeWhenPrepared(QObject* guard, const Product& product, const QString& type, double quantity,
                                      const QString& note, const QString& movementId, const QString& managerPin,
                                      std::function<void(std::exception_ptr failure)> answered);

    // The stock report's "stock_in"/"stock_out" sums of the period, by
    // product id and by coffee ingredient id; kept until the next load.
    const QHash<QString, stock_report::Totals>& productTotals(stock_report::Range range);
    const QHash<QString, stock_report::Totals>& ingredientTotals(stock_report::Range range);
    // The coffee-shop ingredients of the last load.
    const QList<stock_report::Ingredient>& ingredients() const { return ingredients_; }

    // The refresh revision this view model follows (RevisionFollower's rules).
    RevisionFollower& revisions() { return revisions_; }
    int lastRevision() const { return revisions_.seenRevision(); }

signals:
    void changed();

private:
    void bumpAfterLocalWrite();
    QDateTime now() const;

    Dependencies deps_;
    StockMovementListModel movements_;
    QList<Product> lowStock_;
    QList<stock_report::Ingredient> ingredients_;
    int adjustmentsToday_ = 0;
    using TotalsCache = QHash<int, QHash<QString, stock_report::Totals>>;
    using TotalsQuery = QHash<QString, stock_report::Totals> (InventoryRepository::*)(const QString&, const QString&);
    const QHash<QString, stock_report::Totals>& cachedTotals(TotalsCache& cache, stock_report::Range range,
                                                             TotalsQuery query);
    TotalsCache productTotals_;
    TotalsCache ingredientTotals_;
    bool isLoading_ = false;
    bool isRefreshing_ = false;
    bool isSaving_ = false;
    QString error_;
    RevisionFollower revisions_{[this] { load(); }};
};

}  // namespace qpos

namespace qpos::stock_adjustment {

// The dialog's actions: label and stored movement type, in menu order.
struct ActionEntry {
    QString label;
    QString type;
};
const QList<ActionEntry>& actions();
// "Set Final Stock" for an adjustment, else "Quantity".
QString quantityLabel(const QString& type);
// The typed quantity (utils/typed_number.h); NaN when blank or it does not
// read, which the stock change refuses ("Quantity must be a number.") instead
// of setting the stock to 0.
double quantityFromText(const QString& text);
// The trimmed note, or "Manual inventory update" when that is empty.
QString noteOrDefault(const QString& text);

}  // namespace qpos::stock_adjustment
