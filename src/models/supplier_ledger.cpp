/*
 * Converts supplier rows between string-keyed maps and plain structs, and turns stored status
 * codes into display labels. Each fromMap starts from a default-constructed struct and overwrites
 * its fields key by key, while the toMap methods write the same keys back, so a profile, ledger
 * entry or payment can make the round trip. The key literals are the contract between the two
 * directions: nothing compares them, so a renamed key has to change in both. Payables are only
 * read here. No state is shared, and the conversions can run in any order.
 */
#include "models/supplier_ledger.h"

#include <initializer_list>
#include <utility>

#include "models/detail/purchasing_values.h"
#include "utils/lenient.h"
#include "utils/sql_values.h"

namespace qpos {

using detail::purchasing::number;
using detail::purchasing::text;

namespace {

// Shared lookup behind both label methods. It walks the pairs in order and returns the first exact
// match. Only the blank test trims: the comparison takes the status as given and is
// case-sensitive, so "paid" becomes "Paid" while "PAID" matches no key and comes back as "PAID".
QString labelOf(const QString& status, std::initializer_list<std::pair<const char*, const char*>> labels,
                const char* blank) {
    // Has to run before the search: a status of spaces matches no key and would otherwise be
    // returned as spaces by the last line.
    if (status.trimmed().isEmpty()) return QString::fromLatin1(blank);
    for (const auto& [key, label] : labels)
        if (status == QLatin1String(key)) return QString::fromLatin1(label);
    // An unlisted code still yields some text to show, never an empty string, because blank input
    // has already returned above.
    return status;
}

}  // namespace

QString SupplierStatus::label(const QString& status) {
    // The keys repeat the texts of the supplier_status constants, so a new status needs an entry
    // in both places. The blank label agrees with the kActive default that a profile starts with.
    return labelOf(status, {{"active", "Active"}, {"blocked", "Blocked"}, {"inactive", "Inactive"}}, "Active");
}

QString SupplierPayableStatus::label(const QString& status) {
    // A code without an entry here would show in its stored form, underscore included, as
    // "due_today" would. The blank label matches the kNotDue fallback used when a payable is read.
    return labelOf(status,
                   {{"not_due", "Not Due"},
                    {"due_today", "Due Today"},
                    {"overdue", "Overdue"},
                    {"partial", "Partial"},
                    {"paid", "Paid"}},
                   "Not Due");
}

// Only credit terms, due days and status name a fallback here; the other fields take whatever text
// and number give for a key that is not there.
SupplierProfile SupplierProfile::fromMap(const QVariantMap& row) {
    SupplierProfile s;
    s.id = text(row, "id");
    s.supplierCode = text(row, "supplier_code");
    s.name = text(row, "name");
    s.contactPerson = text(row, "contact_person");
    s.phone = text(row, "phone");
    s.address = text(row, "address");
    // Repeats the member initialiser in the header. This assignment overwrites that initialiser,
    // so changing the default terms means changing both.
    s.creditTerms = text(row, "credit_terms", QStringLiteral("Cash"));
    s.creditLimit = number(row, "credit_limit");
    s.currentPayableBalance = number(row, "current_payable_balance");
    // Whole days, so this goes through the integer reader with 0 as its fallback, unlike the
    // amounts above, which are doubles.
    s.defaultDueDays = readInt(row.value(QStringLiteral("default_due_days")), 0);
    s.status = text(row, "status", supplier_status::kActive);
    s.notes = text(row, "notes");
    s.createdAt = text(row, "created_at");
    s.updatedAt = text(row, "updated_at");
    return s;
}

// Text members that were never assigned are null QStrings, which Qt's SQL drivers bind as NULL;
// the map goes through withEmptyTexts before it is handed out.
QVariantMap SupplierProfile::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("supplier_code"), supplierCode},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("contact_person"), contactPerson},
                           {QStringLiteral("phone"), phone},
                           {QStringLiteral("address"), address},
                           {QStringLiteral("credit_terms"), creditTerms},
                           {QStringLiteral("credit_limit"), creditLimit},
                           {QStringLiteral("current_payable_balance"), currentPayableBalance},
                           {QStringLiteral("default_due_days"), defaultDueDays},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("created_at"), createdAt},
                           {QStringLiteral("updated_at"), updatedAt}});
}

