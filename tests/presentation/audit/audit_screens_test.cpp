/*
 * Drives the audit trail screen and the compliance command center through their widgets and public
 * calls, with data, role and file writing handed in through a Dependencies struct. The audit tests
 * share a fixture with a fresh database that holds one entry. The audit export and the command
 * center's snapshot run on worker threads, so a test first waits for the worker or its effect, and
 * lets queued calls run where the answer comes back to its own thread.
 */
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>

#include "presentation/screens/audit/audit_trail_screen.h"
#include "presentation/screens/compliance/compliance_command_center_screen.h"
#include "services/audit_export_service.h"
#include "services/audit_trail_service.h"
#include "support/catalog_fixture.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "support/theme_check.h"
#include "support/theme_scope.h"
#include "widgets/modal_panel.h"

using namespace qpos;

namespace {

// The order of the members matters, as they are built downwards and destroyed upwards: the trail
// is given the database, and the export service is given the trail and the permissions. The window
// stands last, so it goes first and takes the screens it owns with it while the services are still
// there.
struct AuditScreenTest : ::testing::Test {
    test::FreshDatabase fresh;
    AuditTrailService audit{fresh.db()};
    test::FakePermissions user;
    AuditExportService exports{audit, &user};
    QWidget window;
    void SetUp() override {
        user.rights = {AuditExportService::kPermission};
        // The one entry the export tests count from: 1 must remain after a failed export, and a
        // finished one makes it 2.
        audit.record("PRICE_CHANGED", "inventory");
        window.resize(1366, 768);
    }
    // The window owns the screen and deletes it at the end unless the test does so earlier. Queued
    // calls are run before it is handed out, so a test can look at its rows straight away.
    AuditTrailScreen* open(const QString& role) {
        AuditTrailScreen::Dependencies deps;
        deps.service = &exports;
        // Captured by value, because the screen keeps this function after open() has returned and
        // the caller's string may be gone.
        deps.role = [role] { return role; };
        deps.today = [] { return QDate(2026, 3, 2); };
        auto* screen = new AuditTrailScreen(deps, &window);
        screen->resize(window.size());
        window.show();
        test::drainQueuedCalls();
        return screen;
    }
};

}  // namespace

TEST_F(AuditScreenTest, OnlyAdminsAndOwnersSeeTheTrail) {
    for (const char* role : {"manager", "auditor"}) {
        auto* screen = open(role);
        auto* text = screen->findChild<QLabel*>("auditTrailRestricted");
        ASSERT_NE(text, nullptr) << role;
        EXPECT_EQ(text->text(), "Audit Trail is available to Admin and Owner only.");
        delete screen;
    }
    // Written with a capital here and as "owner" in other tests; both spellings have to be
    // accepted.
    auto* screen = open("Owner");
    EXPECT_EQ(screen->findChild<QLabel*>("auditTrailRestricted"), nullptr);
    EXPECT_EQ(screen->model()->rowCount(), 1);
}

TEST_F(AuditScreenTest, AdvancedFiltersClearApplyAndDismiss) {
    auto* screen = open("admin");
    // Opens the panel, types a branch and presses the named button; a null button dismisses the
    // panel instead.
    auto answer = [&](const char* button, const char* branch) {
        screen->showAdvancedFilters();
        // A panel from an earlier answer may still be a child of the window, so the newest one,
        // last in the list, is taken.
        auto* panel = window.findChildren<ModalPanel*>("auditAdvancedFiltersPanel").last();
        panel->findChild<QLineEdit*>("auditAdvancedBranch")->setText(QString::fromLatin1(branch));
        if (button) {
            auto* b = panel->findChild<QPushButton*>(QString::fromLatin1(button));
            b->click();
        } else {
            panel->reject();
        }
        test::drainQueuedCalls();
    };
    // The spaces are trimmed when the filter is applied, so " B1 " is kept as "B1".
    answer("auditAdvancedApply", " B1 ");
    EXPECT_EQ(screen->filters().branch, "B1");
    answer(nullptr, "B9");  // dismissed: kept
    EXPECT_EQ(screen->filters().branch, "B1");
    // Clearing must drop both the "B7" just typed and the "B1" applied before, so neither may be
    // left.
    answer("auditAdvancedClear", "B7");
    EXPECT_EQ(screen->filters().branch, "");
    EXPECT_FALSE(screen->filters().range.has_value());
}

