/*
 * Holds the decisions behind the payment screen: which method is selected, what counts as paid,
 * and whether a sale may go on. follow() brings in the latest total, customer and settings, the
 * edit methods change the cash text, reference and due date, and everything else is worked out
 * afresh from those fields on each call, so no derived value can go stale. The free functions at
 * the end cover what follows a stored payment.
 */
#include "viewmodels/payment_screen_rules.h"

#include <cmath>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/offered_payment_methods.h"

namespace qpos {

// The order matters: the names come from configs, and the selection is then checked against the
// new names. first() needs at least one offered method.
void PaymentScreenState::follow(const Inputs& inputs) {
    in = inputs;
    configs = offeredPaymentMethods(in.settings);
    methods = quickPaymentMethodNames(configs);
    if (!methods.contains(method)) method = methods.first();
}

PaymentMethodConfig PaymentScreenState::config() const { return paymentMethodConfigFor(configs, method); }

bool PaymentScreenState::isCredit() const { return config().isCreditMethod(); }

bool PaymentScreenState::isCash() const { return method.toLower() == QLatin1String("cash"); }

QString PaymentScreenState::referenceLabel() const {
    const QString label = config().referenceLabel.trimmed();
    return label.isEmpty() ? QStringLiteral("Reference Number") : label;
}

// A method that is neither credit nor cash pays exactly the total, so its change is 0 and the cash
// text plays no part.
double PaymentScreenState::paidAmount() const {
    if (isCredit()) return 0;
    if (!isCash()) return in.total;
    return amountFromText(cashText);
}

double PaymentScreenState::change() const { return paidAmount() - in.total; }

bool PaymentScreenState::amountAccepted() const { return isCredit() || covers(paidAmount(), in.total); }

QString PaymentScreenState::changeRowName() const {
    return isCash() ? QStringLiteral("Change") : QStringLiteral("Paid Amount");
}

// An unusable cash amount is caught before the comparison with the total. Change is subtracted in
// whole centavos to avoid floating-point residue: 500 paid on 349.75 gives 50000 - 34975 = 15025,
// shown as 150.25.
QString PaymentScreenState::changeRowValue() const {
    if (isCredit()) return AppFormatters::currency(0);
    if (!isCash()) return AppFormatters::currency(paidAmount());
    if (!isMoneyAmount(paidAmount())) return kInvalidAmount;
    if (!amountAccepted()) return QStringLiteral("Insufficient");
    return AppFormatters::currency(fromCentavos(toCentavos(paidAmount()) - toCentavos(in.total)));
}

// The method is set first because isCredit() looks up the configuration of the current one.
void PaymentScreenState::selectMethod(const QString& name, const QDate& today) {
    method = name;
    reference.clear();
    if (isCredit()) ensureCreditDueDate(today);
}

// A date already present is kept. Otherwise 30 days apply when no customer is selected or the
// customer has no default; a default of 15 on March 1 gives March 16.
void PaymentScreenState::ensureCreditDueDate(const QDate& today) {
    if (!dueDate.trimmed().isEmpty()) return;
    dueDate = formatDateOnly(today.addDays(in.hasCustomer ? in.customerDueDays.value_or(30) : 30));
}

void PaymentScreenState::typeCash(const QString& typed) { cashText = filterAmountText(typed); }

void PaymentScreenState::pressKey(const QString& key) {
    if (key == QLatin1String("<")) {
        if (!cashText.isEmpty()) cashText.chop(1);
        return;
    }
    cashText += key;
}

void PaymentScreenState::exactAmount() { cashText = amountFieldText(in.total); }

// The first reason found wins. A short amount is not among them, since canConfirm() tests that.
std::optional<QString> PaymentScreenState::refusal(bool mayComplete, const std::optional<QString>& buyerError) const {
    if (!mayComplete) return kPermissionDenied;
    if (buyerError) return buyerError;
    if (isCredit()) {
        if (!in.hasCustomer) return QStringLiteral("Select a customer before using Utang / Credit.");
        if (dueDate.trimmed().isEmpty()) return QStringLiteral("Due date is required for Utang / Credit sale.");
    }
    if (referenceRequired() && reference.trimmed().isEmpty()) return referenceLabel() + QStringLiteral(" is required.");
    return std::nullopt;
}

QString paymentSavedText(bool autoPrint, bool printed) {
    if (!autoPrint) return QStringLiteral("Payment saved.");
    if (printed) return QStringLiteral("Payment saved and receipt printed.");
    return QStringLiteral("Payment saved. Unable to print receipt. Please check your printer and try again.");
}

// Without settings the defaults of AfterPayment hold: preview on, automatic printing off.
AfterPayment afterPaymentFor(const StoreSettings* settings) {
    if (!settings) return {};
    return {settings->receiptPreviewAfterPayment, settings->autoPrintAfterPayment};
}

}  // namespace qpos
