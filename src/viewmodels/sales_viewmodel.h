#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "models/category_sales_summary.h"
#include "models/pos_transaction.h"
#include "models/sales_history_query.h"
#include "models/transaction_bundle.h"
#include "utils/worker.h"
#include "viewmodels/revision_follower.h"
#include "viewmodels/sales_history_rules.h"

namespace qpos {

class Clock;
class SalesHistoryListModel;
class TransactionRepository;

// The sales the sales history lists and the one sale selected anywhere in the
// application (the hand-over point of receipt previews and reprints). One
// instance for the whole application; its filters, search text and selection
// outlive the screens that show them.
//
// The history may hold hundreds of thousands of sales, so nothing reads them
// all: the database filters, counts and sums them, and the list holds the
// pages fetched so far (kPageSize at a time, newest first). Every change of
// the search, period, category or range fetches the first page and the
// totals again; the period's category figures follow the period only.
class SalesViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    using DayRange = sales_history_rules::DayRange;

    explicit SalesViewModel(TransactionRepository& repository, const Clock* clock = nullptr, QObject* parent = nullptr);
    ~SalesViewModel() override;

    // What one background read fetches, and what it answers: the list's
    // totals always, its first page unless the pages are read on their own
    // (setPageDatabase), the period's category figures, today's completed
    // sales and the list's figures when asked (with the figures the totals
    // come from the same grouped statement, getSalesHistoryFigures).
    struct ReadRequest {
        SalesHistoryQuery list;
        std::optional<SalesWindow> categories;
        std::optional<SalesHistoryQuery> today;
        bool figures = false;
        bool page = true;
    };
    struct ReadAnswer {
        SalesHistoryTotals totals;
        SalesHistoryPage page;
        std::optional<QList<CategorySalesSummary>> categories;
        std::optional<QList<PosTransaction>> today;
        std::optional<SalesHistoryFigures> figures;
    };
    // Reads on a worker thread with its own connection (set by the
    // application): loads, period and search changes then return at once,
    // isLoading holds until the first page is in, totalsPending until the
    // totals are, and the newest request's answer wins (a keystroke typed on
    // drops the older one's). Without a reader every read runs on this
    // thread, and so do further pages without a page database.
    void setBackgroundReader(std::function<ReadAnswer(const ReadRequest&)> read) { backgroundRead_ = std::move(read); }
    // Reads the list's pages on workers with their own connection to this
    // database file: a new list's first page is read beside the background
    // read and shown as soon as it is in (isLoading then ends, while
    // totalsPending holds until the totals are in), and further pages
    // (readNextPage) are read there too. Each page continues after the last
    // sale of the one before (keyset), so it costs the same at any depth.
    void setPageDatabase(const QString& path) { pageDatabase_ = path; }

    // Reloads the list, the totals, the period's category figures and today's
    // completed sales. A failure is rethrown once isLoading is cleared.
    void loadTransactions();
    // The sale's bundle, none when no sale has that id; notifies.
    void selectTransaction(const QString& saleId);
    // Reloads everything, then the selected sale again.
    void reloadSelectedTransaction();
    // The refresh revision this view model follows (RevisionFollower's
    // rules); a reload's failure is kept in loadError() (nobody waits on it).
    RevisionFollower& revisions() { return revisions_; }

    void setFilter(const QString& period);
    void setCategoryFilter(const QString& category);
    void setQuery(const QString& text);
    // Stores the range and switches the period to "Custom".
    void setCustomRange(const DayRange& range);

    // The listed sales fetched so far, newest first.
    const QList<PosTransaction>& transactions() const { return page_; }
    // The number of listed sales and what the counted ones among them come to
    // (a partly refunded sale at what remains of it).
    int totalTransactions() const { return totals_.count; }
    double totalSales() const { return totals_.completedTotal; }
    // Today's completed sales, whatever the filters, newest first.
    const QList<PosTransaction>& todayCompletedTransactions() const { return today_; }
    QStringList categoryOptions() const { return sales_history_rules::categoryOptions(categorySummaries_); }
    const QList<CategorySalesSummary>& categorySummaries() const { return categorySummaries_; }

    bool isLoading() const { return loading_; }
    // The list's first page is in but its count and total are still read
    // (pages read on their own only); the totals shown are the last list's.
    bool totalsPending() const { return totalsPending_; }
    const QString& query() const { return query_; }
    const QString& filter() const { return filter_; }
    const QString& categoryFilter() const { return categoryFilter_; }
    const std::optional<DayRange>& customRange() const { return customRange_; }
    const std::optional<TransactionBundle>& selectedTransaction() const { return selected_; }
    const QString& loadError() const { return loadError_; }

