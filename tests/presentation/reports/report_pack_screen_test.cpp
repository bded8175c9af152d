/*
 * Drives the report pack screen over the fixture's database and report service, and reads the
 * result back from its widgets, found by object name. The record rows come from the report view
 * model through a runner that answers inside the call, while the summary cards come from the
 * dashboard view model, so the two are loaded separately. The view models are declared before the
 * screen that points to them and so outlive it. Size-dependent checks process events after a
 * resize, since the layout settles there.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>

#include "presentation/screens/reports/report_pack_screen.h"
#include "repositories/dashboard_repository.h"
#include "services/report_fixture.h"
#include "support/theme_check.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "viewmodels/report_pack_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/responsive_data_view.h"
#include "widgets/search_field.h"

using namespace qpos;

namespace {

// Calls done before run() returns, so a test can read the screen's data right after load() without
// waiting for a thread. The failure callback is ignored, and the service is held by reference, so
// it must outlive the runner.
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

// A missing card gives "<no card>", so the comparison in the test fails with a readable text
// instead of a null pointer.
QString cardValue(QWidget& screen, const char* card) {
    auto* frame = screen.findChild<QWidget*>(QStringLiteral("reportMetric_") + QString::fromLatin1(card));
    if (!frame) return QStringLiteral("<no card>");
    return frame->findChild<QLabel*>(QStringLiteral("reportMetricValue"))->text();
}

}  // namespace

TEST(ReportPackScreen, SummaryCardsFollowTheDashboardAndRecordsBecomeCardsOnPhones) {
    test::ReportFixture fx;
    NowRunner runner(fx.service);
    ReportPackViewModel reports(runner);
    DashboardRepository repository(fx.db(), &fx.clock);
    DashboardViewModel dashboard(repository, &fx.clock);
    dashboard.setViewerRights([](const QString&) { return true; });  // an owner
    ReportPackScreen screen({.viewModel = &reports, .dashboard = &dashboard});
    // Before the first load the cards already show zero amounts rather than blanks.
    EXPECT_EQ(cardValue(screen, "Sales"), "PHP 0.00");
    EXPECT_EQ(cardValue(screen, "Transactions"), "0");
    EXPECT_EQ(cardValue(screen, "InventoryValue"), "PHP 0.00");

    fx.sale(QStringLiteral("2025-03-10T08:30:00.000"), 1250.5);
    dashboard.load();
    EXPECT_EQ(cardValue(screen, "Sales"), "PHP 1,250.50");
    EXPECT_EQ(cardValue(screen, "Profit"), "PHP 1,250.50");
    EXPECT_EQ(cardValue(screen, "Transactions"), "1");

    reports.load();
    auto* rows = screen.findChild<ResponsiveDataView*>(QStringLiteral("reportRows"));
    ASSERT_TRUE(rows);
    screen.resize(1366, 768);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->form(), DataViewForm::table);
    screen.resize(390, 844);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->form(), DataViewForm::cards);
    // One sale was recorded, so the card form must hold one row, like the table it replaces.
    EXPECT_EQ(rows->cards()->model()->rowCount(), 1);

    // The search's clear button says what it does.
    auto* search = screen.findChild<SearchField*>(QStringLiteral("reportSearchField"));
    ASSERT_TRUE(search && search->clearAction());
    EXPECT_EQ(search->clearAction()->toolTip(), "Clear search");
}

// A theme switch recolours the summary's icon squares in their tones, as the
// dark theme draws each tone.
TEST(ReportPackScreen, ASwitchOfThemeRecoloursTheSummaryIcons) {
    test::ThemeScope theme(false);
    test::ReportFixture fx;
    NowRunner runner(fx.service);
    ReportPackViewModel reports(runner);
    DashboardRepository repository(fx.db(), &fx.clock);
    DashboardViewModel dashboard(repository, &fx.clock);
    dashboard.setViewerRights([](const QString&) { return true; });
    ReportPackScreen screen({.viewModel = &reports, .dashboard = &dashboard});
    screen.resize(1366, 768);
    screen.show();
    QCoreApplication::processEvents();
    // The tone of each square, read from its colour in the light theme.
    QList<std::pair<IconTile*, StatusTone>> squares;
    // The tone is worked out by matching the icon's colour with the light palette. The first match
    // wins, and a square whose colour matches no tone is left out.
    for (QWidget* card : screen.findChildren<QWidget*>(QRegularExpression("^reportMetric_")))
        for (IconTile* square : card->findChildren<IconTile*>())
            for (StatusTone tone : kStatusTones)
                if (square->iconColor() == AppTheme::statusColor(AppTheme::tokens(false), tone)) {
                    squares.append({square, tone});
                    break;
                }
    // Without this minimum the loop after the theme switch could pass with nothing to compare.
    ASSERT_GE(squares.size(), 3);
    test::switchToDarkTheme();
    for (const auto& [square, tone] : squares)
        EXPECT_EQ(square->iconColor(), AppTheme::statusColor(AppTheme::tokens(true), tone))
            << square->parentWidget()->objectName().toStdString();
}

// Each bar of the visual summary ends in its amount as a compact number:
// no raw double ("133.5") on the screen.
TEST(ReportPackScreen, TheVisualSummaryWritesEachBarsAmountAsACompactNumber) {
    test::ReportFixture fx;
    fx.sale(QStringLiteral("2025-03-10T08:30:00.000"), 133.5);
    fx.sale(QStringLiteral("2025-03-11T08:30:00.000"), 75);
    fx.sale(QStringLiteral("2025-03-12T08:30:00.000"), 1500);
    NowRunner runner(fx.service);
    ReportPackViewModel reports(runner);
    ReportPackScreen screen({.viewModel = &reports});
    screen.resize(1366, 768);
    screen.show();
    reports.setDateRange({QDate(2025, 3, 1), QDate(2025, 3, 31)});
    reports.load();
    QCoreApplication::processEvents();
    auto* view = screen.findChild<QChartView*>(QStringLiteral("reportChart"));
    ASSERT_TRUE(view && view->chart());
    QStringList amounts;
    // The chart has other child items too; the tag under data key 0 picks out the amounts, and the
    // cast to a text item relies on it.
    for (QGraphicsItem* item : view->chart()->childItems())
        if (item->data(0).toString() == QLatin1String("reportChartAmount"))
            amounts << static_cast<QGraphicsSimpleTextItem*>(item)->text();
    amounts.sort();
    // The sort is by text, not by value: "1.5K" (1500) comes before "133.50" because '.' sorts
    // before '3', and 75 stays without decimals.
    EXPECT_EQ(amounts, (QStringList{"1.5K", "133.50", "75"}));
}
