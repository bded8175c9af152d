/*
 * Checks how the cashier screen uploads to and reloads from a local network host, with the host's
 * calls replaced by lambdas that log each step. The two sends stay pending until a test answers
 * them, while the catalogue step is ready at once, so a full run goes shifts, sales, catalogue,
 * reloads. A test therefore joins the host, starts the sync by menu or tick, answers the shifts
 * and then the sales, and compares the step log and the messages shown.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QTest>

#include "support/event_loop.h"
#include "support/pos_screen_fixture.h"
#include "widgets/state_views.h"

using namespace qpos;

namespace {

// The cashier screen of a client terminal whose bulk sends the test answers.
class PosHostSyncScreenTest : public ::testing::Test {
protected:
    test::PosScreenFixture fx;
    // Empty until the screen has asked for that send. Each call puts in a fresh promise, because a
    // finished one cannot be answered again.
    std::optional<QPromise<LocalHostSendReport>> shiftSend, saleSend;
    QStringList hostSteps;
    // Read when the catalogue step runs, not when the lambda is set, so a test can change it
    // between two reloads.
    bool catalogueLoads = true;

    void SetUp() override {
        fx.hostSync.sendShifts = [this](const QString& host, int port) {
            hostSteps << QStringLiteral("shifts %1:%2").arg(host).arg(port);
            shiftSend.emplace();
            shiftSend->start();
            return shiftSend->future();
        };
        fx.hostSync.sendSales = [this](const QString&, int) {
            hostSteps << QStringLiteral("sales");
            saleSend.emplace();
            saleSend->start();
            return saleSend->future();
        };
        // Ready at once, so the steps after the sales answer run without a further answer from the
        // test.
        fx.hostSync.reloadProducts = [this] {
            hostSteps << QStringLiteral("catalogue");
            return QtFuture::makeReadyFuture(catalogueLoads);
        };
        fx.hostSync.reloadError = [] { return std::optional<QString>(QStringLiteral("The host refused.")); };
        fx.hostSync.reloadAll = [this] { hostSteps << QStringLiteral("reloads"); };
    }
    void TearDown() override {
        // A test may end without a screen, so the list is then empty. Closing and draining here
        // happens while the fixture's screen still exists.
        for (QMenu* menu : fx.screen ? fx.screen->findChildren<QMenu*>() : QList<QMenu*>{}) menu->close();
        test::drainQueuedCalls();
    }

    void joinHost(bool asClient = true) {
        fx.changeSettings([asClient](StoreSettings& s) {
            s.kdsConnectionMode = QStringLiteral("local_network");
            s.kdsHostIp = QStringLiteral(" 10.0.0.5 ");
            s.kdsPort = 8456;
            s.kdsLocalHostEnabled = !asClient;
        });
    }

    // Opens the title bar's menu by its button, as the cashier does.
    QMenu* openHostMenu() {
        // Returns null instead of asserting, since a fatal assertion cannot stand in a function
        // that returns a value. Callers assert on the result.
        QAbstractButton* button = fx.screen->actionMenuButton();
        EXPECT_TRUE(button);
        if (!button) return nullptr;
        for (QMenu* old : fx.screen->findChildren<QMenu*>()) old->close();
        test::drainQueuedCalls();
        QTest::mouseClick(button, Qt::LeftButton);
        test::drainQueuedCalls();
        QMenu* found = nullptr;
        // A closed popup can still be a child of the screen under the same name, so only a visible
        // one counts.
        for (QMenu* menu : fx.screen->findChildren<QMenu*>(QStringLiteral("posActionMenuPopup")))
            if (menu->isVisible()) found = menu;
        return found;
    }

    // The send must have been started, or the optional is empty. Draining after the finish lets
    // the next step run before this returns.
    static void answerSend(std::optional<QPromise<LocalHostSendReport>>& send, int sent, int failed,
                           const QString& first = {}) {
        LocalHostSendReport r;
        r.sent = sent;
        r.failed = failed;
        r.firstFailure = first;
        send->addResult(r);
        send->finish();
        test::drainQueuedCalls();
    }
};

TEST_F(PosHostSyncScreenTest, SyncHostIsTheFirstEntryOfAClientAndReportsTheUpload) {
    joinHost();
    fx.setProducts({test::sampleProduct("p1", "Latte", 120, 5)});
    PosScreen* screen = fx.open({1366, 768});
    QMenu* menu = openHostMenu();
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* sync = menu->actions().first();
    EXPECT_EQ(sync->objectName(), "sync_host");
    EXPECT_EQ(sync->text(), "Sync Host");
    sync->trigger();
    EXPECT_TRUE(screen->hostSync()->isSyncing());
    EXPECT_EQ(hostSteps, QStringList{"shifts 10.0.0.5:8456"});

    // While it runs the entry says so and cannot be chosen.
    menu = openHostMenu();
    ASSERT_TRUE(menu);
    QAction* running = menu->findChild<QAction*>(QStringLiteral("sync_host"));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->text(), "Syncing Host");
    EXPECT_FALSE(running->isEnabled());
    menu->close();

    // The order matters: the sales promise exists only once the shifts answer has been handled.
    answerSend(shiftSend, 1, 0);
    answerSend(saleSend, 4, 0);
    EXPECT_EQ(hostSteps, (QStringList{"shifts 10.0.0.5:8456", "sales", "catalogue", "reloads"}));
    EXPECT_FALSE(screen->hostSync()->isSyncing());
    EXPECT_EQ(fx.messages, QStringList{"Sync complete. Products refreshed. Sales uploaded: 4. Shifts uploaded: 1."});
}

TEST_F(PosHostSyncScreenTest, ASaleTheHostRefusedIsNeverReportedAsSuccess) {
    joinHost();
    fx.setProducts({test::sampleProduct("p1", "Latte", 120, 5)});
    fx.open({1366, 768});
    QMenu* menu = openHostMenu();
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>(QStringLiteral("sync_host"))->trigger();
    answerSend(shiftSend, 0, 0);
    // Two sent and one failed make the "1 of 3" in the message, which also carries the first
    // failure's text.
    answerSend(saleSend, 2, 1, QStringLiteral("HttpException: Unable to send transaction to local host"));
    EXPECT_EQ(fx.messages,
              QStringList{"Sync failed: 1 of 3 sales not uploaded (HttpException: Unable to send transaction to local "
                          "host)"});
}

TEST_F(PosHostSyncScreenTest, OnlyAClientTerminalOffersTheSync) {
    joinHost(false);  // this terminal is the host
    fx.setProducts({test::sampleProduct("p1", "Latte", 120, 5)});
    PosScreen* screen = fx.open({1366, 768});
    QMenu* menu = openHostMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("sync_host")));
    EXPECT_EQ(menu->actions().first()->objectName(), "fullscreen");
    // Even a direct tick must send nothing when this terminal is the host.
    screen->hostSync()->tick();
    EXPECT_TRUE(hostSteps.isEmpty());
}

TEST_F(PosHostSyncScreenTest, TheSilentSyncRunsWhileTheScreenIsShownEmbeddedToo) {
    joinHost();
    PosScreen* screen = fx.open({1366, 768}, true);
    EXPECT_FALSE(screen->actionMenuButton());  // the cashier shell has no title bar
    EXPECT_TRUE(screen->hostSync()->isTimerActive());
    EXPECT_EQ(screen->hostSync()->interval(), 60000);
    screen->hide();
    EXPECT_FALSE(screen->hostSync()->isTimerActive());
    screen->show();
    EXPECT_TRUE(screen->hostSync()->isTimerActive());
    // Called directly, so the test need not wait for the timer.
    screen->hostSync()->tick();
    answerSend(shiftSend, 0, 1, QStringLiteral("x"));
    answerSend(saleSend, 0, 0);
    // The failed shift does not stop the run: sales, catalogue and reloads still follow, and no
    // message appears.
    EXPECT_EQ(hostSteps.size(), 4);
    EXPECT_TRUE(fx.messages.isEmpty());
}

TEST_F(PosHostSyncScreenTest, AnEmptyCatalogueOfAClientOffersTheHostsProducts) {
    PosScreen* screen = fx.open({1366, 768});
    EmptyState* empty = screen->catalogEmptyState();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->messageLabel()->text(), "Add products first before making a sale.");
    EXPECT_FALSE(screen->reloadFromHostButton()->isVisible());

    // Changed while the screen is open, so the empty state already held must take the new text and
    // the button must appear.
    joinHost();
    test::drainQueuedCalls();
    EXPECT_EQ(empty->messageLabel()->text(), "No products loaded from Host yet. Sync products from the Host device.");
    QAbstractButton* reload = screen->reloadFromHostButton();
    ASSERT_TRUE(reload->isVisible());
    EXPECT_EQ(reload->objectName(), "reloadProductsFromHostButton");
    // The label is 25 characters long, so anything placed before it on the button is ignored.
    EXPECT_EQ(reload->text().trimmed().right(25), "Reload Products from Host");
    QTest::mouseClick(reload, Qt::LeftButton);
    // The button only reloads; neither shifts nor sales are sent.
    EXPECT_EQ(hostSteps, (QStringList{"catalogue", "reloads"}));
    EXPECT_EQ(fx.messages, QStringList{"Products loaded from Host."});
    catalogueLoads = false;
    QTest::mouseClick(reload, Qt::LeftButton);
    EXPECT_EQ(fx.messages.last(), "The host refused.");
}

}  // namespace
