#include <gtest/gtest.h>

#include "repositories/dashboard_repository.h"
#include "services/compliance_report_service.h"
#include "utils/app_formatters.h"
#include "viewmodels/checkout_fixture.h"
#include "viewmodels/report_pack_rules.h"
#include "viewmodels/reports_center_rules.h"
#include "viewmodels/sales_viewmodel.h"

using namespace qpos;

// One day at the counter: a sale voided, one partly refunded, one kept. The
// sales history's total, the reports center's "Gross Sales" over it and the
// report pack's "Sales" card (the dashboard's total) and VAT sales of the day
// count the same: the kept sale whole, the partly refunded one at what
// remains, the voided one not at all.
TEST(SalesTotalsAgree, TheHistoryTheReportsCenterAndTheReportPackCountPartialRefundsAlike) {
    test::CheckoutFixture f;
    f.openShift();
    f.stocked("p-rice", 100, 50);
    QStringList ids;
    for (int qty : {1, 2, 3}) {
        f.pos->addToCartWithQuantity(f.repo->getProductById("p-rice").value(), qty);
        f.clock.advance(std::chrono::minutes(5));
        ids << f.checkoutCash(1000);
    }
    f.corrections->voidSale(f.bundle(ids[0]), {}, "Wrong Item", test::CheckoutFixture::kCashier, "Carla");
    f.corrections->refundSale(f.bundle(ids[1]), {}, "Damaged Product", "Cash", 50, test::CheckoutFixture::kCashier,
                              "Carla");

    SalesViewModel history(f.salesTables, &f.clock);
    history.loadTransactions();
    EXPECT_EQ(history.totalTransactions(), 3);
    EXPECT_DOUBLE_EQ(history.totalSales(), 150 + 300);

    reports_center::FigureSources sources;
    sources.completedSalesTotal = history.totalSales();
    sources.listedSalesCount = history.totalTransactions();
    EXPECT_EQ(reports_center::metricsFor(reports_center::ReportArea::sales, sources).first().value,
              AppFormatters::currency(450));

    const DashboardMetrics today = DashboardRepository(f.db(), &f.clock).getMetrics(QStringLiteral("Today"));
    EXPECT_NEAR(today.totalSales, history.totalSales(), 0.005);
    const QList<report_pack::SummaryMetric> cards = report_pack::summaryMetrics(today);
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.first().label, "Sales");
    EXPECT_EQ(cards.first().value, AppFormatters::currency(450));

    ComplianceReportService pack(f.db(), &f.clock);
    ComplianceReportFilter day;
    day.from = QDateTime(f.clock.nowDateTime().date(), QTime(0, 0));
    day.to = QDateTime(f.clock.nowDateTime().date(), QTime(23, 59, 59, 999));
    const ComplianceReportResult vat = pack.generate(ComplianceReportType::vatSales, day);
    ASSERT_EQ(vat.rows.size(), 1);
    double sold = 0;
    for (const char* column : {"VATable Sales", "VAT Amount", "VAT Exempt Sales", "Zero Rated Sales", "Non-VAT Sales"})
        sold += vat.value(0, QString::fromLatin1(column)).toDouble();
    EXPECT_NEAR(sold, history.totalSales(), 0.005);
}
