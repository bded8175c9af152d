/*
 * Turns void and refund records into column maps and builds the reference text of a correction.
 * Both toMap methods start from one shared set of columns and then add those of their own table.
 */
#include "models/correction_record.h"

namespace qpos {

namespace {

// The columns a void and a refund record share (their names are the same in
// both tables).
template <typename Record>
QVariantMap sharedColumns(const Record& r) {
    // The template reads the fields by name, so both structs must keep these names, and a column
    // added here reaches both tables. The stock flag is written as 1 or 0.
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("sale_id"), r.saleId},
            {QStringLiteral("invoice_number"), r.invoiceNumber},
            {QStringLiteral("reason"), r.reason},
            {QStringLiteral("approved_by"), r.approvedBy},
            {QStringLiteral("approved_by_id"), r.approvedById},
            {QStringLiteral("cashier_id"), r.cashierId},
            {QStringLiteral("cashier_name"), r.cashierName},
            {QStringLiteral("terminal_id"), r.terminalId},
            {QStringLiteral("restore_stock"), r.restoreStock ? 1 : 0},
            {QStringLiteral("reprint_count"), r.reprintCount},
            {QStringLiteral("last_reprinted_by"), r.lastReprintedBy},
            {QStringLiteral("last_reprinted_at"), r.lastReprintedAt}};
}

}  // namespace

QVariantMap VoidRecord::toMap() const {
    QVariantMap m = sharedColumns(*this);
    m.insert(QStringLiteral("void_reference"), voidReference);
    m.insert(QStringLiteral("voided_at"), voidedAt);
    return m;
}

QVariantMap RefundRecord::toMap() const {
    QVariantMap m = sharedColumns(*this);
    m.insert(QStringLiteral("refund_reference"), refundReference);
    m.insert(QStringLiteral("refund_amount"), refundAmount);
    m.insert(QStringLiteral("refund_method"), refundMethod);
    m.insert(QStringLiteral("refunded_at"), refundedAt);
    return m;
}

// Six digits is a minimum width, not a limit: 42 becomes 000042, while 1234567 keeps all seven
// digits, after which sorting by text no longer follows the numbers.
QString correctionReference(const QString& prefix, int year, qint64 number) {
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

}  // namespace qpos
