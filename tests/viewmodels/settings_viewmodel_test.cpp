/*
 * Exercises SettingsViewModel on one fixture that joins a test settings environment, a recording
 * host and a refresh controller. Successful loads and saves hand the settings to the host and emit
 * changed, so the tests read the order of events from two logs: what the host was given, and the
 * loading flag at each signal. Once the controller is followed, a bump leads to a reload, and
 * saves and resets bump it themselves. Tests that skip follow drive revisions by hand or only
 * load.
 */
#include <gtest/gtest.h>

#include <functional>

#include "services/app_refresh_controller.h"
#include "services/local_host_control.h"
#include "support/event_loop.h"
#include "support/settings_env.h"
#include "utils/app_error.h"
#include "viewmodels/settings_viewmodel.h"

using namespace qpos;

namespace {

// Records every apply and whether the host would run.
class RecordingLocalHost : public LocalHostControl {
public:
    // Adds one entry to both lists per call, so the size of a list doubles as the number of
    // applies. The hook runs last, when the current apply is already recorded.
    void applySettings(const StoreSettings& s) override {
        applied << localHostWanted(s);
        ports << s.kdsPort;
        if (onApply) onApply();
    }
    QList<bool> applied;
    QList<int> ports;
    std::function<void()> onApply;
};

// Members are built in declaration order and destroyed in reverse. The view model takes
// env.repository and host in its constructor, so both must stay above it.
class SettingsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&vm, &SettingsViewModel::changed, [this] { loadingSeen << vm.isLoading(); });
    }
    test::SettingsEnv env;
    RecordingLocalHost host;
    AppRefreshController refresh;
    SettingsViewModel vm{env.repository, host};
    QList<bool> loadingSeen;
};

}  // namespace

TEST_F(SettingsViewModelTest, StartsEmptyAndLoads) {
    EXPECT_FALSE(vm.settings().has_value());
    EXPECT_EQ(vm.themeMode(), ThemeMode::light);
    EXPECT_FALSE(vm.isLoading());
    env.session.saveThemeMode("dark");
    vm.loadSettings();
    ASSERT_TRUE(vm.settings().has_value());
    EXPECT_EQ(vm.settings()->id, "default");
    EXPECT_EQ(vm.themeMode(), ThemeMode::dark);
    EXPECT_EQ(loadingSeen, QList<bool>({true, false}));
    EXPECT_EQ(host.applied.size(), 1);
}

TEST_F(SettingsViewModelTest, ReloadsOncePerNewRevision) {
    // Revision 0 is not newer than the starting state, so nothing loads; 3 loads once and its
    // repeat is ignored.
    vm.revisions().revisionArrived(0);
    test::drainQueuedCalls();
    EXPECT_TRUE(host.applied.isEmpty());
    vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    vm.revisions().revisionArrived(3);
    test::drainQueuedCalls();
    EXPECT_EQ(host.applied.size(), 1);
    EXPECT_EQ(vm.lastRefreshRevision(), 3);

    vm.revisions().follow(&refresh);
    vm.revisions().follow(&refresh);  // the same controller: still one listener
    // A fresh controller counts from 0, so this bump delivers 1, below the 3 seen above. It must
    // still reload: the old number may not block a newly followed controller.
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(host.applied.size(), 2);
    vm.dispose();
    refresh.bump();
    test::drainQueuedCalls();
    EXPECT_EQ(host.applied.size(), 2);
}

TEST_F(SettingsViewModelTest, SaveAppliesBumpsAndReloadsTheWrittenRow) {
    vm.revisions().follow(&refresh);
    vm.loadSettings();
    // Stores light first, so the dark theme expected after the save can't be left over from the
    // session.
    env.session.saveThemeMode("light");
    StoreSettings s = *vm.settings();
    s.darkMode = true;
    s.enableKitchenDisplay = true;
    s.kdsConnectionMode = QStringLiteral("local_network");
    s.kdsLocalHostEnabled = true;
    s.kdsPort = 9100;
    loadingSeen.clear();
    vm.save(s);
    // No queued calls are drained here, so the reload must have finished before save returned.
    EXPECT_EQ(refresh.revision(), 1);
    EXPECT_EQ(vm.lastRefreshRevision(), 1);
    // The save's own apply, then the reload caused by its bump.
    EXPECT_EQ(host.applied, QList<bool>({false, true, true}));
    EXPECT_EQ(host.ports.last(), 9100);
    EXPECT_EQ(vm.themeMode(), ThemeMode::dark);
    // Two separate loading spans: the save's own, then the reload's.
    EXPECT_EQ(loadingSeen, QList<bool>({true, false, true, false}));
    EXPECT_EQ(vm.settings()->kdsPort, 9100);

    // The other kitchen display fields stay on, so this flag alone is enough to make the host
    // unwanted.
    s.kdsLocalHostEnabled = false;
    vm.save(s);
    EXPECT_FALSE(host.applied.last());
}

