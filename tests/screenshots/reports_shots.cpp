/*
 * Photographs the report pack screen with nine days of sales, stock, customers and a laundry
 * balance behind it. Sales go in through the fixture and the rest through plain inserts; the
 * reports are then generated from that database by a runner that works on the spot. The dashboard
 * is built once the data is complete and shared by both sizes, while the view model and the screen
 * are new for each.
 */
#include "reports_shots.h"

#include "models/product.h"
#include "presentation/screens/reports/report_pack_screen.h"
#include "repositories/dashboard_repository.h"
#include "services/report_fixture.h"
#include "shot_support.h"

#include <QScrollArea>
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

// Runs a report on the calling thread: done is called before run() returns, so the result needs no
// waiting. The error callback is never used, and an exception from generate() reaches the caller.
// It keeps a reference, so the service must outlive it.
class NowRunner final : public ComplianceReportRunner {
public:
    explicit NowRunner(ComplianceReportService& service) : service_(service) {}
    void run(ComplianceReportType type, const ComplianceReportFilter& filter,
             std::function<void(ComplianceReportResult)> done, std::function<void(QString)>) override {
        done(service_.generate(type, filter));
    }

private:
    ComplianceReportService& service_;
};

}  // namespace

void renderReportsShots(const QString& folder, const QString& suffix) {
    test::ReportFixture fx;
    const char* methods[] = {"Cash", "GCash", "Cash", "Maya", "Cash"};
    // Makes 36 sales, four a day at 09:15, 11:15, 13:15 and 15:15. Amounts grow with the hour and
    // the day: the first is 150 + 37.5 = 187.5 and the last 600 + 337.5 = 937.5.
    for (int day = 1; day <= 9; ++day)
        for (int i = 0; i < 4; ++i)
            fx.sale(QStringLiteral("2025-03-%1T%2:15:00.000")
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(9 + i * 2, 2, 10, QLatin1Char('0')),
                    150.0 * (i + 1) + day * 37.5, [&](PosTransaction& t) {
                        // Adding the day shifts the sequence, so the same hour is not paid the
                        // same way every day.
                        t.paymentMethod = methods[(day + i) % 5];
                        t.cashierName = i % 2 ? "Ana Reyes" : "Ben Cruz";
                        t.terminalId = QStringLiteral("T-0%1").arg(1 + i % 2);
                        // Voids the last sale of days 3, 6 and 9, three in all.
                        if (i == 3 && day % 3 == 0) t.status = "voided";
                    });
    // Stock, customers and an open laundry balance for the summary cards.
    SqlRunner& sql = fx.db().instance();
    // Cost, price and stock rise with i, with price above cost throughout: product 0 costs 35 and
    // sells for 60, product 11 costs 79 and sells for 126. The ids must stay unique, as a clash
    // aborts the insert.
    for (int i = 0; i < 12; ++i) {
        Product p{.id = QStringLiteral("p-%1").arg(i), .name = QStringLiteral("Product %1").arg(i)};
        p.costPrice = 35.0 + i * 4;
        p.sellingPrice = 60.0 + i * 6;
        p.stockQty = 20.0 + i * 3;
        fx.db().insert(QStringLiteral("products"), p.toMap(), AppDatabase::Conflict::Abort);
    }
    for (int i = 0; i < 18; ++i)
        sql.exec(QStringLiteral("INSERT INTO customers (id, name, created_at) VALUES (?, ?, ?)"),
                 {QStringLiteral("k-%1").arg(i), QStringLiteral("Customer %1").arg(i),
                  QStringLiteral("2025-02-01T10:00:00.000")});
    sql.exec(
        QStringLiteral("INSERT INTO laundry_orders (id, order_number, customer_name, contact_number, service_id, "
                       "service_name, status, balance, created_at) VALUES ('l-1', 'LO-1', 'Customer 1', '', 's', "
                       "'Wash', 'ready', 845.5, '2025-03-08T10:00:00.000')"));
    // Gives each sale a single line worth its whole total, so it has to run after the sales are
    // in. The unit cost is 62% of the total: a sale of 187.5 gets 116.25, which leaves 71.25 as
    // profit.
    sql.exec(QStringLiteral(
        "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, quantity, price, discount, "
        "total, unit_cost_snapshot) SELECT id || '-1', id, 'p-1', 'Product 1', 1, grand_total, 0, "
        "grand_total, round(grand_total * 0.62, 2) FROM transactions"));
    DashboardRepository dashboardRepository(fx.db(), &fx.clock);
    DashboardViewModel dashboard(dashboardRepository, &fx.clock);
    dashboard.setViewerRights([](const QString&) { return true; });  // an owner
    dashboard.setPeriod(QStringLiteral("Month"));
    NowRunner runner(fx.service);
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        // Declared before the screen that points to it, so it is destroyed after it.
        ReportPackViewModel vm(runner);
        ReportPackScreen screen({.viewModel = &vm, .dashboard = &dashboard});
        vm.load();
        grabScreen(screen, folder, sized("report-pack-daily", size, suffix), size);
        vm.selectReport(ComplianceReportType::invoiceRegister);
        grabScreen(screen, folder, sized("report-pack-register", size, suffix), size);
        // Scrolled down to the records: the table on desktops, cards on phones.
        auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("reportPackScroll"));
        scroll->ensureWidgetVisible(screen.findChild<QWidget*>(QStringLiteral("reportPager")), 0, 0);
        grabScreen(screen, folder, sized("report-pack-register-records", size, suffix), size);
        // Scrolls back up first, so the next report is not grabbed from the position of the
        // records.
        scroll->ensureWidgetVisible(screen.findChild<QWidget*>(QStringLiteral("reportSummary")), 0, 0);
        // The customers above were added with just an id, a name and a date, so this report serves
        // as the empty one.
        vm.setCategory(QStringLiteral("Customers"));
        vm.selectReport(ComplianceReportType::customerBalances);
        grabScreen(screen, folder, sized("report-pack-empty", size, suffix), size);
    }
}
