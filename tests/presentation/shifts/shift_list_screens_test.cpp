/*
 * Tests the shift history and cash drawer log screens with in-memory loaders, and the route gates
 * with a fake access context. The loaders are callbacks that record what they were asked and throw
 * when a flag is set, so a test can see both the query and the error state. Loading ends some time
 * after it is started, so a test waits for isLoading to turn false before reading rows. The theme
 * tests grab the painted view and look for colours in its pixels.
 */
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "presentation/screens/shifts/cash_drawer_logs_screen.h"
#include "presentation/screens/shifts/shift_history_screen.h"
#include "presentation/shifts/shift_test_support.h"
#include "support/event_loop.h"
#include "support/fake_access_context.h"
#include "support/fake_printing.h"
#include "support/theme_check.h"
#include "utils/app_error.h"
#include "utils/iso_time.h"
#include "viewmodels/route_gates.h"
#include "widgets/search_field.h"

#include <QComboBox>

using namespace qpos;
using namespace qpos::test;

namespace {

// Fills just the fields these tests filter on or show, and leaves the rest at their defaults. The
// opening time is stored as ISO text, as the screen receives it.
CashierShift shift(const char* id, const char* name, const char* device, const QDateTime& opened, bool open) {
    CashierShift s;
    s.id = QString::fromLatin1(id);
    s.cashierName = QString::fromLatin1(name);
    s.deviceName = QString::fromLatin1(device);
    s.openedAt = isoTimestamp(opened);
    s.status = open ? QStringLiteral("open") : QStringLiteral("closed");
    return s;
}

struct ShiftHistoryTest : ::testing::Test {
    QList<CashierShift> stored;
    // One entry for each load, with an empty optional when no status was chosen.
    QList<std::optional<QString>> asked;
    bool fail = false;
    FakePrintService print;
    QTemporaryDir dir;
    std::optional<QString> savePath;
    QWidget host;
    std::unique_ptr<ShiftHistoryScreen> screen;

    void SetUp() override {
        AppMessenger::reset();
        AppMessenger::attachHost(&host);
        host.resize(1024, 768);
        host.show();
        const QDate day(2026, 3, 5);
        // The order is newest first, and the tests expect the screen to keep it. s3 opens half a
        // second before midnight, so a day filter that ended at 23:59:59 exactly would lose it.
        stored = {shift("s3", "Ana Cruz", "Front", QDateTime(day, QTime(23, 59, 59, 500)), true),
                  shift("s2", "Ben", "Back", QDateTime(day, QTime(8, 0)), false),
                  shift("s1", "Ana Cruz", "Back", QDateTime(day.addDays(-1), QTime(8, 0)), false)};
        ShiftHistoryScreen::Dependencies deps;
        // The status is the one filter passed to the loader. The cashier and date filters are not,
        // so the screen has to apply those to the list it gets back.
        deps.loadShifts = [this](const std::optional<QString>& status) {
            asked << status;
            if (fail) throw AppError::plain(QStringLiteral("database is locked"));
            QList<CashierShift> out;
            for (const CashierShift& s : stored)
                if (!status || s.status == *status) out << s;
            return out;
        };
        deps.report.print = &print;
        // An empty savePath acts as a cancelled file dialog. The expected name is that of s3, so
        // tests can save from the first card only.
        deps.report.chooseSavePath = [this](const QString&, const QString& suggested, const QString&) {
            EXPECT_EQ(suggested, QStringLiteral("shift_report_s3.pdf"));
            return savePath;
        };
        screen = std::make_unique<ShiftHistoryScreen>(std::move(deps), &host);
        screen->resize(host.size());
        screen->show();
        ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    }
    void TearDown() override {
        // The screen is held by this pointer and is also a Qt child of host. Destroying it first
        // takes it off host's list of children, so host does not delete it a second time.
        screen.reset();
        AppMessenger::reset();
    }
    // Gives the ids left after filtering, in the order shown.
    QStringList ids() const {
        QStringList out;
        for (const CashierShift& s : screen->shifts()) out << s.id;
        return out;
    }
    // Call this after a step that reloads; until then ids() may still give the earlier list.
    void settle() {
        ASSERT_TRUE(waitFor([this] { return !screen->isLoading(); }));
    }
};

}  // namespace

