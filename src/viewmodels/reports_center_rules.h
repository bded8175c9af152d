#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/sales_history_query.h"

namespace qpos::reports_center {

// The reports the reports center lists, in list order.
enum class ReportArea { sales, payments, inventory, customers, ledger, shift, laundry, compliance, audit };

struct ReportDefinition {
    ReportArea area;
    QString title;
    QString description;
    QString guidance;  // the sentence shown in the workspace
    const char* icon;
    QString route;  // the screen where the report lives
};

// Every report, whatever the user may see.
const QList<ReportDefinition>& allReports();

// What decides which reports a user sees.
struct Access {
    std::function<bool(const QString& permission)> can;
    std::function<bool(const QString& module)> moduleEnabled;
    bool laundrySwitchOn = false;  // the store's laundry switch; false while no settings are loaded
};
QList<ReportDefinition> availableReports(const Access& access);

// The area to show: `current` while it is listed, else the first listed one
// (`current` when nothing is listed).
ReportArea selectedArea(const QList<ReportDefinition>& reports, ReportArea current);

// Wide windows get the navigation column beside the workspace.
inline constexpr int kWideWidth = 1050;
inline constexpr int kNavigationWidth = 250;
inline constexpr int kMaxContentWidth = 1500;
inline constexpr int kFigureGap = 10;
inline bool isWide(int windowWidth) { return windowWidth >= kWideWidth; }
// Figure cards per row for the width available to them: 4 from 900, 2 from 520, else 1.
int figureColumns(int availableWidth);
int figureWidth(int availableWidth);

struct Metric {
    QString label;
    QString value;
};

// What a figure of the sales history shows before its first sums arrive, and
// after a failed read.
inline const QString kFiguresPending = QStringLiteral("Loading...");
inline const QString kFiguresFailed = QStringLiteral("Unavailable");

// What the view models hold at the moment the figures are drawn.
struct FigureSources {
    // The sales history's totals: the number of all the listed sales and what
    // the counted ones among them come to.
    int listedSalesCount = 0;
    double completedSalesTotal = 0;
    // The sums over all the listed sales; none while the first read runs or
    // after a failed read (`figuresFailed`).
    std::optional<SalesHistoryFigures> salesFigures;
    bool figuresFailed = false;
    int movementCount = 0;
    int lowStockCount = 0;
    QList<Customer> customers;
    // The orders the laundry shop holds and how many of them still owe; none
    // until the laundry has loaded.
    std::optional<int> laundryOrders;
    std::optional<int> laundryUnpaid;
};

QList<Metric> metricsFor(ReportArea area, const FigureSources& sources);
// The first four payment methods (in the order given: by first appearance)
// with their sums; "Payments": "No data" without any.
QList<Metric> paymentMetrics(const QList<SalesHistoryFigures::Method>& methods);

}  // namespace qpos::reports_center
