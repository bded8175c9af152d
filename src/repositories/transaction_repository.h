#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "local_db/batch_statement.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/sales_history_query.h"
#include "models/tax_breakdown.h"
#include "models/transaction_bundle.h"
#include "models/transaction_item.h"

namespace qpos {

class AppDatabase;
class Clock;

// The SQL of the sales tables: the rows a stored sale is made of (written
// inside the caller's open AppDatabase::transaction) and the reading of
// stored sales. The rules and the order of storing a sale live in
// SaleRecorder. Created once at start-up.
class TransactionRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        const Clock* clock = nullptr;  // default: Clock::system()
        // This terminal's device id: a received copy of one of its own sales
        // never replaces the stored row. Absent: no sale is taken as its own.
        std::function<QString()> ownDeviceId = {};
    };
    explicit TransactionRepository(Dependencies deps);
    TransactionRepository(const TransactionRepository&) = delete;
    TransactionRepository& operator=(const TransactionRepository&) = delete;

    // ---- Writing a sale's rows ----
    // Plain inserts: an id or an invoice number that another stored row
    // already holds fails and touches nothing stored.

    void insertSale(const QVariantMap& saleRow);
    // The same rows from the records, through statements prepared once per
    // connection and bound straight from the records' values (the rows of
    // every sale rung at the counter).
    void insertSale(const PosTransaction& sale);
    void insertPayment(const Payment& payment);
    void insertLine(const TransactionItem& line);
    void replaceTaxBreakdown(const QString& transactionId, const TaxBreakdown& breakdown, const QString& rowId,
                             const QString& createdAt);
    // The open-bill columns of a just-inserted unpaid sale: held, stock not
    // yet deducted, waiting for the sync cycle.
    void markOpenBillHeld(const QString& transactionId);
    void insertPayment(const QVariantMap& paymentRow);
    // One breakdown per sale: an earlier row of this sale is removed
    // explicitly, never through the unique key of another row.
    void replaceTaxBreakdown(const QString& transactionId, const QVariantMap& breakdownRow);
    void insertTaxAuditRow(const QVariantMap& row);
    void insertLine(const QVariantMap& lineRow);
    // Whether a product row with this id is stored.
    bool productExists(const QString& productId);

    // ---- A sale received from the backend or a client terminal ----
    // (transaction_repository_remote.cpp)

    enum class RemoteSave {
        Stored,            // stored "synced", new or replacing a synced copy
        KeptLocalChanges,  // the local copy has changes not yet pushed: untouched
        KeptOwnSale,       // a copy of this terminal's own sale: the stored row stays
        InvoiceNumberInUse,  // another stored sale holds its invoice number: left out
    };
    // Stores the sale with its lines and payment, marked "synced", in one
    // database transaction: a failure stores nothing of it. A stored copy is
    // replaced (its lines and payments too) only when it is "synced"; a copy
    // with changes not yet pushed (any other status, NULL included) is kept.
    // The received copy never unlocks a sale (is_locked, the Z-Reading id
    // and closing time stay), and a sale always keeps a terminal or device
    // id: the sender's, else the stored copy's, else kRemoteDeviceId, so no
    // received sale is ever counted as this terminal's. Every line and the
    // payment are stored as the sale's own; one whose id another sale holds
    // refuses the whole sale (AppError state, rowOfAnotherSale's message)
    // and leaves the other sale as it was.
    // A terminal's own sales are its truth: a copy of a stored sale of this
    // device (by the stored row or the copy) is not written; one missing here
    // (a file restored from an older backup) is stored. A sale whose invoice
    // number another stored sale holds is left out, nothing of it written,
    // and `leftOutBecause` (when given) gets the words naming both sales.
    RemoteSave saveTransactionBundleFromRemote(TransactionBundle bundle, QString* leftOutBecause = nullptr);
    // The words for a received sale left out because `holderId`, a stored
    // sale, holds its invoice number: both sales by number, terminal and time.
    QString invoiceNumberClashText(const PosTransaction& received, const QString& holderId);
    // The refusal of a received sale a line or the payment of which has an
    // id another stored sale holds; none when every row is free or its own.
    std::optional<QString> rowOfAnotherSale(const TransactionBundle& bundle);
    // Runs `work` (a series of saveTransactionBundleFromRemote calls) under
    // one commit: each sale stays all-or-nothing on its own (a nested
    // transaction that a failure rolls back alone), and a long pull does not
    // wait on the disk once per sale. `work` must catch the failures of its
    // sales; one that escapes rolls the whole series back.
    void inOneCommit(const std::function<void()>& work);
    // The device id of a received sale that named neither its terminal nor its device.
    static const QString kRemoteDeviceId;

    // A received sale with the rows it is written as when no copy of it is
    // stored yet, worked out on any thread (nothing here reads the database).
    struct PreparedRemoteSale {
        // The rows as values (empty when it was prepared from bound rows).
        QVariantList sale;                    // in PosTransaction::columns() order
        std::optional<QVariantList> payment;  // in Payment::columns() order
        QList<QVariantList> lines;            // in TransactionItem::columns() order
        bool remoteDevice = false;            // device_id is kRemoteDeviceId for want of both ids
        // No id of the sale, its lines or its payment is blank, and no line
        // id comes twice.
        bool distinctIds = false;
        // The rows as they are bound, made with them.
        BoundRow boundSale;
        std::optional<BoundRow> boundPayment;
        QList<BoundRow> boundLines;
        // The ids and number the store looks up, as texts.
        QString id;
        QString invoiceNumber;
        QStringList lineIds;               // in the lines' order
        std::optional<QString> paymentId;  // when it has a payment
        // The sale as received, read back from its rows.
        TransactionBundle bundle() const;
    };
    static PreparedRemoteSale prepareRemoteSale(TransactionBundle bundle);
    // The same from the rows of the received records (each record's toMap
    // values in its columns() order): the lines and payment become the
    // sale's own, the sale "synced" and kRemoteDeviceId's when it names
    // neither a terminal nor a device.
    static PreparedRemoteSale prepareRemoteSale(QVariantList sale, std::optional<QVariantList> payment,
                                                QList<QVariantList> lines);
    // The same from those rows as they are bound (a reader that writes the
    // received text straight into them), the same rules applied: the
    // prepared sale holds no value lists. The sale's id is a text.
    static PreparedRemoteSale prepareRemoteSale(BoundRow sale, std::optional<BoundRow> payment,
                                                QList<BoundRow> lines);
    // Stores each sale as saveTransactionBundleFromRemote does, the batch in
    // one database transaction (a failure stores none of it): the stored
    // copies are looked up once for the batch, and a sale with no copy yet
    // is written from its prepared rows. For a first import of a host's
    // sales, where the conversions are done on other threads. A sale with a
    // line or payment of another sale, or whose invoice number another sale
    // (stored, or earlier in the batch) holds, is left out (logged with its
    // reason); the others are stored. The number of sales left out;
    // `leftOutBecause` (when given) gets why, one text each.
    int saveRemoteSales(const QList<PreparedRemoteSale>& sales, QStringList* leftOutBecause = nullptr);

    // ---- The local host's copy of this terminal's sales ----

    // The ids of the sales whose sync_status is NULL or not "synced", oldest
    // created first.
    QStringList getUnsyncedTransactionIds();
    // The ids of the sales still owed to the store's backend (sync_status
    // NULL or not "synced") whose trimmed, lower-cased status is one of
    // `statuses`, oldest created first (ties in storing order). Read from
    // the partial index of the unsynced sales, so the cost follows the
    // backlog, not the size of the sales table.
    QStringList pendingPushIds(const QStringList& statuses);
    // Sets the sale's sync_status to "synced" and nothing else.
    void markTransactionSynced(const QString& transactionId);
    // The same for the version that was sent only: a sale whose status or
    // updated_at changed since (a void, a payment of the bill) keeps its
    // state for the next send. True when the sale was marked.
    bool markTransactionSynced(const PosTransaction& sent);

    // ---- Reading sales (implemented in transaction_repository_queries.cpp) ----
    // None of these opens a database transaction; only updateKitchenStatus
    // writes. The summary types are declared here by name only: callers
    // include models/category_sales_summary.h and models/drawer_closing_summary.h.

    // The sale with its lines (in stored order) and its first payment; none
    // when no sale has that id.
    std::optional<TransactionBundle> getTransactionBundle(const QString& transactionId);
    // Completed and unpaid sales whose kitchen_status is not exactly
    // "completed", oldest first.
    QList<PosTransaction> getKitchenTransactions();
    // The bundles of those sales, in the same order.
    QList<TransactionBundle> getKitchenTransactionBundles();
    // Sets kitchen_status (trimmed, lower-cased) and kitchen_completed_at (now
    // for "completed", else NULL); nothing else. An unknown id changes nothing.
    void updateKitchenStatus(const QString& transactionId, const QString& status);
    // Every stored sale, newest first.
    QList<PosTransaction> getTransactions();
    // Per category key (the trimmed category name, "Uncategorized" when
    // blank; letter case counts) of the lines of these sales: quantity, gross
    // and net sales, by net sales highest first, then by name. Any number of
    // ids; repeated ids count once.
    QList<struct CategorySalesSummary> getCategorySalesSummaries(const QStringList& transactionIds);
    // Per sale with lines, its category keys in first-seen order.
    QMap<QString, QStringList> getTransactionCategoryNamesById(const QStringList& transactionIds);
    // The tax breakdowns summed over the completed and partially refunded
    // sales created from start to end (both included, compared as stored
    // text); a partially refunded sale counts with the share of its grand
    // total left after its refunds. All 0 when nothing matches.
    TaxBreakdown getTaxBreakdownReport(const QDateTime& start, const QDateTime& end);
    // The cashier's completed and partially refunded sales created from start
    // to end (both included; an unreadable time counts as now): the count,
    // the amounts (grand total less refunds) and their cash and non-cash
    // parts by the sale's payment method.
    struct DrawerClosingSummary getDrawerClosingSummary(const QString& cashierId, const QString& cashierName,
                                                        const QDateTime& start, const QDateTime& end);

    // ---- The sales history (transaction_repository_history.cpp) ----
    // Filtered, counted, summed and paged by the database, so a history of
    // hundreds of thousands of sales is never read whole.

    // The listed sales, newest first (created_at text order; among equal
    // times the later stored first), `limit` from `offset`.
    QList<PosTransaction> getSalesHistoryPage(const SalesHistoryQuery& query, int offset, int limit);
    // The same list, at most `limit` sales after `after` (none: from the
    // newest); the cost of a page does not grow with the pages before it.
    SalesHistoryPage getSalesHistoryPageAfter(const SalesHistoryQuery& query,
                                              const std::optional<SalesHistoryCursor>& after, int limit);
    SalesHistoryTotals getSalesHistoryTotals(const SalesHistoryQuery& query);
    // The discounts, tax and payment-method figures of every listed sale, in
    // one statement grouped by payment method; with `totals`, the same
    // statement's count and counted total (as getSalesHistoryTotals) go there.
    SalesHistoryFigures getSalesHistoryFigures(const SalesHistoryQuery& query, SalesHistoryTotals* totals);
    // getCategorySalesSummaries over the completed sales of the window.
    QList<struct CategorySalesSummary> getCategorySalesSummariesIn(const SalesWindow& window);
    // The "Sales & Profit Report" of the query's completed sales (status
    // lower-cased "completed"; every other sale adds nothing), summed per
    // cashier by the database. The order discount of a sale (discount_total
    // beyond its item discounts) is spread over its lines by gross; a line
    // without a cost snapshot costs its product's current cost_price (0 when
    // the product is gone) and counts as a fallback line. A cashier's shifts
    // are those its sales name, plus those it opened between the first and
    // the last included sale.
    struct FinancialReport getFinancialReport(const SalesHistoryQuery& query);
    // ---- end of reading sales ----

    // The clock the sales read here are completed with.
    const Clock& clock() const;

private:
    QString nowText() const;
    void ensureHistoryIndex();

    Dependencies deps_;
    bool historyIndexed_ = false;
};

}  // namespace qpos