TEST_F(ShiftHistoryTest, FiltersApplyOnSubmitAndResetRestoresAll) {
    EXPECT_EQ(ids(), (QStringList{"s3", "s2", "s1"}));
    // Lower case "ana" has to match "Ana Cruz", so the search ignores case.
    fieldEdit(screen.get(), "shiftHistoryCashierField")->setText(QStringLiteral("ana"));
    EXPECT_EQ(ids().size(), 3);  // typing alone filters nothing
    ASSERT_TRUE(clickButton(screen.get(), "shiftHistoryApplyButton"));
    settle();
    EXPECT_EQ(ids(), (QStringList{"s3", "s1"}));

    // The cashier filter is still on. Of s3 and s1, the second was opened on 4 March and drops
    // out.
    screen->setDates(QDate(2026, 3, 5), QDate(2026, 3, 5));
    settle();
    EXPECT_EQ(ids(), QStringList{"s3"});  // opened in the last second of the day

    auto* status = screen->findChild<QComboBox*>(QStringLiteral("shiftHistoryStatusFilter"));
    status->setCurrentIndex(2);
    // Qt sends activated only when a user picks an item, not on setCurrentIndex, so the test sends
    // it by hand.
    emit status->activated(2);
    settle();
    EXPECT_EQ(asked.last(), std::optional<QString>(QStringLiteral("closed")));
    // The closed shifts are s2 and s1. Ben's fails the cashier filter and the other fails the date
    // filter, so nothing is left and the empty state shows.
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_TRUE(screen->listArea()->isShowingEmpty());

    ASSERT_TRUE(clickButton(screen.get(), "shiftHistoryResetButton"));
    settle();
    // The reset has to clear the status passed to the loader as well as the filters the screen
    // applies itself.
    EXPECT_EQ(asked.last(), std::nullopt);
    EXPECT_EQ(ids(), (QStringList{"s3", "s2", "s1"}));
}

TEST_F(ShiftHistoryTest, FailedLoadShowsRetryAndCardsPrintTheirReport) {
    fail = true;
    screen->load();
    settle();
    EXPECT_TRUE(screen->listArea()->isShowingError());
    fail = false;
    // Retry runs the same load again, and with the flag cleared it brings the list back.
    ASSERT_TRUE(clickButton(screen.get(), "recordListRetryButton"));
    settle();
    ASSERT_EQ(ids().size(), 3);

    // A click on the first card's "Print" button.
    MobileCardList* list = screen->list();
    const QRect card = list->visualRect(list->model()->index(0, 0));
    // The button is painted by the delegate and is not a widget, so clickButton cannot find it.
    // Its place is worked out from the card's rectangle with the delegate's own functions, and the
    // click goes to the viewport, whose coordinates visualRect uses.
    const QRect printButton =
        ShiftCardDelegate::buttonRect(ShiftCardDelegate::contentRect(card), ShiftCardDelegate::Action::print);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, printButton.center());
    EXPECT_EQ(print.jobNames, QStringList{QStringLiteral("shift_report_s3.pdf")});
}

namespace {

struct DrawerLogsTest : ::testing::Test {
    QList<QVariantMap> rows{{{"action_type", "test_open"},
                             {"status", "failed"},
                             {"cashier_name", "Ana"},
                             {"terminal_id", "T-1"},
                             {"reason", "Drawer test"}},
                            {{"action_type", "no_sale_open"}, {"status", "success"}, {"terminal_id", "T-2"}}};
    // Kept apart from rows, because the screen gets its counts from a separate callback.
    QVariantMap summary{{"total_opens", 2}, {"manual_opens", 1}, {"no_sale_opens", 1}, {"alerts", 1}};
    QStringList asked;
    bool fail = false;
};

}  // namespace

