/*
 * Turns the register's typed texts into amounts and an open shift into labelled display lines. The
 * three readers share shift_rules::parseCashText and differ in what stands for an unreadable text:
 * no value, -1 or 0.
 */
#include "viewmodels/laundry_register_rules.h"

#include "services/shift_figures.h"
#include "utils/app_formatters.h"
#include "viewmodels/laundry_board_rules.h"

namespace qpos::laundry_register {

std::optional<double> openingCash(const QString& text) {
    // Blank text is settled before the parser sees it, so "no value" is left to mean a refused
    // entry.
    if (text.trimmed().isEmpty()) return 0.0;
    return shift_rules::parseCashText(text);
}

// -1 keeps an unreadable count apart from a drawer really counted as 0.
double countedCash(const QString& text) { return shift_rules::parseCashText(text).value_or(-1.0); }

double movementAmount(const QString& text) { return shift_rules::parseCashText(text).value_or(0.0); }

QString movementSaved(const QString& type) {
    // The match is exact: a type other than "cash_in" gets the cash-out words, here and in
    // movementTitle.
    return type == QLatin1String("cash_in") ? QStringLiteral("Cash in saved.") : QStringLiteral("Cash out saved.");
}

QString movementTitle(const QString& type) {
    return type == QLatin1String("cash_in") ? QStringLiteral("Cash In") : QStringLiteral("Cash Out");
}

QList<Line> shiftLines(const CashierShift& s) {
    const auto money = [](double amount) { return AppFormatters::currency(amount); };
    return {{QStringLiteral("Opening Cash"), money(s.openingCash)},
            {QStringLiteral("Cash In"), money(s.cashInTotal)},
            {QStringLiteral("Cash Out"), money(s.cashOutTotal)},
            {QStringLiteral("Cash Sales"), money(s.cashSalesTotal)},
            {QStringLiteral("Non-Cash Sales"), money(s.nonCashSalesTotal)},
            {QStringLiteral("Expected Cash"), money(s.expectedCash)},
            {QStringLiteral("Transactions"), QString::number(s.transactionCount)},
            {QStringLiteral("Started"), laundry_board::shortDate(s.openedAt)}};
}

}  // namespace qpos::laundry_register