TEST_F(AuditScreenTest, FailedExportWritesNoEntry) {
    AuditTrailScreen::Dependencies deps;
    deps.service = &exports;
    deps.role = [] { return QStringLiteral("owner"); };
    deps.chooseSavePath = [](const QString& name, const QString&) { return "/tmp/" + name; };
    deps.writeFile = [](const QString&, const QByteArray&) { throw std::runtime_error("disk full"); };
    auto* screen = new AuditTrailScreen(deps, &window);
    test::drainQueuedCalls();
    screen->exportAs("csv");
    // The order counts: once the pool is done the failed write has ended, and the drain below then
    // delivers its outcome on this thread. Drained first, an entry recorded by mistake could
    // arrive after the check.
    workerPool().waitForDone();  // the file is written on a worker
    test::drainQueuedCalls();
    EXPECT_TRUE(audit.search({}).size() == 1);  // only the seeded entry
}

// The file is rendered and written on a worker; the export's own entry is
// recorded once it is written.
TEST_F(AuditScreenTest, ExportWritesOnAWorkerThenRecordsTheExport) {
    AuditTrailScreen::Dependencies deps;
    deps.service = &exports;
    deps.role = [] { return QStringLiteral("owner"); };
    deps.chooseSavePath = [](const QString& name, const QString&) { return "/tmp/" + name; };
    QThread* wroteOn = nullptr;
    QByteArray written;
    // Runs on the worker and fills both locals without a lock. The test reads them only once the
    // second entry is there, and that entry is recorded after the write.
    deps.writeFile = [&](const QString&, const QByteArray& bytes) {
        wroteOn = QThread::currentThread();
        written = bytes;
    };
    auto* screen = new AuditTrailScreen(deps, &window);
    test::drainQueuedCalls();
    screen->exportAs("csv");
    ASSERT_TRUE(test::waitFor([&] { return audit.search({}).size() == 2; }));
    EXPECT_NE(wroteOn, QThread::currentThread());
    EXPECT_FALSE(written.isEmpty());
}

// A day of entries at the desktop sizes and in a small window: the page
// never scrolls sideways, so the scroll bar in sight is the table's own,
// upright at its right edge inside the window (a page wider than the window
// showed a sideways bar instead), and every filter control stands whole
// inside the window.
TEST_F(AuditScreenTest, TheTablesScrollBarStandsInSightAtDesktopWidths) {
    const test::ThemeScope theme;  // the sizes users see
    // With the seeded entry this makes 61 rows, more than the table can show at any of the three
    // sizes, which the check on maximum() below confirms.
    for (int i = 0; i < 60; ++i) audit.record("LOGIN_FAILED", "security");
    for (QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        AuditTrailScreen::Dependencies deps;
        deps.service = &exports;
        deps.role = [] { return QStringLiteral("owner"); };
        AuditTrailScreen screen(deps);
        screen.resize(size);
        screen.show();
        test::drainQueuedCalls();
        auto* table = screen.findChild<QAbstractItemView*>("auditTable");
        ASSERT_TRUE(table && table->isVisible());
        QScrollBar* upright = table->verticalScrollBar();
        ASSERT_GT(upright->maximum(), 0);
        EXPECT_TRUE(upright->isVisible());
        // A widget's own position is relative to its parent, so the corner is mapped to the screen
        // before the two rectangles can be compared.
        const QRect inWindow(upright->mapTo(&screen, QPoint()), upright->size());
        EXPECT_TRUE(screen.rect().contains(inWindow));
        // The table is not a QScrollArea, so its own bar is not met in this loop. A maximum of 0
        // means the content fits and there is nothing to scroll.
        for (QScrollArea* page : screen.findChildren<QScrollArea*>())
            if (page->isVisible()) {
                EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
                EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << "the page scrolls above the table's own bar";
            }
        for (const char* name : {"auditSearchField", "auditModuleBox", "auditStatusBox", "auditSecurityChip",
                                 "auditAdvancedFiltersButton", "auditClearFiltersButton"}) {
            auto* control = screen.findChild<QWidget*>(name);
            ASSERT_TRUE(control && control->isVisible()) << name;
            const QRect placed(control->mapTo(&screen, QPoint()), control->size());
            EXPECT_TRUE(screen.rect().contains(placed)) << name << " is cut at x " << placed.right();
            // Standing inside the window is not enough: a control can fit there and still be
            // narrower than its content needs.
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name << " is squeezed";
        }
    }
}

// A theme switch recolours the filter and event cards in place.
TEST_F(AuditScreenTest, ASwitchOfThemeRecoloursTheCards) {
    test::ThemeScope theme(false);
    AuditTrailScreen* screen = open("Owner");
    EXPECT_GE(test::expectThemeSwitchFollowed(*screen).surfaces, 2);
}