TEST_F(DrawerLogsTest, CountsFiltersAndRetry) {
    CashDrawerLogsScreen::Dependencies deps;
    // Here both filters go to the loader, unlike in the shift history. They are recorded as one
    // string, such as "test_open|T-2", and an empty part means that filter is off.
    deps.history = [this](const QString& action, const QString& search) {
        asked << action + QLatin1Char('|') + search;
        if (fail) throw AppError::plain(QStringLiteral("no such table"));
        QList<QVariantMap> out;
        for (const QVariantMap& r : rows)
            if ((action.isEmpty() || r.value("action_type") == action) &&
                (search.isEmpty() || r.value("terminal_id").toString().contains(search)))
                out << r;
        return out;
    };
    deps.summary = [this] { return summary; };
    CashDrawerLogsScreen screen(std::move(deps));
    screen.resize(1024, 768);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    EXPECT_EQ(screen.rows().size(), 2);
    EXPECT_EQ(screen.countShown("total_opens"), QStringLiteral("2"));
    EXPECT_EQ(screen.countShown("alerts"), QStringLiteral("1"));

    auto* search = screen.findChild<SearchField*>(QStringLiteral("drawerLogsSearchField"));
    search->setText(QStringLiteral("T-2"));
    EXPECT_EQ(screen.rows().size(), 2);  // nothing until submitted
    // Sent by hand, as if the user had pressed Enter in the search field.
    emit search->returnPressed();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    EXPECT_EQ(screen.rows().size(), 1);
    EXPECT_EQ(screen.countShown("total_opens"), QStringLiteral("2"));  // today's counts ignore the filters

    auto* action = screen.findChild<QComboBox*>(QStringLiteral("drawerLogsActionFilter"));
    action->setCurrentIndex(4);  // "Test Open"
    emit action->activated(4);
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    // The search text stays in force when the action changes, so the query carries both.
    EXPECT_EQ(asked.last(), QStringLiteral("test_open|T-2"));

    fail = true;
    ASSERT_TRUE(clickButton(&screen, "drawerLogsRefreshButton"));
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    EXPECT_TRUE(screen.listArea()->isShowingError());
    fail = false;
    // Neither clear() nor setCurrentIndex() submits the filters here. Retry has to read them as
    // they stand now: repeating "test_open|T-2" would find no row, since the test opening was on
    // T-1.
    search->clear();
    action->setCurrentIndex(0);
    ASSERT_TRUE(clickButton(&screen, "recordListRetryButton"));
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    EXPECT_EQ(screen.rows().size(), 2);
}

TEST(ShiftRouteGates, TheirPermissionsAndModulesDecide) {
    struct Case {
        const char* route;
        const char* permission;
        const char* module;
    };
    for (const Case& c : std::vector<Case>{{"/cash-drawer-logs", "financial.view_cash_drawer", "reports"},
                                           {"/shift-history", "financial.view_sales", "reports"},
                                           {"/x-reading", "compliance.x_reading", "sales_history"},
                                           {"/z-reading", "compliance.z_reading", "sales_history"}}) {
        SCOPED_TRACE(c.route);
        const RouteDefinition* def = findRoute(QString::fromLatin1(c.route));
        ASSERT_NE(def, nullptr);
        // A new context for each route, so a permission granted in one round cannot help the next.
        FakeAccessContext manager;
        manager.signInAs(QStringLiteral("manager"));
        // The module is granted first, so the refusal that follows is due to the missing
        // permission. Adding that one permission must then be enough.
        manager.modules = {QString::fromLatin1(c.module)};
        EXPECT_EQ(decideGates(def->gates, manager), Refusal::PermissionDenied);
        manager.permissions = {QString::fromLatin1(c.permission)};
        EXPECT_EQ(decideGates(def->gates, manager), Refusal::None);
    }
}

