/*
 * Checks the owner's mobile page against a real dashboard view model whose repository counts its
 * reads. Sales are written straight into the database under a fixed clock, and the page is then
 * opened at a given size and read back through its named widgets. The figures live in the view
 * model and not in the page, so a page can be closed and opened again without a new read. What a
 * user may see depends on the rights of the signed-in role, which the view model asks for through
 * the fixture.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QUuid>

#include "presentation/screens/owner/mobile_owner_screen.h"
#include "repositories/dashboard_repository.h"
#include "support/event_loop.h"
#include "support/shell_fixture.h"
#include "support/theme_check.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/dashboard_viewmodel.h"
#include "widgets/chip_row.h"
#include "widgets/elided_label.h"

using namespace qpos;

namespace {

// The real figures, each read counted, or a failing read when `fail` is set.
class CountedDashboardRepository : public DashboardRepository {
public:
    using DashboardRepository::DashboardRepository;
    // The read is counted before it can fail, so a failed load shows up in the count too. The
    // counter is mutable because this method is const.
    DashboardMetrics getMetrics(const QString& period) const override {
        ++reads;
        if (fail) throw AppError::plain(QStringLiteral("database is locked"));
        return DashboardRepository::getMetrics(period);
    }
    bool fail = false;
    mutable int reads = 0;
};

// The view model refers to the repository and the clock, and the repository to the database in the
// shell fixture, so the members have to stay in this order.
class MobileOwnerScreenTest : public ::testing::Test {
protected:
    // Joins the dashboard to the signed-in user: rights are looked up at the moment they are asked
    // for, and a change of user is passed on so that the view model can react.
    MobileOwnerScreenTest() {
        vm.setViewerRights([this](const QString& key) { return s.auth.can(key); });
        QObject::connect(&s.auth, &AuthViewModel::changed, &vm, &DashboardViewModel::viewerChanged);
    }
    // Writes one paid sale with a single item of quantity 1, so the profit is the total less the
    // unit cost: 250 and 100 give 150. The header and the item row are both needed, since the cost
    // is stored on the item.
    void sale(const QString& createdAt, double total, double unitCost) {
        PosTransaction t;
        t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The number is padded to six digits, so the first sale of a test is SI-000001.
        t.invoiceNumber = QStringLiteral("SI-%1").arg(++invoices, 6, 10, QLatin1Char('0'));
        t.cashierName = QStringLiteral("Ana");
        t.subtotal = t.grandTotal = total;
        t.paymentMethod = QStringLiteral("Cash");
        t.createdAt = createdAt;
        s.f.db.insert(QStringLiteral("transactions"), t.toMap(), AppDatabase::Conflict::Abort);
        s.f.db.execute(QStringLiteral("INSERT INTO transaction_items (id, transaction_id, product_id, product_name, "
                                      "quantity, price, discount, total, unit_cost_snapshot) "
                                      "VALUES (?, ?, 'p', 'Soap', 1, ?, 0, ?, ?)"),
                       {t.id + QStringLiteral("-1"), t.id, total, total, unitCost});
    }
    // Returns the page once the load started by opening it has had its chance to finish. Routes
    // the page asks for are collected in order instead of being followed.
    std::unique_ptr<MobileOwnerScreen> open(QSize size) {
        auto screen = std::make_unique<MobileOwnerScreen>(MobileOwnerScreen::Dependencies{
            &vm, &s.auth, &s.sync, nullptr, [this](const QString& route) { routes << route; }});
        screen->resize(size);
        screen->show();
        test::drainQueuedCalls();
        QCoreApplication::processEvents();
        return screen;
    }
    // Every text the page shows: labels, chips and badges (named by their text).
    static QStringList texts(QWidget& screen) {
        // Visibility is judged relative to the page, so parts hidden inside it are left out.
        QStringList out;
        for (QLabel* label : screen.findChildren<QLabel*>())
            if (label->isVisibleTo(&screen)) out << label->text();
        for (ElidedLabel* label : screen.findChildren<ElidedLabel*>())
            if (label->isVisibleTo(&screen)) out << label->text();
        for (const char* pill : {"mobileOwnerChip", "mobileOwnerBadge"})
            for (QWidget* w : screen.findChildren<QWidget*>(QString::fromLatin1(pill)))
                if (w->isVisibleTo(&screen)) out << w->accessibleName();
        return out;
    }
    // Unlike texts(), this includes hidden labels, so an empty list means that the label was not
    // created at all.
    static QStringList named(QWidget& screen, const char* objectName) {
        QStringList out;
        for (ElidedLabel* label : screen.findChildren<ElidedLabel*>(QString::fromLatin1(objectName)))
            out << label->text();
        return out;
    }
    static QString kpiValue(QWidget& screen, const QString& key) {
        auto* card = screen.findChild<QWidget*>(QStringLiteral("mobileOwnerKpi-") + key);
        if (!card) return QStringLiteral("<none>");
        return card->findChild<ElidedLabel*>(QStringLiteral("mobileOwnerKpiValue"))->text();
    }

    test::ShellFixture s;
    // Fixed at the afternoon of 10 March 2025, so the sales that the tests date 09:30 that day
    // fall on "today".
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(15, 0))};
    CountedDashboardRepository repository{s.f.db, &clock};
    DashboardViewModel vm{repository, &clock};
    QStringList routes;
    int invoices = 0;
};

}  // namespace

// Opening loads the figures once when the dashboard holds none; opening
// again shows them without reading them again. A quiet store gets the
// fall-back bars and rows.
TEST_F(MobileOwnerScreenTest, OpensOnTheDashboardsFiguresReadOnce) {
    s.signIn(QStringLiteral("owner"), {"pos_sales"});
    auto screen = open({390, 844});
    EXPECT_EQ(repository.reads, 1);
    EXPECT_EQ(vm.lastReason(), "mobile_owner_open");
    ASSERT_EQ(screen->currentLayout().body, mobile_owner::Body::content);
    EXPECT_EQ(screen->kpiKeys(), QStringList({"sales", "profit", "transactions", "cash", "ledger", "low_stock"}));
    EXPECT_EQ(kpiValue(*screen, "sales"), "PHP 0.00");
    EXPECT_EQ(named(*screen, "mobileOwnerTrendLabel"), QStringList({"Start", "Today"}));
    const QStringList shown = texts(*screen);
    EXPECT_TRUE(shown.contains("Main Branch"));
    EXPECT_TRUE(shown.contains("No active cashier"));
    EXPECT_TRUE(shown.contains("No sales"));
    EXPECT_TRUE(shown.contains("Clear"));
    EXPECT_TRUE(shown.contains("1 active branch"));
    EXPECT_TRUE(shown.contains("Offline • showing local device data"));

    // The range chips name the fall-back bar and load nothing.
    auto* ranges = screen->findChild<ChipRow*>(QStringLiteral("mobileOwnerRange"));
    ASSERT_TRUE(ranges);
    // The second chip is "Week". Only the name of the last fall-back bar changes, from "Today" to
    // "Week"; the read count must stay at one.
    QTest::mouseClick(ranges->chip(1), Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(screen->selectedRange(), "Week");
    EXPECT_EQ(named(*screen, "mobileOwnerTrendLabel"), QStringList({"Start", "Week"}));
    EXPECT_EQ(repository.reads, 1);

    // The refresh button reloads; a quick link opens its route.
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250, 100);
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("mobileOwnerRefreshButton")), Qt::LeftButton);
    test::drainQueuedCalls();
    EXPECT_EQ(repository.reads, 2);
    EXPECT_EQ(vm.lastReason(), "mobile_owner_manual");
    EXPECT_EQ(kpiValue(*screen, "sales"), "PHP 250.00");
    EXPECT_EQ(kpiValue(*screen, "profit"), "PHP 150.00");
    // With a real sale the two fall-back bars give way to a single bar for the day it was made.
    EXPECT_EQ(named(*screen, "mobileOwnerTrendLabel"), QStringList({"03/10"}));
    EXPECT_EQ(named(*screen, "mobileOwnerTrendProfit"), QStringList({"Profit PHP 150.00"}));
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("mobileOwnerAction-sales-history")),
                      Qt::LeftButton);
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("mobileOwnerOpenCompliance")), Qt::LeftButton);
    EXPECT_EQ(routes, QStringList({"/sales-history", "/compliance-command-center"}));

    // Only the page is deleted. The view model keeps the figures, so the next page shows PHP
    // 250.00 with the count still at two.
    screen.reset();
    auto again = open({390, 844});
    EXPECT_EQ(repository.reads, 2);
    EXPECT_EQ(kpiValue(*again, "sales"), "PHP 250.00");
}

// A user holding the sales right without the profit right sees no profit anywhere.
TEST_F(MobileOwnerScreenTest, NoProfitWithoutTheProfitRight) {
    s.signIn(QStringLiteral("manager"), {"pos_sales", "inventory", "customers"});
    // These two lines check the premise: if the role's rights changed, the rest of the test would
    // no longer show what it claims.
    ASSERT_TRUE(s.auth.can(QStringLiteral("financial.view_sales")));
    ASSERT_FALSE(s.auth.can(QStringLiteral("financial.view_profit")));
    // A sale with a real profit of 150, so there is something that could leak.
    sale(QStringLiteral("2025-03-10T09:30:00.000"), 250, 100);
    auto screen = open({1366, 768});
    ASSERT_EQ(screen->currentLayout().body, mobile_owner::Body::content);
    EXPECT_EQ(screen->kpiKeys(), QStringList({"sales", "transactions", "cash", "ledger", "low_stock"}));
    EXPECT_EQ(kpiValue(*screen, "profit"), "<none>");
    EXPECT_TRUE(named(*screen, "mobileOwnerTrendProfit").isEmpty());
    // Searches each visible text without regard to case, which also catches a heading or chip that
    // the named lookups above would miss.
    for (const QString& text : texts(*screen))
        EXPECT_FALSE(text.contains("Profit", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(texts(*screen).contains("Hidden"));  // the stock's value at cost, without the cost right
}

TEST_F(MobileOwnerScreenTest, PanelsStackBelow768AndStandSideBySideFrom768) {
    s.signIn(QStringLiteral("owner"), {"pos_sales"});
    // 767 and 768 stand on either side of the switch. The number of KPI columns moves separately:
    // 390 has one and 767 two, though both stack their panels.
    const struct {
        int width;
        bool sideBySide;
        int kpiColumns;
    } cases[] = {{767, false, 2}, {768, true, 2}, {390, false, 1}, {1366, true, 3}};
    for (const auto& c : cases) {
        auto screen = open({c.width, 800});
        EXPECT_EQ(screen->currentLayout().sideBySide, c.sideBySide) << c.width;
        EXPECT_EQ(screen->currentLayout().kpiColumns, c.kpiColumns) << c.width;
        // The page has two pairs of panels, and each is either a row or a stack, so one count is
        // two and the other zero.
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("mobileOwnerPairRow")).size(), c.sideBySide ? 2 : 0);
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("mobileOwnerPairStack")).size(), c.sideBySide ? 0 : 2);
    }
    // Crosses the limit by resizing an open page, since the loop above only covers pages opened at
    // their final width.
    auto screen = open({767, 800});
    screen->resize(768, 800);
    test::drainQueuedCalls();
    EXPECT_TRUE(screen->currentLayout().sideBySide);
}

// Without figures and no load running (the first load failed): the empty
// panel, and no second load by itself.
TEST_F(MobileOwnerScreenTest, WithoutFiguresTheEmptyPanel) {
    s.signIn(QStringLiteral("owner"), {"pos_sales"});
    // Set before the page opens, because opening is what starts the first load.
    repository.fail = true;
    auto screen = open({390, 844});
    EXPECT_EQ(repository.reads, 1);
    ASSERT_EQ(screen->currentLayout().body, mobile_owner::Body::empty);
    EXPECT_EQ(named(*screen, "mobileOwnerEmptyText"), QStringList({"Owner dashboard data will appear here."}));
    // A page that retried by itself would do so in a later event, so the queue is emptied and the
    // count read again.
    test::drainQueuedCalls();
    EXPECT_EQ(repository.reads, 1);
}

// A theme switch rebuilds the page in the dark theme's cards, on a phone and
// on a wide window.
TEST_F(MobileOwnerScreenTest, ASwitchOfThemeRecoloursTheCards) {
    for (QSize size : {QSize(390, 844), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        // Set again in each round, as the switch checked in the round before leaves the other
        // theme on. The page is declared after it and so is deleted first.
        test::ThemeScope theme(false);
        auto screen = open(size);
        EXPECT_GE(test::expectThemeSwitchFollowed(*screen).cards, 2);
    }
}
