/*
 * Keeps the filtered sales list: one query built from search text, category and period drives the
 * totals, the category figures and the rows, which reach views through a list model page by page.
 * With a background reader, a request takes a ticket and its callbacks drop an answer whose ticket
 * is no longer the newest; without one, the same members are filled on the calling thread. Further
 * pages are guarded by listGeneration_ instead, as they continue one particular list. cursor_,
 * page_ and listEnded_ move together, in takeFirstPage for a new list and in appendPage for a
 * following page.
 */
#include "viewmodels/sales_viewmodel.h"

#include <QLoggingCategory>
#include <limits>

#include "local_db/worker_connection.h"
#include "repositories/transaction_repository.h"
#include "utils/app_error.h"
#include "utils/app_formatters.h"
#include "utils/clock.h"

namespace qpos {

Q_LOGGING_CATEGORY(lcSalesHistory, "qpos.sales_history")

namespace rules = sales_history_rules;

SalesViewModel::SalesViewModel(TransactionRepository& repository, const Clock* clock, QObject* parent)
    : QObject(parent), repository_(repository), clock_(clock), model_(new SalesHistoryListModel(*this)) {
    // The model is created without a parent, so ownership is given here: it is deleted with the
    // view model.
    model_->setParent(this);
}

SalesViewModel::~SalesViewModel() = default;

QDateTime SalesViewModel::now() const { return (clock_ ? *clock_ : Clock::system()).nowDateTime(); }

// Worked out anew at each call, so a relative period such as today moves on with the clock.
SalesWindow SalesViewModel::window() const { return rules::windowFor(filter_, now(), customRange_); }

SalesHistoryQuery SalesViewModel::currentQuery() const {
    SalesHistoryQuery q;
    q.search = rules::searchKey(query_);
    q.window = window();
    // The "all" choice is not a category of its own: q.category stays unset and the query is not
    // narrowed.
    if (categoryFilter_ != rules::kAllCategories) q.category = categoryFilter_;
    return q;
}

SalesHistoryQuery SalesViewModel::todayQuery() const {
    SalesHistoryQuery today;
    today.window = rules::windowFor(rules::kToday, now(), std::nullopt);
    today.completedOnly = true;
    return today;
}

// The request is a copy of the filters as they stand now, so the worker never reads members that
// this thread may change meanwhile.
bool SalesViewModel::readInBackground(bool categories, bool today) {
    if (!backgroundRead_) return false;
    ReadRequest request{.list = currentQuery()};
    if (categories) request.categories = window();
    if (today) request.today = todayQuery();
    request.figures = !figureFollowers_.isEmpty();
    request.page = pageDatabase_.isEmpty();
    const quint64 ticket = answers_.ask();
    // Figures have their own ticket because readFigures can ask for newer ones without replacing
    // the list; this answer's totals and rows then still count while its figures are dropped.
    const std::optional<quint64> figureTicket =
        request.figures ? std::optional<quint64>(figureAnswers_.ask()) : std::nullopt;
    loading_ = true;
    totalsPending_ = true;
    // Pages still being read continue the list being left: they are dropped.
    ++listGeneration_;
    // A dropped page read returns before it clears this flag, so it is cleared here; left set, it
    // would make readNextPage refuse every page of the new list.
    pageReading_ = false;
    emit changed();
    if (!request.page) readFirstPage(ticket, request.list);
    runOnWorker(
        this, QStringLiteral("sales history read"), [read = backgroundRead_, request] { return read(request); },
        [this, ticket, figureTicket, withPage = request.page](ReadAnswer answer) {
            if (!answers_.isNewest(ticket)) return;
            if (answer.figures && figureTicket && figureAnswers_.isNewest(*figureTicket)) {
                figures_ = std::move(*answer.figures);
                figuresError_.clear();
            }
            if (answer.categories) {
                categorySummaries_ = std::move(*answer.categories);
                const QString before = categoryFilter_;
                keepCategoryFilterValid();
                // The chosen category left the period: the list is read again without it.
                if (before != categoryFilter_ && readInBackground(false, false)) return;
            }
            if (answer.today) today_ = std::move(*answer.today);
            totals_ = answer.totals;
            totalsPending_ = false;
            // Without a page in the answer, readFirstPage delivers the rows and ends loading_
            // under the same ticket, in whichever order the two reads finish.
            if (withPage) {
                takeFirstPage(std::move(answer.page));
                loading_ = false;
                emit listReset();
            }
            loadError_.clear();
            emit changed();
        },
        [this, ticket, figureTicket](const QString& error) {
            // A failed read leaves the rows and totals already held in place and records the error
            // beside them; only the figures are cleared.
            if (!answers_.isNewest(ticket)) return;
            if (figureTicket && figureAnswers_.isNewest(*figureTicket)) {
                figures_.reset();
                figuresError_ = error;
            }
            loading_ = false;
            totalsPending_ = false;
            loadError_ = error;
            qCWarning(lcSalesHistory) << "sales history read failed:" << loadError_;
            emit changed();
        });
    return true;
}

// Shares the ticket of the background read started with it, so one newer request outdates both.
void SalesViewModel::readFirstPage(quint64 ticket, const SalesHistoryQuery& query) {
    runOnWorkerConnection(
        this, QStringLiteral("sales history first page"), pageDatabase_,
        [query, clock = clock_](AppDatabase& db) {
            // The repository is built on the worker's own connection; repository_ stays with this
            // thread.
            return TransactionRepository(TransactionRepository::Dependencies{.db = db, .clock = clock})
                .getSalesHistoryPageAfter(query, std::nullopt, kPageSize);
        },
        [this, ticket](SalesHistoryPage page) {
            if (!answers_.isNewest(ticket)) return;
            // An empty first page is an empty list: its totals are known.
            if (page.rows.isEmpty()) totals_ = {};
            takeFirstPage(std::move(page));
            loading_ = false;
            loadError_.clear();
            emit listReset();
            emit changed();
        },
        [this, ticket](const AppError& error) {
            if (!answers_.isNewest(ticket)) return;
            loading_ = false;
            loadError_ = error.message();
            qCWarning(lcSalesHistory) << "sales history page read failed:" << loadError_;
            emit changed();
        });
}

void SalesViewModel::takeFirstPage(SalesHistoryPage page) {
    ++listGeneration_;
    pageReading_ = false;
    // A page of 99 rows ends the list, while one of 100 may have more behind it. A list of exactly
    // 100 is therefore not marked ended here, and canFetchMore settles it by the count.
    listEnded_ = page.rows.size() < kPageSize;
    cursor_ = std::move(page.last);
    page_ = std::move(page.rows);
}

void SalesViewModel::reloadList() {
    if (readInBackground(false, false)) return;
    const SalesHistoryQuery q = currentQuery();
    if (figureFollowers_.isEmpty()) {
        totals_ = repository_.getSalesHistoryTotals(q);
    } else {
        // Followed figures come with the totals, from one grouped statement.
        figureAnswers_.forget();
        try {
            figures_ = repository_.getSalesHistoryFigures(q, &totals_);
            figuresError_.clear();
        } catch (const std::exception& e) {
            figures_.reset();
            figuresError_ = errorText(e);
            // Rethrown because the totals were to come from the same statement: the first page
            // must not be taken as a loaded list without them.
            throw;
        }
    }
    takeFirstPage(repository_.getSalesHistoryPageAfter(q, std::nullopt, kPageSize));
    emit listReset();
}

void SalesViewModel::loadTransactions() {
    revisions_.markCurrent();
    if (readInBackground(true, true)) return;
    loading_ = true;
    emit changed();
    // Clears loading_ and notifies on every way out, also when a repository call below throws.
    struct Done {
        SalesViewModel* vm;
        ~Done() {
            vm->loading_ = false;
            emit vm->changed();
        }
    } done{this};
    // The categories come before the list: a chosen category missing from the period is reset
    // first, and reloadList then queries with the corrected filter.
    categorySummaries_ = repository_.getCategorySalesSummariesIn(window());
    keepCategoryFilterValid();
    reloadList();
    today_ = repository_.getSalesHistoryPage(todayQuery(), 0, std::numeric_limits<int>::max());
    loadError_.clear();
}

// Reads on this thread even when a background reader is set, so selectedTransaction() is current
// on return.
void SalesViewModel::selectTransaction(const QString& saleId) {
    selected_ = repository_.getTransactionBundle(saleId);
    emit changed();
}

void SalesViewModel::reloadSelectedTransaction() {
    // The id is copied first, since the reload emits changed() and a slot may alter the selection;
    // the sale selected at the start is the one read again.
    const std::optional<QString> id = selected_ ? std::optional<QString>(selected_->transaction.id) : std::nullopt;
    loadTransactions();
    if (id) selectTransaction(*id);
}

// The catches serve reads on this thread. With a background reader loadTransactions returns before
// the read is done, and its failure reaches loadError_ through the callback in readInBackground.
void SalesViewModel::reloadForRevision() {
    try {
        loadTransactions();
    } catch (const AppError& e) {
        loadError_ = e.message();
        qCWarning(lcSalesHistory) << "sales history reload failed:" << loadError_;
        emit changed();
    } catch (const std::exception& e) {
        loadError_ = QString::fromUtf8(e.what());
        qCWarning(lcSalesHistory) << "sales history reload failed:" << loadError_;
        emit changed();
    }
}

// Judges by categorySummaries_, so it must run after they are replaced. Callers that have already
// read the list compare the filter before and after to see whether it must be read again.
void SalesViewModel::keepCategoryFilterValid() {
    if (!categoryOptions().contains(categoryFilter_)) categoryFilter_ = rules::kAllCategories;
}

void SalesViewModel::refreshCategorySummaries() {
    if (readInBackground(true, false)) return;
    categorySummaries_ = repository_.getCategorySalesSummariesIn(window());
    const QString before = categoryFilter_;
    keepCategoryFilterValid();
    // The list was read with a category the period does not have, so it is read once more without
    // it.
    if (before != categoryFilter_) reloadList();
    emit changed();
}

void SalesViewModel::setFilter(const QString& period) {
    filter_ = period;
    if (readInBackground(true, false)) return;  // the list and the period's categories in one read
    // On this thread the list is shown first, still under the old category;
    // refreshCategorySummaries then reads it again only if that category is gone.
    reloadList();
    emit changed();
    refreshCategorySummaries();
}

void SalesViewModel::setCategoryFilter(const QString& category) {
    categoryFilter_ = category;
    reloadList();
    emit changed();
}

void SalesViewModel::setQuery(const QString& text) {
    query_ = text;
    reloadList();
    emit changed();
}

// Range and period are both set before the read, as window() uses them together.
void SalesViewModel::setCustomRange(const DayRange& range) {
    customRange_ = range;
    filter_ = rules::kCustom;
    if (readInBackground(true, false)) return;
    reloadList();
    emit changed();
    refreshCategorySummaries();
}

// A follower already in the set is ignored, so it is connected once. Its removal on destruction
// leaves no dangling pointer, and once the set is empty new lists are read without figures.
void SalesViewModel::followFigures(QObject* follower) {
    if (!follower || figureFollowers_.contains(follower)) return;
    figureFollowers_.insert(follower);
    connect(follower, &QObject::destroyed, this, [this, follower] { figureFollowers_.remove(follower); });
    readFigures();
}

// keep and fail serve both ways of reading: a worker calls back later, when the ticket may be
// outdated, while the direct read calls them at once.
void SalesViewModel::readFigures() {
    const SalesHistoryQuery query = currentQuery();
    const quint64 ticket = figureAnswers_.ask();
    auto keep = [this, ticket](SalesHistoryFigures figures) {
        if (!figureAnswers_.isNewest(ticket)) return;
        figures_ = std::move(figures);
        figuresError_.clear();
        emit changed();
    };
    auto fail = [this, ticket](const QString& error) {
        if (!figureAnswers_.isNewest(ticket)) return;
        // Figures of another list would mislead: none are shown.
        figures_.reset();
        figuresError_ = error.isEmpty() ? QStringLiteral("The figures could not be read.") : error;
        qCWarning(lcSalesHistory) << "sales figures read failed:" << figuresError_;
        emit changed();
    };
    if (backgroundFigures_) {
        runOnWorker(
            this, QStringLiteral("sales figures read"), [read = backgroundFigures_, query] { return read(query); },
            keep, fail);
        return;
    }
    SalesHistoryFigures figures;
    // Only the read is inside the try, so an exception from a slot of changed() is not reported as
    // a failed read.
    try {
        figures = repository_.getSalesHistoryFigures(query, nullptr);
    } catch (const std::exception& e) {
        fail(errorText(e));
        return;
    }
    keep(std::move(figures));
}

// While totals are pending, the count still belongs to the last list, so only listEnded_ decides.
// Afterwards the count does too: with 200 sales, two full pages leave listEnded_ false, but 200 <
// 200 stops a needless third read.
bool SalesViewModel::canFetchMore() const {
    if (listEnded_) return false;
    return totalsPending_ || page_.size() < totals_.count;
}

SalesHistoryPage SalesViewModel::fetchPage() const {
    if (!canFetchMore()) return {};
    return repository_.getSalesHistoryPageAfter(currentQuery(), cursor_, kPageSize);
}

void SalesViewModel::appendPage(const SalesHistoryPage& page) {
    listEnded_ = page.rows.size() < kPageSize;
    // A page without a cursor keeps the old one, so the position in the list is not lost.
    if (page.last) cursor_ = page.last;
    page_ += page.rows;
}

bool SalesViewModel::readNextPage(std::function<void(SalesHistoryPage)> take) {
    if (pageDatabase_.isEmpty()) return false;
    // True here means that the request is dealt with, even if no read starts; false would send
    // loadMore to fetchPage on this thread. During loading_, cursor_ may still belong to the list
    // being left, and a second read from the same cursor would add its rows twice.
    if (pageReading_ || loading_ || !canFetchMore()) return true;
    pageReading_ = true;
    const quint64 generation = listGeneration_;
    runOnWorkerConnection(
        this, QStringLiteral("sales history page"), pageDatabase_,
        [query = currentQuery(), after = cursor_, clock = clock_](AppDatabase& db) {
            return TransactionRepository(TransactionRepository::Dependencies{.db = db, .clock = clock})
                .getSalesHistoryPageAfter(query, after, kPageSize);
        },
        [this, generation, take = std::move(take)](SalesHistoryPage page) {
            // An outdated answer must not touch pageReading_, which may by now stand for a page of
            // the newer list.
            if (generation != listGeneration_) return;  // a newer list replaced the one it continues
            // Cleared before the rows are handed over, so that a loadMore prompted by their
            // insertion is not turned away.
            pageReading_ = false;
            take(std::move(page));
        },
        [this, generation](const AppError& error) {
            // cursor_ has not moved, so the next call asks for the same page again.
            if (generation != listGeneration_) return;
            pageReading_ = false;
            loadError_ = error.message();
            qCWarning(lcSalesHistory) << "sales history page read failed:" << loadError_;
            emit changed();
        });
    return true;
}

// ---- SalesHistoryListModel ----

SalesHistoryListModel::SalesHistoryListModel(SalesViewModel& sales) : sales_(sales) {
    connect(&sales_, &SalesViewModel::listReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

void SalesHistoryListModel::setCap(std::optional<int> cap) {
    beginResetModel();
    cap_ = cap;
    endResetModel();
}

int SalesHistoryListModel::shownCount() const {
    const int total = sales_.totalTransactions();
    return cap_ ? std::min(*cap_, total) : total;
}

// Counts fetched rows only, unlike shownCount: with a cap of 20 and 100 sales loaded, 20 rows are
// shown and 80 wait unseen.
int SalesHistoryListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const int loaded = int(sales_.transactions().size());
    return cap_ ? std::min(*cap_, loaded) : loaded;
}

// The pointer leads into the view model's list and holds only until that list is replaced or
// extended.
const PosTransaction* SalesHistoryListModel::saleAt(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return &sales_.transactions().at(row);
}

QVariant SalesHistoryListModel::data(const QModelIndex& index, int role) const {
    const PosTransaction* sale = saleAt(index.row());
    if (!sale) return {};
    switch (role) {
    case Qt::DisplayRole:
    case InvoiceRole: return sale->invoiceNumber;
    case SaleIdRole: return sale->id;
    case SubtitleRole: return sales_history_rules::rowSubtitle(*sale);
    case TotalRole: return AppFormatters::currency(sale->grandTotal);
    case BadgeTextRole: return sales_history_rules::badgeFor(sale->status).text;
    case BadgeToneRole: return int(sales_history_rules::badgeFor(sale->status).tone);
    case Qt::AccessibleTextRole:
        return sale->invoiceNumber + QStringLiteral(" ") + sales_history_rules::badgeFor(sale->status).text;
    default: return {};
    }
}

bool SalesHistoryListModel::hasMore() const {
    if (cap_ && rowCount() >= *cap_) return false;
    return sales_.canFetchMore();
}

void SalesHistoryListModel::loadMore() {
    if (!hasMore()) return;
    if (sales_.readNextPage([this](const SalesHistoryPage& page) { insertPage(page); })) return;
    insertPage(sales_.fetchPage());
}

// With a cap of 150 and 100 sales loaded, a page of 100 gives before = 100 and after = 150, so
// rows 100 to 149 are announced although all 100 sales are kept.
void SalesHistoryListModel::insertPage(const SalesHistoryPage& page) {
    const int before = rowCount();
    const int loadedBefore = int(sales_.transactions().size());
    const int loaded = loadedBefore + int(page.rows.size());
    const int after = cap_ ? std::min(*cap_, loaded) : loaded;
    // Qt needs the row count to change between begin and end. When no visible row is added there
    // is no range to announce, yet appendPage still runs to record that the list has ended.
    if (after > before) beginInsertRows({}, before, after - 1);
    sales_.appendPage(page);
    if (after > before) endInsertRows();
}

}  // namespace qpos
