/*
 * Converts expiry batches to and from row maps and judges their expiry. The record holds its dates
 * as text, and each check parses the expiry text anew through tryParseDate. The caller passes
 * today in, so no check reads the clock, and isExpiringWithin builds on isExpired so that a batch
 * is never both at once.
 */
#include "models/product_expiry_batch.h"

#include <QDateTime>

#include "utils/iso_time.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

std::optional<QDate> ProductExpiryBatch::tryParseDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QDate plain = QDate::fromString(trimmed, Qt::ISODate);
    if (plain.isValid()) return plain;
    // Only text that does not read as a plain date gets here. The date is then taken in whatever
    // time zone the parsed value carries, with no conversion.
    const QDateTime time = parseTimestamp(trimmed);
    if (time.isValid()) return time.date();
    return std::nullopt;
}

bool ProductExpiryBatch::isExpired(const QDate& today) const {
    const auto date = expiryDateValue();
    if (!date) return false;
    // The comparison is strict, so a batch dated the 10th is still good on the 10th and expires on
    // the 11th. The status can expire a batch before its date, but only when that date is
    // readable.
    if (*date < today) return true;
    return status.trimmed().toLower() == QStringLiteral("expired");
}

bool ProductExpiryBatch::isExpiringWithin(int days, const QDate& today) const {
    const auto date = expiryDateValue();
    if (!date || isExpired(today)) return false;
    // Both ends count: with today the 10th and 7 days, the 10th to the 17th match and the 18th
    // does not. A negative number of days matches nothing, as past dates are already excluded
    // above.
    return *date <= today.addDays(days);
}

ProductExpiryBatch ProductExpiryBatch::fromMap(const QVariantMap& row) {
    ProductExpiryBatch b;
    b.id = readText(row.value(QStringLiteral("id")));
    b.productId = readText(row.value(QStringLiteral("product_id")));
    b.productName = readText(row.value(QStringLiteral("product_name")));
    b.expiryDate = readText(row.value(QStringLiteral("expiry_date")));
    b.manufacturingDate = readText(row.value(QStringLiteral("manufacturing_date")));
    b.bestBeforeDate = readText(row.value(QStringLiteral("best_before_date")));
    b.quantity = readDouble(row.value(QStringLiteral("quantity")), 0);
    b.originalQuantity = readDouble(row.value(QStringLiteral("original_quantity")), 0);
    b.stockReceiptId = readText(row.value(QStringLiteral("stock_receipt_id")));
    b.stockReceiptNumber = readText(row.value(QStringLiteral("stock_receipt_number")));
    b.supplierName = readText(row.value(QStringLiteral("supplier_name")));
    // The fallback repeats the field's default in the struct; keep the two the same.
    b.status = readText(row.value(QStringLiteral("status")), QStringLiteral("active"));
    b.createdBy = readText(row.value(QStringLiteral("created_by")));
    b.createdAt = readText(row.value(QStringLiteral("created_at")));
    b.updatedAt = readText(row.value(QStringLiteral("updated_at")));
    return b;
}

// The keys must stay the ones fromMap reads, or a field is lost on the way back. Dates go out as
// the text held, even when unreadable.
QVariantMap ProductExpiryBatch::toMap() const {
    return withEmptyTexts({
        {QStringLiteral("id"), id},
        {QStringLiteral("product_id"), productId},
        {QStringLiteral("product_name"), productName},
        {QStringLiteral("expiry_date"), expiryDate},
        {QStringLiteral("manufacturing_date"), manufacturingDate},
        {QStringLiteral("best_before_date"), bestBeforeDate},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("original_quantity"), originalQuantity},
        {QStringLiteral("stock_receipt_id"), stockReceiptId},
        {QStringLiteral("stock_receipt_number"), stockReceiptNumber},
        {QStringLiteral("supplier_name"), supplierName},
        {QStringLiteral("status"), status},
        {QStringLiteral("created_by"), createdBy},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    });
}

}  // namespace qpos
