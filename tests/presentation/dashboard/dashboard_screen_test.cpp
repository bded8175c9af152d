/*
 * Runs the dashboard screen over a real repository and database, with the clock held at 10 March
 * 2025, 15:00, so the periods do not move. Sales are inserted as rows, the view model reads the
 * figures when it loads, and the screen rebuilds from the view model once events are processed.
 * Inserting a sale therefore changes nothing on screen until a reload. The signed-in user's rights
 * pass from the auth view model to the dashboard's, and routes the screen asks for are collected
 * in a list instead of being opened.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QUuid>

#include "presentation/screens/dashboard/dashboard_screen.h"
#include "repositories/dashboard_repository.h"
#include "support/event_loop.h"
#include "support/shell_fixture.h"
#include "support/theme_scope.h"
#include "utils/app_theme.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "widgets/app_card.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The real figures, or the failure of a read when `fail` is set.
class FailingDashboardRepository : public DashboardRepository {
public:
    using DashboardRepository::DashboardRepository;
    // Counts the call before it can throw, so failed reads are counted as well. The counter is
    // mutable because this override is const.
    DashboardMetrics getMetrics(const QString& period) const override {
        ++calls;
        if (fail) throw AppError::plain(QStringLiteral("database disk image is malformed"));
        return DashboardRepository::getMetrics(period);
    }
    bool fail = false;
    mutable int calls = 0;
};

// Every text the screen shows, labels and buttons.
QStringList shownTexts(QWidget& screen) {
    QStringList texts;
    for (QLabel* label : screen.findChildren<QLabel*>())
        if (label->isVisibleTo(&screen)) texts << label->text();
    return texts;
}

class DashboardScreenTest : public ::testing::Test {
protected:
    DashboardScreenTest() {
        // As the application wires it: the signed-in user's rights decide the figures.
        vm.setViewerRights([this](const QString& key) { return s.auth.can(key); });
        QObject::connect(&s.auth, &AuthViewModel::changed, &vm, &DashboardViewModel::viewerChanged);
    }
    // Writes the row straight into the table, past the view models, so no one is told of it. The
    // createdAt text decides which period the sale falls in. Invoice numbers are padded to six
    // digits: the first is SI-000001.
    void sale(const QString& createdAt, double total, const QString& method = QStringLiteral("Cash")) {
        PosTransaction t;
        t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        t.invoiceNumber = QStringLiteral("SI-%1").arg(++invoices, 6, 10, QLatin1Char('0'));
        t.cashierName = QStringLiteral("Ana");
        t.subtotal = t.grandTotal = total;
        t.paymentMethod = method;
        t.createdAt = createdAt;
        s.f.db.insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
    }
    std::unique_ptr<DashboardScreen> open(QSize size) {
        auto screen = std::make_unique<DashboardScreen>(DashboardScreen::Dependencies{
            &vm, &s.auth, &s.settings, &s.sync, [this](const QString& route) { routes << route; }});
        screen->resize(size);
        screen->show();
        QCoreApplication::processEvents();
        // The second pass handles events that were posted while the first one ran.
        QCoreApplication::processEvents();
        return screen;
    }
    static QString kpi(QWidget& screen, const char* name) {
        auto* card = screen.findChild<KpiCard*>(QString::fromLatin1(name));
        return card ? card->value() : QStringLiteral("<none>");
    }

    // The order of these members matters: the repository needs the database and the clock, and the
    // view model needs the repository. They are destroyed in reverse, so the users go first.
    test::ShellFixture s;
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(15, 0))};
    FailingDashboardRepository repository{s.f.db, &clock};
    DashboardViewModel vm{repository, &clock};
    QStringList routes;
    int invoices = 0;
};

}  // namespace

TEST_F(DashboardScreenTest, EmptyUntilLoadedThenCardsShowTheFiguresAndThePeriodSwitchReloads) {
    s.signIn(QStringLiteral("owner"), {"inventory", "customers", "reports", "pos_sales", "products"});
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250);
    sale(QStringLiteral("2025-03-10T11:00:00.000"), 150, QStringLiteral("GCash"));
    // Four days before the clock's date: outside today, inside "7 Days". Today is 250 + 150 = 400
    // from two sales, and the week adds this 1000 for 1,400 from three.
    sale(QStringLiteral("2025-03-06T10:00:00.000"), 1000);
    auto screen = open({1366, 768});
    EXPECT_EQ(screen->currentBody(), dashboard::Body::empty);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardEmptyState")));

    vm.load();
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    EXPECT_EQ(screen->kpiKeys(),
              QStringList({"sales", "transactions", "profit", "low_stock", "pending_ledger", "sync"}));
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 400.00");
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-transactions"), "2");
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sync"), "Offline");
    EXPECT_EQ(screen->kpiColumnCount(), 3);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardStoreButton")));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardSalesBars")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardNoSalesCard")));
    // Three tiles although today has two sales: the recent list is not limited to the chosen
    // period. The payment rows below are two, one for Cash and one for GCash.
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("dashboardRecentTile")).size(), 3);
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("dashboardPaymentRow")).size(), 2);

    // The period sheet: "7 Days" reloads and the cards follow.
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("dashboardPeriodButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The period choices are looked up only after the click's events have run, as the sheet opens
    // on demand.
    auto* week = screen->findChild<QAbstractButton*>(QStringLiteral("dashboardPeriod_7Days"));
    ASSERT_TRUE(week);
    QTest::mouseClick(week, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.period(), "7 Days");
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 1,400.00");
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-transactions"), "3");
    EXPECT_EQ(screen->findChild<QAbstractButton*>(QStringLiteral("dashboardPeriodButton"))->text(), "7 Days");

    // An alert opens its route; the refresh button reloads.
    auto alerts = screen->findChildren<QAbstractButton*>(QStringLiteral("dashboardAlert"));
    ASSERT_FALSE(alerts.isEmpty());
    QTest::mouseClick(alerts.first(), Qt::LeftButton);
    EXPECT_EQ(routes, QStringList({"/sync-center"}));
    // The period is still "7 Days", so the refresh has to give 1,400 + 100 = 1,500. It also shows
    // that a refresh keeps the chosen period.
    sale(QStringLiteral("2025-03-10T14:00:00.000"), 100);
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("dashboardRefreshButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 1,500.00");
}

TEST_F(DashboardScreenTest, CashierGetsTheShiftSummaryAndAQuietStoreShowsTheGettingStartedCards) {
    s.signIn(QStringLiteral("cashier"), {"pos_sales", "reports", "products"});
    // Loaded before the screen opens, so the screen must take up figures that are already there
    // and start on the page, not on the empty state.
    vm.load();
    auto screen = open({1366, 768});
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    EXPECT_EQ(screen->kpiKeys(), QStringList({"sales", "transactions", "sync"}));
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 0.00");
    // The cashier holds the reports right as well, yet the store button and the sales performance
    // stay away.
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardStoreButton")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardSalesPerformance")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardNoProductsCard")));
    auto* pos = screen->findChild<QAbstractButton*>(QStringLiteral("dashboardOpenPosButton"));
    ASSERT_TRUE(pos);
    QTest::mouseClick(pos, Qt::LeftButton);
    EXPECT_EQ(routes, QStringList({"/pos"}));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardRecentEmpty")));

    // On a phone the alert center moves above the cards (the backend is offline).
    screen->resize(390, 844);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->currentLayout().phone);
    EXPECT_TRUE(screen->currentLayout().alertCenterOnTop);
    EXPECT_EQ(screen->kpiColumnCount(), 1);
    // Nothing is reloaded here: the screen follows the sync state itself. Being offline was the
    // only alert, so the whole alert center goes away with it.
    s.sync.setOnline(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardAlertCenter")));
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sync"), "Connected");
}

// A manager with the default grants gets the owner's dashboard without any
// profit figure; the profit right granted shows it at the next rebuild.
TEST_F(DashboardScreenTest, ProfitShowsOnlyWithTheProfitRight) {
    s.auth.restoreSession();  // as the splash does: refreshes reload the access snapshot from now on
    const User manager = s.signIn(QStringLiteral("manager"), {"inventory", "customers", "reports", "pos_sales"});
    // Guards the test's premise: if the manager's default grants included profit, the checks below
    // would prove nothing.
    ASSERT_FALSE(s.auth.can(QStringLiteral("financial.view_profit")));
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250);
    vm.load();
    auto screen = open({1366, 768});
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    EXPECT_EQ(screen->kpiKeys(), QStringList({"sales", "transactions", "low_stock", "pending_ledger", "sync"}));
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-profit"), "<none>");
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardSalesBars")));  // sales only
    for (const QString& text : shownTexts(*screen))
        EXPECT_FALSE(text.contains("Profit", Qt::CaseInsensitive)) << text.toStdString();
    // Profit is held back in the metrics themselves, not merely hidden by the screen. The flag
    // tells a withheld 0 from a real profit of 0.
    EXPECT_TRUE(vm.metrics()->profitWithheld);
    EXPECT_DOUBLE_EQ(vm.metrics()->grossProfit, 0);

    // The grant is written directly to the table, so the auth view model still answers from its
    // old snapshot until a new revision arrives.
    s.f.db.execute(QStringLiteral("INSERT INTO user_permissions (user_id, permission_id, allowed, updated_at) "
                                  "VALUES (?, 'financial.view_profit', 1, 'x')"),
                   {manager.id});
    s.auth.revisions().revisionArrived(7);  // the permission save's bump
    // The access snapshot is reloaded by a queued call, so that has to run before the rights are
    // asked again and the cards are compared.
    test::drainQueuedCalls();
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.auth.can(QStringLiteral("financial.view_profit")));
    EXPECT_EQ(screen->kpiKeys(),
              QStringList({"sales", "transactions", "profit", "low_stock", "pending_ledger", "sync"}));
    // The sale was stored without items or costs, so its whole 250 counts as profit.
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-profit"), "PHP 250.00");
}

// A failed first load shows its message and "Retry", never the empty state;
// "Retry" loads again. A failed reload keeps the figures with the message.
TEST_F(DashboardScreenTest, AFailedLoadShowsItsErrorWithRetry) {
    s.signIn(QStringLiteral("owner"), {"pos_sales"});
    repository.fail = true;
    auto screen = open({1366, 768});
    vm.load();
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->currentBody(), dashboard::Body::error);
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardEmptyState")));
    auto* text = screen->findChild<QLabel*>(QStringLiteral("dashboardErrorText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains("database disk image is malformed")) << text->text().toStdString();

    repository.fail = false;
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250);
    auto* retry = screen->findChild<QAbstractButton*>(QStringLiteral("dashboardRetryButton"));
    ASSERT_TRUE(retry);
    // Taken just before the click, so the check below shows that one press of "Retry" causes
    // exactly one read.
    const int before = repository.calls;
    QTest::mouseClick(retry, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(repository.calls, before + 1);
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 250.00");
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardReloadFailed")));

    repository.fail = true;
    vm.load();
    QCoreApplication::processEvents();
    // Unlike a failed first load, this leaves the page in place: the last good 250 stays visible,
    // with the failure notice added to it.
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    EXPECT_EQ(kpi(*screen, "dashboard-kpi-sales"), "PHP 250.00");
    ASSERT_TRUE(screen->findChild<QWidget*>(QStringLiteral("dashboardReloadFailed")));
    repository.fail = false;
    // The notice on the page uses the same button name as the error body, so the lookup is
    // repeated here for the button now present.
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("dashboardRetryButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("dashboardReloadFailed")));
}

TEST_F(DashboardScreenTest, ASwitchOfThemeRecoloursTheRefreshButtonAndTheAlerts) {
    test::ThemeScope theme(false);
    s.signIn(QStringLiteral("owner"), {"inventory", "customers", "reports", "pos_sales", "products"});
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250);
    auto screen = open({1366, 2400});  // tall enough to show the alerts
    vm.load();
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->currentBody(), dashboard::Body::page);
    // Starts as an invalid colour, which differs from any real one, so the first call only records
    // the light alert. The second call then compares the dark alert with it.
    QColor alertBefore;
    auto expect = [&](bool dark) {
        const ColorTokens& t = AppTheme::tokens(dark);
        // Both widgets are looked up again in each call, so the check still holds if the switch of
        // theme rebuilds the page.
        auto* refresh = screen->findChild<QWidget*>(QStringLiteral("dashboardRefreshButton"));
        ASSERT_NE(refresh, nullptr);
        // Four pixels in from the left edge at mid height, the sample hits the button's fill and
        // not its label.
        const QColor fill = test::shownPixel(*refresh, QPoint(4, refresh->height() / 2));
        EXPECT_TRUE(test::nearColor(fill, t.primary)) << fill.name().toStdString();
        auto alerts = screen->findChildren<QWidget*>(QStringLiteral("dashboardAlert"));
        ASSERT_FALSE(alerts.isEmpty());
        const QColor alert = test::shownPixel(*alerts.first(), QPoint(alerts.first()->width() / 2, 3));
        EXPECT_NE(alert, alertBefore);
        alertBefore = alert;
    };
    expect(false);
    applyTheme(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    expect(true);
}
