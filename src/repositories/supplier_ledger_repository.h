#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/stock_receipt.h"
#include "models/supplier_ledger.h"

namespace qpos {

class AppDatabase;
class AuditRecorder;
class Clock;
class PermissionChecker;

// The accounts-payable book: the supplier master, one payable per stock
// receipt with a positive cost, payments that settle payables oldest due
// date first, and the per-supplier ledger of purchases and payments with
// its statement of account. Money differences of 0.0001 or less count as 0.
// Reads need "supplier_ledger.view", payments "supplier_ledger.add_payment",
// the statement text "supplier_ledger.export_statement".
class SupplierLedgerRepository {
public:
    static constexpr double kTolerance = 0.0001;

    struct Dependencies {
        AppDatabase& db;
        AuditRecorder& audit;
        const PermissionChecker* user = nullptr;  // none: reads and payments are refused
        std::function<QString()> uuid{};          // default: QUuid v4
        const Clock* clock = nullptr;             // default: Clock::system()
    };
    explicit SupplierLedgerRepository(Dependencies deps);

    // Opens the receipt's payable, with its "purchase" ledger entry, and
    // raises the supplier's balance; the supplier is created from the
    // receipt's supplier name when missing. Runs inside the caller's
    // transaction (receiving's) and fails outside one. Nothing is written
    // (and nothing returned) for a total of 0 or less; a receipt that has
    // its payable already gets that one back unchanged.
    std::optional<SupplierPayable> createPayableFromReceipt(const StockReceipt& receipt, const QString& userName);
    SupplierProfile ensureSupplierFromReceipt(const StockReceipt& receipt);

    // Upper case, runs of characters outside A-Z and 0-9 as one "-", no
    // leading or trailing "-", at most 32 characters; "SUPPLIER" when
    // nothing is left. Names differing only in case or punctuation share a code.
    static QString supplierCodeFor(const QString& name);
    // The calendar date (YYYY-MM-DD) `days` (a negative number counts as 0)
    // after the timestamp; counted from now when the text does not parse.
    QString computeDueDate(const QString& timestamp, int days) const;
    // "paid" once the balance is at most 0.0001, else "partial" once
    // something was paid, else by the due date against today's date text:
    // before it "overdue", equal "due_today", after "not_due".
    static QString statusForBalanceAndDue(const QString& dueDate, double balance, double paidAmount,
                                          const QString& today);
    // Stores the status of every payable still owed where the day moved it.
    void refreshPayableStatuses();

    // By name; a search text matches the name, code or phone.
    QList<SupplierProfile> getSuppliers(const QString& search = {});
    // Every payable, paid ones included, or one supplier's; earliest due
    // date first, then newest. Refreshes the statuses first.
    QList<SupplierPayable> getPayables(const QString& supplierId = {});
    QList<SupplierLedgerEntry> getLedger(const QString& supplierId);
    SupplierStatement statement(const QString& supplierId);
    QString buildStatementText(const QString& supplierId);

    // Settles the supplier's open payables, earliest due date first (same
    // date: newest first), in one transaction with one "payment" ledger
    // entry per payable touched; the supplier's balance is recomputed from
    // its payables. Refuses a blocked supplier (as stored or as loaded), an
    // amount that is not above 0, a missing required reference, a supplier
    // without an open payable and an amount above the open balance.
    SupplierPayment addPayment(const SupplierPaymentInput& input);
    SupplierLedgerSummary summary();

private:
    void requireView() const;
    void requireTransaction() const;
    QList<SupplierPayable> readPayables(const QString& supplierId);
    QList<SupplierLedgerEntry> readLedger(const QString& supplierId);
    std::optional<SupplierProfile> findSupplier(const QString& id);
    // A ledger entry of the payable's supplier, order, receipt and due date.
    SupplierLedgerEntry entryOf(const SupplierPayable& payable, const QString& type) const;
    void appendLedgerEntry(const SupplierLedgerEntry& entry);
    QString newId() const;
    QString nowText() const;
    QDate today() const;

    Dependencies deps_;
};

}  // namespace qpos
