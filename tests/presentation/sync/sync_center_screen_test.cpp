// The sync center screen as an operator drives it.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>

#include "presentation/screens/sync/sync_center_screen.h"
#include "services/offline_compliance_service.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "support/theme_check.h"
#include "utils/clock.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "widgets/app_messenger.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"

using namespace qpos;

namespace {

struct CenterRig {
    explicit CenterRig(int logs = 0) {
        for (int i = 0; i < logs; ++i) {
            clock.advance(std::chrono::seconds(1));
            const QString id = offline.startSyncLog(0);
            offline.completeSyncLog(id, i % 2, QStringLiteral("Done"), i % 2 == 0, 0);
        }
    }
    SyncCenterScreen& screen() {
        if (!view) {
            view = std::make_unique<SyncCenterScreen>(SyncCenterScreen::Dependencies{
                &offline, &sync, [this](QWidget*, const QString& text, std::function<void()> yes) {
                    asked = text;
                    if (answerClear) yes();
                }});
            view->resize(1366, 768);
            view->show();
            view->load();
        }
        return *view;
    }
    template <typename T = QWidget>
    T* find(const char* name) {
        return screen().findChild<T*>(QLatin1String(name));
    }
    void click(const char* name) {
        auto* b = find<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
        // The screen runs a button's step on the next turn of the event loop.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    QString pager() {
        auto* l = find<QLabel>("syncLogPagerText");
        return l ? l->text() : QString();
    }

    test::FreshDatabase fresh;
    FakeClock clock;
    OfflineComplianceService offline{{fresh.db(), {}, &clock}};
    BackendSyncViewModel sync;
    std::unique_ptr<SyncCenterScreen> view;
    QString asked;
    bool answerClear = false;
};

int visibleLogTiles(SyncCenterScreen& s) {
    int n = 0;
    while (s.findChild<QWidget*>(QStringLiteral("syncLogTile%1").arg(n))) ++n;
    return n;
}

}  // namespace

TEST(SyncCenterScreen, LogPagesMoveAndResize) {
    CenterRig rig(23);
    EXPECT_EQ(rig.pager(), "1 / 3");
    rig.click("syncLogNext");
    rig.click("syncLogNext");
    EXPECT_EQ(rig.pager(), "3 / 3");
    EXPECT_EQ(visibleLogTiles(rig.screen()), 3);
    EXPECT_FALSE(rig.find<QPushButton>("syncLogNext")->isEnabled());

    CenterRig bigger(25);
    bigger.click("syncLogNext");
    bigger.click("syncLogNext");
    EXPECT_EQ(bigger.pager(), "3 / 3");
    auto* size = bigger.find<QComboBox>("syncLogPageSize");
    ASSERT_NE(size, nullptr);
    size->setCurrentIndex(1);
    emit size->activated(1);
    ASSERT_TRUE(test::waitUntil([&] { return bigger.pager() == "1 / 1"; }));
    EXPECT_EQ(bigger.pager(), "1 / 1");
    EXPECT_EQ(visibleLogTiles(bigger.screen()), 25);
}

TEST(SyncCenterScreen, WithoutLogsThereIsNoPagerAndNothingToClear) {
    CenterRig rig;
    EXPECT_EQ(rig.find("syncLogPager"), nullptr);
    EXPECT_NE(rig.find("syncLogsEmpty"), nullptr);
    EXPECT_FALSE(rig.find<QPushButton>("syncClearLogsButton")->isEnabled());
    EXPECT_NE(rig.find("syncQueueEmpty"), nullptr);
}

TEST(SyncCenterScreen, ClearingFailedLogsAsksFirstAndDeletesOnlyThose) {
    CenterRig rig(4);
    rig.answerClear = true;
    rig.click("syncLogFilter2");  // "Failed"
    EXPECT_EQ(rig.screen().logRows().size(), 2);
    rig.click("syncClearLogsButton");
    EXPECT_EQ(rig.asked, "Remove failed sync log entries?");
    EXPECT_EQ(rig.offline.logs().size(), 2);
    rig.click("syncLogFilter0");
    EXPECT_EQ(rig.screen().logRows().size(), 2);
}

