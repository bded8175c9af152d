// The backend sync cycle: its order of steps, its status line and its sync log.
#include <gtest/gtest.h>

#include <QPromise>
#include <QSignalSpy>
#include <chrono>

#include "services/app_refresh_controller.h"
#include "services/offline_compliance_service.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/app_error.h"
#include "utils/clock.h"
#include "viewmodels/backend_sync_viewmodel.h"
#include "viewmodels/dashboard_rules.h"

using namespace qpos;

namespace {

// The future is already finished when it is returned, so a step scripted with it needs no event
// loop of its own.
QFuture<int> count(int n) { return QtFuture::makeReadyFuture(n); }

// The error travels inside the future as an exception and surfaces when the cycle reads the
// result. A step therefore fails the way a failed HTTP request would, with both a message and a
// status code to tell cases apart.
QFuture<int> failure(const QString& message, int status) {
    return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(AppError::http(message, status)));
}

// A cycle over scripted steps; every step is recorded in the order it ran.
struct CycleRig {
    // The lambdas hold this and read the flags when they are called, so a flag set after
    // construction still counts. For the same reason a rig has to stay where it was built; a
    // copy's steps would go on reading the first rig.
    CycleRig() {
        steps.syncEnabled = [this] { return syncOn; };
        steps.usesRemoteSession = [this] { return remoteUser; };
        steps.storedEndpoint = [] { return QStringLiteral("https://api.example.ph"); };
        steps.hasToken = [this] { return token; };
        // The first check finds no backend, so only the tests start cycles.
        steps.checkConnection = [](const QString&) { return QtFuture::makeReadyFuture(false); };
        steps.sendHeartbeat = [this](const QString&) {
            ran << "heartbeat";
            return QtFuture::makeReadyFuture(true);
        };
        // In a full cycle this step runs twice and returns the same number both times. A scripted
        // 3 is still logged as 3, not 6, so the log counts one of the two runs.
        steps.pushSales = [this] {
            ran << "sales";
            return count(sales);
        };
        steps.pushShifts = [this] {
            ran << "shifts";
            // An empty text means the push succeeds with nothing moved. Any other text becomes the
            // message of a 401, which the cycle must read as a missing login and not as a lost
            // connection.
            return shiftFailure.isEmpty() ? count(0) : failure(shiftFailure, 401);
        };
        steps.pushStockMovements = [this] {
            ran << "stock";
            return count(0);
        };
        steps.pushMasterData = [this](const QString&) {
            ran << "master";
            return count(0);
        };
        steps.importSnapshot = [this](const QString&, const QString&) {
            ran << "import";
            // False here is a normal answer, not an error: the future still finishes with a
            // result.
            return QtFuture::makeReadyFuture(imported);
        };
        steps.refreshAccountAccess = [this] {
            ran << "account";
            return QtFuture::makeReadyFuture(Result<void>::success());
        };
        steps.pullSales = [this] {
            ran << "pull";
            return pullFails ? failure(QStringLiteral("HTTP 500: boom"), 500) : count(0);
        };
        steps.offline = &offline;
        steps.clock = &clock;
    }
    // The model is built on the first call, not with the rig, so a test can set flags and replace
    // steps beforehand. Steps have to be changed before this call, because the model is
    // constructed from them here.
    BackendSyncViewModel& vm() {
        if (!model) {
            model = std::make_unique<BackendSyncViewModel>(steps);
            model->setRefreshController(&refresh);
            // The endpoint check is waited for, so that it is not still running when a test starts
            // its own cycle.
            auto checked = model->refreshEndpoint();
            test::waitUntil([&] { return checked.isFinished(); });
        }
        return *model;
    }
    // Waits for the cycle's future, so the expectations after this call see the state the cycle
    // ended in. The call also builds the model if the test has not done so yet.
    void sync(bool force, bool silent = false) {
        auto f = vm().syncNow(force, silent);
        test::waitUntil([&] { return f.isFinished(); });
    }
    QList<QVariantMap> logs() { return offline.logs(); }

    // The order of these members matters. The offline service takes the database and the clock, so
    // both stand above it. The model comes after the services it points to and is therefore
    // destroyed before them.
    test::FreshDatabase fresh;
    FakeClock clock;
    OfflineComplianceService offline{{fresh.db(), {}, &clock}};
    AppRefreshController refresh;
    BackendSyncViewModel::Steps steps;
    std::unique_ptr<BackendSyncViewModel> model;
    QStringList ran;
    // The defaults script a cycle in which nothing fails and nothing is moved; a test changes just
    // the values its case is about.
    bool syncOn = true;
    bool remoteUser = true;
    bool token = true;
    bool imported = true;
    bool pullFails = false;
    int sales = 0;
    QString shiftFailure;
};

}  // namespace

