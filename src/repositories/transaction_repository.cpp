/*
 * Writes sales, with their payments, lines and tax rows, and tracks which sales still have to be
 * pushed. The writes come in two forms: one takes a column map and goes through
 * AppDatabase::insert, the other takes a typed model and binds its values to a kept statement
 * whose SQL is built once. No method here opens a transaction, so a caller that stores a whole
 * sale must group the calls itself. For the push, the id queries list what is not yet "synced",
 * and markTransactionSynced takes a sale off that list.
 */
#include "repositories/transaction_repository.h"

#include "local_db/app_database.h"
#include "local_db/batch_statement.h"
#include "utils/clock.h"
#include "utils/lenient.h"

namespace qpos {

namespace {

// A plain insert of these columns, one placeholder each.
QString insertOf(const char* table, const QStringList& columns) {
    // Three columns a, b and c give INSERT INTO "t" ("a", "b", "c") VALUES (?, ?, ?). The list
    // needs at least one column, because the first placeholder is written without looking at it.
    QString sql = QStringLiteral("INSERT INTO \"%1\" (").arg(QLatin1String(table));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += QLatin1String(", ");
        sql += QLatin1Char('"') + columns.at(i) + QLatin1Char('"');
    }
    sql += QLatin1String(") VALUES (?");
    for (qsizetype i = 1; i < columns.size(); ++i) sql += QLatin1String(", ?");
    return sql + QLatin1Char(')');
}

}  // namespace

TransactionRepository::TransactionRepository(Dependencies deps) : deps_(std::move(deps)) {}

// The clock is not owned: one passed in the dependencies must outlive this repository.
const Clock& TransactionRepository::clock() const { return deps_.clock ? *deps_.clock : Clock::system(); }

QString TransactionRepository::nowText() const { return clock().now().toIso(); }

void TransactionRepository::insertSale(const QVariantMap& saleRow) {
    deps_.db.insert(QStringLiteral("transactions"), saleRow, AppDatabase::Conflict::Abort);
}

// Points the bill at itself as the held bill and sets sync_status back to "pending", so the id
// queries below list it again even if it had been synced. An id that matches no row changes
// nothing.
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

// The row's own transaction_id must equal the id passed here; otherwise one sale loses its
// breakdown and the new row goes to another.
void TransactionRepository::replaceTaxBreakdown(const QString& transactionId, const QVariantMap& breakdownRow) {
    deps_.db.remove(QStringLiteral("tax_breakdowns"), QStringLiteral("transaction_id = ?"), {transactionId});
    deps_.db.insert(QStringLiteral("tax_breakdowns"), breakdownRow, AppDatabase::Conflict::Abort);
}

// The placeholders are bound by position, so PosTransaction::values() must follow the order of
// columns(). A column added to one and not the other would break the insert or shift values into
// the wrong columns.
void TransactionRepository::insertSale(const PosTransaction& sale) {
    static const QString sql = insertOf("transactions", PosTransaction::columns());
    deps_.db.keptStatement(sql).run(sale.values());
}

void TransactionRepository::insertPayment(const Payment& payment) {
    static const QString sql = insertOf("payments", Payment::columns());
    deps_.db.keptStatement(sql).run(payment.values());
}

void TransactionRepository::insertLine(const TransactionItem& line) {
    static const QString sql = insertOf("transaction_items", TransactionItem::columns());
    deps_.db.keptStatement(sql).run(line.values());
}

// Deletes before inserting, so storing a breakdown again leaves one row for the sale. These are
// two statements; only a transaction of the caller's keeps a failed insert from leaving the sale
// without a breakdown.
void TransactionRepository::replaceTaxBreakdown(const QString& transactionId, const TaxBreakdown& breakdown,
                                                const QString& rowId, const QString& createdAt) {
    static const QString clear = QStringLiteral("DELETE FROM \"tax_breakdowns\" WHERE transaction_id = ?");
    static const QString sql = insertOf("tax_breakdowns", TaxBreakdown::columns());
    deps_.db.keptStatement(clear).run(transactionId);
    deps_.db.keptStatement(sql).run(breakdown.values(rowId, transactionId, createdAt));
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

// Takes no account of the sale's own status, unlike pendingPushIds. NULL is tested separately
// because in SQL NULL <> 'synced' is not true, and such rows would be missed.
QStringList TransactionRepository::getUnsyncedTransactionIds() {
    QStringList ids;
    for (const QVariantMap& row :
         deps_.db.rawQuery(QStringLiteral("SELECT id FROM transactions WHERE sync_status IS NULL OR "
                                          "sync_status <> 'synced' ORDER BY created_at ASC, rowid ASC")))
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

// The statuses must be passed trimmed and in lower case: the column is normalised in the query but
// the arguments are bound as given, so "Held" would match nothing. Two statuses give IN (?, ?).
// INDEXED BY makes SQLite reject the statement if that index is missing or cannot be used, so the
// index and this query must change together.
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
        // A row without an id is left out, since markTransactionSynced finds a sale by its id and
        // could never mark it.
        if (!isMissing(id)) ids << id.toString();
    }
    return ids;
}

// Marks the sale whatever its present state; the overload below marks it only if it is still as it
// was sent.
void TransactionRepository::markTransactionSynced(const QString& transactionId) {
    deps_.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ?"), {transactionId});
}

// Guards against a sale that changed while it was being pushed. If it was sent as "completed" and
// has since become "refunded", the status no longer matches, no row is updated, the result is
// false and the sale stays listed for the next push. IS is used for the status because, unlike =,
// it also matches NULL with NULL.
bool TransactionRepository::markTransactionSynced(const PosTransaction& sent) {
    return deps_.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = ? AND "
                                           "status IS ? AND COALESCE(updated_at, '') = ?"),
                            {sent.id, sent.status, sent.updatedAt.value_or(QString())}) > 0;
}

}  // namespace qpos
