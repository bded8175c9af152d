#include "viewmodels/reports_center_rules.h"

#include <algorithm>

#include "utils/app_formatters.h"
#include "viewmodels/route_catalog.h"

namespace qpos::reports_center {

namespace {

QString money(double amount) { return AppFormatters::currency(amount); }

// A figure of the sales sums: its money, or what stands in until they arrive.
QString salesFigure(const FigureSources& s, double SalesHistoryFigures::*field) {
    // The member pointer picks which sum to show, so discounts and tax share the same rules.
    // Arrived figures win over the failed flag; without figures, the flag chooses between the
    // failed and the pending text.
    if (s.salesFigures) return money((*s.salesFigures).*field);
    return s.figuresFailed ? kFiguresFailed : kFiguresPending;
}

}  // namespace

// The order matters: availableReports() keeps it, and selectedArea() falls back to the first entry
// left. Several areas may lead to the same route, as sales and payments do, so a route does not
// identify a report; the area does. The list is built once, and the returned reference stays valid
// for the rest of the program.
const QList<ReportDefinition>& allReports() {
    static const QList<ReportDefinition> reports = {
        {ReportArea::sales, QStringLiteral("Sales Report"),
         QStringLiteral("Sales performance, invoices, totals, and statuses."),
         QStringLiteral("Use the existing date, category, customer, and transaction filters before exporting."),
         "receipt", routes::salesHistory},
        {ReportArea::payments, QStringLiteral("Payment Report"),
         QStringLiteral("Payment methods, references, and collected amounts."),
         QStringLiteral("Payment summaries and reference details use the saved sales payment records."),
         "cash-multiple", routes::salesHistory},
        {ReportArea::inventory, QStringLiteral("Inventory Report"),
         QStringLiteral("Stock movements, low stock, cost, and item status."),
         QStringLiteral("Open Inventory to use its existing stock filters and movement history."),
         "package-variant-closed", routes::inventory},
        {ReportArea::customers, QStringLiteral("Customer Report"),
         QStringLiteral("Customer activity, purchase totals, and account status."),
         QStringLiteral("Customer profiles provide purchases, contact information, and account summaries."),
         "account-multiple-outline", routes::customers},
        {ReportArea::ledger, QStringLiteral("Ledger Report"),
         QStringLiteral("Receivables, overdue accounts, and collections."),
         QStringLiteral("Open a customer profile for ledger entries, payments, and SOA preview."), "wallet",
         routes::customers},
        {ReportArea::shift, QStringLiteral("Shift Report"),
         QStringLiteral("Cashier shifts, expected cash, and variances."),
         QStringLiteral("Shift History preserves the existing opening, closing, and reconciliation calculations."),
         "clock", routes::shiftHistory},
        {ReportArea::laundry, QStringLiteral("Laundry Report"),
         QStringLiteral("Orders, paid totals, balances, and completion status."),
         QStringLiteral("Open Laundry Shop and use its report tab for operational order reporting."), "tshirt-crew",
         routes::laundryShop},
        {ReportArea::compliance, QStringLiteral("Compliance Reports"),
         QStringLiteral("BIR-Ready Mode reports and compliance preparation."),
         QStringLiteral("Invoice, reading, correction, reprint, and export reports remain in the Compliance Center."),
         "shield-outline", routes::complianceCommandCenter},
        {ReportArea::audit, QStringLiteral("Audit Report"),
         QStringLiteral("Read-only user actions, modules, references, and status."),
         QStringLiteral("Audit Trail keeps its existing date, user, action, and module filters."), "file-find",
         routes::auditTrail},
    };
    return reports;
}

QList<ReportDefinition> availableReports(const Access& access) {
    // An unset callback counts as a refusal, so an Access without callbacks lists no reports
    // instead of calling an empty function.
    auto can = [&](const char* key) { return access.can && access.can(QString::fromLatin1(key)); };
    auto module = [&](const char* key) {
        return access.moduleEnabled && access.moduleEnabled(QString::fromLatin1(key));
    };
    // Asked once, because sales, payments, shift and compliance all depend on this one permission.
    const bool sales = can("financial.view_sales");
    QList<ReportDefinition> out;
    for (const ReportDefinition& d : allReports()) {
        // Starts as false, so an area that no case handles stays hidden.
        bool listed = false;
        switch (d.area) {
        case ReportArea::sales:
        case ReportArea::payments:
        case ReportArea::shift:
        case ReportArea::compliance: listed = sales; break;
        case ReportArea::inventory: listed = module("inventory"); break;
        case ReportArea::customers: listed = module("customers"); break;
        // The ledger needs both the customers module and its own permission; with the module
        // alone, the customer report is listed without it.
        case ReportArea::ledger: listed = module("customers") && can("financial.view_ledger"); break;
        // The module being enabled is not enough; the separate laundry switch must be on too.
        case ReportArea::laundry: listed = module("laundry_shop") && access.laundrySwitchOn; break;
        // Audit has its own permission, so a user without sales access can still be offered this
        // report.
        case ReportArea::audit: listed = can("compliance.view_audit"); break;
        }
        if (listed) out << d;
    }
    return out;
}

// Keeps the selection stable when access changes. If the ledger was selected and is no longer
// listed, the first listed report takes over; if it is still listed, nothing moves.
ReportArea selectedArea(const QList<ReportDefinition>& reports, ReportArea current) {
    // With nothing listed there is no first entry to fall back on, so the current area is returned
    // although it is not available.
    if (reports.isEmpty()) return current;
    const bool listed =
        std::any_of(reports.begin(), reports.end(), [current](const ReportDefinition& d) { return d.area == current; });
    return listed ? current : reports.first().area;
}

int figureColumns(int availableWidth) {
    // The limits belong to the wider layout: 900 gives 4 columns, 899 gives 2, and 519 gives 1.
    if (availableWidth >= 900) return 4;
    if (availableWidth >= 520) return 2;
    return 1;
}

int figureWidth(int availableWidth) {
    const int columns = figureColumns(availableWidth);
    // Gaps lie only between cards, so n columns have n - 1 of them: at 900 wide, three gaps are
    // taken off before dividing by 4. Integer division rounds down, so the cards and gaps together
    // do not exceed a non-negative width. A negative width gives 0.
    return std::max(0, (availableWidth - (columns - 1) * kFigureGap) / columns);
}

QList<Metric> paymentMetrics(const QList<SalesHistoryFigures::Method>& methods) {
    if (methods.isEmpty()) return {{QStringLiteral("Payments"), QStringLiteral("No data")}};
    QList<Metric> out;
    // At most four methods are shown, in the order they were given; mid() simply returns fewer
    // when the list is shorter.
    for (const SalesHistoryFigures::Method& m : methods.mid(0, 4)) out << Metric{m.method, money(m.total)};
    return out;
}

// Each area returns its own figures, and areas without any leave the switch for the fixed texts at
// the end.
QList<Metric> metricsFor(ReportArea area, const FigureSources& s) {
    switch (area) {
    case ReportArea::sales:
        return {{QStringLiteral("Gross Sales"), money(s.completedSalesTotal)},
                {QStringLiteral("Transactions"), QString::number(s.listedSalesCount)},
                {QStringLiteral("Discounts"), salesFigure(s, &SalesHistoryFigures::discounts)},
                {QStringLiteral("Tax"), salesFigure(s, &SalesHistoryFigures::tax)}};
    case ReportArea::payments:
        // Arrived figures with no payment methods read "No data", which differs from the pending
        // and failed texts used when there are no figures at all.
        if (s.salesFigures) return paymentMetrics(s.salesFigures->payments);
        return {{QStringLiteral("Payments"), s.figuresFailed ? kFiguresFailed : kFiguresPending}};
    case ReportArea::inventory:
        return {{QStringLiteral("Movements"), QString::number(s.movementCount)},
                {QStringLiteral("Low Stock"), QString::number(s.lowStockCount)}};
    case ReportArea::customers:
    case ReportArea::ledger: {
        // Both customer areas show the same pair of figures. The balances are added as they are,
        // so a negative one lowers the total: 500 and -100 give 400.
        double receivable = 0;
        for (const Customer& c : s.customers) receivable += c.currentBalance;
        return {{QStringLiteral("Customers"), QString::number(s.customers.size())},
                {QStringLiteral("Receivable"), money(receivable)}};
    }
    // A missing count reads "No data", while a known count of zero reads "0".
    case ReportArea::laundry:
        // The laundry orders are held by the laundry shop, not loaded here.
        return {
            {QStringLiteral("Orders"), s.laundryOrders ? QString::number(*s.laundryOrders) : QStringLiteral("No data")},
            {QStringLiteral("Unpaid"),
             s.laundryUnpaid ? QString::number(*s.laundryUnpaid) : QStringLiteral("No data")}};
    case ReportArea::shift:
    case ReportArea::compliance:
    case ReportArea::audit: break;
    }
    // Shift, compliance and audit have no figures here, so these texts are constant and do not
    // reflect a check of the user's access.
    return {{QStringLiteral("Status"), QStringLiteral("Available")},
            {QStringLiteral("Access"), QStringLiteral("Permission controlled")}};
}

}  // namespace qpos::reports_center
