/*
 * Turns what is typed in the payment dialog and the customer form into checked values, error texts
 * and a customer to save, and formats a few profile and statement texts. The functions keep no
 * state of their own: each works from its arguments, so a screen can call them again on every
 * keystroke. Payment checks share one amount reader and one balance comparison, which keeps the
 * field error and the refusal of Save in agreement. The form path runs from FormInput::from,
 * through editedParts for unsaved changes, to buildCustomer, which gives either refusals or a
 * customer.
 */
#include "viewmodels/customer_screen_rules.h"

#include <cmath>
#include <limits>

#include "utils/app_formatters.h"
#include "utils/money.h"
#include "utils/number_text.h"
#include "utils/typed_number.h"

namespace qpos::customer_rules {

// Disabled methods are dropped before duplicates are removed, so a disabled entry cannot take the
// place of an enabled one with the same identity. The defaults skip the enabled filter.
QList<PaymentMethodConfig> offeredMethods(const std::optional<QList<PaymentMethodConfig>>& configured) {
    QList<PaymentMethodConfig> enabled;
    if (configured) {
        for (const PaymentMethodConfig& m : *configured)
            if (m.enabled) enabled.append(m);
    } else {
        enabled = PaymentMethodConfig::defaultMethods();
    }
    QList<PaymentMethodConfig> out = PaymentMethodConfig::deduplicate(enabled);
    return out.isEmpty() ? PaymentMethodConfig::defaultMethods() : out;
}

// Names must match exactly, including case. The method is built from the bare name only when the
// offered list is empty, so a selection that is no longer offered moves to the first entry.
PaymentMethodConfig selectedMethod(const QList<PaymentMethodConfig>& offered, const QString& selected) {
    for (const PaymentMethodConfig& m : offered)
        if (m.name == selected) return m;
    if (!offered.isEmpty()) return offered.first();
    return PaymentMethodConfig::fromName(selected);
}

std::optional<double> parseAmount(const QString& text) { return readTypedNumber(text); }

QString amountText(double amount) { return amountFieldText(amount); }

namespace {
// More than 0.01 above the balance, compared in whole centavos so that
// binary noise does not decide it.
bool exceedsBalance(double amount, double balance) { return toCentavos(amount) - toCentavos(balance) > 1; }
}  // namespace

// Text that is not a number counts as 0 here, so a half-typed amount shows no error against a
// balance of 0 or more. Save still refuses it through paymentRefusal.
QString amountFieldError(const PaymentInput& input) {
    const double amount = parseAmount(input.amountText).value_or(0);
    if (exceedsBalance(amount, input.ledgerBalance))
        return QStringLiteral("Payment cannot exceed the current balance.");
    return {};
}

QString referenceFieldError(const PaymentInput& input) {
    if (input.method.requiresReferenceNumber && input.reference.trimmed().isEmpty())
        return QStringLiteral("Reference number is required.");
    return {};
}

std::optional<QString> paymentRefusal(const PaymentInput& input) {
    const double amount = parseAmount(input.amountText).value_or(0);
    // Written as a negated comparison so that NaN is refused along with 0 and negative amounts.
    if (!(amount > 0)) return QStringLiteral("Enter a valid payment amount.");
    if (exceedsBalance(amount, input.ledgerBalance))
        return QStringLiteral("Payment cannot exceed the current balance.");
    if (input.method.requiresReferenceNumber && input.reference.trimmed().isEmpty()) {
        // The method's own label names the missing reference in this message; the field error
        // keeps its fixed wording.
        const QString label = input.method.referenceLabel.trimmed().isEmpty() ? QStringLiteral("Reference number")
                                                                              : input.method.referenceLabel.trimmed();
        return label + QStringLiteral(" is required.");
    }
    return std::nullopt;
}

// With a balance of 500, typing 120.50 leaves 379.50 and typing 600 leaves 0, not -100. Unreadable
// text takes nothing off.
double remainingBalance(const PaymentInput& input) {
    return std::max(0.0, input.ledgerBalance - parseAmount(input.amountText).value_or(0));
}

// Without a customer the form keeps the defaults of FormInput. Missing notes become an empty text,
// since the form has no separate state for them.
FormInput FormInput::from(const std::optional<Customer>& c) {
    FormInput f;
    if (!c) return f;
    f.name = c->name;
    f.mobileNumber = c->mobileNumber;
    f.address = c->address;
    f.tin = c->tin;
    f.businessName = c->businessName;
    f.email = c->email;
    f.notes = c->notes.value_or(QString());
    f.creditLimit = fixedText(c->creditLimit, 2);
    f.defaultDueDays = QString::number(c->defaultDueDays);
    f.creditEnabled = c->creditEnabled;
    f.creditStatus = c->creditStatus;
    return f;
}

QStringList editedParts(const FormInput& opened, const FormInput& now) {
    QStringList parts;
    // Takes a pointer to the text member, so the opened and the current form are compared on the
    // same field. Numbers are compared as typed: "500.00" changed to "500" counts as an edit.
    auto text = [&](const char* name, const QString FormInput::*field) {
        if ((opened.*field).trimmed() != (now.*field).trimmed()) parts << QString::fromLatin1(name);
    };
    text("name", &FormInput::name);
    text("mobileNumber", &FormInput::mobileNumber);
    text("email", &FormInput::email);
    text("address", &FormInput::address);
    text("businessName", &FormInput::businessName);
    text("tin", &FormInput::tin);
    if (opened.creditEnabled != now.creditEnabled) parts << QStringLiteral("creditEnabled");
    text("creditLimit", &FormInput::creditLimit);
    text("defaultDueDays", &FormInput::defaultDueDays);
    text("creditStatus", &FormInput::creditStatus);
    text("notes", &FormInput::notes);
    return parts;
}

QString nameError(const QString& name) {
    return name.trimmed().isEmpty() ? QStringLiteral("Customer name is required") : QString();
}

// Blank text is handled before parsing because it means 0, while unreadable text must stay apart
// from 0: a 0 would remove the limit.
std::optional<double> parseCreditLimit(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    const auto v = parseAmount(t);
    if (!v || *v < 0) return std::nullopt;
    return *v;
}

QString creditLimitError(const QString& text) {
    return parseCreditLimit(text) ? QString() : QStringLiteral("Enter a credit limit of 0 or more (0 means no limit).");
}

std::optional<int> parseDueDays(const QString& text) {
    const std::optional<qint64> days = readTypedWholeNumber(text);
    // The upper bound is checked before narrowing to int; 2147483648 would not fit and is refused.
    if (!days || *days > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*days);
}

QString dueDaysError(const QString& text) {
    return parseDueDays(text) ? QString()
                              : QStringLiteral("Enter the default due days as a whole number of 0 or more.");
}

FormOutcome buildCustomer(const FormInput& in, const std::optional<Customer>& existing, const QString& nowIso) {
    FormOutcome out;
    out.nameError = nameError(in.name);
    out.creditLimitError = creditLimitError(in.creditLimit);
    out.dueDaysError = dueDaysError(in.defaultDueDays);
    // The two parsed values below are dereferenced without a further check. That holds only
    // because an empty error text means the same parser gave a value.
    if (!out.nameError.isEmpty() || !out.creditLimitError.isEmpty() || !out.dueDaysError.isEmpty()) return out;
    // Starting from the existing customer keeps the fields the form does not edit, such as the id
    // and the creation time.
    Customer c = existing.value_or(Customer{});
    c.name = in.name.trimmed();
    c.mobileNumber = in.mobileNumber.trimmed();
    c.address = in.address.trimmed();
    c.tin = in.tin.trimmed();
    c.businessName = in.businessName.trimmed();
    c.email = in.email.trimmed();
    c.notes = in.notes.trimmed();
    c.creditEnabled = in.creditEnabled;
    c.creditLimit = *parseCreditLimit(in.creditLimit);
    // The balance is carried over, never taken from the form, and must be set together with the
    // limit before the available credit is derived from both.
    c.currentBalance = existing ? existing->currentBalance : 0;
    c.availableCredit = Customer::derivedAvailableCredit(c.creditLimit, c.currentBalance);
    c.creditStatus = in.creditStatus;
    c.defaultDueDays = *parseDueDays(in.defaultDueDays);
    if (!existing) {
        c.id.clear();
        c.createdAt = nowIso;
    }
    out.customer = c;
    return out;
}

QString creditLimitLabel(double limit) {
    return limit > 0 ? AppFormatters::currency(limit) : QStringLiteral("Unlimited");
}

// A limit of 1,000 with 1,200 outstanding shows 0 rather than a negative credit.
QString availableCreditLabel(double limit, double outstanding) {
    return limit > 0 ? AppFormatters::currency(std::max(0.0, limit - outstanding)) : QStringLiteral("Unlimited");
}

QString profileSubtitle(const Customer& c) {
    QStringList parts;
    if (!c.businessName.trimmed().isEmpty()) parts << c.businessName.trimmed();
    if (!c.mobileNumber.trimmed().isEmpty()) parts << c.mobileNumber.trimmed();
    return parts.join(QStringLiteral(" | "));
}

// The trimmed number only decides whether there is one; the text returned is the number as stored.
QString statementEntryTitle(const CustomerLedgerEntry& e) {
    return e.invoiceNumber.trimmed().isEmpty() ? e.entryType : e.invoiceNumber;
}

}  // namespace qpos::customer_rules
