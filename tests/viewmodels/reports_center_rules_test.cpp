/*
 * Checks which reports a user is offered, which one stays selected, how the figures are laid out
 * and what they say. Access is passed in as two lookup functions and a switch, and the figures as
 * one plain struct, so no database or screen is involved. The list from availableReports feeds
 * selectedArea, and the selected area then picks the figures in metricsFor. Metrics are compared
 * as "label=value" strings, which checks order, labels and values in one step.
 */
#include <gtest/gtest.h>

#include "utils/app_formatters.h"
#include "viewmodels/reports_center_rules.h"

using namespace qpos;
using namespace qpos::reports_center;

namespace {

QStringList titles(const QList<ReportDefinition>& reports) {
    QStringList out;
    for (const ReportDefinition& d : reports) out << d.title;
    return out;
}

// The lambdas hold their own copies of the lists, because the parameters are gone once the Access
// has been returned.
Access accessOf(QStringList permissions, QStringList modules, bool laundrySwitch) {
    return {[permissions](const QString& key) { return permissions.contains(key); },
            [modules](const QString& key) { return modules.contains(key); }, laundrySwitch};
}

SalesHistoryFigures::Method paid(const char* method, double total) { return {QString::fromLatin1(method), total}; }

QStringList texts(const QList<reports_center::Metric>& metrics) {
    QStringList out;
    for (const reports_center::Metric& m : metrics) out << m.label + "=" + m.value;
    return out;
}

// Expected amounts go through the application's own formatter, so a change of currency format does
// not break these tests; they check which amount is shown, not how it is written.
QString money(double v) { return AppFormatters::currency(v); }

}  // namespace

