/*
 * Supplies the wording, filtering and payment state of the open bills screen. The label functions
 * read one bill each, and the filter searches the table and customer labels as well as raw fields.
 * PayState starts from open(), which copies what it needs from the bill; selecting a method or
 * typing an amount then changes that copy, and payable() and the last row are worked out afresh
 * from it on each call. The bill itself is never modified here.
 */
#include "viewmodels/open_bills_rules.h"

#include <QRegularExpression>
#include <cmath>

#include "utils/app_formatters.h"
#include "utils/money.h"
#include "viewmodels/checkout_dialog_rules.h"
#include "viewmodels/offered_payment_methods.h"

namespace qpos::open_bills {

const QStringList& statusFilters() {
    // filtered() compares against these exact texts, so a reworded entry must be changed there
    // too, or it will silently let every bill through.
    static const QStringList values = {QStringLiteral("All"),           QStringLiteral("Unpaid"),
                                       QStringLiteral("Kitchen New"),   QStringLiteral("Kitchen Preparing"),
                                       QStringLiteral("Kitchen Ready"), QStringLiteral("Kitchen Completed")};
    return values;
}

QString tableLabel(const PosTransaction& bill) {
    // Captures what follows "Table:" up to the next "|" or the end of the note, in any letter case
    // and anywhere in the text.
    static const QRegularExpression table(QStringLiteral("Table:\\s*([^|]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = table.match(bill.notes.value_or(QString()).trimmed());
    // "Table: 12 | rush" captures "12 " and becomes "Table 12". "Table: | rush" captures only the
    // blank, so the second test sends it on to the order type.
    if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
        return QStringLiteral("Table ") + match.captured(1).trimmed();
    if (bill.orderType == QLatin1String("dine_in")) return QStringLiteral("Dine-in");
    if (bill.orderType == QLatin1String("take_out")) return QStringLiteral("Take-out");
    if (bill.orderType == QLatin1String("delivery")) return QStringLiteral("Delivery");
    return bill.orderType;
}

QString statusLabel(const PosTransaction& bill) {
    return bill.status.toLower() == QLatin1String("unpaid") ? QStringLiteral("UNPAID") : bill.status.toUpper();
}

QString kitchenStatusLabel(const PosTransaction& bill) {
    const QString k = bill.kitchenStatus.trimmed();
    if (k.isEmpty()) return QStringLiteral("No KDS");
    // Only the first letter is raised, so "PREPARING" and "preparing" both read "Preparing".
    return k.left(1).toUpper() + k.mid(1).toLower();
}

QString customerLabel(const PosTransaction& bill) {
    const QString name = bill.customerName.value_or(QString());
    return bill.customerName ? name : QStringLiteral("Walk-in");
}

QList<PosTransaction> filtered(const QList<PosTransaction>& bills, const QString& search, const QString& status) {
    const QString query = search.trimmed().toLower();
    auto passesStatus = [&](const PosTransaction& b) {
        const QString kitchen = b.kitchenStatus.toLower();
        if (status == QLatin1String("Unpaid")) return b.status.toLower() == QLatin1String("unpaid");
        if (status == QLatin1String("Kitchen New")) return kitchen == QLatin1String("new");
        if (status == QLatin1String("Kitchen Preparing")) return kitchen == QLatin1String("preparing");
        if (status == QLatin1String("Kitchen Ready")) return kitchen == QLatin1String("ready");
        if (status == QLatin1String("Kitchen Completed")) return kitchen == QLatin1String("completed");
        // "All", like any text not handled above, sets no condition on the status.
        return true;
    };
    QList<PosTransaction> out;
    for (const PosTransaction& b : bills) {
        // The fields are searched as one lower-cased line that includes the labels, so "walk-in"
        // finds bills without a customer and "table 12" finds a bill by its note. The bills keep
        // their incoming order.
        const QString text = QStringList{b.invoiceNumber, tableLabel(b), customerLabel(b), b.status, b.kitchenStatus}
                                 .join(QLatin1Char(' '))
                                 .toLower();
        if ((query.isEmpty() || text.contains(query)) && passesStatus(b)) out << b;
    }
    return out;
}

int gridColumns(int width) { return width >= 1280 ? 3 : width >= 900 ? 2 : 1; }

PayState PayState::open(const StoreSettings* settings, const PosTransaction& bill) {
    PayState s;
    s.configs = offeredPaymentMethods(settings);
    s.methods = quickPaymentMethodNames(s.configs);
    // Cash is preferred when offered. Otherwise the first name is taken, which requires the list
    // of names not to be empty.
    s.method = s.methods.contains(QStringLiteral("Cash")) ? QStringLiteral("Cash") : s.methods.first();
    s.total = bill.grandTotal;
    s.amountText = amountFieldText(bill.grandTotal);
    s.customerId = bill.customerId.value_or(QString());
    s.customerName = bill.customerName.value_or(QString());
    return s;
}

// Looked up from the current method on every call, so the credit and reference rules follow a
// change of method without being stored.
PaymentMethodConfig PayState::config() const { return paymentMethodConfigFor(configs, method); }

bool PayState::isCash() const { return method.toLower() == QLatin1String("cash"); }

bool PayState::isCredit() const { return config().isCreditMethod(); }

QString PayState::referenceLabel() const {
    const QString label = config().referenceLabel.trimmed();
    return label.isEmpty() ? QStringLiteral("Reference Number") : label;
}

double PayState::received() const {
    // Other methods are taken to pay the exact total, so the typed amount is ignored and the
    // change is 0.
    if (!isCash()) return total;
    return amountFromText(amountText);
}

double PayState::change() const { return received() - total; }

// Each condition can only block: a save in progress, an amount that does not cover the total, a
// missing required reference, or credit without both a customer and a due date. Blanks count as
// missing.
bool PayState::payable() const {
    if (saving || !covers(received(), total)) return false;
    if (referenceRequired() && reference.trimmed().isEmpty()) return false;
    if (isCredit() && (customerId.trimmed().isEmpty() || dueDate.trimmed().isEmpty())) return false;
    return true;
}

QString PayState::lastRowName() const { return isCash() ? QStringLiteral("Change") : QStringLiteral("Paid Amount"); }

QString PayState::lastRowValue() const {
    if (!isCash()) return AppFormatters::currency(total);
    if (!isMoneyAmount(received())) return kInvalidAmount;
    if (!covers(received(), total)) return QStringLiteral("Insufficient");
    // Subtracting whole centavos avoids the rounding noise of doubles: 500.00 against 349.50 is
    // 50000 - 34950 = 15050, shown as 150.50.
    return AppFormatters::currency(fromCentavos(toCentavos(received()) - toCentavos(total)));
}

void PayState::selectMethod(const QString& name, const QDate& today, int dueDays) {
    // Must be set before isCredit() is asked below, because that reads the configuration of the
    // current method.
    method = name;
    reference.clear();
    // A due date already entered is kept. With the default of 30 days, credit chosen on 1 March
    // falls due on 31 March.
    if (isCredit() && dueDate.trimmed().isEmpty()) dueDate = formatDateOnly(today.addDays(dueDays));
}

void PayState::typeAmount(const QString& typed) { amountText = filterAmountText(typed); }

void PayState::exactAmount() { amountText = amountFieldText(total); }

}  // namespace qpos::open_bills
