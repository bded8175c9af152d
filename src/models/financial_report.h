#pragma once

#include <QList>
#include <QString>

namespace qpos {

// The totals of a "Sales & Profit Report" over a chosen set of completed
// sales. Plain double sums, never rounded (formatting rounds). There is no
// expenses ledger, so net profit equals gross profit.
struct FinancialReportSummary {
    double grossSales = 0;     // price × quantity over all lines
    double discounts = 0;      // item discounts plus the order discount spread over the lines
    double netSales = 0;       // per line max(0, gross − discount)
    double costOfGoods = 0;    // unit cost (snapshot, else current product cost) × quantity
    double grossProfit = 0;    // net − cost, may be negative
    double expenses = 0;       // always 0
    int transactionCount = 0;  // included sales, also those without lines
    double itemsSold = 0;
    int fallbackCostLines = 0;  // lines without a cost snapshot (or with 0), counted at the current cost
};

// One cashier's share of the report (keyed by the sale's cashier_id).
struct CashierProfitRow {
    QString cashierId;
    QString cashierName;  // of the cashier's newest included sale with lines
    QString role;         // the users row's role as stored; empty without one
    double grossSales = 0;
    double discounts = 0;
    double netSales = 0;
    double cashSales = 0;     // net of sales paid in cash
    double nonCashSales = 0;  // net of every other payment method
    double costOfGoods = 0;
    double grossProfit = 0;
    int transactionCount = 0;  // distinct sales with at least one line
    double itemsSold = 0;
    int openShifts = 0;
    int closedShifts = 0;  // every shift not open ("closing" included)

    QString roleLabel() const { return role.trimmed().isEmpty() ? QStringLiteral("User") : role; }
};

struct FinancialReport {
    FinancialReportSummary summary;
    QList<CashierProfitRow> cashiers;  // highest gross profit first

    static FinancialReport empty() { return {}; }
};

}  // namespace qpos
