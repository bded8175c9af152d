#include "models/pos_transaction.h"

#include "models/detail/sale_values.h"
#include "utils/clock.h"
#include "utils/sql_values.h"

namespace qpos {

using namespace detail::sale;

namespace {
inline QString k(const char* key) { return QString::fromLatin1(key); }
}  // namespace

const QStringList& PosTransaction::columns() {
    static const QStringList cols{k("id"),
                                  k("invoice_number"),
                                  k("invoice_type"),
                                  k("branch_id"),
                                  k("terminal_id"),
                                  k("invoice_status"),
                                  k("cashier_id"),
                                  k("cashier_name"),
                                  k("order_type"),
                                  k("customer_id"),
                                  k("customer_name"),
                                  k("customer_tin"),
                                  k("customer_address"),
                                  k("customer_contact"),
                                  k("customer_business_name"),
                                  k("customer_email"),
                                  k("delivery_partner"),
                                  k("rider_name"),
                                  k("delivery_fee"),
                                  k("partner_markup_percent"),
                                  k("partner_markup_amount"),
                                  k("subtotal"),
                                  k("discount_total"),
                                  k("tax_total"),
                                  k("grand_total"),
                                  k("payment_method"),
                                  k("cash_received"),
                                  k("change_amount"),
                                  k("status"),
                                  k("created_at"),
                                  k("updated_at"),
                                  k("notes"),
                                  k("sync_status"),
                                  k("kitchen_status"),
                                  k("kitchen_sent_at"),
                                  k("kitchen_completed_at"),
                                  k("shift_id"),
                                  k("device_id"),
                                  k("device_name"),
                                  k("payment_method_id"),
                                  k("payment_method_name"),
                                  k("payment_type"),
                                  k("payment_reference"),
                                  k("z_reading_id"),
                                  k("closed_at"),
                                  k("is_locked"),
                                  k("due_date"),
                                  k("balance_status"),
                                  k("payment_status"),
                                  k("amount_due")};
    return cols;
}

PosTransaction PosTransaction::fromMap(const QVariantMap& m, const Clock* clock) {
    PosTransaction t;
    t.id = text(m, k("id"));
    t.invoiceNumber = text(m, k("invoice_number"));
    t.invoiceType = trimmedOr(m, k("invoice_type"), k("normal"));
    t.branchId = optionalText(m, k("branch_id"));
    t.terminalId = optionalText(m, k("terminal_id"));
    t.invoiceStatus = trimmedOr(m, k("invoice_status"), k("normal"));
    t.cashierId = text(m, k("cashier_id"));
    t.cashierName = textOr(m, k("cashier_name"), k("Cashier"));
    t.orderType = trimmedOr(m, k("order_type"), k("dine_in"));
    t.customerId = optionalText(m, k("customer_id"));
    t.customerName = optionalText(m, k("customer_name"));
    t.customerTin = text(m, k("customer_tin"));
    t.customerAddress = text(m, k("customer_address"));
    t.customerContact = text(m, k("customer_contact"));
    t.customerBusinessName = text(m, k("customer_business_name"));
    t.customerEmail = text(m, k("customer_email"));
    t.deliveryPartner = optionalText(m, k("delivery_partner"));
    t.riderName = optionalText(m, k("rider_name"));
    t.deliveryFee = number(m, k("delivery_fee"));
    t.partnerMarkupPercent = number(m, k("partner_markup_percent"));
    t.partnerMarkupAmount = number(m, k("partner_markup_amount"));
    t.subtotal = number(m, k("subtotal"));
    t.discountTotal = number(m, k("discount_total"));
    t.taxTotal = number(m, k("tax_total"));
    t.grandTotal = number(m, k("grand_total"));
    t.paymentMethod = textOr(m, k("payment_method"), k("Cash"));
    t.cashReceived = number(m, k("cash_received"));
    t.changeAmount = number(m, k("change_amount"));
    t.status = textOr(m, k("status"), k("completed"));
    const Clock& c = clock ? *clock : Clock::system();
    const QVariant created = m.value(k("created_at"));
    t.createdAt = (!created.isValid() || created.isNull()) ? c.now().toIso() : text(m, k("created_at"));
    t.updatedAt = optionalText(m, k("updated_at"));
    t.notes = optionalText(m, k("notes"));
    t.syncStatus = textOr(m, k("sync_status"), k("local"));
    t.kitchenStatus = textOr(m, k("kitchen_status"), k("new"));
    t.kitchenSentAt = optionalText(m, k("kitchen_sent_at"));
    t.kitchenCompletedAt = optionalText(m, k("kitchen_completed_at"));
    t.shiftId = optionalText(m, k("shift_id"));
    t.deviceId = optionalText(m, k("device_id"));
    t.deviceName = optionalText(m, k("device_name"));
    t.paymentMethodId = text(m, k("payment_method_id"));
    const QVariant methodName = m.value(k("payment_method_name"));
    t.paymentMethodName = (!methodName.isValid() || methodName.isNull()) ? text(m, k("payment_method"))
                                                                         : text(m, k("payment_method_name"));
    t.paymentType = text(m, k("payment_type"));
    t.paymentReference = text(m, k("payment_reference"));
    t.zReadingId = text(m, k("z_reading_id"));
    t.closedAt = text(m, k("closed_at"));
    t.isLocked = flag(m.value(k("is_locked")));
    t.dueDate = text(m, k("due_date"));
    t.balanceStatus = text(m, k("balance_status"));
    t.paymentStatus = text(m, k("payment_status"));
    t.amountDue = number(m, k("amount_due"));
    return t;
}

QVariantMap PosTransaction::toMap() const {
    return withEmptyTexts({
        {k("id"), id},
        {k("invoice_number"), invoiceNumber},
        {k("invoice_type"), invoiceType},
        {k("branch_id"), nullable(branchId)},
        {k("terminal_id"), nullable(terminalId)},
        {k("invoice_status"), invoiceStatus},
        {k("cashier_id"), cashierId},
        {k("cashier_name"), cashierName},
        {k("order_type"), orderType},
        {k("customer_id"), nullable(customerId)},
        {k("customer_name"), nullable(customerName)},
        {k("customer_tin"), customerTin},
        {k("customer_address"), customerAddress},
        {k("customer_contact"), customerContact},
        {k("customer_business_name"), customerBusinessName},
        {k("customer_email"), customerEmail},
        {k("delivery_partner"), nullable(deliveryPartner)},
        {k("rider_name"), nullable(riderName)},
        {k("delivery_fee"), deliveryFee},
        {k("partner_markup_percent"), partnerMarkupPercent},
        {k("partner_markup_amount"), partnerMarkupAmount},
        {k("subtotal"), subtotal},
        {k("discount_total"), discountTotal},
        {k("tax_total"), taxTotal},
        {k("grand_total"), grandTotal},
        {k("payment_method"), paymentMethod},
        {k("cash_received"), cashReceived},
        {k("change_amount"), changeAmount},
        {k("status"), status},
        {k("created_at"), createdAt},
        {k("updated_at"), updatedAt ? *updatedAt : createdAt},
        {k("notes"), nullable(notes)},
        {k("sync_status"), syncStatus},
        {k("kitchen_status"), kitchenStatus},
        {k("kitchen_sent_at"), nullable(kitchenSentAt)},
        {k("kitchen_completed_at"), nullable(kitchenCompletedAt)},
        {k("shift_id"), nullable(shiftId)},
        {k("device_id"), nullable(deviceId)},
        {k("device_name"), nullable(deviceName)},
        {k("payment_method_id"), paymentMethodId},
        {k("payment_method_name"), paymentMethodName.isEmpty() ? paymentMethod : paymentMethodName},
        {k("payment_type"), paymentType},
        {k("payment_reference"), paymentReference},
        {k("z_reading_id"), zReadingId},
        {k("closed_at"), closedAt},
        {k("is_locked"), isLocked ? 1 : 0},
        {k("due_date"), dueDate},
        {k("balance_status"), balanceStatus},
        {k("payment_status"), paymentStatus},
        {k("amount_due"), amountDue},
    });
}

bool PosTransaction::isOpenBill() const { return status.toLower() == QLatin1String("unpaid"); }

}  // namespace qpos
