/*
 * Turns stored sales and the user's choices into what the sales screens show and ask for: query
 * windows, badges, rows, allowed corrections and the printed day summary. Each function works from
 * its arguments alone; the only things kept between calls are constant lists built on first use.
 * Apart from isCompleted, status tests go through one helper that trims and lower-cases, so
 * listing, labels and corrections read a stored status alike. windowFor picks a period's first and
 * last day, and days() turns them into query bounds. The row and subtitle builders share
 * displayTime, so a sale's time reads the same in each.
 */
#include "viewmodels/sales_history_rules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "models/category_sales_summary.h"
#include "models/role_registry.h"
#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/money.h"
#include "utils/typed_number.h"

namespace qpos::sales_history_rules {

namespace {

// Takes the last day as included but stores an exclusive upper bound, one day later: 5 March alone
// gives from 5 March and before 6 March. Callers pass the last day itself, not the day after it.
SalesWindow days(const QDate& first, const QDate& last, const QDate& today) {
    SalesWindow w;
    w.fromDate = isoDate(first);
    w.beforeDate = isoDate(last.addDays(1));
    // Set only when today lies in the range, both ends counted: the current month sets it, a
    // custom range that ended yesterday does not.
    w.holdsUnreadable = first <= today && today <= last;
    return w;
}

// Gives the key for status comparisons, so " Voided " matches "voided". Literals compared with it
// must be lower-case.
QString status(const QString& s) { return s.trimmed().toLower(); }

}  // namespace

const QStringList& periods() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const QStringList list = {kToday,
                                     QStringLiteral("Yesterday"),
                                     QStringLiteral("This Week"),
                                     QStringLiteral("This Month"),
                                     QStringLiteral("This Year"),
                                     kCustom};
    return list;
}

SalesWindow windowFor(const QString& period, const QDateTime& now, const std::optional<DayRange>& range) {
    const QDate today = now.date();
    if (period == QLatin1String("Yesterday")) {
        const QDate d = now.addSecs(-24 * 3600).date();
        return days(d, d, today);
    }
    if (period == QLatin1String("This Week")) {
        SalesWindow w;
        // An instant, not a day bound: at 15:00 on the 10th the window opens at 15:00 on the 3rd,
        // not at midnight.
        w.afterTime = isoTimestamp(now.addDays(-7));
        return w;
    }
    if (period == QLatin1String("This Month")) {
        // The last day is reached by going to the next month's first and back one day, which copes
        // with month lengths and leap years: 1 February 2024 goes to 1 March, then to 29 February.
        const QDate first(today.year(), today.month(), 1);
        return days(first, first.addMonths(1).addDays(-1), today);
    }
    if (period == QLatin1String("This Year"))
        return days(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31), today);
    if (period == kCustom) {
        if (!range) return {};
        // An end before the start is raised to the start, so 10 May to 7 May becomes 10 May alone
        // instead of an inverted window.
        return days(range->start, std::max(range->start, range->end), today);
    }
    return days(today, today, today);
}

bool isListed(const QString& s) {
    static const QSet<QString> listed = {QStringLiteral("completed"), QStringLiteral("voided"),
                                         QStringLiteral("refunded"), QStringLiteral("partially_refunded")};
    return listed.contains(status(s));
}

bool isCompleted(const QString& s) { return s.toLower() == QLatin1String("completed"); }

QString searchKey(const QString& text) { return text.trimmed().toLower(); }

QStringList categoryOptions(const QList<CategorySalesSummary>& summaries) {
    QStringList names;
    // Blankness is tested on the trimmed name, but the name is compared and kept as stored, so
    // "Snacks" and "snacks" both stay as options.
    for (const CategorySalesSummary& s : summaries)
        if (!s.categoryName.trimmed().isEmpty() && !names.contains(s.categoryName)) names << s.categoryName;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Added after the sort, so it stays first whatever the category names are.
    names.prepend(kAllCategories);
    return names;
}

StatusTone statusTone(BadgeTone tone) {
    switch (tone) {
    case BadgeTone::red: return StatusTone::error;
    case BadgeTone::orange: return StatusTone::warning;
    case BadgeTone::amber: return StatusTone::caution;
    // Green leaves the switch for the return below, which also gives the function a result on
    // every path. Without a default label, a compiler with warnings on can point out a tone added
    // later.
    case BadgeTone::green: break;
    }
    return StatusTone::success;
}

StatusBadge badgeFor(const QString& s) {
    const QString key = status(s);
    if (key == QLatin1String("voided")) return {QStringLiteral("VOIDED"), BadgeTone::red};
    if (key == QLatin1String("refunded")) return {QStringLiteral("REFUNDED"), BadgeTone::orange};
    if (key == QLatin1String("partially_refunded")) return {QStringLiteral("PARTIAL REFUND"), BadgeTone::amber};
    return {QStringLiteral("PAID"), BadgeTone::green};
}

