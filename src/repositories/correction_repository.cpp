/*
 * Records voids and refunds of completed sales in a local SQL database: the correction row itself,
 * its number, its audit entry, the changed sale status, returned stock and the customer's credit.
 * The methods are separate steps that share the database handle and the id generator, and a caller
 * combines them. Apart from nextNumber they open no transaction here, so a caller that needs a
 * correction to be all or nothing has to wrap the steps in one. Timestamps are passed in as text,
 * which lets the rows of one correction carry the same time.
 */
#include "repositories/correction_repository.h"

#include <algorithm>

#include "local_db/app_database.h"
#include "models/payment_method_config.h"
#include "repositories/sale_stock_restoration.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

// uuid must hold a callable: insertLog and creditCustomer invoke it without a check, and an empty
// std::function throws.
CorrectionRepository::CorrectionRepository(AppDatabase& db, std::function<QString()> uuid)
    : db_(db), uuid_(std::move(uuid)) {}

// Numbers run separately for each type and year, starting at 1. With a stored current_number of 7
// the call stores and returns 8.
qint64 CorrectionRepository::nextNumber(const QString& type, int year) {
    // One transaction holds the increment and the read, so the number returned is the one this
    // call stored.
    return db_.transaction([&] {
        // Creates the counter at 0 on first use and leaves an existing one alone. The conflict
        // clause relies on a unique key over type and year.
        db_.execute(QStringLiteral("INSERT INTO correction_sequences (type, year, current_number) VALUES (?, ?, 0) "
                                   "ON CONFLICT(type, year) DO NOTHING"),
                    {type, year});
        db_.execute(QStringLiteral("UPDATE correction_sequences SET current_number = current_number + 1 "
                                   "WHERE type = ? AND year = ?"),
                    {type, year});
        const auto rows =
            db_.rawQuery(QStringLiteral("SELECT current_number FROM correction_sequences WHERE type = ? AND year = ?"),
                         {type, year});
        return rows.isEmpty() ? qint64(1) : rows.first().value(QStringLiteral("current_number")).toLongLong();
    });
}

// An unknown sale gives an empty map, whose values all read as missing; creditCustomer then finds
// nothing due and stops.
QVariantMap CorrectionRepository::saleRow(const QString& saleId) {
    const auto rows = db_.rawQuery(QStringLiteral("SELECT * FROM transactions WHERE id = ?"), {saleId});
    return rows.isEmpty() ? QVariantMap{} : rows.first();
}

bool CorrectionRepository::hasVoid(const QString& saleId) {
    return !db_.rawQuery(QStringLiteral("SELECT id FROM void_transactions WHERE sale_id = ? LIMIT 1"), {saleId})
                .isEmpty();
}

// Adds up every refund of the sale, so refunds of 20 and 15 give 35. COALESCE turns the NULL sum
// of a sale without refunds into 0.
double CorrectionRepository::refundTotal(const QString& saleId) {
    const auto rows = db_.rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(refund_amount), 0) AS total FROM refund_transactions WHERE sale_id = ?"),
        {saleId});
    return rows.isEmpty() ? 0.0 : decimalOr(rows.first().value(QStringLiteral("total")), 0);
}

// Stock restoration is on unless the setting says otherwise: an unlisted column, an absent
// settings row or a missing value all give true, and a stored 0 gives false.
bool CorrectionRepository::settingFlag(const QString& column) {
    static const QStringList allowed{QStringLiteral("restore_stock_on_void"),
                                     QStringLiteral("restore_stock_on_refund")};
    // A column name cannot be bound as a parameter and is concatenated into the SQL below, so only
    // these fixed names may get through. A new flag has to be added to the list, or it reads as
    // true.
    if (!allowed.contains(column)) return true;
    const auto rows =
        db_.rawQuery(QStringLiteral("SELECT \"") + column + QStringLiteral("\" AS flag FROM settings LIMIT 1"));
    if (rows.isEmpty() || isMissing(rows.first().value(QStringLiteral("flag")))) return true;
    return decimalOr(rows.first().value(QStringLiteral("flag")), 1) != 0;
}

