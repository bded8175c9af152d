#include "models/correction_record.h"

namespace qpos {

QVariantMap VoidRecord::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("void_reference"), voidReference},
            {QStringLiteral("sale_id"), saleId},
            {QStringLiteral("invoice_number"), invoiceNumber},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("approved_by"), approvedBy},
            {QStringLiteral("approved_by_id"), approvedById},
            {QStringLiteral("cashier_id"), cashierId},
            {QStringLiteral("cashier_name"), cashierName},
            {QStringLiteral("terminal_id"), terminalId},
            {QStringLiteral("voided_at"), voidedAt},
            {QStringLiteral("restore_stock"), restoreStock ? 1 : 0},
            {QStringLiteral("reprint_count"), reprintCount},
            {QStringLiteral("last_reprinted_by"), lastReprintedBy},
            {QStringLiteral("last_reprinted_at"), lastReprintedAt}};
}

QVariantMap RefundRecord::toMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("refund_reference"), refundReference},
            {QStringLiteral("sale_id"), saleId},
            {QStringLiteral("invoice_number"), invoiceNumber},
            {QStringLiteral("refund_amount"), refundAmount},
            {QStringLiteral("refund_method"), refundMethod},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("approved_by"), approvedBy},
            {QStringLiteral("approved_by_id"), approvedById},
            {QStringLiteral("cashier_id"), cashierId},
            {QStringLiteral("cashier_name"), cashierName},
            {QStringLiteral("terminal_id"), terminalId},
            {QStringLiteral("refunded_at"), refundedAt},
            {QStringLiteral("restore_stock"), restoreStock ? 1 : 0},
            {QStringLiteral("reprint_count"), reprintCount},
            {QStringLiteral("last_reprinted_by"), lastReprintedBy},
            {QStringLiteral("last_reprinted_at"), lastReprintedAt}};
}

QString correctionReference(const QString& prefix, int year, qint64 number) {
    return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

}  // namespace qpos