TEST(CommandCenterScreen, TimerFollowsAutoRefreshAndDiesWithTheScreen) {
    // Atomic because the snapshot function counts on a worker thread while the test reads the
    // number on its own.
    std::atomic<int> loads{0};
    ComplianceCommandCenterScreen::Dependencies deps;
    deps.snapshot = [&] {
        ++loads;
        CommandCenterSnapshot s;
        s.generatedAt = "2026-03-02T12:00:00.000";
        return s;
    };
    auto* screen = new ComplianceCommandCenterScreen(deps);
    ASSERT_TRUE(test::waitFor([&] { return !screen->snapshot().isEmpty(); }));
    // Opening the screen reads one snapshot; the timer, due after 60 seconds, has not yet asked
    // for a second.
    EXPECT_EQ(loads.load(), 1);
    EXPECT_TRUE(screen->isRefreshTimerActive());
    EXPECT_EQ(screen->refreshIntervalSeconds(), 60);
    screen->setAutoRefresh(false);
    EXPECT_FALSE(screen->isRefreshTimerActive());
    // A new interval must not start the timer again while auto refresh is off.
    screen->setIntervalSeconds(30);
    EXPECT_FALSE(screen->isRefreshTimerActive());
    screen->setAutoRefresh(true);
    EXPECT_TRUE(screen->isRefreshTimerActive());
    delete screen;
}

// Each snapshot is read on a worker thread; a screen closed while its read
// runs drops the answer (nothing is rebuilt, nothing is said).
TEST(CommandCenterScreen, ReadsOnAWorkerAndDropsTheAnswerOnceClosed) {
    // The first round leaves the screen open and shows that an answer does cause a rebuild.
    // Without it, the second round, where the count must stand still, could pass just because
    // nothing ever rebuilds.
    for (const bool closeFirst : {false, true}) {
        QSemaphore release;
        std::atomic<QThread*> readOn{nullptr};
        int rebuilds = 0;
        ComplianceCommandCenterScreen::Dependencies deps;
        deps.snapshot = [&] {
            readOn = QThread::currentThread();
            // Holds the read on the worker until the test lets it go, so the screen is sure to be
            // closed while the read is still running.
            release.acquire();
            CommandCenterSnapshot s;
            s.generatedAt = "2026-03-02T12:00:00.000";
            return s;
        };
        // The screen asks for the role when it rebuilds, so these calls serve as the count of
        // rebuilds.
        deps.role = [&] {
            ++rebuilds;
            return QStringLiteral("owner");
        };
        auto screen = std::make_unique<ComplianceCommandCenterScreen>(deps);
        ASSERT_TRUE(test::waitFor([&] { return readOn.load() != nullptr; })) << closeFirst;
        EXPECT_NE(readOn.load(), QThread::currentThread()) << closeFirst;
        // Building the screen may already have asked for the role, so only the change from here on
        // counts. It is taken before the read is let go, as the answer can arrive at any time
        // after that.
        const int before = rebuilds;
        if (closeFirst) screen.reset();
        // Needed in both rounds, and after the reset in the second: the worker waits in acquire(),
        // and waitForDone() below would not return without it.
        release.release();
        if (!closeFirst) {
            ASSERT_TRUE(test::waitFor([&] { return !screen->snapshot().isEmpty(); }));
            EXPECT_GT(rebuilds, before);
            continue;
        }
        // The worker uses the semaphore and other locals of this round, so it has to finish before
        // they go. The drain then gives a late answer its chance to arrive before the count is
        // compared.
        workerPool().waitForDone();
        test::drainQueuedCalls();
        EXPECT_EQ(rebuilds, before) << "the answer reached a closed screen";
    }
}

TEST(CommandCenterScreen, TheBirProfileActionOpensTheSettingsAtCompliance) {
    QList<QPair<QString, QVariant>> opened;
    ComplianceCommandCenterScreen::Dependencies deps;
    deps.snapshot = [] {
        CommandCenterSnapshot s;
        s.generatedAt = "2026-03-02T12:00:00.000";
        return s;
    };
    deps.role = [] { return QStringLiteral("owner"); };
    deps.open = [&](const QString& route, const QVariant& argument) { opened << qMakePair(route, argument); };
    ComplianceCommandCenterScreen screen(deps);
    screen.resize(1366, 768);
    screen.show();
    // The first snapshot rebuilds the page, so a button looked up before it could be gone by the
    // time it is clicked.
    ASSERT_TRUE(test::waitFor([&] { return !screen.snapshot().isEmpty(); }));
    auto* bir = screen.findChild<QPushButton*>(QStringLiteral("complianceQuickBIRProfile"));
    ASSERT_NE(bir, nullptr);
    bir->click();
    // One click must open one route, and first() below needs a list that is not empty.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, "/settings");
    // The route alone names only the settings; the argument is what carries the section to open.
    EXPECT_EQ(opened.first().second.toString(), "compliance");
}
