/*
 * Checks the wording of the host sync messages and the order in which PosHostSync runs its steps.
 * The rule tests pass finished reports to free functions and compare whole strings. The other
 * tests use HostSyncRig, whose lambdas log the steps and leave both sends pending until the test
 * answers them, so the sync can be looked at between steps. Shifts go first, then sales, then the
 * catalogue, then the remaining reloads; a sync that was asked for ends with a message, a timed
 * one stays silent.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QSignalSpy>

#include "models/store_settings.h"
#include "services/local_host/local_host_protocol.h"
#include "support/event_loop.h"
#include "utils/app_error.h"
#include "viewmodels/pos_host_sync.h"

namespace qpos {
namespace {

namespace hs = pos_host_sync;

// Sent and failed are separate counts, so the total in a message is their sum: sendReport(2, 1)
// reads as "1 of 3". Conflicts and a refused session keep their defaults here, and tests set them
// by hand.
LocalHostSendReport sendReport(int sent, int failed, const QString& first = {}, bool stopped = false) {
    LocalHostSendReport r;
    r.sent = sent;
    r.failed = failed;
    r.firstFailure = first;
    r.hostStopped = stopped;
    return r;
}

// Shifts are named before sales, and one reason is quoted, from the first kind that failed: when
// both fail, the shifts' text appears and the sales' text does not. The noun follows the total, so
// 1 of 1 is "shift" while 1 of 3 is "sales". A catalogue error comes after the counts, or stands
// alone when every upload went through.
TEST(PosHostSyncRules, TheMessageNamesEveryFailureAndSuccessOnlyWhenNothingFailed) {
    const QString refused = QStringLiteral("HttpException: Unable to send transaction to local host");
    const QString unreachable = QStringLiteral("HttpException: Host unreachable. Check Wi-Fi, Host IP, and port.");
    const struct {
        // Filled in the order shifts, sales, catalogue error and, in the next test, the received
        // sales that were left out.
        hs::Outcome outcome;
        QString message;
    } cases[] = {
        {{sendReport(2, 0), sendReport(5, 0), std::nullopt},
         "Sync complete. Products refreshed. Sales uploaded: 5. Shifts uploaded: 2."},
        {{sendReport(0, 0), sendReport(0, 0), std::nullopt},
         "Sync complete. Products refreshed. Sales uploaded: 0. Shifts uploaded: 0."},
        {{sendReport(1, 0), sendReport(2, 1, refused), std::nullopt},
         "Sync failed: 1 of 3 sales not uploaded (" + refused + ")"},
        {{sendReport(0, 1, unreachable, true), sendReport(0, 0), std::nullopt},
         "Sync failed: 1 of 1 shift not uploaded (" + unreachable + ")"},
        {{sendReport(0, 2, unreachable), sendReport(1, 3, refused), std::nullopt},
         "Sync failed: 2 of 2 shifts and 3 of 4 sales not uploaded (" + unreachable + ")"},
        {{sendReport(1, 0), sendReport(1, 1, refused), QStringLiteral("Catalogue failed.")},
         "Sync failed: 1 of 2 sales not uploaded (" + refused + "). Catalogue failed."},
        {{sendReport(1, 0), sendReport(1, 0), QStringLiteral("Login successful, but products could not be loaded.")},
         "Sync failed: Login successful, but products could not be loaded."},
    };
    for (const auto& c : cases) EXPECT_EQ(hs::syncMessage(c.outcome), c.message) << c.message.toStdString();
}

TEST(PosHostSyncRules, ConflictsAreCountedWithTheirReasonAndARefusedSessionAsksForASignIn) {
    const QString why =
        QStringLiteral("Invoice number SI-MAIN-001-0000004 is already used on the host by a sale of terminal 003");
    // This text ends with its own full stop, so the message must not add another after it. The
    // conflict reason above has none and gets one.
    const QString leftOut = QStringLiteral(
        "Sale SI-MAIN-001-0000004 of terminal 003 was not stored: sale SI-MAIN-001-0000004 of this terminal already "
        "holds its invoice number. Nothing of either sale was changed.");
    // Conflicts are neither failures nor taken off the sent count: with 4 sent and 2 in conflict
    // the message still says "Sales uploaded: 4". Sales kept here and received sales left out are
    // added together, so 2 and 2 make "4 conflicts".
    LocalHostSendReport conflicted = sendReport(4, 0);
    conflicted.conflicts = 2;
    conflicted.firstConflict = why;
    LocalHostSendReport refusedSession = sendReport(0, 3, QString::fromLatin1(LocalHostProtocol::kSessionRefusedByHost));
    // A refused session replaces all other text: in the last case neither the 3 failed sales nor
    // the catalogue error is mentioned, only the request to sign in again.
    refusedSession.sessionRefused = true;
    const struct {
        hs::Outcome outcome;
        QString message;
    } cases[] = {
        // A refused record is never "Sync complete.": the run says so first.
        {{sendReport(1, 0), conflicted, std::nullopt},
         "Sync finished with 2 conflicts: 2 sales kept on this terminal, in conflict with the host (see Sync "
         "Center): " +
             why + ". Products refreshed. Sales uploaded: 4. Shifts uploaded: 1."},
        {{sendReport(0, 0), sendReport(0, 0), std::nullopt, {leftOut}},
         "Sync finished with 1 conflict: 1 received sale was left out: " + leftOut +
             " Products refreshed. Sales uploaded: 0. Shifts uploaded: 0."},
        {{sendReport(1, 0), conflicted, std::nullopt, {leftOut, leftOut}},
         "Sync finished with 4 conflicts: 2 sales kept on this terminal, in conflict with the host (see Sync "
         "Center): " +
             why + ". 2 received sales were left out. The first: " + leftOut +
             " Products refreshed. Sales uploaded: 4. Shifts uploaded: 1."},
        {{sendReport(0, 1, QStringLiteral("down"), true), conflicted, std::nullopt},
         "Sync failed: 1 of 1 shift not uploaded (down). 2 sales kept on this terminal, in conflict with the host "
         "(see Sync Center): " +
             why + "."},
        {{sendReport(1, 0), refusedSession, QStringLiteral("Products could not be loaded from Host. HTTP 401")},
         "Sync failed: The host no longer accepts this sign-in. Sign out and sign in again to sync with the host."},
    };
    for (const auto& c : cases) EXPECT_EQ(hs::syncMessage(c.outcome), c.message) << c.message.toStdString();
}

// A successful reload ignores the error text. A failed one uses it unless it is missing or only
// spaces, and then the fixed sentence takes its place.
TEST(PosHostSyncRules, TheReloadMessageFallsBackWhenTheSignInGaveNone) {
    EXPECT_EQ(hs::reloadMessage(true, QStringLiteral("ignored")), "Products loaded from Host.");
    EXPECT_EQ(hs::reloadMessage(false, QStringLiteral("Host said no.")), "Host said no.");
    EXPECT_EQ(hs::reloadMessage(false, QStringLiteral("  ")), "Unable to load products from Host.");
    EXPECT_EQ(hs::reloadMessage(false, std::nullopt), "Unable to load products from Host.");
    EXPECT_EQ(hs::reloadMessage(true, std::nullopt, {QStringLiteral("Sale A was not stored.")}),
              "Products loaded from Host. 1 received sale was left out: Sale A was not stored.");
}

// Fake bulk sends answered by the test, and a record of every step.
struct HostSyncRig {
    StoreSettings settings;
    // False makes the settings lambda return null, which stands for settings that are not loaded
    // yet.
    bool loaded = true;
    QStringList steps;
    // Filled when the sync asks for a send, so has_value() also tells whether that send was ever
    // requested. A later request replaces the promise.
    std::optional<QPromise<LocalHostSendReport>> shifts, sales;
    bool reloadOk = true;
    std::optional<QString> reloadError;
    QStringList messages;
    // Declared last so that it is destroyed first, while the members its lambdas reach through
    // this still exist.
    std::unique_ptr<PosHostSync> sync;

    HostSyncRig() {
        settings.kdsConnectionMode = QStringLiteral("local_network");
        // The logged steps show the address without these spaces, so the sync has to trim it
        // before use.
        settings.kdsHostIp = QStringLiteral(" 192.168.1.20 ");
        settings.kdsPort = 9000;
        PosHostSync::Dependencies deps;
        deps.settings = [this]() -> const StoreSettings* { return loaded ? &settings : nullptr; };
        deps.sendShifts = [this](const QString& host, int port) {
            steps << QStringLiteral("shifts %1:%2").arg(host).arg(port);
            shifts.emplace();
            // Started but not finished, so the sync waits at this step until answer() gives it a
            // report.
            shifts->start();
            return shifts->future();
        };
        deps.sendSales = [this](const QString& host, int port) {
            steps << QStringLiteral("sales %1:%2").arg(host).arg(port);
            sales.emplace();
            sales->start();
            return sales->future();
        };
        deps.reloadProducts = [this] {
            steps << QStringLiteral("catalogue");
            // Already finished, so the catalogue step and the reloads follow the sales answer
            // without another answer from the test.
            return QtFuture::makeReadyFuture(reloadOk);
        };
        deps.reloadError = [this] { return reloadError; };
        deps.reloadAll = [this] { steps << QStringLiteral("reloads"); };
        sync = std::make_unique<PosHostSync>(deps);
        QObject::connect(sync.get(), &PosHostSync::message, [this](const QString& m) { messages << m; });
    }
    // Call this only after the sync has asked for that send, since the promise does not exist
    // earlier. The result must be added before finish(), because a finished promise takes no more.
    // The drain lets queued follow-up work run, so the next step is logged by the time this
    // returns.
    static void answer(std::optional<QPromise<LocalHostSendReport>>& p, const LocalHostSendReport& r) {
        p->addResult(r);
        p->finish();
        test::drainQueuedCalls();
    }
};

TEST(PosHostSync, ShiftsThenSalesThenTheCatalogueThenTheReloads) {
    HostSyncRig rig;
    rig.sync->sync(true);
    EXPECT_TRUE(rig.sync->isSyncing());
    // A second start while one runs, and the timer's tick, do nothing.
    rig.sync->sync(true);
    rig.sync->tick();
    EXPECT_EQ(rig.steps, QStringList{"shifts 192.168.1.20:9000"});
    HostSyncRig::answer(rig.shifts, sendReport(1, 0));
    EXPECT_EQ(rig.steps, (QStringList{"shifts 192.168.1.20:9000", "sales 192.168.1.20:9000"}));
    HostSyncRig::answer(rig.sales, sendReport(3, 0));
    EXPECT_EQ(rig.steps, (QStringList{"shifts 192.168.1.20:9000", "sales 192.168.1.20:9000", "catalogue", "reloads"}));
    EXPECT_FALSE(rig.sync->isSyncing());
    EXPECT_EQ(rig.messages, QStringList{"Sync complete. Products refreshed. Sales uploaded: 3. Shifts uploaded: 1."});
}

// A refused sale leaves the host in reach, so the catalogue is still fetched. A report with
// hostStopped ends the sync after the shifts, and the sales are never requested. A failed
// catalogue skips the final reloads.
TEST(PosHostSync, FailuresAreReportedAndAnUnreachableHostEndsTheSync) {
    const QString refused = QStringLiteral("HttpException: Unable to send transaction to local host");
    const struct {
        const char* name;
        LocalHostSendReport shifts;
        std::optional<LocalHostSendReport> sales;  // none: never asked for
        bool reloadOk;
        QStringList after;  // the steps after the two sends
        QString message;
    } cases[] = {
        {"a refused sale: the catalogue still comes",
         sendReport(1, 0),
         sendReport(2, 1, refused),
         true,
         {"catalogue", "reloads"},
         "Sync failed: 1 of 3 sales not uploaded (" + refused + ")"},
        {"host out of reach",
         sendReport(0, 2, "down", true),
         std::nullopt,
         true,
         {},
         "Sync failed: 2 of 2 shifts not uploaded (down)"},
        {"catalogue refused", sendReport(0, 0), sendReport(1, 0), false, {"catalogue"}, "Sync failed: no catalogue"},
    };
    for (const auto& c : cases) {
        HostSyncRig rig;
        rig.reloadOk = c.reloadOk;
        // Set in every case, though only the failed reload may show it.
        rig.reloadError = QStringLiteral("no catalogue");
        rig.sync->sync(true);
        HostSyncRig::answer(rig.shifts, c.shifts);
        EXPECT_EQ(rig.sales.has_value(), c.sales.has_value()) << c.name;
        if (c.sales) HostSyncRig::answer(rig.sales, *c.sales);
        // Skips the send steps: two when sales were requested, one when the sync ended after the
        // shifts.
        EXPECT_EQ(rig.steps.mid(c.sales ? 2 : 1), c.after) << c.name;
        EXPECT_EQ(rig.messages, QStringList{c.message}) << c.name;
        EXPECT_FALSE(rig.sync->isSyncing()) << c.name;
    }
}

// A host that refuses the session would fail every minute alike: the silent
// sync waits for the sign-in the message asked for; a sync on demand tries.
TEST(PosHostSync, ARefusedSessionStopsTheSilentSyncUntilOneIsAskedFor) {
    HostSyncRig rig;
    rig.sync->sync(true);
    LocalHostSendReport refused = sendReport(0, 2, QString::fromLatin1(LocalHostProtocol::kSessionRefusedByHost));
    refused.sessionRefused = true;
    HostSyncRig::answer(rig.shifts, refused);
    EXPECT_EQ(rig.steps.size(), 1);  // neither the sales nor the catalogue
    EXPECT_TRUE(rig.sync->sessionRefused());
    rig.sync->tick();
    EXPECT_EQ(rig.steps.size(), 1);
    // Asking by hand starts a new run although the refusal is remembered, so the shifts are sent a
    // second time. The flag clears once a run passes without a refusal.
    rig.sync->sync(true);
    EXPECT_EQ(rig.steps.size(), 2);
    HostSyncRig::answer(rig.shifts, sendReport(0, 0));
    HostSyncRig::answer(rig.sales, sendReport(0, 0));
    EXPECT_FALSE(rig.sync->sessionRefused());
    EXPECT_EQ(rig.messages.first(),
              "Sync failed: The host no longer accepts this sign-in. Sign out and sign in again to sync with the host.");
}

TEST(PosHostSync, AFailedSendCallEndsTheSyncWithItsText) {
    HostSyncRig rig;
    rig.sync->sync(true);
    // Here the send itself fails, so there is no report to count from and the message carries just
    // the error's text. The exception has to be set before finish().
    rig.shifts->setException(std::make_exception_ptr(AppError::state(QStringLiteral("No shifts here."))));
    rig.shifts->finish();
    test::drainQueuedCalls();
    EXPECT_EQ(rig.steps.size(), 1);
    EXPECT_EQ(rig.messages, QStringList{"Sync failed: No shifts here."});
    EXPECT_FALSE(rig.sync->isSyncing());
}

TEST(PosHostSync, TheSilentSyncSaysNothingAndOnlyAClientSyncs) {
    HostSyncRig rig;
    EXPECT_EQ(rig.sync->interval(), 60000);
    rig.sync->start();
    EXPECT_TRUE(rig.sync->isTimerActive());
    rig.sync->stop();
    EXPECT_FALSE(rig.sync->isTimerActive());
    // Called directly, so the test need not wait for the timer. The failed shift does not set
    // hostStopped, so the sales are still requested and can be answered below.
    rig.sync->tick();
    HostSyncRig::answer(rig.shifts, sendReport(0, 1, QStringLiteral("x")));
    HostSyncRig::answer(rig.sales, sendReport(0, 0));
    EXPECT_TRUE(rig.messages.isEmpty());
    EXPECT_FALSE(rig.sync->isSyncing());

    const struct {
        const char* name;
        // The rig starts as a valid client of the host, and each change breaks one condition. An
        // address of spaces counts as no address.
        std::function<void(HostSyncRig&)> change;
    } notClients[] = {
        {"settings not loaded", [](HostSyncRig& r) { r.loaded = false; }},
        {"this terminal is the host", [](HostSyncRig& r) { r.settings.kdsLocalHostEnabled = true; }},
        {"backend mode", [](HostSyncRig& r) { r.settings.kdsConnectionMode = QStringLiteral("backend"); }},
        {"no host address", [](HostSyncRig& r) { r.settings.kdsHostIp = QStringLiteral("  "); }},
    };
    for (const auto& c : notClients) {
        HostSyncRig other;
        c.change(other);
        EXPECT_FALSE(other.sync->isHostClient()) << c.name;
        other.sync->sync(true);
        other.sync->tick();
        EXPECT_TRUE(other.steps.isEmpty()) << c.name;
        EXPECT_TRUE(other.messages.isEmpty()) << c.name;
    }
}

TEST(PosHostSync, TheCatalogueReloadReportsWithoutLookingAtARunningSync) {
    HostSyncRig rig;
    // The shifts are never answered, so this sync stays at its first step, which mid(1) skips
    // below.
    rig.sync->sync(false);  // left running
    // No drain is needed, because the rig's reload future is already finished.
    rig.sync->reloadProducts();
    EXPECT_EQ(rig.steps.mid(1), (QStringList{"catalogue", "reloads"}));
    EXPECT_EQ(rig.messages, QStringList{"Products loaded from Host."});
    rig.reloadOk = false;
    rig.reloadError = std::nullopt;
    rig.sync->reloadProducts();
    EXPECT_EQ(rig.messages.last(), "Unable to load products from Host.");
    // The reloads follow only a successful catalogue, so a failed one leaves "catalogue" as the
    // last step.
    EXPECT_EQ(rig.steps.last(), "catalogue");
}

}  // namespace
}  // namespace qpos
