/*
 * Converts a sale between its typed record and the flat key/value form used for rows and JSON.
 * Reading goes through fromMap, which takes each key with a reader suited to its field and fills
 * in fallbacks. Writing goes through values, which lists the fields by position, and toMap then
 * pairs that list with columns. The key list and the value list are therefore one contract: a
 * field added, removed or moved in one must change in the other at the same position, and fromMap
 * must read the same key.
 */
#include "models/pos_transaction.h"

#include "models/detail/sale_values.h"
#include "utils/clock.h"
#include "utils/sql_values.h"

namespace qpos {

using namespace detail::sale;

namespace {
// Turns a short literal into a QString. It serves for fallback values such as "normal" and "Cash"
// as well as for keys, and expects Latin-1 text.
inline QString k(const char* key) { return QString::fromLatin1(key); }
}  // namespace

const QStringList& PosTransaction::columns() {
    // Built on the first call and shared afterwards, so callers get a reference to one list. The
    // position of a key is what ties it to its value: "is_locked" is at index 45, and so is the 1
    // or 0 in values().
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
    // Starts from the defaults in the struct, but each field is then assigned below, so the
    // fallbacks passed to the readers are the ones that count. They repeat the struct's defaults
    // and have to be kept in step with them.
    PosTransaction t;
    t.id = text(m, k("id"));
    t.invoiceNumber = text(m, k("invoice_number"));
    t.invoiceType = trimmedOr(m, k("invoice_type"), k("normal"));
    // Optional fields go through optionalText so that an absent value can stay apart from a text;
    // values() writes the absent ones through nullable().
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
    // A null pointer selects the system clock. A caller that passes its own clock controls the
    // time given to rows without created_at.
    const Clock& c = clock ? *clock : Clock::system();
    const QVariant created = m.value(k("created_at"));
    // Only a missing or null created_at gets the current time. A value that is present is read as
    // text and is not checked for being a date.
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
    // The fallback reads payment_method from the map again instead of using t.paymentMethod, so
    // the "Cash" fallback is not carried into the name. A name that is present but empty is not
    // replaced here; values() does that when the record is written.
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

// Works by position: the first key takes the first value, and so on, which is why both lists must
// have the same length and order.
QVariantMap PosTransaction::toMap() const { return mapOfColumns(columns(), values()); }

QVariantList PosTransaction::values() const {
    // Order follows columns() exactly. Two entries are derived when their field is empty:
    // updated_at takes createdAt, and payment_method_name takes paymentMethod, so a sale with
    // method "Cash" and no name is stored with the name "Cash". The record itself is left
    // unchanged, so reading the result back can give a record that differs from this one in those
    // two fields.
    return withEmptyTexts(QVariantList{
        id,
        invoiceNumber,
        invoiceType,
        nullable(branchId),
        nullable(terminalId),
        invoiceStatus,
        cashierId,
        cashierName,
        orderType,
        nullable(customerId),
        nullable(customerName),
        customerTin,
        customerAddress,
        customerContact,
        customerBusinessName,
        customerEmail,
        nullable(deliveryPartner),
        nullable(riderName),
        deliveryFee,
        partnerMarkupPercent,
        partnerMarkupAmount,
        subtotal,
        discountTotal,
        taxTotal,
        grandTotal,
        paymentMethod,
        cashReceived,
        changeAmount,
        status,
        createdAt,
        updatedAt ? *updatedAt : createdAt,
        nullable(notes),
        syncStatus,
        kitchenStatus,
        nullable(kitchenSentAt),
        nullable(kitchenCompletedAt),
        nullable(shiftId),
        nullable(deviceId),
        nullable(deviceName),
        paymentMethodId,
        paymentMethodName.isEmpty() ? paymentMethod : paymentMethodName,
        paymentType,
        paymentReference,
        zReadingId,
        closedAt,
        isLocked ? 1 : 0,
        dueDate,
        balanceStatus,
        paymentStatus,
        amountDue,
    });
}

// Ignores case but not spaces: "UNPAID" is an open bill, " unpaid" is not. The paymentStatus and
// balanceStatus fields play no part in the decision.
bool PosTransaction::isOpenBill() const { return status.toLower() == QLatin1String("unpaid"); }

}  // namespace qpos
