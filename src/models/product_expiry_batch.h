#pragma once
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qpos {

// One row of product_expiry_batches.
struct ProductExpiryBatch {
    QString id{};
    QString productId{};
    QString productName{};
    QString expiryDate{};
    QString manufacturingDate{};
    QString bestBeforeDate{};
    double quantity = 0;
    double originalQuantity = 0;
    QString stockReceiptId{};
    QString stockReceiptNumber{};
    QString supplierName{};
    QString status = QStringLiteral("active");
    QString createdBy{};
    QString createdAt{};
    QString updatedAt{};

    // The calendar date of an ISO-8601 date or date-time text; none when blank or unreadable.
    static std::optional<QDate> tryParseDate(const QString& text);

    std::optional<QDate> expiryDateValue() const { return tryParseDate(expiryDate); }
    // An unreadable date is never expired; a date before today always is.
    bool isExpired(const QDate& today) const;
    bool isExpiringWithin(int days, const QDate& today) const;

    static ProductExpiryBatch fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};

}  // namespace qpos