StatusBadge saleStatusLabel(const QString& s) {
    const QString key = status(s);
    // A blank status has to return here, because the capitalising step further down needs at least
    // one character.
    if (key.isEmpty() || key == QLatin1String("completed")) return {QStringLiteral("Completed"), BadgeTone::green};
    if (key == QLatin1String("voided")) return {QStringLiteral("Voided"), BadgeTone::red};
    if (key == QLatin1String("refunded")) return {QStringLiteral("Refunded"), BadgeTone::orange};
    if (key == QLatin1String("partially_refunded")) return {QStringLiteral("Partly refunded"), BadgeTone::amber};
    QString words = key;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The key is already lower-case, so only the first letter changes: "on_hold" becomes "On
    // hold".
    words[0] = words.at(0).toUpper();
    return {words, BadgeTone::green};
}

// Leaves both compliance controls at their default of on, so only the sale and the user's rights
// decide.
CorrectionChoices correctionsFor(const PosTransaction& sale, bool mayVoid, bool mayRefund) {
    return correctionsFor(sale, CorrectionGates{.mayVoid = mayVoid, .mayRefund = mayRefund});
}

// The status is judged first, then the lock, then the controls and rights. For a partially
// refunded sale and a user without the refund right, both choices are off: voidWhy stays empty
// because the status rules a void out, while refundWhy tells the user to ask a manager or the
// owner.
CorrectionChoices correctionsFor(const PosTransaction& sale, const CorrectionGates& gates) {
    const QString key = status(sale.status);
    const bool voidFits = key == QLatin1String("completed");
    // A partly refunded sale can be refunded further but no longer voided; a voided or fully
    // refunded one fits neither.
    const bool refundFits = voidFits || key == QLatin1String("partially_refunded");
    CorrectionChoices out;
    if (sale.isLocked) {
        // A Z-Reading has closed the sale's day: no one corrects it now.
        if (voidFits) out.voidWhy = QString::fromLatin1(kLockedByZReading);
        if (refundFits) out.refundWhy = QString::fromLatin1(kLockedByZReading);
        return out;
    }
    out.voidable = voidFits && gates.mayVoid && gates.voidControlOn;
    out.refundable = refundFits && gates.mayRefund && gates.refundControlOn;
    // The order of the tests picks the one reason shown. A control that is off comes before a
    // missing right, since a manager's right would not help while the control is off. An empty
    // text means the correction is enabled or the status does not fit it.
    const auto why = [](bool fits, bool controlOn, bool may, const char* what) -> QString {
        if (!fits) return {};
        if (!controlOn)
            return QStringLiteral("%1 control is off in Compliance Configuration.").arg(QLatin1String(what));
        if (!may)
            return QStringLiteral("Your role may not %1 sales. Ask a manager or the owner to do it.")
                .arg(QString::fromLatin1(what).toLower());
        return {};
    };
    out.voidWhy = why(voidFits, gates.voidControlOn, gates.mayVoid, "Void");
    out.refundWhy = why(refundFits, gates.refundControlOn, gates.mayRefund, "Refund");
    return out;
}

bool canApproveOwnCorrection(const QString& role) {
    // The role is normalised before the test, so the two literals must be the keys
    // RoleRegistry::normalize gives.
    const QString r = RoleRegistry::normalize(role);
    return r == QLatin1String("owner") || r == QLatin1String("admin");
}

QString displayTime(const QString& createdAt) {
    const QDateTime t = parseTimestamp(createdAt);
    return t.isValid() ? AppFormatters::dateTime(t.toLocalTime()) : createdAt;
}

QString rowSubtitle(const PosTransaction& sale) {
    QStringList parts;
    const QString customer = sale.customerName.value_or(QString()).trimmed();
    if (!customer.isEmpty()) parts << customer;
    parts << sale.paymentMethod << displayTime(sale.createdAt);
    return parts.join(QStringLiteral(" | "));
}

QString showingLine(int shown, int total) { return QStringLiteral("Showing %1 of %2 receipts").arg(shown).arg(total); }

bool isCreditSale(const PosTransaction& sale) {
    // Matches part of the text, so a mixed method such as "Cash + Utang" counts too. sheetRows
    // uses the answer to decide whether the due date and amount due appear.
    const QString method = sale.paymentMethod.toLower();
    return method.contains(QLatin1String("utang")) || method.contains(QLatin1String("credit")) ||
           sale.paymentType.toLower().contains(QLatin1String("credit"));
}

Rows sheetRows(const PosTransaction& sale) {
    Rows rows = {{QStringLiteral("Date"), displayTime(sale.createdAt)},
                 {QStringLiteral("Cashier"), sale.cashierName},
                 {QStringLiteral("Payment"), sale.paymentMethod}};
    if (!sale.paymentReference.trimmed().isEmpty())
        rows << qMakePair(QStringLiteral("Reference"), sale.paymentReference.trimmed());
    rows << qMakePair(QStringLiteral("Status"), sale.status.toUpper());
    if (isCreditSale(sale)) {
        if (!sale.dueDate.trimmed().isEmpty()) rows << qMakePair(QStringLiteral("Due Date"), sale.dueDate);
        // What is still owed, as stored: a fully collected credit sale owes nothing.
        rows << qMakePair(QStringLiteral("Amount Due"), AppFormatters::currency(std::max(0.0, sale.amountDue)));
    }
    return rows;
}

