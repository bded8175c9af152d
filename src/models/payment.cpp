/*
 * Moves a payment between its struct, a named map and a positional value list. fromMap fills gaps
 * left by older or partial data, and values() applies the fallbacks for method name and paid time
 * again on output. toMap is built from columns() and values(), so those two lists must keep the
 * same length and order.
 */
#include "models/payment.h"

#include "models/detail/sale_values.h"
#include "utils/clock.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

using namespace detail::sale;

namespace {
inline QString k(const char* key) { return QString::fromLatin1(key); }
}  // namespace

// Each name here belongs to the entry at the same position in values(). Adding or moving a column
// in only one of them would put values under the wrong names.
const QStringList& Payment::columns() {
    static const QStringList cols{k("id"),
                                  k("transaction_id"),
                                  k("method"),
                                  k("amount"),
                                  k("received_amount"),
                                  k("change_amount"),
                                  k("created_at"),
                                  k("notes"),
                                  k("payment_method_id"),
                                  k("payment_method_name"),
                                  k("payment_type"),
                                  k("reference_number"),
                                  k("paid_at"),
                                  k("cashier_id")};
    return cols;
}

Payment Payment::fromMap(const QVariantMap& m, const Clock* clock) {
    Payment p;
    p.id = textOr(m, k("id"), k(""));
    p.transactionId = textOr(m, k("transaction_id"), k(""));
    p.method = textOr(m, k("method"), k("Cash"));
    p.amount = number(m, k("amount"));
    p.receivedAmount = number(m, k("received_amount"));
    p.changeAmount = number(m, k("change_amount"));
    const Clock& c = clock ? *clock : Clock::system();
    // Only a missing created_at takes the clock's time; passing a clock makes that time
    // predictable.
    const bool hasCreated = !isMissing(m.value(k("created_at")));
    p.createdAt = hasCreated ? text(m, k("created_at")) : c.now().toIso();
    if (const auto notes = optionalText(m, k("notes"))) p.notes = notes;
    p.paymentMethodId = textOr(m, k("payment_method_id"), k(""));
    // Older rows and bodies carry only `method`; created_at stands in for paid_at.
    p.paymentMethodName = textOr(m, k("payment_method_name"), textOr(m, k("method"), k("")));
    p.paymentType = textOr(m, k("payment_type"), k(""));
    p.referenceNumber = textOr(m, k("reference_number"), k(""));
    // The fallback reads the map's created_at, not p.createdAt, so with both times missing paidAt
    // stays empty here even though createdAt was taken from the clock. values() then writes
    // createdAt in its place.
    p.paidAt = textOr(m, k("paid_at"), textOr(m, k("created_at"), k("")));
    p.cashierId = textOr(m, k("cashier_id"), k(""));
    return p;
}

QVariantMap Payment::toMap() const { return mapOfColumns(columns(), values()); }

QVariantList Payment::values() const {
    // The fallbacks affect only the output and leave the struct unchanged. A payment with method
    // "Cash" and an empty paymentMethodName is written with "Cash" in both columns.
    return withEmptyTexts(QVariantList{
        id,
        transactionId,
        method,
        amount,
        receivedAmount,
        changeAmount,
        createdAt,
        nullable(notes),
        paymentMethodId,
        paymentMethodName.isEmpty() ? method : paymentMethodName,
        paymentType,
        referenceNumber,
        paidAt.isEmpty() ? createdAt : paidAt,
        cashierId,
    });
}

}  // namespace qpos
