/*
 * Converts customer ledger rows to entries and back, and totals the debits and credits of a
 * statement. Identity, type and creation time are required; the other columns are read leniently.
 */
#include "models/customer_ledger_entry.h"

#include "utils/app_error.h"
#include "utils/lenient.h"
#include "utils/money.h"
#include "utils/sql_values.h"

namespace qpos {

namespace {

// Refuses a value of any type but text, so a numeric id throws instead of being converted.
QString requiredText(const QVariantMap& row, const char* key) {
    const QVariant v = row.value(QString::fromLatin1(key));
    if (isMissing(v) || v.typeId() != QMetaType::QString)
        throw AppError::format(QStringLiteral("Ledger entry has no %1").arg(QString::fromLatin1(key)));
    return v.toString();
}

}  // namespace

// The balance after the entry is taken from the row and not recalculated from the amount. The sale
// id stays optional, which keeps an entry without a sale distinct from one with a sale id.
CustomerLedgerEntry CustomerLedgerEntry::fromMap(const QVariantMap& row) {
    CustomerLedgerEntry e;
    e.id = requiredText(row, "id");
    e.customerId = requiredText(row, "customer_id");
    e.entryType = requiredText(row, "entry_type");
    e.createdAt = requiredText(row, "created_at");
    e.saleId = readNullableText(row.value(QStringLiteral("sale_id")));
    e.invoiceNumber = readText(row.value(QStringLiteral("invoice_number")));
    e.amount = readDouble(row.value(QStringLiteral("amount")), 0);
    e.balanceAfter = readDouble(row.value(QStringLiteral("balance_after")), 0);
    e.dueDate = readText(row.value(QStringLiteral("due_date")));
    e.paymentMethod = readText(row.value(QStringLiteral("payment_method")));
    e.referenceNumber = readText(row.value(QStringLiteral("reference_number")));
    e.notes = readText(row.value(QStringLiteral("notes")));
    e.createdBy = readText(row.value(QStringLiteral("created_by")));
    return e;
}

// An entry without a sale passes a null sale_id to withEmptyTexts, not an empty text.
QVariantMap CustomerLedgerEntry::toMap() const {
    return withEmptyTexts({
        {QStringLiteral("id"), id},
        {QStringLiteral("customer_id"), customerId},
        {QStringLiteral("sale_id"), saleId ? QVariant(*saleId) : QVariant()},
        {QStringLiteral("invoice_number"), invoiceNumber},
        {QStringLiteral("entry_type"), entryType},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("balance_after"), balanceAfter},
        {QStringLiteral("due_date"), dueDate},
        {QStringLiteral("payment_method"), paymentMethod},
        {QStringLiteral("reference_number"), referenceNumber},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("created_by"), createdBy},
        {QStringLiteral("created_at"), createdAt},
    });
}

// Sums whole centavos because adding doubles drifts: 0.10 + 0.20 is slightly more than 0.30, while
// 10 + 20 centavos is exactly 30. Each entry is converted before it is added, and only the two
// sums are turned back. An empty list gives zero for both.
StatementTotals statementTotals(const QList<CustomerLedgerEntry>& entries) {
    qint64 debit = 0, credit = 0;
    for (const CustomerLedgerEntry& e : entries) {
        debit += toCentavos(e.debit());
        credit += toCentavos(e.credit());
    }
    return {fromCentavos(debit), fromCentavos(credit)};
}

}  // namespace qpos
