#include "repositories/transaction_repository.h"

#include "local_db/app_database.h"
#include "utils/clock.h"
#include "utils/lenient.h"

namespace qpos {

TransactionRepository::TransactionRepository(Dependencies deps) : deps_(std::move(deps)) {}

const Clock& TransactionRepository::clock() const { return deps_.clock ? *deps_.clock : Clock::system(); }

QString TransactionRepository::nowText() const { return clock().now().toIso(); }

void TransactionRepository::insertSale(const QVariantMap& saleRow) {
    deps_.db.insert(QStringLiteral("transactions"), saleRow, AppDatabase::Conflict::Abort);
}

void TransactionRepository::markOpenBillHeld(const QString& transactionId) {
    deps_.db.update(QStringLiteral("transactions"),
                    {{QStringLiteral("hold_bill_uuid"), transactionId},
                     {QStringLiteral("bill_status"), QStringLiteral("held")},
                     {QStringLiteral("inventory_deducted_at"), QString::fromLatin1("")},
                     {QStringLiteral("paid_from_bill_at"), QString::fromLatin1("")},
                     {QStringLiteral("sync_status"), QStringLiteral("pending")}},
                    QStringLiteral("id = ?"), {transactionId});
}

void TransactionRepository::insertPayment(const QVariantMap& paymentRow) {
    deps_.db.insert(QStringLiteral("payments"), paymentRow, AppDatabase::Conflict::Abort);
}

void TransactionRepository::replaceTaxBreakdown(const QString& transactionId, const QVariantMap& breakdownRow) {
    deps_.db.remove(QStringLiteral("tax_breakdowns"), QStringLiteral("transaction_id = ?"), {transactionId});
    deps_.db.insert(QStringLiteral("tax_breakdowns"), breakdownRow, AppDatabase::Conflict::Abort);
}

void TransactionRepository::insertTaxAuditRow(const QVariantMap& row) {
    deps_.db.insert(QStringLiteral("tax_audit_logs"), row, AppDatabase::Conflict::Abort);
}

void TransactionRepository::insertLine(const QVariantMap& lineRow) {
    deps_.db.insert(QStringLiteral("transaction_items"), lineRow, AppDatabase::Conflict::Abort);
}

bool TransactionRepository::productExists(const QString& productId) {
    return !deps_.db
                .query(QStringLiteral("products"), {QStringLiteral("id")}, QStringLiteral("id = ?"), {productId}, {}, 1)
                .isEmpty();
}

QStringList TransactionRepository::getUnsyncedTransactionIds() {
    QStringList ids;
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE sync_status IS NULL OR "
                                          "sync_status <> 'synced' ORDER BY created_at ASC, rowid ASC")))
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

QStringList TransactionRepository::pendingPushIds(const QStringList& statuses) {
    QStringList ids;
    if (statuses.isEmpty()) return ids;
    QStringList marks;
    QVariantList args;
    for (const QString& s : statuses) {
        marks << QStringLiteral("?");
        args << s;
    }
    // The WHERE term repeats the partial index's condition word for word,
    // which is what lets SQLite use it; its rows are kept in (created_at,
    // rowid) order, so no sort follows.
    for (const QVariantMap& row : deps_.db.rawQuery(
             QStringLiteral("SELECT id FROM transactions INDEXED BY idx_transactions_sync_pending WHERE "
                            "(sync_status IS NULL OR sync_status <> 'synced') AND LOWER(TRIM(status)) IN (") +
                 marks.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY created_at ASC, rowid ASC"),
             args)) {
        const QVariant id = row.value(QStringLiteral("id"));
        if (!isMissing(id)) ids << id.toString();
    }
    return ids;
}

void TransactionRepository::markTransactionSynced(const QString& transactionId) {
    deps_.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ?"), {transactionId});
}

bool TransactionRepository::markTransactionSynced(const PosTransaction& sent) {
    return deps_.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ? AND "
                                           "status IS ? AND COALESCE(updated_at, '') = ?"),
                            {sent.id, sent.status, sent.updatedAt.value_or(QString())}) > 0;
}

}  // namespace qpos