TEST_F(SettingsViewModelTest, ABumpDuringASaveIsCoveredByTheOneReloadOfTheWrittenRow) {
    vm.revisions().follow(&refresh);
    vm.loadSettings();
    int loadsBefore = static_cast<int>(host.applied.size());
    bool bumped = false;
    // Fires inside the save's apply, while loading is still true, so the other writer gets
    // revision 1 and the save gets 2. The flag stops the reload's apply from bumping again.
    host.onApply = [&] {
        if (!bumped && vm.isLoading()) {
            bumped = true;
            refresh.bump();  // another view model changes something meanwhile
        }
    };
    vm.save(vm.settings()->copyWith({.storeName = QStringLiteral("Busy")}));
    // Save's apply, then the reload of the row it wrote (its own revision, 2),
    // before the save returns; that reload also covers the other writer's 1.
    EXPECT_EQ(host.applied.size(), loadsBefore + 2);
    // Delivers anything still queued, to show that revision 1 doesn't cause a late third apply.
    test::drainQueuedCalls();
    EXPECT_EQ(host.applied.size(), loadsBefore + 2);
    EXPECT_EQ(refresh.revision(), 2);
    EXPECT_EQ(vm.lastRefreshRevision(), 2);
    EXPECT_EQ(vm.settings()->storeName, "Busy");
}

TEST_F(SettingsViewModelTest, FailureClearsLoadingAndReachesTheCaller) {
    env.sql().exec("DELETE FROM settings");
    vm.revisions().follow(&refresh);
    try {
        vm.loadSettings();
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Settings row is missing");
    }
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(loadingSeen, QList<bool>({true, false}));
    EXPECT_FALSE(vm.settings().has_value());
    EXPECT_TRUE(host.applied.isEmpty());

    // A failing save touches neither the host nor the theme and bumps nothing.
    env.audit.fail = true;
    StoreSettings s;
    s.taxRate = 0.12;
    s.darkMode = true;
    EXPECT_THROW(vm.save(s), AppError);
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.themeMode(), ThemeMode::light);
    EXPECT_EQ(refresh.revision(), 0);

    // After the failures, refreshes work again.
    env.audit.fail = false;
    // The same values now go through, so the audit failure alone made the earlier save throw. The
    // settings row was deleted above, so having settings afterwards also shows that a save puts
    // the row back.
    vm.save(s);
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(vm.lastRefreshRevision(), 1);
    EXPECT_TRUE(vm.settings().has_value());
}

TEST_F(SettingsViewModelTest, FactoryResetGivesSeededDefaults) {
    vm.revisions().follow(&refresh);
    vm.loadSettings();
    StoreSettings s = *vm.settings();
    s.storeName = QStringLiteral("Mine");
    s.darkMode = true;
    vm.save(s);
    ASSERT_EQ(vm.themeMode(), ThemeMode::dark);
    vm.clearLocalData();
    EXPECT_EQ(vm.settings()->storeName, "");
    EXPECT_DOUBLE_EQ(vm.settings()->taxRate, 0.12);
    EXPECT_EQ(vm.themeMode(), ThemeMode::light);
    // One bump for the save and one for the reset; clearing the operational data below adds the
    // third.
    EXPECT_EQ(refresh.revision(), 2);
    EXPECT_FALSE(vm.isLoading());

    vm.clearOperationalData();
    EXPECT_EQ(refresh.revision(), 3);
    EXPECT_EQ(vm.settings()->storeName, "");
}

// Read on a worker after a revision: what it then holds is what a full
// reload gives, and a revision that changed nothing stored notifies nothing.
TEST_F(SettingsViewModelTest, ARevisionReadOnAWorkerPatchesOnlyWhatChanged) {
    vm.revisions().follow(&refresh);
    vm.loadSettings();
    vm.readRevisionsOnWorker(env.db().databasePath());
    loadingSeen.clear();
    host.applied.clear();
    host.ports.clear();

    refresh.bump();  // nothing stored changed
    ASSERT_TRUE(test::waitFor([&] { return !vm.revisions().isReading(); }));
    // The read being over doesn't mean its result was delivered, so the queue is drained before
    // checking that nothing was notified.
    test::drainQueuedCalls();
    EXPECT_TRUE(loadingSeen.isEmpty());
    EXPECT_TRUE(host.applied.isEmpty());

    // Direct SQL bypasses the view model and so bumps nothing itself; the explicit bump below
    // starts the worker read.
    env.db().execute(QStringLiteral("UPDATE settings SET kds_port = 9123"));
    refresh.bump();
    ASSERT_TRUE(test::waitFor([&] { return !host.applied.isEmpty(); }));
    EXPECT_EQ(vm.settings(), env.repository.getSettings());
    EXPECT_EQ(host.ports, QList<int>{9123});
    EXPECT_EQ(loadingSeen, QList<bool>({true, false}));
}