TEST_F(ShiftHistoryTest, TheScreenFollowsTheWindowDownToAPhone) {
    // Without a parent the screen is a window of its own, which the host's size does not limit. Qt
    // hides a widget when its parent changes, so show() is called again below.
    screen->setParent(nullptr);
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(390, 844), QSize(1366, 768)}) {
        screen->resize(size);
        screen->show();
        QCoreApplication::processEvents();
        // A child with a minimum width above 390 would keep the screen wider than asked and fail
        // here. The last size repeats the first, to check that the screen grows back.
        EXPECT_EQ(screen->width(), size.width());
    }
}

TEST_F(ShiftHistoryTest, SavePdfWritesTheReportWhereTheUserChose) {
    screen->triggerAction(0, ShiftCardDelegate::Action::savePdf);  // cancelled: nothing written
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    savePath = dir.filePath(QStringLiteral("report.pdf"));
    screen->triggerAction(0, ShiftCardDelegate::Action::savePdf);
    QFile pdf(*savePath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    // The folder does not exist, so the file cannot be written and the user has to be told.
    savePath = dir.filePath(QStringLiteral("no-such-folder/report.pdf"));
    screen->triggerAction(0, ShiftCardDelegate::Action::savePdf);
    EXPECT_EQ(messageBarText(), QStringLiteral("Unable to save shift report."));
}

// A theme switch repaints the shift cards' status chips (the open shift in
// the pending colour) and the drawer log's icons in the dark theme's colours.
TEST_F(ShiftHistoryTest, ASwitchOfThemeRepaintsTheStatusChips) {
    test::ThemeScope theme(false);
    QAbstractItemView* view = screen->list();
    ASSERT_TRUE(view && view->isVisible());
    auto expectChips = [&](bool dark) {
        // Grabs what is really painted, since the chips are drawn by a delegate and have no
        // widgets to inspect.
        const QImage shown = view->viewport()->grab().toImage();
        const ColorTokens& t = AppTheme::tokens(dark);
        EXPECT_TRUE(test::imageHolds(shown, AppTheme::statusColor(t, StatusTone::pending))) << "the open shift";
        EXPECT_TRUE(test::imageHolds(shown, AppTheme::statusColor(t, StatusTone::success))) << "a closed shift";
    };
    // Checked before the switch too, so the second check proves a change and not just a final
    // state.
    expectChips(false);
    test::expectThemeSwitchFollowed(*screen);
    expectChips(true);
}

TEST_F(DrawerLogsTest, ASwitchOfThemeRepaintsTheLogIcons) {
    test::ThemeScope theme(false);
    CashDrawerLogsScreen::Dependencies deps;
    deps.history = [this](const QString&, const QString&) { return rows; };
    deps.summary = [this] { return summary; };
    CashDrawerLogsScreen screen(std::move(deps));
    screen.resize(1024, 768);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    QAbstractItemView* view = nullptr;
    // The screen can hold more than one item view, so the log is picked as the visible one with as
    // many rows as the data.
    for (auto* shown : screen.findChildren<QAbstractItemView*>())
        if (shown->isVisible() && shown->model() && shown->model()->rowCount() == rows.size()) view = shown;
    ASSERT_TRUE(view);
    auto expectIcons = [&](bool dark) {
        const QImage shown = view->viewport()->grab().toImage();
        EXPECT_TRUE(test::imageHolds(shown, AppTheme::tokens(dark).success)) << "the opened drawer";
        // The other theme's colour must be gone as well, which catches an icon that kept its old
        // colour after the switch.
        EXPECT_FALSE(test::imageHolds(shown, AppTheme::tokens(!dark).success));
    };
    expectIcons(false);
    test::expectThemeSwitchFollowed(screen);
    expectIcons(true);
}
