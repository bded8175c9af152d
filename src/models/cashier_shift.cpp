#include "models/cashier_shift.h"

#include "utils/lenient.h"

namespace qpos {

CashierShift CashierShift::fromMap(const QVariantMap& map) {
    CashierShift s;
    s.id = readText(map.value(QStringLiteral("id")));
    s.cashierUserId = readText(map.value(QStringLiteral("cashier_user_id")));
    s.cashierName = readText(map.value(QStringLiteral("cashier_name")));
    s.deviceId = readText(map.value(QStringLiteral("device_id")));
    s.deviceName = readText(map.value(QStringLiteral("device_name")));
    s.openingCash = readDouble(map.value(QStringLiteral("opening_cash")));
    s.closingCash = readNullableDouble(map.value(QStringLiteral("closing_cash")));
    s.expectedCash = readDouble(map.value(QStringLiteral("expected_cash")));
    s.cashSalesTotal = readDouble(map.value(QStringLiteral("cash_sales_total")));
    s.nonCashSalesTotal = readDouble(map.value(QStringLiteral("non_cash_sales_total")));
    s.transactionCount = readInt(map.value(QStringLiteral("transaction_count")));
    s.status = readText(map.value(QStringLiteral("status")), QStringLiteral("open"));
    s.openedAt = readText(map.value(QStringLiteral("opened_at")));
    s.closedAt = readNullableText(map.value(QStringLiteral("closed_at")));
    return s;
}

QVariantMap CashierShift::toMap() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("cashier_user_id"), cashierUserId},
        {QStringLiteral("cashier_name"), cashierName},
        {QStringLiteral("device_id"), deviceId},
        {QStringLiteral("device_name"), deviceName},
        {QStringLiteral("opening_cash"), openingCash},
        {QStringLiteral("closing_cash"), closingCash ? QVariant(*closingCash) : QVariant()},
        {QStringLiteral("expected_cash"), expectedCash},
        {QStringLiteral("cash_sales_total"), cashSalesTotal},
        {QStringLiteral("non_cash_sales_total"), nonCashSalesTotal},
        {QStringLiteral("transaction_count"), transactionCount},
        {QStringLiteral("status"), status},
        {QStringLiteral("opened_at"), openedAt},
        {QStringLiteral("closed_at"), closedAt ? QVariant(*closedAt) : QVariant()},
    };
}

}  // namespace qpos