// The sales permission alone brings the sales, payment, shift and compliance reports. The ledger
// report needs both its permission and the customers module, and the laundry report needs both its
// module and the switch, which is why each of these has a case with one half missing. An Access
// without functions lists nothing instead of failing. The order of the list is fixed and is part
// of the check.
TEST(ReportsCenterRules, ListsTheReportsTheAccessAllows) {
    const QStringList all = {"financial.view_sales", "financial.view_ledger", "compliance.view_audit"};
    const QStringList modules = {"inventory", "customers", "laundry_shop"};
    struct Case {
        const char* name;
        Access access;
        QStringList expected;
    } cases[] = {
        {"sales without audit, modules off",
         accessOf({"financial.view_sales"}, {}, true),
         {"Sales Report", "Payment Report", "Shift Report", "Compliance Reports"}},
        {"customers without the ledger permission", accessOf({}, {"customers"}, false), {"Customer Report"}},
        {"owner with the laundry switch off",
         accessOf(all, modules, false),
         {"Sales Report", "Payment Report", "Inventory Report", "Customer Report", "Ledger Report", "Shift Report",
          "Compliance Reports", "Audit Report"}},
        {"owner with the laundry switch on",
         accessOf(all, modules, true),
         {"Sales Report", "Payment Report", "Inventory Report", "Customer Report", "Ledger Report", "Shift Report",
          "Laundry Report", "Compliance Reports", "Audit Report"}},
        {"laundry switch without the module",
         accessOf(all, {}, true),
         {"Sales Report", "Payment Report", "Shift Report", "Compliance Reports", "Audit Report"}},
        {"nothing held", accessOf({}, {}, true), {}},
        {"no access functions", Access{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(availableReports(c.access)), c.expected) << c.name;
}

TEST(ReportsCenterRules, TheRoutesOfTheReports) {
    QStringList routes;
    for (const ReportDefinition& d : allReports()) routes << d.route;
    // Sales and payments share a route, as do customers and ledger, so a route does not identify a
    // report; the area does.
    EXPECT_EQ(routes, (QStringList{"/sales-history", "/sales-history", "/inventory", "/customers", "/customers",
                                   "/shift-history", "/laundry-shop", "/compliance-command-center", "/audit-trail"}));
}

// A selection is kept while its report is still listed, otherwise the first listed one takes over.
// With an empty list there is no first, so the requested area comes back unchanged.
TEST(ReportsCenterRules, ASelectionThatLeftTheListFallsBackToTheFirst) {
    const QList<ReportDefinition> salesOnly = availableReports(accessOf({"financial.view_sales"}, {}, false));
    const QList<ReportDefinition> customersOnly = availableReports(accessOf({}, {"customers"}, false));
    EXPECT_EQ(selectedArea(salesOnly, ReportArea::shift), ReportArea::shift);
    EXPECT_EQ(selectedArea(salesOnly, ReportArea::audit), ReportArea::sales);
    EXPECT_EQ(selectedArea(customersOnly, ReportArea::sales), ReportArea::customers);
    EXPECT_EQ(selectedArea({}, ReportArea::ledger), ReportArea::ledger);
}

TEST(ReportsCenterRules, LayoutBreakpoints) {
    EXPECT_FALSE(isWide(1049));
    EXPECT_TRUE(isWide(1050));
    const std::pair<int, int> columns[] = {{300, 1}, {519, 1}, {520, 2}, {899, 2}, {900, 4}, {1400, 4}};
    for (auto [width, expected] : columns) EXPECT_EQ(figureColumns(width), expected) << width;
    EXPECT_EQ(figureWidth(930), 225);  // (930 - 3 x 10) / 4
    // Two columns have one gap of 10 between them: (530 - 10) / 2 = 260. A single column has no
    // gap and takes the full 400.
    EXPECT_EQ(figureWidth(530), 260);
    EXPECT_EQ(figureWidth(400), 400);
}

// The methods are taken in the order given, without sorting by amount: Bank Transfer has the
// largest total, 999, yet is left out because it comes fifth. Other gets no special place either,
// and an empty list gives one card saying so, not an empty row.
TEST(ReportsCenterRules, PaymentFiguresShowTheFirstFourMethods) {
    const QList<SalesHistoryFigures::Method> methods = {paid("Cash", 125),          paid("GCash", 50),
                                                        paid("Maya", 10),           paid("Card", 5),
                                                        paid("Bank Transfer", 999), paid("Other", 7)};
    EXPECT_EQ(texts(paymentMetrics(methods)),
              (QStringList{"Cash=" + money(125), "GCash=" + money(50), "Maya=" + money(10), "Card=" + money(5)}));
    EXPECT_EQ(texts(paymentMetrics({paid("Other", 7), paid("Cash", 3)})),
              (QStringList{"Other=" + money(7), "Cash=" + money(3)}));
    EXPECT_EQ(texts(paymentMetrics({})), (QStringList{"Payments=No data"}));
}

// The sales figures are the database's sums over the whole list: until they
// arrive, and after a failed read, they say so instead of showing zero.
TEST(ReportsCenterRules, FiguresByArea) {
    // The sums are optional. While they are absent, figuresFailed decides between Loading and
    // Unavailable; gross sales and the transaction count have their own fields and show zero
    // meanwhile.
    FigureSources s;
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)),
              (QStringList{"Gross Sales=" + money(0), "Transactions=0", "Discounts=Loading...", "Tax=Loading..."}));
    EXPECT_EQ(texts(metricsFor(ReportArea::payments, s)), (QStringList{"Payments=Loading..."}));
    s.figuresFailed = true;
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)),
              (QStringList{"Gross Sales=" + money(0), "Transactions=0", "Discounts=Unavailable", "Tax=Unavailable"}));
    EXPECT_EQ(texts(metricsFor(ReportArea::payments, s)), (QStringList{"Payments=Unavailable"}));
    s.figuresFailed = false;
    // Sums that have arrived but are all zero are a real answer: discounts and tax now show a zero
    // amount, and payments change from Loading to No data.
    s.salesFigures = SalesHistoryFigures{};
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)),
              (QStringList{"Gross Sales=" + money(0), "Transactions=0", "Discounts=" + money(0), "Tax=" + money(0)}));
    EXPECT_EQ(texts(metricsFor(ReportArea::payments, s)), (QStringList{"Payments=No data"}));

    s.listedSalesCount = 350;
    s.completedSalesTotal = 35000;
    // The members are discounts, tax and the payment methods, in that order. Gross sales is not
    // among them and still comes from completedSalesTotal, 35000.
    s.salesFigures = SalesHistoryFigures{700, 3750.5, {paid("Cash", 30000), paid("GCash", 5040)}};
    s.movementCount = 12;
    s.lowStockCount = 3;
    // The receivable is added up from the customers' balances: 150.25 + 49.75 = 200.
    Customer a;
    a.currentBalance = 150.25;
    Customer b;
    b.currentBalance = 49.75;
    s.customers = {a, b};
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)),
              (QStringList{"Gross Sales=" + money(35000), "Transactions=350", "Discounts=" + money(700),
                           "Tax=" + money(3750.5)}));
    EXPECT_EQ(texts(metricsFor(ReportArea::payments, s)),
              (QStringList{"Cash=" + money(30000), "GCash=" + money(5040)}));
    EXPECT_EQ(texts(metricsFor(ReportArea::inventory, s)), (QStringList{"Movements=12", "Low Stock=3"}));
    // Customers and ledger show the same two figures.
    for (ReportArea area : {ReportArea::customers, ReportArea::ledger})
        EXPECT_EQ(texts(metricsFor(area, s)), (QStringList{"Customers=2", "Receivable=" + money(200)}));
    // These three areas have no figures of their own and show fixed texts, whatever the sources
    // hold.
    for (ReportArea area : {ReportArea::shift, ReportArea::compliance, ReportArea::audit})
        EXPECT_EQ(texts(metricsFor(area, s)), (QStringList{"Status=Available", "Access=Permission controlled"}));
    // The laundry counts are still unset here, which reads No data and not 0; once set, they are
    // shown as plain numbers.
    EXPECT_EQ(texts(metricsFor(ReportArea::laundry, s)), (QStringList{"Orders=No data", "Unpaid=No data"}));
    s.laundryOrders = 3;
    s.laundryUnpaid = 1;
    EXPECT_EQ(texts(metricsFor(ReportArea::laundry, s)), (QStringList{"Orders=3", "Unpaid=1"}));
}
