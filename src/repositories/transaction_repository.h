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
