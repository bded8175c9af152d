/*
 * Times a client terminal sending its stored sales to a host terminal, with both in one process
 * and a database for each. The rig's constructor works in a fixed order: save the cashier, start
 * the host, sign in, give the client the host's fingerprint and the session, then store the sales.
 * Only after all of that is ready set. Each pass then calls reset() and send(), since a send
 * leaves its sales synced on the client and stored on the host. Both sides run on one event loop,
 * whose longest pause is measured too.
 */
#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "future_wait.h"
#include "local_db/app_database.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/auth_session_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "utils/clock.h"
#include "utils/credentials.h"
#include "utils/iso_time.h"

using namespace qpos;

namespace {

constexpr int kPendingSales = 1000;

// One terminal's database with its sales and shift repositories.
struct BulkSendTerminal {
    // The repositories get a reference to db before initialize() has run, so their constructors
    // must not need its tables. The device id is captured by value because the parameter is gone
    // once the constructor returns.
    explicit BulkSendTerminal(const QString& file, const QString& device)
        : db(file),
          audit(db),
          sales(TransactionRepository::Dependencies{db}),
          shifts(CashierShiftRepository::Dependencies{db, audit, [device] { return device; },
                                                      [] { return QStringLiteral("Till"); }}) {
        db.initialize();
    }
    // Members are built in this order, and the three below take db in their initialisers, so it
    // has to stay first.
    AppDatabase db;
    AuditTrailService audit;
    TransactionRepository sales;
    CashierShiftRepository shifts;

    // Hands out pointers into this terminal, so the terminal must outlive whoever receives them.
    // The host adds its permission check and device id to its own copy.
    LocalHostDataAccess access() {
        LocalHostDataAccess a;
        a.db = &db;
        a.transactions = &sales;
        a.shifts = &shifts;
        return a;
    }
};

// A host on loopback and a client joined to it with 1,000 sales of two
// lines and a payment each waiting to be sent.
struct BulkSendRig {
    QTemporaryDir dir;
    BulkSendTerminal hostSide{QDir(dir.path()).filePath(QStringLiteral("host.db")), QStringLiteral("host-device")};
    BulkSendTerminal clientSide{QDir(dir.path()).filePath(QStringLiteral("client.db")),
                                QStringLiteral("client-device")};
    // From here on the order matters as well: users takes authStore and hasher, both networks take
    // users and http, and the client also takes session. Each is declared after what it uses and
    // so destroyed before it.
    InMemoryAuthSessionStore authStore;
    const CredentialHasher hasher{2};
    std::unique_ptr<UserRepository> users;
    LocalHostHttp http;
    std::unique_ptr<LocalHostNetwork> host;
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<LocalHostNetwork> client;
    // Stays false when the constructor returns early. The client may then be null, so send() must
    // not be called.
    bool ready = false;

    BulkSendRig() {
        UserRepository::Options options;
        options.initialAdminPassword = [] { return QStringLiteral("bench-admin"); };
        users = std::make_unique<UserRepository>(hostSide.db, hostSide.audit, authStore, hasher, options);
        User cashier;
        cashier.name = QStringLiteral("Bench Cashier");
        cashier.username = QStringLiteral("bench");
        cashier.role = QStringLiteral("cashier");
        cashier.password = hasher.hashPassword(QStringLiteral("password"));
        cashier.pinHash = hasher.hashPassword(QStringLiteral("2468"));
        // The cashier goes into the host's database, since it is the host that checks the sign-in.
        users->saveUserLocally(cashier);
        host = std::make_unique<LocalHostNetwork>(LocalHostNetwork::Dependencies{
            *users, Clock::system(), QDir(dir.path()).filePath(QStringLiteral("identity")), nullptr, &http,
            QHostAddress(QHostAddress::LocalHost), [] { return QStringLiteral("127.0.0.1"); }});
        LocalHostDataAccess hostAccess = hostSide.access();
        // Every permission question is answered yes, so no sale is turned down for the cashier's
        // rights.
        hostAccess.may = [](const QString&, const QString&, const QString&) { return true; };
        hostAccess.deviceId = [] { return QStringLiteral("host-device"); };
        // Set before the server starts, so the first request already finds the data access in
        // place.
        host->setDataAccess(hostAccess);
        host->server().startHost(0);
        if (!host->server().isRunning()) return;

        // The sign-in and the stored sales both use this id. The host ties the session to it, so a
        // different id in either place would break the match.
        const QString device = session.getOrCreateDeviceId();
        LocalHostHttp::Request login;
        login.method = "POST";
        login.host = QStringLiteral("127.0.0.1");
        login.port = host->server().port();
        login.path = QStringLiteral("local/auth/login");
        // The certificate fingerprint again, not the cashier's PIN, which is in the body.
        login.pin = host->server().certificateFingerprint();
        login.timeoutMs = 10000;
        login.jsonBody =
            QStringLiteral(R"({"pin":"2468","device_id":"%1","device_name":"Bench"})").arg(device).toUtf8();
        const LocalHostAnswer answer = bench::turnedUntilResult(http.send(login));
        const QString token =
            answer.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
        // A missing key in the JSON reads as an empty object or string, so a failed or refused
        // sign-in also ends here with an empty token.
        if (token.isEmpty()) return;
        // The client takes both the fingerprint and the token from session, so they are stored
        // before the first send. The far-off expiry keeps the session from running out during the
        // benchmark.
        LocalHostSignIn::pinFingerprint(session, host->server().certificateFingerprint());
        session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));

