/*
 * Answers what the checkout does with a typed buyer, from the store settings, the buyer and the
 * customer list. The functions keep no state, so they can be called in any order. Null settings
 * show the section but require, refuse and save nothing.
 */
#include "viewmodels/buyer_details_rules.h"

#include "models/store_settings.h"

namespace qpos::buyer_details {

bool sectionShown(const StoreSettings* s) { return !s || s->customerInvoiceCheckoutEnabled; }

bool anyRequired(const StoreSettings* s) {
    return s && (s->customerInvoiceRequireName || s->customerInvoiceRequireTin || s->customerInvoiceRequireAddress);
}

QString sectionSubtitle(const StoreSettings* s) {
    return anyRequired(s) ? QStringLiteral("Required customer details must be completed.")
                          : QStringLiteral("Optional buyer details for the Sales Invoice.");
}

std::optional<QString> validationError(const StoreSettings* s, const Buyer& b) {
    if (!s || !s->customerInvoiceCheckoutEnabled) return std::nullopt;
    // Blanks alone count as missing. The checks run name, TIN, address, so a buyer lacking all
    // three is told about the name first.
    if (s->customerInvoiceRequireName && b.name.trimmed().isEmpty())
        return QStringLiteral("Customer name is required.");
    if (s->customerInvoiceRequireTin && b.tin.trimmed().isEmpty()) return QStringLiteral("Customer TIN is required.");
    if (s->customerInvoiceRequireAddress && b.address.trimmed().isEmpty())
        return QStringLiteral("Customer address is required.");
    return std::nullopt;
}

QList<Customer> suggestions(const QList<Customer>& customers, const QString& query) {
    const QString q = query.trimmed().toLower();
    QList<Customer> out;
    if (q.isEmpty()) return out;
    for (const Customer& c : customers) {
        // One blank between the fields lets a query run across them: "cruz 0917" finds the name
        // "Ana Cruz" with a mobile number starting 0917.
        const QString text =
            QStringList{c.name, c.mobileNumber, c.tin, c.businessName}.join(QLatin1Char(' ')).toLower();
        if (text.contains(q)) out << c;
    }
    return out;
}

// Filled by position: the order must follow the fields of Buyer, and two swapped texts would still
// compile.
Buyer fromCustomer(const Customer& c) { return {c.name, c.tin, c.address, c.mobileNumber, c.businessName, c.email}; }

bool saveRequested(const StoreSettings* s, const Buyer& b) {
    return s && s->customerInvoiceSaveToList && !b.name.trimmed().isEmpty();
}

bool sameBuyer(const Customer& c, const Buyer& b) {
    const QString contact = b.contact.trimmed();
    const QString tin = b.tin.trimmed();
    // The emptiness tests matter: without them a buyer with no TIN would match every customer who
    // has none.
    return (!contact.isEmpty() && c.mobileNumber.trimmed() == contact) || (!tin.isEmpty() && c.tin.trimmed() == tin);
}

Customer newCustomerFor(const Buyer& b, const QString& nowIso) {
    Customer c;
    c.name = b.name.trimmed();
    c.mobileNumber = b.contact.trimmed();
    c.address = b.address.trimmed();
    c.tin = b.tin.trimmed();
    c.businessName = b.businessName.trimmed();
    c.email = b.email.trimmed();
    c.notes = QStringLiteral("Saved during checkout");
    c.creditEnabled = true;
    c.creditLimit = 0;
    c.currentBalance = 0;
    c.availableCredit = 0;
    c.creditStatus = QStringLiteral("active");
    c.defaultDueDays = 30;
    c.createdAt = nowIso;
    return c;
}

}  // namespace qpos::buyer_details