    // Whether more listed sales wait to be fetched; fetchPage gives the next
    // page without keeping it, appendPage keeps it (the list model calls both).
    bool canFetchMore() const;
    SalesHistoryPage fetchPage() const;
    void appendPage(const SalesHistoryPage& page);
    // With a page database: reads the next page on a worker, unless nothing
    // is left or a page is already being read, and hands it to `take` on this
    // thread unless a newer list came meanwhile (`take` keeps it through
    // appendPage). False without a page database (fetchPage reads here).
    bool readNextPage(std::function<void(SalesHistoryPage)> take);

    // The query of the current filters.
    SalesHistoryQuery currentQuery() const;

    // The reports center's Discounts, Tax and payment figures of every listed
    // sale, summed by the database. They are read only while something
    // follows them: once when a follower comes, then with every new list, in
    // the statement that sums its totals (the newest read wins). None until
    // the first read has answered, or after a failed read (figuresError()
    // then says why).
    void followFigures(QObject* follower);
    const std::optional<SalesHistoryFigures>& figures() const { return figures_; }
    const QString& figuresError() const { return figuresError_; }
    // Reads the figures of a new follower on a worker thread with its own
    // connection (set by the application); without it they are read on this
    // thread. With a list, they come through the background reader.
    void setBackgroundFiguresReader(std::function<SalesHistoryFigures(const SalesHistoryQuery&)> read) {
        backgroundFigures_ = std::move(read);
    }
    // The list for views: fetches further pages as they scroll.
    SalesHistoryListModel* listModel() const { return model_; }

signals:
    void changed();
    // The list was fetched again from its first page.
    void listReset();

private:
    SalesWindow window() const;
    void reloadList();
    void refreshCategorySummaries();
    void keepCategoryFilterValid();
    QDateTime now() const;
    void reloadForRevision();
    // The background read of the current list (and what else is asked); false
    // without a background reader.
    bool readInBackground(bool categories, bool today);
    SalesHistoryQuery todayQuery() const;
    void readFigures();
    void readFirstPage(quint64 ticket, const SalesHistoryQuery& query);
    void takeFirstPage(SalesHistoryPage page);

    TransactionRepository& repository_;
    const Clock* clock_;
    QList<PosTransaction> page_;
    std::optional<SalesHistoryCursor> cursor_;  // after the last fetched sale
    bool listEnded_ = true;                     // the last page read was not full
    quint64 listGeneration_ = 0;                // moves with each new first page
    bool pageReading_ = false;
    bool totalsPending_ = false;
    QString pageDatabase_;
    SalesHistoryTotals totals_;
    QList<PosTransaction> today_;
    QList<CategorySalesSummary> categorySummaries_;
    bool loading_ = false;
    QString query_;
    QString filter_ = sales_history_rules::kToday;
    QString categoryFilter_ = sales_history_rules::kAllCategories;
    std::optional<DayRange> customRange_;
    std::optional<TransactionBundle> selected_;
    QString loadError_;
    SalesHistoryListModel* model_;
    std::function<ReadAnswer(const ReadRequest&)> backgroundRead_;
    NewestAnswer answers_;
    QSet<QObject*> figureFollowers_;
    std::optional<SalesHistoryFigures> figures_;
    QString figuresError_;
    std::function<SalesHistoryFigures(const SalesHistoryQuery&)> backgroundFigures_;
    NewestAnswer figureAnswers_;
    RevisionFollower revisions_{[this] { reloadForRevision(); }};
};

// The listed sales for a view, at most `cap` rows (none: all), fetched from
// the view model a page at a time when the screen asks (loadMore, e.g. once
// the page is scrolled to its end). Not through QAbstractItemModel's
// fetchMore: a view that fits its height to its rows would ask for ever.
class SalesHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SaleIdRole = Qt::UserRole + 1,
        InvoiceRole,
        SubtitleRole,
        TotalRole,  // the grand total as money
        BadgeTextRole,
        BadgeToneRole,  // int of sales_history_rules::BadgeTone
    };

    explicit SalesHistoryListModel(SalesViewModel& sales);

    void setCap(std::optional<int> cap);
    std::optional<int> cap() const { return cap_; }
    // The rows the cap lets the list show once fetched: min(cap, listed sales).
    int shownCount() const;
    const PosTransaction* saleAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Whether the cap lets more rows in; loadMore fetches one page (on a
    // worker when the view model reads its pages there; the rows are
    // inserted once they are in).
    bool hasMore() const;
    void loadMore();

private:
    void insertPage(const SalesHistoryPage& page);

    SalesViewModel& sales_;
    std::optional<int> cap_ = 20;
};

}  // namespace qpos
