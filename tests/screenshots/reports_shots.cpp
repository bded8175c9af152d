#include "reports_shots.h"

#include "presentation/screens/reports/report_pack_screen.h"
#include "services/report_fixture.h"
#include "shot_support.h"
#include "viewmodels/report_pack_viewmodel.h"

using namespace qpos;
using namespace qpos::shots;

namespace {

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
    for (int day = 1; day <= 9; ++day)
        for (int i = 0; i < 4; ++i)
            fx.sale(QStringLiteral("2025-03-%1T%2:15:00.000").arg(day, 2, 10, QLatin1Char('0')).arg(9 + i * 2, 2, 10,
                                                                                                       QLatin1Char('0')),
                    150.0 * (i + 1) + day * 37.5, [&](PosTransaction& t) {
                        t.paymentMethod = methods[(day + i) % 5];
                        t.cashierName = i % 2 ? "Ana Reyes" : "Ben Cruz";
                        t.terminalId = QStringLiteral("T-0%1").arg(1 + i % 2);
                        if (i == 3 && day % 3 == 0) t.status = "voided";
                    });
    NowRunner runner(fx.service);
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        ReportPackViewModel vm(runner);
        ReportPackScreen screen({.viewModel = &vm});
        vm.load();
        grabScreen(screen, folder, sized("report-pack-daily", size, suffix), size);
        vm.selectReport(ComplianceReportType::invoiceRegister);
        grabScreen(screen, folder, sized("report-pack-register", size, suffix), size);
        vm.setCategory(QStringLiteral("Customers"));
        vm.selectReport(ComplianceReportType::customerBalances);
        grabScreen(screen, folder, sized("report-pack-empty", size, suffix), size);
    }
}