// Abort makes a clash with an existing row fail the insert instead of replacing the recorded void.
void CorrectionRepository::insertVoid(const VoidRecord& record) {
    db_.insert(QStringLiteral("void_transactions"), withEmptyTexts(record.toMap()), AppDatabase::Conflict::Abort);
}

void CorrectionRepository::insertRefund(const RefundRecord& record) {
    db_.insert(QStringLiteral("refund_transactions"), withEmptyTexts(record.toMap()), AppDatabase::Conflict::Abort);
}

// Sale id and invoice number come from the sale as passed, not from a fresh read. Each call adds a
// new row under its own id.
void CorrectionRepository::insertLog(const QString& type, const QString& correctionId, const QString& reference,
                                     const PosTransaction& sale, const QString& action, const QString& userId,
                                     const QString& userName, const QString& details, const QString& now) {
    db_.insert(QStringLiteral("correction_audit_logs"),
               withEmptyTexts({{QStringLiteral("id"), uuid_()},
                               {QStringLiteral("correction_type"), type},
                               {QStringLiteral("correction_id"), correctionId},
                               {QStringLiteral("reference_number"), reference},
                               {QStringLiteral("sale_id"), sale.id},
                               {QStringLiteral("invoice_number"), sale.invoiceNumber},
                               {QStringLiteral("action"), action},
                               {QStringLiteral("user_id"), userId},
                               {QStringLiteral("user_name"), userName},
                               {QStringLiteral("details"), details},
                               {QStringLiteral("created_at"), now}}),
               AppDatabase::Conflict::Abort);
}

// Sets the sale's status and, on request, puts its stock back, returning the set that the
// restoration reports (empty when restoreStock is false). Both updates mark the sale as pending
// for sync.
QSet<QString> CorrectionRepository::changeSale(const PosTransaction& sale, const QString& status, bool setBillStatus,
                                               bool restoreStock, const QString& stockStatus, const QString& now) {
    // The bill variant also releases the bill lock by clearing who held it and since when.
    if (setBillStatus)
        db_.execute(QStringLiteral("UPDATE transactions SET status = ?, invoice_status = ?, bill_status = ?, "
                                   "bill_locked_by = '', bill_locked_at = '', updated_at = ?, sync_status = 'pending' "
                                   "WHERE id = ?"),
                    {status, status, status, now, sale.id});
    else
        db_.execute(QStringLiteral("UPDATE transactions SET status = ?, invoice_status = ?, updated_at = ?, "
                                   "sync_status = 'pending' WHERE id = ?"),
                    {status, status, now, sale.id});
    if (!restoreStock) return {};
    SaleStockRestoration restoration(db_, uuid_);
    return restoration.restoreSale(sale.id, sale.invoiceNumber, stockStatus, now);
}

