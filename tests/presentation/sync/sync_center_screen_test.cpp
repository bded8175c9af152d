// The sync center screen as an operator drives it.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <tuple>

#include "local_db/app_database.h"
#include "models/pos_transaction.h"
#include "models/store_settings.h"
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

// Holds the offline service on a fresh database with a fake clock, a backend view model without
// steps, and the screen over both. The screen is built on first use, so a test can fill the
// database beforehand and the first load will see it.
struct CenterRig {
    explicit CenterRig(int logs = 0) {
        for (int i = 0; i < logs; ++i) {
            // Each log gets its own second, so their order by time is definite. The parity of `i`
            // makes every other run a failed one: 4 logs give 2 failed.
            clock.advance(std::chrono::seconds(1));
            const QString id = offline.startSyncLog(0);
            offline.completeSyncLog(id, i % 2, QStringLiteral("Done"), i % 2 == 0, 0);
        }
    }
    // Builds, shows and loads the screen on the first call only. Later calls return the same
    // object without reading the database again, so a test that changes data must call load()
    // itself or click something that reloads.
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
        // Goes through screen(), so even a lookup that expects nullptr builds and loads the screen
        // first.
        return screen().findChild<T*>(QLatin1String(name));
    }
    void click(const char* name) {
        auto* b = find<QPushButton>(name);
        // A failed ASSERT leaves only this helper; the calling test runs on after it.
        ASSERT_NE(b, nullptr) << name;
        b->click();
        // The screen runs a button's step on the next turn of the event loop.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    QString pager() {
        auto* l = find<QLabel>("syncLogPagerText");
        // Without a pager the text is empty, so a comparison fails cleanly instead of following a
        // null pointer.
        return l ? l->text() : QString();
    }

    test::FreshDatabase fresh;
    FakeClock clock;
    // Keeps the addresses of the database and the clock, as the screen does with this service and
    // the view model. The order of these members matters: they are destroyed from the bottom up,
    // the screen before what it points to.
    OfflineComplianceService offline{{fresh.db(), {}, &clock}};
    BackendSyncViewModel sync;
    std::unique_ptr<SyncCenterScreen> view;
    QString asked;
    bool answerClear = false;
};

// Counts the tiles named 0, 1, 2 and so on, up to the first missing number. A tile counts when it
// exists under the screen; whether it is shown is not asked.
int visibleLogTiles(SyncCenterScreen& s) {
    int n = 0;
    while (s.findChild<QWidget*>(QStringLiteral("syncLogTile%1").arg(n))) ++n;
    return n;
}

}  // namespace

TEST(SyncCenterScreen, LogPagesMoveAndResize) {
    // With 10 logs to a page, 23 make pages of 10, 10 and 3, so the last page holds 3 tiles and
    // has no next one.
    CenterRig rig(23);
    EXPECT_EQ(rig.pager(), "1 / 3");
    rig.click("syncLogNext");
    rig.click("syncLogNext");
    EXPECT_EQ(rig.pager(), "3 / 3");
    EXPECT_EQ(visibleLogTiles(rig.screen()), 3);
    EXPECT_FALSE(rig.find<QPushButton>("syncLogNext")->isEnabled());

    // Stands on page 3 when the page size grows. All 25 logs then fit one page, so the pager must
    // go back to "1 / 1" and not stay on a page that is gone.
    CenterRig bigger(25);
    bigger.click("syncLogNext");
    bigger.click("syncLogNext");
    EXPECT_EQ(bigger.pager(), "3 / 3");
    auto* size = bigger.find<QComboBox>("syncLogPageSize");
    ASSERT_NE(size, nullptr);
    size->setCurrentIndex(1);
    // QComboBox sends activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test sends it by hand.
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
    // Of the 4 logs the 2 failed ones are deleted from the service's records, not only from the
    // filtered list. Filter 0 then shows the 2 that remain.
    EXPECT_EQ(rig.offline.logs().size(), 2);
    rig.click("syncLogFilter0");
    EXPECT_EQ(rig.screen().logRows().size(), 2);
}

