#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/tax_breakdown.h"
#include "models/transaction_bundle.h"
#include "models/transaction_item.h"

namespace qpos {

class AppDatabase;
class AuditTrailService;
class Clock;
class InvoiceNumberService;
class OfflineComplianceService;
class SaleSyncHook;
struct CreditSale;

// The local half of the sales store: storing a sale with its lines, payment,
// tax breakdown, credit posting, audit entries, offline records and stock
// deductions in one database transaction, and the reading of stored sales.
// Created once at start-up; the short-lived helpers it needs (invoice
// numbers, ledger, expiry, offline queue) are made on the spot over the same
// database.
class TransactionRepository {
public:
    struct Dependencies {
        AppDatabase& db;
        AuditTrailService* audit = nullptr;   // default: a trail over db
        SaleSyncHook* sync = nullptr;         // none: nothing is pushed after a sale
        std::function<QString()> deviceId{};  // this device's identifier (terminal lookups)
        // InventoryAlertService::checkProductsByIds(ids, source), started after a commit.
        std::function<void(const QStringList&, const QString&)> stockAlertCheck{};
        // Starts follow-up work without waiting (default: runInBackground on the event loop).
        std::function<void(const QString& name, std::function<void()> task)> background{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit TransactionRepository(Dependencies deps);
    ~TransactionRepository();
    TransactionRepository(const TransactionRepository&) = delete;
    TransactionRepository& operator=(const TransactionRepository&) = delete;

    // Stores the sale (status "completed") or the open bill (status "unpaid",
    // any case) with its lines, payment and tax breakdown in one database
    // transaction, and returns the sale's id. The sale must carry its id, its
    // reserved invoice number and created_at. Any refusal (cart check, credit
    // check, stock, a duplicate invoice number, a database error) throws and
    // leaves nothing stored. After the commit the invoice number is marked
    // used and the backend push and low-stock check are started; their
    // failures never undo the sale.
    QString saveTransaction(const QList<CartItem>& items, const Payment& payment, const TaxBreakdown& taxBreakdown,
                            const PosTransaction& transaction);

    // Reserves the next invoice number of this terminal's series.
    QString nextInvoiceNumber();

    // Whether a completed sale starts the backend push at once: yes without
    // any settings row; otherwise the preferred row must have backend sync on
    // and both automatic-sync switches on (default on).
    bool shouldAutoSyncOnSaleCompleted();

    // A stored flag: null gives defaultValue; a boolean as is; a number when
    // not 0; a text when trimmed and lower-cased it is "1", "true", "yes" or "on".
    static bool toBool(const QVariant& value, bool defaultValue = false);
    // Of several settings rows, the last one with a non-empty (trimmed)
    // api_endpoint, else the last row; an empty map for no rows.
    static QVariantMap pickPreferredSettingsRow(const QList<QVariantMap>& rows);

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
    // ---- end of reading sales ----

private:
    QString newId() const;
    QString nowText() const;
    InvoiceNumberService invoiceNumbers() const;
    const Clock& clock() const;
    void startInBackground(const QString& name, std::function<void()> task) const;
    void validateCartForTransaction(const QList<CartItem>& items);
    void markInvoiceUsedAfterSale(const PosTransaction& sale);
    QVariantMap lineRow(const CartItem& item, const QString& transactionId) const;
    void recordSaleAudit(const PosTransaction& sale, const QVariantMap& saleMap, const QVariantMap& paymentMap,
                         const Payment& payment);
    void insertDiscountAudit(const PosTransaction& sale, const TaxBreakdown& breakdown);
    OfflineComplianceService offline() const;
    static CreditSale creditSaleOf(const PosTransaction& sale, const Payment& payment);

    Dependencies deps_;
    std::unique_ptr<AuditTrailService> ownAudit_;  // when none was given
    AuditTrailService& audit_;
};

}  // namespace qpos
