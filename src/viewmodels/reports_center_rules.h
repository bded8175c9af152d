#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "models/customer.h"
#include "models/pos_transaction.h"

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
    QString note;  // set when the value covers only part of the listed sales
};

// What the view models hold at the moment the figures are drawn.
struct FigureSources {
    // The sales history's listed sales fetched so far, the number of all the
    // listed sales and the sum of the completed ones among them.
    QList<PosTransaction> loadedSales;
    int listedSalesCount = 0;
    double completedSalesTotal = 0;
    int movementCount = 0;
    int lowStockCount = 0;
    QList<Customer> customers;
};

QList<Metric> metricsFor(ReportArea area, const FigureSources& sources);
// Sums of grand totals by payment method (blank: "Other"), the first four
// methods by first appearance; "Payments": "No data" without sales.
QList<Metric> paymentMetrics(const QList<PosTransaction>& sales);

}  // namespace qpos::reports_center