        // The client gets no bind address or address lookup, as it does not start a server here.
        // It shares the http object with the host.
        LocalHostNetwork::Dependencies clientDeps{*users, Clock::system(), QString(), nullptr, &http};
        clientDeps.session = &session;
        client = std::make_unique<LocalHostNetwork>(std::move(clientDeps));
        client->setDataAccess(clientSide.access());
        clientSide.db.execute(QStringLiteral("UPDATE settings SET enable_backend_sync = 0"));
        storeSales();
        ready = true;
    }

    // This terminal's own sales: the host stores a sale only as the device
    // of the session that sends it.
    void storeSales() {
        const QString device = session.getOrCreateDeviceId();
        // The sales begin a day ago and are 30 seconds apart, so the last comes 8 hours 19.5
        // minutes after the first and none lies in the future.
        const QDateTime first = QDateTime::currentDateTime().addDays(-1);
        // A single commit covers all the sales, which keeps the setup short.
        clientSide.sales.inOneCommit([&] {
            for (int i = 0; i < kPendingSales; ++i) {
                const QString id = QStringLiteral("bulk-%1").arg(i, 4, 10, QLatin1Char('0'));
                const QString at = isoLocal(first.addSecs(i * 30));
                QVariantList items;
                // Two lines of 55 make the 110 that the subtotal, grand total and payment carry.
                // Products repeat after 200: sale 199 has p199 and p0.
                for (int line = 0; line < 2; ++line)
                    items << QVariantMap{{"id", QStringLiteral("%1-l%2").arg(id).arg(line)},
                                         {"transaction_id", id},
                                         {"product_id", QStringLiteral("p%1").arg((i + line) % 200)},
                                         {"product_name", QStringLiteral("Product %1").arg((i + line) % 200)},
                                         {"quantity", 1},
                                         {"price", 55.0},
                                         {"total", 55.0}};
                // The sync status this leaves behind does not matter, because reset() marks all
                // the sales as local before each send.
                clientSide.sales.saveTransactionBundleFromRemote(TransactionBundle::fromMap(
                    {{"transaction", QVariantMap{{"id", id},
                                                 {"invoice_number", QStringLiteral("INV-%1").arg(i)},
                                                 {"status", "completed"},
                                                 {"cashier_id", "u-bench"},
                                                 {"payment_method", "Cash"},
                                                 {"subtotal", 110.0},
                                                 {"grand_total", 110.0},
                                                 {"created_at", at},
                                                 {"updated_at", at},
                                                 {"device_id", device}}},
                     {"items", items},
                     {"payment",
                      QVariantMap{
                          {"id", "pay-" + id}, {"transaction_id", id}, {"method", "Cash"}, {"amount", 110.0}}}}));
            }
        });
    }

    // Every sale pending again, and the host without them.
    void reset() {
        clientSide.db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'local'"));
        // Lines and payments go before the sales they refer to. If the host kept the rows, the
        // next pass would send ids it already has and measure something else.
        for (const char* table : {"transaction_items", "payments", "transactions"})
            hostSide.db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    LocalHostSendReport send() {
        QFuture<LocalHostSendReport> future =
            client->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), host->server().port());
        QEventLoop loop;
        QFutureWatcher<LocalHostSendReport> watcher;
        // Connected before setFuture(), so a send that finishes early is still noticed. The loop
        // turns until then, which is also what lets the host answer.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
        // The future has finished by now, so this does not block the thread the host needs.
        return future.result();
    }
};

}  // namespace

// The counter's bulk send of 1,000 pending sales to a host on loopback, one
// HTTPS request per sale, each marked synced as the host accepts it.
static void BM_LocalHostBulkSendThousandSales(benchmark::State& state) {
    BulkSendRig rig;
    if (!rig.ready) {
        state.SkipWithError("the loopback host did not start or refused the sign-in");
        return;
    }
    LocalHostSendReport report;
    double totalMs = 0;
    // The longest the event loop went without turning: the run is a chain of
    // short steps, never one long task (here the host shares the thread).
    double longestStallMs = 0;
    // The timer fires about every millisecond, and each tick measures the time since the one
    // before. If a step holds the thread for 40 ms, the next tick comes late and records about 40.
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    for (auto _ : state) {
        // Making the sales pending again and emptying the host is preparation, so it is kept out
        // of both clocks.
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
        // A clock of its own, because the per-sale counters below need the plain elapsed time of
        // the sends.
        QElapsedTimer t;
        t.start();
        // Started afresh for each pass, so the time spent in reset() does not count as a pause of
        // the event loop.
        sinceTick.start();
        ticks.start();
        report = rig.send();
        ticks.stop();
        totalMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    // Checks the report of the last pass. A partial send would make the figures look better than
    // they are, so it is shown as an error.
    if (report.sent != kPendingSales || report.failed != 0) state.SkipWithError("not every sale was sent");
    // The average time of one pass. With 4,000 ms over two passes it is 2,000 ms, which gives 2 ms
    // per sale and 500 sales per second.
    const double perRun = totalMs / static_cast<double>(state.iterations());
    state.counters["sent"] = report.sent;
    state.counters["ms_per_sale"] = perRun / kPendingSales;
    state.counters["sales_per_s"] = kPendingSales / (perRun / 1000.0);
    state.counters["max_stall_ms"] = longestStallMs;
}
// Much of a send can be spent waiting on the connection, which CPU time leaves out, so real time
// is used. Two fixed passes keep the number of requests at 2,000.
BENCHMARK(BM_LocalHostBulkSendThousandSales)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