// The three amounts are read independently and never checked against each other: a row with
// original 100, paid 30 and balance 50 keeps the balance of 50, not 70.
SupplierPayable SupplierPayable::fromMap(const QVariantMap& row) {
    SupplierPayable p;
    p.id = text(row, "id");
    p.supplierId = text(row, "supplier_id");
    p.supplierName = text(row, "supplier_name");
    p.purchaseOrderId = text(row, "purchase_order_id");
    p.stockReceiptId = text(row, "stock_receipt_id");
    p.referenceNumber = text(row, "reference_number");
    p.originalAmount = number(row, "original_amount");
    p.paidAmount = number(row, "paid_amount");
    p.balance = number(row, "balance");
    p.dueDate = text(row, "due_date");
    // The status is taken as stored and not worked out from the due date or the amounts, so
    // whoever changes those has to store a matching status too.
    p.status = text(row, "status", supplier_payable_status::kNotDue);
    p.createdBy = text(row, "created_by");
    p.createdAt = text(row, "created_at");
    p.updatedAt = text(row, "updated_at");
    return p;
}

SupplierLedgerEntry SupplierLedgerEntry::fromMap(const QVariantMap& row) {
    SupplierLedgerEntry e;
    e.id = text(row, "id");
    e.supplierId = text(row, "supplier_id");
    e.supplierName = text(row, "supplier_name");
    e.purchaseOrderId = text(row, "purchase_order_id");
    e.stockReceiptId = text(row, "stock_receipt_id");
    e.referenceNumber = text(row, "reference_number");
    e.entryType = text(row, "entry_type");
    e.debit = number(row, "debit");
    e.credit = number(row, "credit");
    // The running balance is the figure stored with the entry. It is not recomputed from debit and
    // credit, so entries can be read singly and in any order.
    e.balanceAfter = number(row, "balance_after");
    e.dueDate = text(row, "due_date");
    e.paymentMethod = text(row, "payment_method");
    e.paymentReference = text(row, "payment_reference");
    e.notes = text(row, "notes");
    e.createdBy = text(row, "created_by");
    e.createdAt = text(row, "created_at");
    return e;
}

// Debit and credit are both written for every entry, the unused side as its default 0: a payment
// of 500 gives debit 0 and credit 500.
QVariantMap SupplierLedgerEntry::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("supplier_id"), supplierId},
                           {QStringLiteral("supplier_name"), supplierName},
                           {QStringLiteral("purchase_order_id"), purchaseOrderId},
                           {QStringLiteral("stock_receipt_id"), stockReceiptId},
                           {QStringLiteral("reference_number"), referenceNumber},
                           {QStringLiteral("entry_type"), entryType},
                           {QStringLiteral("debit"), debit},
                           {QStringLiteral("credit"), credit},
                           {QStringLiteral("balance_after"), balanceAfter},
                           {QStringLiteral("due_date"), dueDate},
                           {QStringLiteral("payment_method"), paymentMethod},
                           {QStringLiteral("payment_reference"), paymentReference},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("created_by"), createdBy},
                           {QStringLiteral("created_at"), createdAt}});
}

// Carries no purchase order or receipt id, unlike a ledger entry. The payment date stays text and
// is neither parsed nor validated here.
SupplierPayment SupplierPayment::fromMap(const QVariantMap& row) {
    SupplierPayment p;
    p.id = text(row, "id");
    p.supplierId = text(row, "supplier_id");
    p.supplierName = text(row, "supplier_name");
    p.amount = number(row, "amount");
    p.paymentMethod = text(row, "payment_method");
    p.paymentReference = text(row, "payment_reference");
    p.paymentDate = text(row, "payment_date");
    p.notes = text(row, "notes");
    p.createdBy = text(row, "created_by");
    p.createdAt = text(row, "created_at");
    return p;
}

// The payment date and the creation time are separate keys, so a payment entered days later keeps
// both.
QVariantMap SupplierPayment::toMap() const {
    return withEmptyTexts({{QStringLiteral("id"), id},
                           {QStringLiteral("supplier_id"), supplierId},
                           {QStringLiteral("supplier_name"), supplierName},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("payment_method"), paymentMethod},
                           {QStringLiteral("payment_reference"), paymentReference},
                           {QStringLiteral("payment_date"), paymentDate},
                           {QStringLiteral("notes"), notes},
                           {QStringLiteral("created_by"), createdBy},
                           {QStringLiteral("created_at"), createdAt}});
}

}  // namespace qpos
