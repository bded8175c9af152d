#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "models/pos_transaction.h"

namespace qpos {

// One bucket of the sales trend: a day ("03/07"), or a month ("Mar") for the year.
struct DashboardTrendPoint {
    QString label;
    double sales = 0;
    double profit = 0;  // sales less the recorded item cost of the bucket's sales
    qint64 transactions = 0;
};

struct DashboardCashierMetric {
    QString cashierName;
    double sales = 0;
    qint64 transactions = 0;
};

struct DashboardBranchMetric {
    QString branch;  // the stored branch id, or "Main Branch"
    double sales = 0;
    qint64 transactions = 0;
};

// The figures of the dashboard for one period. Period figures count the
// completed and the partly refunded sales from the period's first local
// midnight on, a partly refunded one as one sale at the share of it that
// remains (its amount, cost and profit alike); refunded and voided sales
// count for nothing. Counts of products, customers, the laundry balance and
// open shifts' cash are of the whole store. Nothing is rounded here.
struct DashboardMetrics {
    double totalSales = 0;
    qint64 transactionCount = 0;
    qint64 productCount = 0;
    qint64 lowStockCount = 0;
    // The five newest transactions of any status and date.
    QList<PosTransaction> recentTransactions;
    double periodSales = 0;  // always equal to totalSales
    double grossProfit = 0;
    double inventoryValue = 0;
    qint64 outOfStockCount = 0;
    qint64 customerCount = 0;
    qint64 newCustomerCount = 0;
    qint64 returningCustomerCount = 0;
    double pendingLedgerBalance = 0;
    double expectedCash = 0;
    // Ascending by day (by month for "Year"); buckets without sales are left out.
    QList<DashboardTrendPoint> salesTrend;
    // Payment method -> summed grand total, in order of the newest sale of each.
    QList<std::pair<QString, double>> paymentBreakdown;
    QList<DashboardCashierMetric> topCashiers;  // at most five, highest sales first
    QList<DashboardBranchMetric> topBranches;   // at most five, highest sales first
    // Figures kept from the user these metrics were handed to (all 0 then):
    // profit is grossProfit and the trend points' profit, cost inventoryValue.
    bool profitWithheld = false;
    bool costWithheld = false;
};

// The figures a user may be shown: profit figures need the profit right
// ("financial.view_profit"), cost figures the cost right
// ("financial.view_cost"). Nothing unless granted.
struct DashboardFigureRights {
    bool profit = false;
    bool cost = false;
    bool operator==(const DashboardFigureRights&) const = default;
};

}  // namespace qpos
