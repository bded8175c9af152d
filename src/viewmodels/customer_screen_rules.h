#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/customer.h"
#include "models/customer_ledger_entry.h"
#include "models/payment_method_config.h"
#include "viewmodels/customer_activity_summary.h"

namespace qpos::customer_rules {

// ---- The record-payment dialog ----

// The methods offered: the enabled ones of the store settings (the defaults
// when no settings are loaded), without duplicates; the defaults when
// nothing is left.
QList<PaymentMethodConfig> offeredMethods(const std::optional<QList<PaymentMethodConfig>>& configured);
// The selected method: the one named `selected`, else the first offered.
PaymentMethodConfig selectedMethod(const QList<PaymentMethodConfig>& offered, const QString& selected);

// The amount text, trimmed, read as a number; nothing when it is not one.
std::optional<double> parseAmount(const QString& text);
// "1234.50": the prefilled amount.
QString amountText(double amount);

struct PaymentInput {
    QString amountText;
    QString reference;
    PaymentMethodConfig method;
    double ledgerBalance = 0;  // what the collection may settle
};
// The field errors shown while typing (empty texts when none).
QString amountFieldError(const PaymentInput& input);
QString referenceFieldError(const PaymentInput& input);
// The refusal of Save, in order; nothing when the payment may be saved.
std::optional<QString> paymentRefusal(const PaymentInput& input);
// The ledger balance minus the amount, not below 0.
double remainingBalance(const PaymentInput& input);

inline const QString kPaymentSaved = QStringLiteral("Customer payment recorded.");
inline const QString kPaymentFailed = QStringLiteral("Unable to save payment. Check the amount and try again.");

// ---- The customer form ----

struct FormInput {
    QString name, mobileNumber, address, tin, businessName, email, notes;
    QString creditLimit = QStringLiteral("0.00");
    QString defaultDueDays = QStringLiteral("30");
    bool creditEnabled = true;
    QString creditStatus = QStringLiteral("active");

    static FormInput from(const std::optional<Customer>& customer);
};
// The fields whose values differ between the form as opened and now, by
// name, in the form's order; empty when leaving loses nothing. Texts that
// differ only in the spaces around them count as unchanged.
QStringList editedParts(const FormInput& opened, const FormInput& now);
// "Customer name is required" for a blank name; else empty.
QString nameError(const QString& name);
// Blank is 0 (no limit); a negative number or text that is not a number is
// refused, so a typo never lifts the limit.
std::optional<double> parseCreditLimit(const QString& text);
QString creditLimitError(const QString& text);
// A whole number of days, 0 or more, read by the one reader of typed numbers
// ("1,000" reads; "30.5", "-1", "abc" and the blank text are refused, never
// saved as 30).
std::optional<int> parseDueDays(const QString& text);
QString dueDaysError(const QString& text);
// The customer to save, or the refusals (name, credit limit, due days).
struct FormOutcome {
    std::optional<Customer> customer;
    QString nameError;
    QString creditLimitError;
    QString dueDaysError;
};
FormOutcome buildCustomer(const FormInput& input, const std::optional<Customer>& existing, const QString& nowIso);

// ---- The profile ----

// Money, or "Unlimited" when the limit is 0 or less.
QString creditLimitLabel(double limit);
// The limit minus the outstanding balance, not below 0; "Unlimited" without a limit.
QString availableCreditLabel(double limit, double outstanding);
// "Business | mobile", each trimmed and left out when empty.
QString profileSubtitle(const Customer& customer);

// The row text of a ledger entry: its invoice number, else its type.
QString statementEntryTitle(const CustomerLedgerEntry& entry);

}  // namespace qpos::customer_rules