Rows detailRows(const PosTransaction& sale) {
    Rows rows = {{QStringLiteral("Invoice"), sale.invoiceNumber},
                 {QStringLiteral("Cashier"), sale.cashierName},
                 {QStringLiteral("Status"), sale.status},
                 {QStringLiteral("Date"), displayTime(sale.createdAt)}};
    if (sale.customerName && !sale.customerName->isEmpty())
        rows << qMakePair(QStringLiteral("Customer"), *sale.customerName);
    const QList<QPair<QString, QString>> optional = {{QStringLiteral("Customer TIN"), sale.customerTin},
                                                     {QStringLiteral("Customer Contact"), sale.customerContact},
                                                     {QStringLiteral("Customer Address"), sale.customerAddress},
                                                     {QStringLiteral("Business Name"), sale.customerBusinessName},
                                                     {QStringLiteral("Customer Email"), sale.customerEmail}};
    for (const auto& [label, value] : optional)
        if (!value.trimmed().isEmpty()) rows << qMakePair(label, value);
    return rows;
}

QString lineSubtitle(const TransactionItem& line) {
    QStringList parts = {QStringLiteral("Qty ") + AppFormatters::quantity(line.quantity)};
    if (!line.sku.trimmed().isEmpty()) parts << line.sku;
    // variantDetails wins whenever it is present, even if blank; the variant part is then left out
    // instead of falling back to variantName.
    const QString variant = line.variantDetails ? *line.variantDetails : line.variantName.value_or(QString());
    if (!variant.trimmed().isEmpty()) parts << variant;
    return parts.join(QStringLiteral(" | "));
}

QString protectionText(bool locked) {
    return locked ? QStringLiteral("This sale is locked by Z-Reading and cannot be corrected.")
                  : QStringLiteral("Use Sales History actions for Manager-approved Void or Refund.");
}

// A typed 0 and unreadable text both come back as 0, so a caller cannot tell them apart from the
// result.
double refundAmountOf(const QString& text) { return readTypedNumber(text).value_or(0); }

QString chosenReason(const QString& chosen, const QString& customReason) {
    // "Other" must match the entry in voidReasons and refundReasons exactly. With a blank custom
    // reason the result is empty.
    return chosen == QLatin1String("Other") ? customReason.trimmed() : chosen;
}

// Prints and totals every sale it is given without filtering, so the caller passes only the sales
// that count. An empty list still prints the headings, with a count and total of zero.
QStringList todaySalesLines(const QString& storeName, const QList<PosTransaction>& sales, const QDateTime& now) {
    const QString rule(32, QLatin1Char('-'));
    QStringList lines;
    if (!storeName.trimmed().isEmpty()) lines << storeName.trimmed();
    lines << QStringLiteral("TODAY SALES SUMMARY") << AppFormatters::date(now) << rule;
    // Summed in centavos, so many sales add up exactly.
    qint64 totalCents = 0;
    QStringList methods;
    QHash<QString, qint64> byMethod;
    for (const PosTransaction& sale : sales) {
        const QDateTime at = parseTimestamp(sale.createdAt);
        // A sale whose stored time does not read is printed with the time of the slip itself.
        lines << AppFormatters::time(at.isValid() ? at.toLocalTime() : now) + QStringLiteral(" ") + sale.invoiceNumber;
        lines << sale.paymentMethod + QStringLiteral(" ") + AppFormatters::currency(sale.grandTotal);
        // Converted once and added to both sums, so the method totals add up to the grand total.
        // Cash 100.00, GCash 50.50 and Cash 25.25 give Cash 12525, GCash 5050 and 17575 in all.
        const qint64 cents = toCentavos(sale.grandTotal);
        totalCents += cents;
        QString method = sale.paymentMethod.trimmed();
        if (method.isEmpty()) method = QStringLiteral("Unknown");
        // QHash keeps no order, so methods records first appearances. This test must come before
        // the += below, which inserts the key.
        if (!byMethod.contains(method)) methods << method;
        byMethod[method] += cents;
    }
    lines << rule << QStringLiteral("Transactions: ") + QString::number(sales.size())
          << QStringLiteral("Total Sales: ") + AppFormatters::currency(fromCentavos(totalCents))
          << QStringLiteral("Payment Summary:");
    for (const QString& method : methods)
        lines << method + QStringLiteral(": ") + AppFormatters::currency(fromCentavos(byMethod.value(method)));
    lines << QStringLiteral("Printed: ") + AppFormatters::dateTime(now);
    return lines;
}

const QStringList& voidReasons() {
    static const QStringList list = {"Wrong Item",         "Wrong Quantity", "Wrong Price", "Duplicate Transaction",
                                     "Customer Cancelled", "Cashier Error",  "Other"};
    return list;
}
const QStringList& refundMethods() {
    static const QStringList list = {"Cash", "GCash", "Maya", "Card", "Bank Transfer", "Other"};
    return list;
}
const QStringList& refundReasons() {
    static const QStringList list = {"Product Return",     "Damaged Product",  "Incorrect Product",
                                     "Customer Complaint", "Duplicate Charge", "Other"};
    return list;
}

}  // namespace qpos::sales_history_rules