TEST(SyncCenterScreen, AQueueRowReadsAsPeopleReadIt) {
    CenterRig rig;
    // Queued before the screen exists, so the first load already finds the row.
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
    // Compares only the font family; a label left in the text font would show the icon's code as
    // some other character.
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
    // The rig destroys the screen when the test ends, so the messenger must let go of it first.
    AppMessenger::attachHost(nullptr);
    AppMessenger::reset();
}

TEST(SyncCenterScreen, WhileSyncingSyncNowIsDisabled) {
    CenterRig rig;
    // These steps stand in for the settings and the backend: sync is on, an endpoint and a token
    // are there, and no network is used.
    BackendSyncViewModel::Steps steps;
    steps.syncEnabled = [] { return true; };
    steps.usesRemoteSession = [] { return true; };
    steps.storedEndpoint = [] { return QStringLiteral("https://api.example.ph"); };
    steps.hasToken = [] { return true; };
    // Holds the upload open: its future stays unfinished until the test finishes the promise,
    // which keeps the model syncing for as long as the checks need. It is shared because a
    // QPromise cannot be copied, while the step's lambda must be copyable.
    auto gate = std::make_shared<QPromise<int>>();
    gate->start();
    steps.pushSales = [gate] { return gate->future(); };
    BackendSyncViewModel sync(steps);
    auto checked = sync.refreshEndpoint();
    // The endpoint check has to end first, so that the sync starts from a settled connection
    // state.
    ASSERT_TRUE(test::waitUntil([&] { return checked.isFinished(); }));
    // A screen of its own, because the rig's screen is tied to the rig's view model, which has no
    // steps.
    SyncCenterScreen screen({&rig.offline, &sync, {}});
    screen.load();
    auto done = sync.syncNow(true);
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up again on each poll, so the check also holds if the screen replaces the button
        // while it updates.
        auto* b = screen.findChild<QPushButton*>(QStringLiteral("syncNowButton"));
        return b && b->text() == "Syncing...";
    }));
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("syncNowButton"))->isEnabled());
    gate->addResult(0);
    gate->finish();
    // Waits for the run to end before the button is checked, and before the locals that the run
    // uses go out of scope.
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
    // A table with the right name but without the expected columns makes reading the logs fail,
    // while the rest of the database still works.
    rig.fresh.db().execute(QStringLiteral("CREATE TABLE sync_logs (id TEXT)"));
    // load() is called directly, because screen() does not load a second time.
    rig.screen().load();
    EXPECT_NE(rig.find("syncCenterError"), nullptr);
    ASSERT_NE(rig.find<QPushButton>("syncCenterRetryLoad"), nullptr);
    rig.fresh.db().execute(QStringLiteral("DROP TABLE sync_logs"));
    // Lets the database set up its tables again, so that the retry finds a proper `sync_logs` in
    // place of the dropped one.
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
    // Lets the queued updates finish before the label is taken, so that a late one cannot replace
    // it and be mistaken for a rebuild by the theme switch.
    test::drainQueuedCalls();
    QPointer<QLabel> cloud = rig.find<QLabel>("syncBannerIcon");
    ASSERT_TRUE(cloud);
    // Offline: the error tone.
    EXPECT_EQ(test::textColorOf(*cloud), AppTheme::statusTextColor(AppTheme::tokens(false), StatusTone::error));
    const test::ThemedParts dark = test::expectThemeSwitchFollowed(screen);
    EXPECT_GE(dark.total(), 1);
    // The same pointer as before the switch: the label was recoloured in place.
    ASSERT_EQ(rig.find<QLabel>("syncBannerIcon"), cloud.data());
    EXPECT_EQ(test::textColorOf(*cloud), AppTheme::statusTextColor(AppTheme::tokens(true), StatusTone::error));
}

