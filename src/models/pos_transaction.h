#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qpos {

class Clock;

// One stored sale: a row of `transactions`. A completed sale (paid or on
// customer credit) or an open bill that is paid later. The map form is at once
// the database row and the JSON object exchanged with the backend and with
// other terminals. Amounts are never rounded here.
struct PosTransaction {
    QString id{};
    QString invoiceNumber{};
    QString invoiceType = QStringLiteral("normal");
    std::optional<QString> branchId{};
    std::optional<QString> terminalId{};
    QString invoiceStatus = QStringLiteral("normal");
    QString cashierId{};
    QString cashierName = QStringLiteral("Cashier");
    QString orderType = QStringLiteral("dine_in");
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    QString customerTin{};
    QString customerAddress{};
    QString customerContact{};
    QString customerBusinessName{};
    QString customerEmail{};
    std::optional<QString> deliveryPartner{};
    std::optional<QString> riderName{};
    double deliveryFee = 0;
    double partnerMarkupPercent = 0;
    double partnerMarkupAmount = 0;
    double subtotal = 0;
    double discountTotal = 0;
    double taxTotal = 0;
    double grandTotal = 0;
    QString paymentMethod = QStringLiteral("Cash");
    double cashReceived = 0;
    double changeAmount = 0;
    QString status = QStringLiteral("completed");
    QString createdAt{};
    std::optional<QString> updatedAt{};
    std::optional<QString> notes{};
    QString syncStatus = QStringLiteral("local");
    QString kitchenStatus = QStringLiteral("new");
    std::optional<QString> kitchenSentAt{};
    std::optional<QString> kitchenCompletedAt{};
    std::optional<QString> shiftId{};
    std::optional<QString> deviceId{};
    std::optional<QString> deviceName{};
    QString paymentMethodId{};
    QString paymentMethodName{};
    QString paymentType{};
    QString paymentReference{};
    QString zReadingId{};
    QString closedAt{};
    bool isLocked = false;
    QString dueDate{};
    QString balanceStatus{};
    QString paymentStatus{};
    double amountDue = 0;

    // The 50 keys that toMap writes, in their fixed order.
    static const QStringList& columns();

    // Reads a stored row or a decoded JSON object; never fails. A missing
    // created_at becomes the current local time (of `clock`, default the
    // system clock).
    static PosTransaction fromMap(const QVariantMap& map, const Clock* clock = nullptr);
    // All 50 columns. updated_at falls back to created_at, payment_method_name
    // to payment_method; is_locked is 1 or 0; absent optional texts are NULL.
    QVariantMap toMap() const;
    // The same values in columns() order, as a statement binds them.
    QVariantList values() const;

    // An open bill: the status, lower-cased, is "unpaid".
    bool isOpenBill() const;

    bool operator==(const PosTransaction&) const = default;
};

}  // namespace qpos
