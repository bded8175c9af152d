/*
 * Decides what the checkout dialog offers, shows and accepts, working on plain values only.
 * CheckoutDialogState::open builds the starting state from the settings and the cart; edits such
 * as selectMethod and customerChosen then change its fields. The derived answers are computed anew
 * on each call from the method, the amount text and the other fields, so there is no cached result
 * to keep current, and canComplete joins them into the one condition for paying. The free
 * functions serve that state or turn error texts into a line for the cashier.
 */
#include "viewmodels/checkout_dialog_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "models/store_settings.h"
#include "utils/app_formatters.h"
#include "utils/money.h"
#include "utils/typed_number.h"
#include "viewmodels/offered_payment_methods.h"

namespace qpos {

QList<PaymentMethodConfig> quickPaymentMethodConfigs(const StoreSettings* settings) {
    return offeredPaymentMethods(settings);
}

QStringList quickPaymentMethodNames(const QList<PaymentMethodConfig>& configs) {
    QStringList names;
    QSet<QString> seen;
    for (const PaymentMethodConfig& c : configs) {
        if (!c.enabled) continue;
        const QString name = c.name.trimmed();
        // The first spelling wins: " Cash" followed by "cash" gives the single name "Cash".
        if (name.isEmpty() || seen.contains(name.toLower())) continue;
        seen.insert(name.toLower());
        names << name;
    }
    if (names.isEmpty()) names << QStringLiteral("Cash");
    return names;
}

PaymentMethodConfig paymentMethodConfigFor(const QList<PaymentMethodConfig>& configs, const QString& name) {
    const QString code = PaymentMethodConfig::normalizeCode(name);
    for (const PaymentMethodConfig& c : configs)
        if (PaymentMethodConfig::normalizeCode(c.code) == code) return c;
    return PaymentMethodConfig::fromName(name);
}

QString filterAmountText(const QString& typed) {
    QString out;
    int point = -1;
    for (const QChar ch : typed) {
        // isDigit also accepts the digits of other scripts; the bound keeps only 0 to 9.
        if (ch.isDigit() && ch.unicode() < 128) {
            // In "12.34" the point is at 2 and the size is 5, so 5 - 2 = 3 and a further digit is
            // dropped; at "12.3" the difference is 2 and one more fits.
            if (point >= 0 && out.size() - point > 2) continue;
            out += ch;
        } else if (ch == QLatin1Char('.') && point < 0) {
            point = static_cast<int>(out.size());
            out += ch;
        }
    }
    return out;
}

double amountFromText(const QString& text) { return readTypedNumber(text).value_or(0); }

QString formatDateOnly(const QDate& date) {
    // Month and day are padded to two digits, which customerChosen relies on when it compares due
    // dates as text.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString withoutExceptionPrefix(const QString& text) {
    QString out = text;
    const qsizetype at = out.indexOf(QStringLiteral("Exception: "));
    // The prefix is 11 characters long, its trailing blank included; so is "Bad state: " in
    // friendlyPaymentError.
    if (at >= 0) out.remove(at, 11);
    return out;
}

bool isMissingShiftError(const QString& text) {
    return text.contains(QStringLiteral("Open cashier shift before completing a sale"));
}

QString friendlyPaymentError(const QString& errorText) {
    // Both prefixes go first because the stock test looks at the start of the text: "Bad state:
    // Not enough stock for Rice" is shown as "Not enough stock for Rice", without "Payment failed:
    // ".
    QString text = withoutExceptionPrefix(errorText);
    const qsizetype at = text.indexOf(QStringLiteral("Bad state: "));
    if (at >= 0) text.remove(at, 11);
    text = text.trimmed();
    if (isMissingShiftError(text)) return kMissingShiftMessage;
    if (text.startsWith(QStringLiteral("Not enough stock for "))) return text;
    if (!text.isEmpty()) return QStringLiteral("Payment failed: ") + text;
    return QStringLiteral("Payment failed. Please check the payment details and try again.");
}

CheckoutDialogState CheckoutDialogState::open(const Inputs& in) {
    CheckoutDialogState s;
    s.configs = quickPaymentMethodConfigs(in.settings);
    s.methods = quickPaymentMethodNames(s.configs);
    s.total = in.total;
    s.hasLines = in.hasLines;
    s.hasCustomer = in.hasCustomer;
    s.customerDueDays = in.customerDueDays;
    s.openBillsVisible = in.openBillsVisible;
    s.settingsPresent = in.settings != nullptr;
    // first() has an element to return, since quickPaymentMethodNames falls back to "Cash" rather
    // than give an empty list.
    s.method = s.methods.contains(QStringLiteral("Cash")) ? QStringLiteral("Cash") : s.methods.first();
    s.amountText = amountFieldText(in.total);
    s.printReceipt = in.settings && in.settings->autoPrintAfterPayment;
    return s;
}

bool CheckoutDialogState::isCash() const { return method.trimmed().toLower() == QLatin1String("cash"); }

PaymentMethodConfig CheckoutDialogState::config() const { return paymentMethodConfigFor(configs, method); }

// The method's code and type decide, as they do when the sale is stored.
bool CheckoutDialogState::isCredit() const { return config().isCreditMethod(); }

bool CheckoutDialogState::referenceRequired() const { return config().requiresReferenceNumber; }

QString CheckoutDialogState::referenceLabel() const {
    const QString label = config().referenceLabel.trimmed();
    return label.isEmpty() ? QStringLiteral("Reference Number") : label;
}

double CheckoutDialogState::amountReceived() const {
    // Credit takes in nothing now, so change() is minus the total; canComplete therefore exempts
    // credit from the cover test.
    if (isCredit()) return 0;
    // Other methods pay exactly the total, whatever the amount field holds.
    if (!isCash()) return total;
    return amountFromText(amountText);
}

double CheckoutDialogState::change() const { return amountReceived() - total; }

bool CheckoutDialogState::amountValid() const { return isMoneyAmount(amountReceived()); }

bool CheckoutDialogState::changeCoversTotal() const { return covers(amountReceived(), total); }

bool CheckoutDialogState::changeIsZero() const {
    // Validity is tested first, because an amount that cannot be held in centavos has no
    // meaningful rounded value to compare.
    return amountValid() && toCentavos(amountReceived()) == toCentavos(total);
}

QString CheckoutDialogState::changeText() const {
    if (!amountValid()) return kInvalidAmount;
    // The change of the amounts as shown, in centavos: 2.00 for a total shown
    // as PHP 1.27 gives PHP 0.73, whatever the double of the total holds.
    if (!changeCoversTotal()) return QStringLiteral("Insufficient");
    return AppFormatters::currency(fromCentavos(toCentavos(amountReceived()) - toCentavos(total)));
}

bool CheckoutDialogState::creditReady() const { return !isCredit() || (hasCustomer && !dueDate.trimmed().isEmpty()); }

bool CheckoutDialogState::canComplete() const {
    // Either flag, processing or completing, blocks completion, so a second tap cannot start the
    // same sale again while one is set.
    return hasLines && (isCredit() || changeCoversTotal()) && creditReady() &&
           (!referenceRequired() || !reference.trimmed().isEmpty()) && !processing && !completing;
}

QList<QuickPayChip> CheckoutDialogState::chips() const {
    using Kind = QuickPayChip::Kind;
    QList<QuickPayChip> out;
    const bool editable = !completing;
    // Exact Cash and Custom Amount exclude each other: for a total of 100, cash of 100 selects the
    // first and 150 the second. Names are matched here with letter case included.
    if (methods.contains(QStringLiteral("Cash")))
        out << QuickPayChip{Kind::exactCash, QStringLiteral("Exact Cash"), QStringLiteral("Cash"),
                            isCash() && changeIsZero(), editable};
    for (const char* name : {"GCash", "Maya", "Card"}) {
        const QString n = QString::fromLatin1(name);
        if (methods.contains(n)) out << QuickPayChip{Kind::method, n, n, method == n, editable};
    }
    if (methods.contains(QStringLiteral("Utang / Credit")))
        out << QuickPayChip{Kind::credit, QStringLiteral("Utang"), QStringLiteral("Utang / Credit"), isCredit(),
                            editable};
    out << QuickPayChip{Kind::customAmount, QStringLiteral("Custom Amount"), QStringLiteral("Cash"),
                        isCash() && !changeIsZero(), editable};
    if (openBillsVisible) out << QuickPayChip{Kind::payLater, QStringLiteral("Pay Later"), {}, false, editable};
    return out;
}

void CheckoutDialogState::selectMethod(const QString& name, bool exact, const QDate& today) {
    method = name;
    // Choosing cash without exact keeps the typed amount; any other choice puts the total back.
    if (exact || name.toLower() != QLatin1String("cash")) amountText = amountFieldText(total);
    if (paymentMethodConfigFor(configs, name).isCreditMethod()) ensureCreditDueDate(today);
}

void CheckoutDialogState::ensureCreditDueDate(const QDate& today) {
    if (!dueDate.trimmed().isEmpty()) return;
    // customerDueDays counts only while a customer is set. With 30 days, 2025-03-07 gives
    // 2025-04-06.
    const int days = hasCustomer ? customerDueDays.value_or(30) : 30;
    dueDate = formatDateOnly(today.addDays(days));
}

void CheckoutDialogState::customerChosen(std::optional<int> days, const QDate& today) {
    // The default is recognised by its value. On 2025-03-07 a due date of 2025-04-06 counts as
    // default, and a customer with 15 days moves it to 2025-03-22.
    const bool defaulted = dueDate.trimmed().isEmpty() || dueDate.trimmed() == formatDateOnly(today.addDays(30));
    hasCustomer = true;
    customerDueDays = days;
    // For other methods the days are only remembered; selectMethod uses them once a credit method
    // is chosen and the date is blank.
    if (isCredit() && defaulted) dueDate = formatDateOnly(today.addDays(days.value_or(30)));
}

MobileCheckoutBar mobileCheckoutBar(int width, int lineCount) {
    MobileCheckoutBar bar;
    // 339 is compact, 340 is not.
    bar.compact = width < 340;
    bar.itemsText = QString::number(lineCount) + (lineCount == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    bar.cartLabel = bar.compact ? QStringLiteral("Cart") : QStringLiteral("View Cart");
    bar.payLabel = bar.compact ? QStringLiteral("Pay") : QStringLiteral("Checkout");
    bar.enabled = lineCount > 0;
    return bar;
}

}  // namespace qpos
