/*
 * Fills one offline database with records and sync logs under a fake clock, leaves a second one
 * empty, and pictures the sync center on both. The sync view model runs on local lambdas, so no
 * network is used. Its push step waits on a promise held here, which keeps a cycle running for as
 * long as the last picture needs. That cycle starts after the other pictures, because they share
 * the view model and would show it syncing.
 */
#include "sync_center_shots.h"

#include <QCoreApplication>
#include <QPromise>

#include "presentation/screens/sync/sync_center_screen.h"
#include "services/offline_compliance_service.h"
#include "shot_support.h"
#include "support/event_loop.h"
#include "support/temp_app_data.h"
#include "utils/clock.h"
#include "viewmodels/backend_sync_viewmodel.h"

using namespace qpos;
using qpos::shots::grabScreen;
using qpos::shots::sized;

void renderSyncCenterShots(const QString& folder, const QString& suffix) {
    test::FreshDatabase fresh;
    FakeClock clock;
    OfflineComplianceService offline({fresh.db(), {}, &clock});
    // A shop with three records refused and two waiting.
    offline.enqueueLocalRecord(QStringLiteral("sale"), QStringLiteral("INV-000121"), QStringLiteral("s-121"),
                               QStringLiteral("transactions"));
    offline.enqueueLocalRecord(QStringLiteral("payment"), QStringLiteral("INV-000121"), QStringLiteral("p-121"),
                               QStringLiteral("payments"));
    offline.enqueueLocalRecord(QStringLiteral("inventory_movement"), QStringLiteral("INV-000120"),
                               QStringLiteral("m-120"), QStringLiteral("stock_movements"));
    // Twelve cycles, ten minutes apart. i % 5 is 3 for i = 3 and i = 8, so those two fail with one
    // record refused and ten succeed; i = 4, for example, starts with 0 and ends with 5 synced.
    for (int i = 0; i < 12; ++i) {
        clock.advance(std::chrono::minutes(10));
        const QString id = offline.startSyncLog(i % 4);
        const bool ok = i % 5 != 3;
        offline.completeSyncLog(
            id, ok ? 0 : 1,
            ok ? QStringLiteral("Synced")
               : QStringLiteral("Connection timeout. Please check your internet or backend status."),
            ok, ok ? i + 1 : 0);
    }
    // The next two records are queued three minutes after the last log, so no cycle has dealt with
    // them.
    clock.advance(std::chrono::minutes(3));
    offline.enqueueLocalRecord(QStringLiteral("sale"), QStringLiteral("INV-000122"), QStringLiteral("s-122"),
                               QStringLiteral("transactions"));
    offline.enqueueLocalRecord(QStringLiteral("invoice"), QStringLiteral("INV-000122"), QStringLiteral("INV-000122"),
                               QStringLiteral("invoice_number_logs"));

    BackendSyncViewModel::Steps steps;
    steps.syncEnabled = [] { return true; };
    steps.usesRemoteSession = [] { return true; };
    steps.storedEndpoint = [] { return QStringLiteral("https://api.quorvel.ph"); };
    steps.hasToken = [] { return true; };
    steps.checkConnection = [](const QString&) { return QtFuture::makeReadyFuture(true); };
    // The last cycle ended a moment ago, so the check starts none of its own.
    steps.accountAccessLastSyncAt = [&clock] { return std::optional<QString>(clock.now().toIso()); };
    steps.clock = &clock;
    // Started but not finished, so a future taken from it stays pending. It is shared because the
    // step's lambda is copied along with steps, and a QPromise cannot be copied.
    auto gate = std::make_shared<QPromise<int>>();
    gate->start();
    steps.pushSales = [gate] { return gate->future(); };
    BackendSyncViewModel sync(steps);
    sync.initialize();
    // The pictures must not be taken before the connection check has set the status.
    test::waitUntil([&] { return sync.statusText() == QLatin1String("Online"); }, 2000);

    test::FreshDatabase emptyDb;
    OfflineComplianceService empty({emptyDb.db(), {}, &clock});
    for (QSize size : {QSize(1366, 768), QSize(390, 844)}) {
        {
            SyncCenterScreen screen({&offline, &sync, {}});
            screen.load();
            grabScreen(screen, folder, sized("sync-center", size, suffix), size);
        }
        {
            // A view model without steps, so the empty state shows no trace of the shop's sync.
            BackendSyncViewModel idle;
            SyncCenterScreen screen({&empty, &idle, {}});
            screen.load();
            grabScreen(screen, folder, sized("sync-center-empty", size, suffix), size);
        }
    }
    // A running cycle: "Sync Now" reads "Syncing..." and is disabled.
    auto running = sync.syncNow(true);
    // The cycle may not be under way when syncNow() returns, so wait for the flag the screen is to
    // show.
    test::waitUntil([&] { return sync.isSyncing(); }, 2000);
    {
        SyncCenterScreen screen({&offline, &sync, {}});
        screen.load();
        QCoreApplication::processEvents();
        grabScreen(screen, folder, sized("sync-center-syncing", QSize(1366, 768), suffix), QSize(1366, 768));
    }
    // Lets the held push finish with 0. The result has to come before finish(), and the wait lets
    // the cycle end while the objects it uses still exist.
    gate->addResult(0);
    gate->finish();
    test::waitUntil([&] { return !sync.isSyncing(); }, 2000);
}