TEST(SyncCenterScreen, AQueueRowReadsAsPeopleReadIt) {
    CenterRig rig;
    rig.offline.enqueueLocalRecord(QStringLiteral("inventory_movement"), QStringLiteral("MOV-1"), QStringLiteral("s1"),
                                   QStringLiteral("inventory_movements"));
    rig.screen();
    auto* trailing = rig.find<QLabel>("syncQueueTile0Trailing");
    ASSERT_NE(trailing, nullptr);
    EXPECT_EQ(trailing->text(), "Not sent yet");
    auto* title = rig.find<ElidedLabel>("syncQueueTile0Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().startsWith("Stock Movement")) << title->text().toStdString();
    // The icon is drawn in the icon font, not as a letter of the text font.
    auto* icon = rig.find<QLabel>("syncQueueTile0Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->font().family(), iconFont(22).family());
}

TEST(SyncCenterScreen, SyncNowOnAStandaloneTerminalSaysSo) {
    CenterRig rig;
    AppMessenger::reset();
    AppMessenger::attachHost(&rig.screen());
    rig.sync.checkConnection();  // no sync switched on: standalone
    rig.click("syncNowButton");
    ASSERT_TRUE(test::waitFor([] { return AppMessenger::currentBar() != nullptr; }));
    EXPECT_TRUE(AppMessenger::barText(AppMessenger::currentBar()).contains("standalone"));
    AppMessenger::attachHost(nullptr);
    AppMessenger::reset();
}

TEST(SyncCenterScreen, WhileSyncingSyncNowIsDisabled) {
    CenterRig rig;
    BackendSyncViewModel::Steps steps;
    steps.syncEnabled = [] { return true; };
    steps.usesRemoteSession = [] { return true; };
    steps.storedEndpoint = [] { return QStringLiteral("https://api.example.ph"); };
    steps.hasToken = [] { return true; };
    auto gate = std::make_shared<QPromise<int>>();
    gate->start();
    steps.pushSales = [gate] { return gate->future(); };
    BackendSyncViewModel sync(steps);
    auto checked = sync.refreshEndpoint();
    ASSERT_TRUE(test::waitUntil([&] { return checked.isFinished(); }));
    SyncCenterScreen screen({&rig.offline, &sync, {}});
    screen.load();
    auto done = sync.syncNow(true);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* b = screen.findChild<QPushButton*>(QStringLiteral("syncNowButton"));
        return b && b->text() == "Syncing...";
    }));
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("syncNowButton"))->isEnabled());
    gate->addResult(0);
    gate->finish();
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* b = screen.findChild<QPushButton*>(QStringLiteral("syncNowButton"));
        return b && b->isEnabled();
    }));
}

TEST(SyncCenterScreen, AFailedLoadShowsTheErrorWithARetry) {
    CenterRig rig;
    rig.screen();
    rig.fresh.db().execute(QStringLiteral("DROP TABLE sync_logs"));
    rig.fresh.db().execute(QStringLiteral("CREATE TABLE sync_logs (id TEXT)"));
    rig.screen().load();
    EXPECT_NE(rig.find("syncCenterError"), nullptr);
    ASSERT_NE(rig.find<QPushButton>("syncCenterRetryLoad"), nullptr);
    rig.fresh.db().execute(QStringLiteral("DROP TABLE sync_logs"));
    rig.fresh.db().resetSchemaMemo();
    rig.click("syncCenterRetryLoad");
    EXPECT_EQ(rig.find("syncCenterError"), nullptr);
}

// A theme switch recolours the banner's cloud in its tone and the page's
// cards, with nothing rebuilt.
TEST(SyncCenterScreen, ASwitchOfThemeRecoloursTheBannerAndTheCards) {
    test::ThemeScope theme(false);
    CenterRig rig(3);
    SyncCenterScreen& screen = rig.screen();
    test::drainQueuedCalls();
    QPointer<QLabel> cloud = rig.find<QLabel>("syncBannerIcon");
    ASSERT_TRUE(cloud);
    // Offline: the error tone.
    EXPECT_EQ(test::textColorOf(*cloud), AppTheme::tokens(false).error);
    const test::ThemedParts dark = test::expectThemeSwitchFollowed(screen);
    EXPECT_GE(dark.total(), 1);
    ASSERT_EQ(rig.find<QLabel>("syncBannerIcon"), cloud.data());
    EXPECT_EQ(test::textColorOf(*cloud), AppTheme::tokens(true).error);
}