// Sales are pushed a second time after the account refresh, directly before the pull, so the
// expected list holds "sales" twice. The list is compared whole, so a missing, extra or moved step
// fails the test.
TEST(BackendSyncCycle, AGoodCycleRunsEveryStepInOrder) {
    CycleRig rig;
    const int revision = rig.refresh.revision();
    rig.sync(true);
    EXPECT_EQ(rig.ran,
              QStringList({"heartbeat", "sales", "shifts", "stock", "master", "import", "account", "sales", "pull"}));
    // The scripted counts are all 0, which gives "Online". With 3 sales moved the same cycle ends
    // in "Synced", as the table in the next test shows.
    EXPECT_EQ(rig.vm().statusText(), "Online");
    EXPECT_TRUE(rig.vm().isOnline());
    EXPECT_FALSE(rig.vm().isSyncing());
    EXPECT_TRUE(rig.vm().lastSyncAt().isValid());
    // The revision is compared with its value from before the cycle and may rise by more than one.
    EXPECT_GT(rig.refresh.revision(), revision);
    ASSERT_EQ(rig.logs().size(), 1);
    EXPECT_EQ(rig.logs().first().value("status"), "success");
    // The dashboard's offline alert follows the cycle's online flag.
    for (const auto& alert : dashboard::alerts(0, rig.vm().isOnline(), true))
        EXPECT_NE(alert.message, "Backend sync is offline");
}

