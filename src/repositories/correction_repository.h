#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "models/correction_record.h"
#include "models/pos_transaction.h"

namespace qpos {

class AppDatabase;

// The SQL of corrections: the yearly reference counters, the void and refund
// records, the correction log, and the change a correction makes to the sale
// (status, stock given back, and for a sale on credit the ledger credit with
// the lower amount due). The writes run inside the caller's transaction.
class CorrectionRepository {
public:
    CorrectionRepository(AppDatabase& db, std::function<QString()> uuid);

    // Raises the counter of (type, year) in a transaction of its own and
    // answers the new number.
    qint64 nextNumber(const QString& type, int year);
    // Read inside the correction's transaction.
    QVariantMap saleRow(const QString& saleId);
    bool hasVoid(const QString& saleId);
    double refundTotal(const QString& saleId);
    // A settings flag: no row or NULL is on, 0 off.
    bool settingFlag(const QString& column);

    void insertVoid(const VoidRecord& record);
    void insertRefund(const RefundRecord& record);
    void insertLog(const QString& type, const QString& correctionId, const QString& reference,
                   const PosTransaction& sale, const QString& action, const QString& userId, const QString& userName,
                   const QString& details, const QString& now);

    // Sets the sale's status (and invoice status; bill status too when
    // billStatus is given) and gives back its stock when restoreStock is on;
    // answers the restored product ids.
    QSet<QString> changeSale(const PosTransaction& sale, const QString& status, bool setBillStatus, bool restoreStock,
                             const QString& stockStatus, const QString& now);
    // For a sale on customer credit: posts a ledger credit of up to amount
    // (never more than the sale still owes) and lowers its amount due.
    void creditCustomer(const PosTransaction& sale, double amount, const QString& userId, const QString& reference,
                        const QString& now);

    // Marks a document output: last printed by/at and the count of the
    // reprint records kept for the reference.
    void markPrinted(bool isVoid, const QString& recordId, const QString& reference, const QString& userName,
                     const QString& now);

    // The newest `limit` voids (by voided_at) or refunds (by refunded_at) as
    // the compliance command center lists them: date, invoice_number, type
    // ("Void" or "Refund"), amount (0 for a void), reason, cashier_name,
    // approved_by and status ("recorded"), every value as stored. Reads
    // only; needs no repository object.
    static QList<QVariantMap> recentVoidRows(AppDatabase& db, int limit);
    static QList<QVariantMap> recentRefundRows(AppDatabase& db, int limit);

private:
    AppDatabase& db_;
    std::function<QString()> uuid_;
};

}  // namespace qpos