// Lowers what a credit customer owes for this sale, then posts the same amount to the ledger and
// the customer's totals. Sales without a customer or not paid on credit are left alone.
void CorrectionRepository::creditCustomer(const PosTransaction& sale, double amount, const QString& userId,
                                          const QString& reference, const QString& now) {
    const QString customerId = sale.customerId.value_or(QString()).trimmed();
    if (customerId.isEmpty()) return;
    if (!PaymentMethodConfig::isCreditPayment(sale.paymentMethodId, sale.paymentType, sale.paymentMethod)) return;
    db_.ensureCustomerLedgerSchema();
    // The due amount is read from the database, not from the passed sale, so an earlier
    // correction's reduction counts and repeated credits cannot exceed what was due.
    const QVariantMap row = saleRow(sale.id);
    const double due = decimalOr(row.value(QStringLiteral("amount_due")), 0);
    // The credit is limited to the open amount: with 80 due, a correction of 100 applies 80 and
    // one of 30 applies 30, leaving 50.
    const double applied = std::min(std::max(0.0, amount), due);
    if (!(applied > 0)) return;
    const double newDue = std::max(0.0, due - applied);
    // Half a cent or less counts as settled, so a rounding remainder such as 0.004 does not keep
    // the sale open.
    const bool open = newDue > 0.005;
    db_.execute(QStringLiteral("UPDATE transactions SET amount_due = ?, balance_status = ?, payment_status = ? "
                               "WHERE id = ?"),
                {newDue, open ? QStringLiteral("open") : QStringLiteral("paid"),
                 open ? QStringLiteral("partial") : QStringLiteral("paid"), sale.id});
    // The balance is debits less credits plus adjustments, which keep their sign. It must be
    // summed before the insert below, or the new credit would be subtracted twice.
    const auto balanceRows = db_.rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN lower(entry_type) = 'debit' THEN amount ELSE 0 END), 0) "
                       "- COALESCE(SUM(CASE WHEN lower(entry_type) = 'credit' THEN amount ELSE 0 END), 0) "
                       "+ COALESCE(SUM(CASE WHEN lower(entry_type) = 'adjustment' THEN amount ELSE 0 END), 0) "
                       "AS balance FROM customer_ledger_entries WHERE customer_id = ?"),
        {customerId});
    const double balance =
        balanceRows.isEmpty() ? 0.0 : decimalOr(balanceRows.first().value(QStringLiteral("balance")), 0);
    // A ledger balance of 120 with 80 applied becomes 40; the result never drops below 0.
    const double newBalance = std::max(0.0, balance - applied);
    db_.insert(QStringLiteral("customer_ledger_entries"),
               withEmptyTexts({{QStringLiteral("id"), uuid_()},
                               {QStringLiteral("customer_id"), customerId},
                               {QStringLiteral("sale_id"), sale.id},
                               {QStringLiteral("invoice_number"), sale.invoiceNumber},
                               {QStringLiteral("entry_type"), QStringLiteral("credit")},
                               {QStringLiteral("amount"), applied},
                               {QStringLiteral("balance_after"), newBalance},
                               {QStringLiteral("payment_method"), sale.paymentMethod},
                               {QStringLiteral("reference_number"), reference},
                               {QStringLiteral("notes"), QStringLiteral("Correction ") + reference},
                               {QStringLiteral("created_by"), userId},
                               {QStringLiteral("created_at"), now}}),
               AppDatabase::Conflict::Abort);
    // Available credit follows the new balance: a limit of 100 with 40 owed leaves 60. A limit of
    // 0 or less gives 0.
    db_.execute(
        QStringLiteral("UPDATE customers SET current_balance = ?, available_credit = CASE WHEN credit_limit > 0 "
                       "THEN MAX(0, credit_limit - ?) ELSE 0 END WHERE id = ?"),
        {newBalance, newBalance, customerId});
}

// The count is taken afresh from invoice_reprints, not incremented, so repeating the call does not
// inflate it. A reprint counts only if its row is inserted before this call.
void CorrectionRepository::markPrinted(bool isVoid, const QString& recordId, const QString& reference,
                                       const QString& userName, const QString& now) {
    db_.ensureReprintControlSchema();
    const QString table = isVoid ? QStringLiteral("void_transactions") : QStringLiteral("refund_transactions");
    db_.execute(QStringLiteral("UPDATE ") + table +
                    QStringLiteral(" SET last_reprinted_by = ?, last_reprinted_at = ?, reprint_count = "
                                   "(SELECT COUNT(*) FROM invoice_reprints WHERE reference_number = ?) WHERE id = ?"),
                {userName, now, reference, recordId});
}

// Yields the same column names as recentRefundRows, so both lists can be shown together; a void
// carries amount 0. Each list is sorted and limited by itself, so a merged one needs sorting
// again.
QList<QVariantMap> CorrectionRepository::recentVoidRows(AppDatabase& db, int limit) {
    return db.rawQuery(QStringLiteral("SELECT voided_at AS date, invoice_number, 'Void' AS type, 0 AS amount, reason, "
                                      "cashier_name, approved_by, 'recorded' AS status FROM void_transactions "
                                      "ORDER BY voided_at DESC LIMIT ?"),
                       {limit});
}

QList<QVariantMap> CorrectionRepository::recentRefundRows(AppDatabase& db, int limit) {
    return db.rawQuery(QStringLiteral("SELECT refunded_at AS date, invoice_number, 'Refund' AS type, refund_amount AS "
                                      "amount, reason, cashier_name, approved_by, 'recorded' AS status "
                                      "FROM refund_transactions ORDER BY refunded_at DESC LIMIT ?"),
                       {limit});
}

}  // namespace qpos