// A counter joined to a local host with backend sync off: the screen is
// about the host. The last "Sync Host", what still waits for the host (a
// sale the host refused among it, with what can be done), and the host runs
// in the logs; no backend queue, no backend "Sync Now".
TEST(SyncCenterScreen, AJoinedCounterShowsItsLinkWithTheHost) {
    test::FreshDatabase fresh;
    FakeClock clock;
    OfflineComplianceService offline{{fresh.db(), {}, &clock}};
    BackendSyncViewModel backend;
    AppDatabase& db = fresh.db();
    // Two sales are pending and one is synced, so two tiles are expected. The newer pending sale
    // is inserted first, so the order checked below, 08:00 before 09:05, cannot come from the
    // order of insertion.
    for (const auto& [id, number, total, at, state] :
         {std::tuple{"s-mine", "SI-MAIN-002-0000007", 112.0, "2026-12-14T09:05:00.000", "pending"},
          std::tuple{"s-held", "SI-MAIN-001-0000004", 45.25, "2026-12-14T08:00:00.000", "pending"},
          std::tuple{"s-sent", "SI-MAIN-002-0000006", 90.5, "2026-12-14T07:00:00.000", "synced"}}) {
        PosTransaction sale;
        sale.id = QString::fromLatin1(id);
        sale.invoiceNumber = QString::fromLatin1(number);
        sale.cashierId = QStringLiteral("u1");
        sale.cashierName = QStringLiteral("Ana");
        sale.subtotal = sale.grandTotal = total;
        sale.createdAt = QString::fromLatin1(at);
        sale.syncStatus = QString::fromLatin1(state);
        db.insert(QStringLiteral("transactions"), sale.toMap(), AppDatabase::Conflict::Abort);
    }
    // `source_id` ties the conflict to the sale 's-held'. That sale stays pending, but counts as
    // refused and no longer as one to send.
    db.execute(QStringLiteral(
        "INSERT INTO sync_conflicts (id, conflict_type, source_table, source_id, reference_number, details, status, "
        "resolution_notes, created_at, resolved_at) VALUES ('c1', 'host_sale_conflict', 'transactions', 's-held', "
        "'SI-MAIN-001-0000004', 'Invoice number SI-MAIN-001-0000004 is already used on the host by a sale of "
        "terminal 003; this sale of terminal 002 was not stored.', 'pending', '', '2026-12-14T09:00:00.000', '')"));
    // A backend run from before the join: not the counter's business now.
    offline.completeSyncLog(offline.startSyncLog(6), 0, QStringLiteral("Standalone Mode"), true, 0);

    StoreSettings settings;
    settings.kdsConnectionMode = QStringLiteral("local_network");
    settings.kdsHostIp = QStringLiteral("192.168.1.20");
    settings.kdsPort = 8456;
    PosHostSync::Dependencies host;
    // The callbacks below capture the test's locals by reference, so those are declared before the
    // screen and outlive it.
    host.settings = [&settings]() -> const StoreSettings* { return &settings; };
    // One shift and one sale sent add up to "Uploaded: 2"; the refused sale gives the "1 conflict"
    // of the message.
    LocalHostSendReport shifts, sales;
    shifts.sent = 1;
    sales.sent = 1;
    sales.conflicts = 1;
    sales.firstConflict = QStringLiteral("Invoice number SI-MAIN-001-0000004 is already used on the host.");
    host.sendShifts = [&](const QString&, int) { return QtFuture::makeReadyFuture(shifts); };
    host.sendSales = [&](const QString&, int) {
        // The fake upload also does the bookkeeping of a successful one. Without it 's-mine' would
        // still be listed as waiting after the run.
        db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'synced' WHERE id = 's-mine'"));
        return QtFuture::makeReadyFuture(sales);
    };
    host.reloadProducts = [] { return QtFuture::makeReadyFuture(true); };
    host.recordRun = [&](const pos_host_sync::Outcome& o, const QString& message) {
        // Read after the sending, so the log records what is still left to send and not the count
        // from before the run.
        const HostLinkSummary link = offline.hostLink();
        offline.recordFinishedRun(QString::fromLatin1(kHostSyncAction), !o.failed(), message, link.salesToSend,
                                  o.sales.sent + o.shifts.sent, o.conflicts());
    };
    SyncCenterScreen::Dependencies deps{&offline, &backend, {}};
    // Joined to a host with backend sync off: together these two make the screen show the host
    // link in place of the backend queue.
    deps.joinedToHost = [] { return true; };
    deps.backendSync = [] { return false; };
    deps.hostSync = host;
    SyncCenterScreen screen(deps);
    screen.resize(1366, 768);
    screen.show();
    screen.load();
    const auto label = [&](const QString& name) {
        auto* l = screen.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    };
    // Gathers the texts of both label types in a tile into one string. The checks use contains(),
    // so neither order nor repeats matter; a missing tile gives an empty string, which fails them.
    const auto tileText = [&](const QString& prefix, int i) {
        QStringList texts;
        if (auto* tile = screen.findChild<QWidget*>(prefix + QString::number(i)))
        {
            for (auto* l : tile->findChildren<ElidedLabel*>()) texts << l->text();
            for (auto* l : tile->findChildren<QLabel*>()) texts << l->text();
        }
        return texts.join(QLatin1Char('|'));
    };

    EXPECT_TRUE(screen.showsHostLink());
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("syncNowButton")), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("syncQueueList")), nullptr);
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("syncQueueEmpty")), nullptr);
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("syncLogsEmpty")), nullptr);  // the backend run is not shown
    EXPECT_TRUE(label(QStringLiteral("syncHostLink")).startsWith("No Sync Host yet."));
    // Each banner value fits its card on one line: counts, not sentences, and
    // room for the time of the last Sync Host.
    const auto bannerFits = [&] {
        for (int i = 0; i < 7; ++i) {
            auto* value = screen.findChild<QLabel*>(QStringLiteral("syncBanner%1Value").arg(i));
            ASSERT_NE(value, nullptr) << i;
            // Compares the width of the text in the label's own font with the width the layout
            // gave it, so the result depends on the window size set above.
            EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width())
                << value->text().toStdString();
        }
    };
    bannerFits();
    // Two sales are pending and one of them has a conflict: 2 - 1 = 1.
    EXPECT_EQ(label(QStringLiteral("syncBanner2Value")), "1");  // sales to send: the refused one is a conflict
    // Oldest first: the refused sale, then the one not sent yet.
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 0).contains("SI-MAIN-001-0000004"));
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 0).contains("Nothing is lost"));
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 0).contains("Refused by the host"));
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 1).contains("SI-MAIN-002-0000007"));
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 1).contains("Not sent yet"));
    EXPECT_TRUE(tileText(QStringLiteral("syncConflictTile"), 0).contains("Nothing is lost"));

    AppMessenger::reset();
    AppMessenger::attachHost(&screen);
    auto* syncHost = screen.findChild<QPushButton*>(QStringLiteral("syncHostButton"));
    ASSERT_NE(syncHost, nullptr);
    EXPECT_EQ(syncHost->text(), "Sync Host");
    syncHost->click();
    ASSERT_TRUE(test::waitUntil([&] { return label(QStringLiteral("syncHostLink")).startsWith("Last Sync Host"); }));
    ASSERT_TRUE(test::waitFor([] { return AppMessenger::currentBar() != nullptr; }));
    // The text is copied first; the messenger is then detached, since the screen is its host and
    // ends with the test.
    const QString shown = AppMessenger::barText(AppMessenger::currentBar());
    AppMessenger::attachHost(nullptr);
    AppMessenger::reset();
    EXPECT_TRUE(shown.startsWith("Sync finished with 1 conflict: 1 sale kept on this terminal")) << shown.toStdString();
    EXPECT_TRUE(label(QStringLiteral("syncHostLink")).contains("Sync finished with 1 conflict"));
    EXPECT_TRUE(label(QStringLiteral("syncHostLink")).contains("Uploaded: 2"));
    EXPECT_EQ(label(QStringLiteral("syncBanner0Value")), "Local Host");
    EXPECT_NE(label(QStringLiteral("syncBanner6Value")), "-");
    // Checked again because the run has filled in values, such as the time, that are longer than
    // the first ones.
    bannerFits();
    // Only the host run: the earlier backend run is still in the database but stays hidden.
    EXPECT_EQ(screen.logRows().size(), 1);
    EXPECT_TRUE(tileText(QStringLiteral("syncLogTile"), 0).contains("Sync Host"));
    // Only the refused sale still waits.
    EXPECT_TRUE(tileText(QStringLiteral("syncWaitingTile"), 0).contains("SI-MAIN-001-0000004"));
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("syncWaitingTile1")), nullptr);
}