// Each row sets the switches of one cycle and the result expected from it. With sync off or a
// local user no log line is written, so the empty logStatus of those rows is never compared.
TEST(BackendSyncCycle, TheStatusLineTellsHowTheCycleEnded) {
    const struct {
        const char* name;
        bool syncOn, remoteUser, token, pullFails;
        int sales;
        QString shiftFailure;
        const char* status;
        bool online;
        int logs;
        const char* logStatus;
        int successCount;
    } cases[] = {
        {"sync off", false, true, true, false, 0, {}, "Standalone Mode", false, 0, "", 0},
        {"local user", true, false, true, false, 0, {}, "Standalone Mode", false, 0, "", 0},
        {"no token", true, true, false, false, 0, {}, "Online - login required", true, 1, "failed", 0},
        {"401 in the shift push", true, true, true, false, 2, "Login required before syncing backend users.",
         "Online - login required", true, 1, "failed", 0},
        {"sales pull fails", true, true, true, true, 0, {}, "Online - sales refresh retrying", true, 1, "failed", 0},
        {"sales moved", true, true, true, false, 3, {}, "Synced", true, 1, "success", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per row gives an empty log and an empty queue, so no row sees what an earlier
        // one left behind.
        CycleRig rig;
        rig.syncOn = c.syncOn;
        rig.remoteUser = c.remoteUser;
        rig.token = c.token;
        rig.pullFails = c.pullFails;
        rig.sales = c.sales;
        rig.shiftFailure = c.shiftFailure;
        // One pending record is queued, so that a failing cycle has something to mark as failed.
        rig.offline.enqueueLocalRecord("sale", "INV-1", "s1", "transactions");
        // The model is built after the flags are set, so whatever the endpoint check asks is
        // answered with this row's values.
        rig.vm();
        rig.sync(true);
        EXPECT_EQ(rig.vm().statusText(), c.status);
        EXPECT_EQ(rig.vm().isOnline(), c.online);
        EXPECT_FALSE(rig.vm().isSyncing());
        // This must stop the test on a mismatch, because first() below needs a list that is not
        // empty.
        ASSERT_EQ(rig.logs().size(), c.logs);
        if (c.logs) {
            EXPECT_EQ(rig.logs().first().value("status"), c.logStatus);
            // In the 401 row the sales push had already returned 2 when the shift push failed, yet
            // the failed line reports 0.
            EXPECT_EQ(rig.logs().first().value("success_count").toInt(), c.successCount);
        }
        // The wrapper makes this a comparison of text; two plain char pointers would be compared
        // by address.
        if (c.logStatus == QLatin1String("failed")) {
            EXPECT_EQ(rig.offline.queue("failed").size(), 1) << "the pending queue fails with the cycle";
        }
        // The snapshot import comes before the pull, so a pull that fails leaves the sync time set
        // although the log line says failed.
        if (c.pullFails) {
            EXPECT_TRUE(rig.vm().lastSyncAt().isValid());
        }
    }
}

// The limit is inclusive: 59 seconds after a cycle an unforced call does nothing, at exactly 60 it
// runs. A forced call ignores the wait.
TEST(BackendSyncCycle, AnUnforcedCycleWaitsAMinuteAfterTheLast) {
    CycleRig rig;
    rig.sync(true);
    // Cleared so that the list shows what the next call ran and nothing from the cycle before.
    rig.ran.clear();
    rig.clock.advance(std::chrono::seconds(59));
    rig.sync(false);
    EXPECT_TRUE(rig.ran.isEmpty());
    EXPECT_EQ(rig.logs().size(), 1);
    // This forced cycle is the last one before the final check, so the 60 seconds below are
    // counted from here, 119 seconds after the first cycle.
    rig.sync(true);
    EXPECT_FALSE(rig.ran.isEmpty());
    rig.ran.clear();
    rig.clock.advance(std::chrono::seconds(60));
    rig.sync(false);
    EXPECT_FALSE(rig.ran.isEmpty());
}

TEST(BackendSyncCycle, ASecondSyncWhileOneRunsReturnsAtOnce) {
    CycleRig rig;
    // QPromise can be moved but not copied, and the step's lambda has to be copyable, so the
    // promise is held through a shared pointer. The test keeps a handle too, to open the gate
    // later.
    auto gate = std::make_shared<QPromise<int>>();
    gate->start();
    rig.steps.pullSales = [&rig, gate] {
        rig.ran << "pull";
        return gate->future();
    };
    // The first vm() call stands after the pull step was replaced, so the model is built with the
    // gated one.
    QSignalSpy changes(&rig.vm(), &BackendSyncViewModel::changed);
    auto first = rig.vm().syncNow(true);
    // Once "pull" is recorded the cycle has passed its other steps and hangs on the gate, which
    // makes the overlap certain and not a matter of timing.
    ASSERT_TRUE(test::waitUntil([&] { return rig.ran.contains("pull"); }));
    EXPECT_TRUE(rig.vm().isSyncing());
    auto second = rig.vm().syncNow(true);
    EXPECT_TRUE(second.isFinished());
    // The running cycle has its log line before the pull has answered, and the second call adds
    // none.
    EXPECT_EQ(rig.logs().size(), 1);
    // The result has to be added before finish(), since a finished promise takes no more results.
    gate->addResult(0);
    gate->finish();
    ASSERT_TRUE(test::waitUntil([&] { return first.isFinished(); }));
    EXPECT_FALSE(rig.vm().isSyncing());
    EXPECT_EQ(rig.ran.count("pull"), 1);
    // A lower bound, so further change signals during the cycle do not break the test.
    EXPECT_GE(changes.count(), 2);
}

// The import's no leaves the sync time unset and the pull is skipped, but the cycle counts as a
// success and the 2 pushed sales are still logged.
TEST(BackendSyncCycle, ASnapshotImportAnsweringNoKeepsTheLastSyncTime) {
    CycleRig rig;
    rig.imported = false;
    rig.sales = 2;
    rig.sync(true);
    EXPECT_FALSE(rig.vm().lastSyncAt().isValid());
    ASSERT_EQ(rig.logs().size(), 1);
    EXPECT_EQ(rig.logs().first().value("status"), "success");
    EXPECT_EQ(rig.logs().first().value("success_count").toInt(), 2);
    EXPECT_FALSE(rig.ran.contains("pull"));
}

// The pull's left-out sales (another sale holds their number) are counted
// in the cycle's log line; the cycle itself succeeds.
TEST(BackendSyncCycle, ThePullsLeftOutSalesAreCountedInTheLogLine) {
    CycleRig rig;
    // No other test sets this step and their cycles still succeed, so it may be left empty.
    rig.steps.pullLeftOut = [] {
        return QStringList{QStringLiteral("Sale A was not stored: sale A of this terminal already holds its invoice "
                                          "number."),
                           QStringLiteral("Sale B was not stored.")};
    };
    rig.sync(true);
    ASSERT_EQ(rig.logs().size(), 1);
    EXPECT_EQ(rig.logs().first().value("status"), "success");
    // Two messages give a count of 2 beside the status "success". The log message starts with the
    // status word, then gives the number and quotes just the first reason.
    EXPECT_EQ(rig.logs().first().value("failed_count").toInt(), 2);
    EXPECT_EQ(rig.logs().first().value("message").toString(),
              "Online. 2 received sales were left out. The first: Sale A was not stored: sale A of this terminal "
              "already holds its invoice number.");
}
