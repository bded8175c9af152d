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

Access accessOf(QStringList permissions, QStringList modules, bool laundrySwitch) {
    return {[permissions](const QString& key) { return permissions.contains(key); },
            [modules](const QString& key) { return modules.contains(key); }, laundrySwitch};
}

PosTransaction sale(const char* method, double grand, double discount = 0, double tax = 0) {
    PosTransaction t;
    t.paymentMethod = QString::fromLatin1(method);
    t.grandTotal = grand;
    t.discountTotal = discount;
    t.taxTotal = tax;
    return t;
}

QStringList texts(const QList<Metric>& metrics) {
    QStringList out;
    for (const Metric& m : metrics) out << m.label + "=" + m.value;
    return out;
}

QString money(double v) { return AppFormatters::currency(v); }

}  // namespace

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
    EXPECT_EQ(routes, (QStringList{"/sales-history", "/sales-history", "/inventory", "/customers", "/customers",
                                   "/shift-history", "/laundry-shop", "/compliance-command-center", "/audit-trail"}));
}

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
    EXPECT_EQ(figureWidth(530), 260);
    EXPECT_EQ(figureWidth(400), 400);
}

TEST(ReportsCenterRules, PaymentFiguresShowTheFirstFourMethods) {
    const QList<PosTransaction> sales = {sale("Cash", 100), sale("GCash", 50), sale(" Cash ", 25),
                                         sale("Maya", 10),  sale("Card", 5),   sale("Bank Transfer", 999),
                                         sale("  ", 7)};
    EXPECT_EQ(texts(paymentMetrics(sales)),
              (QStringList{"Cash=" + money(125), "GCash=" + money(50), "Maya=" + money(10), "Card=" + money(5)}));
    EXPECT_EQ(texts(paymentMetrics({sale("", 7), sale("Cash", 3)})),
              (QStringList{"Other=" + money(7), "Cash=" + money(3)}));
    EXPECT_EQ(texts(paymentMetrics({})), (QStringList{"Payments=No data"}));
}

TEST(ReportsCenterRules, FiguresByArea) {
    FigureSources s;
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)),
              (QStringList{"Gross Sales=" + money(0), "Transactions=0", "Discounts=" + money(0), "Tax=" + money(0)}));
    EXPECT_EQ(texts(metricsFor(ReportArea::payments, s)), (QStringList{"Payments=No data"}));

    s.loadedSales = {sale("Cash", 100, 5, 10.5), sale("Card", 40, 2, 4)};  // the second one voided
    s.listedSalesCount = 2;
    s.completedSalesTotal = 100;
    s.movementCount = 12;
    s.lowStockCount = 3;
    Customer a;
    a.currentBalance = 150.25;
    Customer b;
    b.currentBalance = 49.75;
    s.customers = {a, b};
    EXPECT_EQ(texts(metricsFor(ReportArea::sales, s)), (QStringList{"Gross Sales=" + money(100), "Transactions=2",
                                                                    "Discounts=" + money(7), "Tax=" + money(14.5)}));
    EXPECT_EQ(texts(metricsFor(ReportArea::inventory, s)), (QStringList{"Movements=12", "Low Stock=3"}));
    for (ReportArea area : {ReportArea::customers, ReportArea::ledger})
        EXPECT_EQ(texts(metricsFor(area, s)), (QStringList{"Customers=2", "Receivable=" + money(200)}));
    for (ReportArea area : {ReportArea::shift, ReportArea::compliance, ReportArea::audit})
        EXPECT_EQ(texts(metricsFor(area, s)), (QStringList{"Status=Available", "Access=Permission controlled"}));
    EXPECT_EQ(texts(metricsFor(ReportArea::laundry, s)), (QStringList{"Orders=No data", "Unpaid=No data"}));
    for (const Metric& m : metricsFor(ReportArea::sales, s)) EXPECT_TRUE(m.note.isEmpty()) << m.label.toStdString();
}

// The sales history holds its listed sales a page at a time: the count and the
// gross come from its totals, and sums over the fetched page say they are partial.
TEST(ReportsCenterRules, SumsOverAFetchedPageSayTheyArePartial) {
    FigureSources s;
    s.loadedSales = {sale("Cash", 100, 5, 10)};
    s.listedSalesCount = 240;
    s.completedSalesTotal = 24000;
    const QList<Metric> sales = metricsFor(ReportArea::sales, s);
    EXPECT_EQ(sales[0].value, money(24000));
    EXPECT_EQ(sales[1].value, "240");
    EXPECT_TRUE(sales[0].note.isEmpty());
    EXPECT_EQ(sales[2].note, "Latest 1 of 240 sales");
    EXPECT_EQ(sales[3].note, "Latest 1 of 240 sales");
    EXPECT_EQ(metricsFor(ReportArea::payments, s)[0].note, "Latest 1 of 240 sales");
}
