#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "models/cart_item.h"
#include "models/payment.h"
#include "models/pos_transaction.h"
#include "models/tax_breakdown.h"
#include "models/transaction_item.h"

namespace qpos {

class AppDatabase;
class CashierShiftRepository;
class AuditTrailService;
class Clock;
class CustomerLedgerService;
class InvoiceNumberService;
class OfflineComplianceService;
class OfflineRecordQueue;
class SaleStockDeduction;
class SaleSyncHook;
class TransactionRepository;
struct CreditSale;

// Storing a finished checkout: the cart check, the credit check, the one
// database transaction that writes the sale with its lines, payment, tax
// breakdown, credit posting, audit entries, offline records, stock
// deductions and the invoice number marked used, and the follow-up work after
// the commit (the backend push, the low-stock check). The SQL of the sales
// tables lives in TransactionRepository; the helpers are built once by the
// application and shared.
class SaleRecorder {
public:
    struct Dependencies {
        AppDatabase& db;
        TransactionRepository& sales;
        InvoiceNumberService& invoiceNumbers;
        OfflineComplianceService& offline;
        SaleStockDeduction& deduction;  // over the shared expiry repository and offline queue
        CustomerLedgerService& ledger;
        AuditTrailService& audit;
        SaleSyncHook* sync = nullptr;  // none: nothing is pushed after a sale
        // InventoryAlertService::checkProductsByIds(ids, source), started after a commit.
        std::function<void(const QStringList&, const QString&)> stockAlertCheck{};
        // The shift repository whose kept totals take each sale's share in
        // the sale's own transaction; none: the link after the sale recounts.
        std::function<CashierShiftRepository*()> shifts{};
        std::function<QString()> uuid{};  // default: QUuid v4
        const Clock* clock = nullptr;     // default: Clock::system()
    };
    explicit SaleRecorder(Dependencies deps);
    SaleRecorder(const SaleRecorder&) = delete;
    SaleRecorder& operator=(const SaleRecorder&) = delete;

    // Stores the sale (status "completed") or the open bill (status "unpaid",
    // any case) with its lines, payment and tax breakdown in one database
    // transaction, and returns the sale's id. The sale must carry its id, its
    // reserved invoice number and created_at. A negative or unreadable unit
    // price, quantity, discount, line total, sale total or payment amount is
    // refused. Each line's cost snapshot is the stored product's cost price.
    // Any refusal (cart check, credit
    // check, stock, a duplicate invoice number, a database error) throws and
    // leaves nothing stored. The invoice number is marked used (and its
    // "invoice" record queued) in the same transaction. After the commit the
    // backend push and low-stock check are started; their failures never undo
    // the sale.
    QString saveTransaction(const QList<CartItem>& items, const Payment& payment, const TaxBreakdown& taxBreakdown,
                            const PosTransaction& transaction);

    // One line of a sale of a service that is no catalogue product (a
    // laundry order): nothing is read from or deducted in the catalogue.
    struct ServiceLine {
        QString productId{};
        QString productName{};
        QString categoryId{};
        QString categoryName{};
        QString variantDetails{};  // "" for none
        double quantity = 1;
        double unitPrice = 0;
        double discount = 0;  // pesos for the whole line
    };

    // Stores a completed sale of service lines with its payment and tax
    // breakdown: the same rows, audit entries, offline records and invoice
    // number marking as saveTransaction, without catalogue reads, stock
    // deductions, cost snapshots or a credit posting (the payment is money
    // received). Inside the caller's open transaction when there is one (the
    // caller then starts the push with pushCommittedSale after its commit),
    // else in its own, followed by the push. Refusals throw; nothing stays.
    QString saveServiceSale(const QList<ServiceLine>& lines, const Payment& payment, const TaxBreakdown& taxBreakdown,
                            const PosTransaction& transaction);
    // The backend push of a committed sale, when automatic sync on sale
    // completion is on; never throws.
    void pushCommittedSale(const QString& transactionId);

    // Start-up repair of sales stored by a run that ended before it marked
    // their invoice numbers (builds that marked them after the commit): each
    // such number becomes "used" by its sale and gets its "invoice" queue
    // record. Returns the numbers repaired.
    QStringList repairInterruptedSales();

    // Reserves the next invoice number of this terminal's series.
    QString nextInvoiceNumber();

    // Whether a completed sale starts the backend push at once: yes without
    // any settings row; otherwise the preferred settings row must have
    // backend sync on and both automatic-sync switches on (default on).
    bool shouldAutoSyncOnSaleCompleted();

    // A stored settings flag: null gives defaultValue; a boolean as is; a
    // number when not 0; a text when trimmed and lower-cased it is "1",
    // "true", "yes" or "on" (so "null" and unknown words are off).
    static bool settingsFlag(const QVariant& value, bool defaultValue = false);

    // What the ledger is given for this sale: the method's code and type
    // decide whether it is a credit sale; its display name is what the
    // ledger entry shows.
    static CreditSale creditSaleOf(const PosTransaction& sale, const Payment& payment);

private:
    QString newId() const;
    // Inside the sale's transaction, before its first row: the repository
    // that adds the sale's share to its shift's kept totals, when they are
    // current; none otherwise.
    CashierShiftRepository* keptShiftTotals(const PosTransaction& sale);
    void validateCartForTransaction(const QList<CartItem>& items);
    static void validateSaleAmounts(const PosTransaction& sale, const Payment& payment);
    void markInvoiceUsedInSale(const PosTransaction& sale);
    static void queueInvoiceRecord(OfflineRecordQueue& offline, const QString& invoiceNumber,
                                   const QString& transactionId);
    // One sale line; unitCost is the stored product's cost price.
    TransactionItem lineOf(const CartItem& item, const QString& transactionId, double unitCost) const;
    void recordSaleAudit(const PosTransaction& sale, const QVariantMap& saleMap, const QVariantMap& paymentMap,
                         const Payment& payment);
    void insertDiscountAudit(const PosTransaction& sale, const TaxBreakdown& breakdown);

    Dependencies deps_;
};

}  // namespace qpos
