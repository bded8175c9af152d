// The local host while one device will not let go of it. The host runs in a
// process of its own (qpos_bench_local_host) at the usual open-file limit of
// 1,024; everything is on loopback, each terminal its own address: the storm
// comes from 127.0.0.50, the pings from 127.0.0.2 and the counter (its
// sign-in and "Sync Host") from 127.0.0.1.
//
// BM_ShopHostSilentStorm: 60 TCP connections from one address that send
//   nothing, each reopened as soon as the host drops it, held 10 s and then
//   released.
// BM_ShopHostTricklingStorm: 1,100 TLS connections from one address, each
//   sending an unfinished request head one byte every 2 s and reopened a
//   second after the host drops it, for 45 s, then released.
// Throughout, a ping every 250 ms and a sign-in and a "Sync Host" (one new
// sale) every 3 s, each on a connection of its own, for 3 s before the storm,
// during it and for 10 s after it.
// Targets: every answer within 1 s, during the storm and at once after it; no
// socket of the host's port in CLOSE-WAIT 2 s after the release; the host's
// resident memory back within 10 MB of where it started.
// Counters: ping_max_ms and ping_p95_ms (during the storm), first_after_ms
// (the first ping after the release), after_max_ms (every answer after it),
// sign_in_max_ms and sync_max_ms (during and after), unanswered (probes with
// no answer within 10 s), close_wait (2 s after the release) and
// close_wait_end (at the end), each read after 300 ms without a probe,
// host_cpu_share (the host's CPU time during the storm over its length), host_fds_max, storm_connects (connections the
// storm opened), storm_open_max (its connections open at once, as it sees
// them) and storm_past_tls_max (those through the handshake at once),
// host_rss_start_MiB and host_rss_added_MiB (resident size at the end above
// the start).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "bench_host_process.h"
#include "future_wait.h"
#include "local_db/app_database.h"
#include "models/transaction_bundle.h"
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

const QHostAddress kStormAddress(QStringLiteral("127.0.0.50"));
const QHostAddress kPingAddress(QStringLiteral("127.0.0.2"));
constexpr const char* kStormCashierPin = "5813";
constexpr int kProbeTimeoutMs = 10000;

// The host's database: its administrator and the cashier of the counter.
bool makeStormHostDatabase(const QString& path) {
    AppDatabase db(path);
    db.initialize();
    AuditTrailService audit(db);
    InMemoryAuthSessionStore sessionStore;
    const CredentialHasher hasher;
    UserRepository::Options options;
    options.initialAdminPassword = [] { return QStringLiteral("bench-storm-admin"); };
    UserRepository users(db, audit, sessionStore, hasher, options);
    users.ensureOfflineAdminUser();
    User u;
    u.name = QStringLiteral("Storm Cashier");
    u.username = QStringLiteral("storm-cashier");
    u.role = QStringLiteral("cashier");
    u.password = hasher.hashPassword(QStringLiteral("storm-cashier-pw1"));
    u.pinHash = hasher.hashPassword(QString::fromLatin1(kStormCashierPin));
    return !users.saveUserLocally(u).id.isEmpty();
}

// One GET /kds/ping from `from` on a connection of its own; the
// milliseconds to the answer, -1 without one within the probe's time-out.
double pingFrom(const QHostAddress& from, int port) {
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    QByteArray got;
    bool ended = false;
    QObject::connect(&socket, &QSslSocket::encrypted,
                     [&] { socket.write("GET /kds/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"); });
    QObject::connect(&socket, &QIODevice::readyRead, [&] {
        got += socket.readAll();
        if (got.contains("quorvel_pos_local_host")) ended = true;
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, [&] { ended = true; });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&](QAbstractSocket::SocketError) { ended = true; });
    QElapsedTimer timer;
    timer.start();
    if (!socket.bind(from)) return -1;
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    while (!ended && timer.elapsed() < kProbeTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double ms = timer.nsecsElapsed() / 1e6;
    socket.abort();
    return got.startsWith("HTTP/1.1 200") && got.contains("quorvel_pos_local_host") ? ms : -1;
}

// Sockets of the host's port in CLOSE-WAIT, from the kernel's table.
int closeWaitNow(int port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    int n = 0;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f.at(1).endsWith(local) && f.at(3) == "08") ++n;
    }
    return n;
}

// The same after 300 ms without a probe: a probe's own connection, closed by
// the client a moment ago, is not counted while the host reads its close.
int closeWaitOn(int port) {
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return closeWaitNow(port);
}

// The process's CPU time so far (user and system), in seconds.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return 0;
    return (f.at(11).toDouble() + f.at(12).toDouble()) / 100.0;
}

int openFilesOf(qint64 pid) {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// What the storm saw, read from the bench's thread.
struct StormCounts {
    std::atomic<int> connects{0}, open{0}, openMax{0}, pastTls{0}, pastTlsMax{0};
    static void raise(std::atomic<int>& max, int now) {
        int was = max.load();
        while (now > was && !max.compare_exchange_weak(was, now)) {}
    }
};

// The storm's connections, on a thread of their own: `connections` connections
// from kStormAddress, each reopened `retryMs` after it ends. Silent ones
// connect and send nothing; trickling ones finish the TLS handshake and then
// send a request head one byte every 2 s, never its end.
class Storm {
public:
    struct Plan {
        int connections = 60;
        bool trickle = false;
        int retryMs = 100;
        int port = 0;
    };
    Storm(Plan plan, StormCounts& counts) : plan_(plan), counts_(counts), sockets_(plan.connections) {}
    ~Storm() { release(); }

    void start() {
        for (int i = 0; i < plan_.connections; ++i) open(i);
    }
    // Closes every connection and opens none again.
    void release() {
        stopping_ = true;
        for (auto& s : sockets_)
            if (s) {
                s->disconnect();
                s->abort();
                s.reset();
            }
        counts_.open = 0;
        counts_.pastTls = 0;
    }

private:
    void open(int slot) {
        if (stopping_) return;
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket* s = socket.get();
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        auto counted = std::make_shared<bool>(false);
        auto encrypted = std::make_shared<bool>(false);
        QObject::connect(s, &QAbstractSocket::connected, s, [this, counted] {
            *counted = true;
            StormCounts::raise(counts_.openMax, ++counts_.open);
        });
        if (plan_.trickle) {
            QObject::connect(s, &QSslSocket::encrypted, s, [this, s, encrypted] {
                *encrypted = true;
                StormCounts::raise(counts_.pastTlsMax, ++counts_.pastTls);
                auto* drip = new QTimer(s);
                auto at = std::make_shared<int>(0);
                const auto next = [s, at] {
                    static const QByteArray head = "GET /local/products HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
                    s->write(*at < head.size() ? head.mid(*at, 1) : QByteArray("a"));
                    ++*at;
                };
                QObject::connect(drip, &QTimer::timeout, s, next);
                next();
                drip->start(2000);
            });
        }
        const auto ended = [this, slot, s, counted, encrypted] {
            if (stopping_ || sockets_[slot].get() != s) return;
            if (*counted) --counts_.open;
            if (*encrypted) --counts_.pastTls;
            *counted = *encrypted = false;
            sockets_[slot].release()->deleteLater();
            QTimer::singleShot(plan_.retryMs, [this, slot] { open(slot); });
        };
        QObject::connect(s, &QAbstractSocket::disconnected, s, ended);
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, [ended](QAbstractSocket::SocketError) { ended(); });
        sockets_[slot] = std::move(socket);
        ++counts_.connects;
        s->bind(kStormAddress);
        if (plan_.trickle)
            s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(plan_.port));
        else
            s->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(plan_.port));
    }

    Plan plan_;
    StormCounts& counts_;
    std::vector<std::unique_ptr<QSslSocket>> sockets_;
    bool stopping_ = false;
};

// The storm's thread: it runs until released.
class StormThread {
public:
    StormThread(Storm::Plan plan, StormCounts& counts)
        : thread_(QThread::create([this, plan, &counts] {
              Storm storm(plan, counts);
              storm.start();
              QEventLoop loop;
              QTimer watch;
              QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
                  if (released_) loop.quit();
              });
              watch.start(20);
              loop.exec();
              storm.release();
          })) {
        thread_->start();
    }
    ~StormThread() { release(); }
    void release() {
        released_ = true;
        thread_->wait();
    }

private:
    std::atomic<bool> released_{false};
    std::unique_ptr<QThread> thread_;
};

// The joined counter: its own database with the sales it sells, a session on
// the host, and the client calls of "Sync Host".
struct StormCounter {
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("counter.db"))};
    AuditTrailService audit{db};
    InMemoryAuthSessionStore authStore;
    const CredentialHasher hasher{2};
    std::unique_ptr<UserRepository> users;
    TransactionRepository sales{TransactionRepository::Dependencies{db}};
    std::unique_ptr<CashierShiftRepository> shifts;
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    LocalHostHttp http;
    std::unique_ptr<LocalHostNetwork> calls;
    int port = 0;
    int sold = 0;

    StormCounter(int hostPort, const QString& fingerprint) : port(hostPort) {
        db.initialize();
        db.execute(QStringLiteral("UPDATE settings SET enable_backend_sync = 0"));
        users = std::make_unique<UserRepository>(db, audit, authStore, hasher);
        const QString device = session.getOrCreateDeviceId();
        shifts = std::make_unique<CashierShiftRepository>(CashierShiftRepository::Dependencies{
            db, audit, [device] { return device; }, [] { return QStringLiteral("Storm counter"); }});
        LocalHostSignIn::pinFingerprint(session, fingerprint);
        LocalHostNetwork::Dependencies d{*users, Clock::system(), QString(), nullptr, &http};
        d.session = &session;
        d.requestTimeoutMs = kProbeTimeoutMs;
        calls = std::make_unique<LocalHostNetwork>(std::move(d));
        LocalHostDataAccess access;
        access.db = &db;
        access.transactions = &sales;
        access.shifts = shifts.get();
        calls->setDataAccess(access);
    }

    // The sign-in by PIN; its milliseconds, -1 when refused or unanswered.
    double signIn() {
        LocalHostHttp::Request r;
        r.method = "POST";
        r.host = QStringLiteral("127.0.0.1");
        r.port = port;
        r.path = QStringLiteral("local/auth/login");
        r.pin = LocalHostSignIn::pinnedFingerprint(session);
        r.timeoutMs = kProbeTimeoutMs;
        r.jsonBody = QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Storm counter"})")
                         .arg(QString::fromLatin1(kStormCashierPin), session.getOrCreateDeviceId())
                         .toUtf8();
        QElapsedTimer timer;
        timer.start();
        const LocalHostAnswer a = bench::turnedUntilResult(http.send(r));
        const double ms = timer.nsecsElapsed() / 1e6;
        const QString token =
            a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
        if (token.isEmpty()) return -1;
        session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));
        return ms;
    }

    // "Sync Host" with one new sale; its milliseconds, -1 when not sent.
    double syncHost() {
        const QString id = QStringLiteral("storm-sale-%1").arg(++sold);
        const QString at = isoLocal(QDateTime::currentDateTime());
        sales.saveTransactionBundleFromRemote(TransactionBundle::fromMap(
            {{"transaction", QVariantMap{{"id", id},
                                         {"invoice_number", QStringLiteral("SI-STORM-%1").arg(sold)},
                                         {"status", "completed"},
                                         {"cashier_id", "u-storm"},
                                         {"payment_method", "Cash"},
                                         {"subtotal", 55.0},
                                         {"grand_total", 55.0},
                                         {"created_at", at},
                                         {"updated_at", at},
                                         {"device_id", session.getOrCreateDeviceId()}}},
             {"items", QVariantList{QVariantMap{{"id", id + QStringLiteral("-l0")},
                                                {"transaction_id", id},
                                                {"product_id", "p1"},
                                                {"product_name", "Product 1"},
                                                {"quantity", 1},
                                                {"price", 55.0},
                                                {"total", 55.0}}}},
             {"payment",
              QVariantMap{{"id", "pay-" + id}, {"transaction_id", id}, {"method", "Cash"}, {"amount", 55.0}}}}));
        db.execute(QStringLiteral("UPDATE transactions SET sync_status = 'local' WHERE id = ?"), {id});
        QElapsedTimer timer;
        timer.start();
        const LocalHostSendReport report = bench::turnedUntilResult(
            calls->client().submitPendingTransactionsToHost(QStringLiteral("127.0.0.1"), port));
        const double ms = timer.nsecsElapsed() / 1e6;
        return report.complete() && report.sent >= 1 ? ms : -1;
    }
};

// What the probes saw in one stretch of time (milliseconds of each answer).
struct Probed {
    std::vector<double> pings, signIns, syncs;
    int unanswered = 0;
    double firstPing = -1;
    int fdsMax = 0;
    static double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    double max() const { return std::max({maxOf(pings), maxOf(signIns), maxOf(syncs)}); }
    double pingP95() const {
        if (pings.empty()) return 0;
        std::vector<double> sorted = pings;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.95))];
    }
};

// Pings every 250 ms and a sign-in and "Sync Host" every 3 s for `ms`;
// `atTwoSeconds` runs once 2 s in.
void probeFor(int ms, bench::HostProcess& host, StormCounter& counter, Probed& out,
              const std::function<void()>& atTwoSeconds = {}) {
    QElapsedTimer stretch;
    stretch.start();
    qint64 nextCounter = 0;
    bool twoSecondsDone = !atTwoSeconds;
    const auto keep = [&out](std::vector<double>& into, double took) {
        if (took < 0)
            ++out.unanswered;
        else
            into.push_back(took);
    };
    bool first = true;
    while (stretch.elapsed() < ms) {
        const qint64 tick = stretch.elapsed();
        const double ping = pingFrom(kPingAddress, host.port);
        if (std::exchange(first, false)) out.firstPing = ping;
        keep(out.pings, ping);
        if (stretch.elapsed() >= nextCounter) {
            nextCounter += 3000;
            keep(out.signIns, counter.signIn());
            keep(out.syncs, counter.syncHost());
        }
        out.fdsMax = std::max(out.fdsMax, openFilesOf(host.pid()));
        if (!twoSecondsDone && stretch.elapsed() >= 2000) {
            twoSecondsDone = true;
            atTwoSeconds();
        }
        while (stretch.elapsed() < tick + 250 && stretch.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

void runStorm(benchmark::State& state, Storm::Plan plan, int stormMs) {
    // The storm's own connections need more files than the host may hold.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir dir;
    const QString hostDb = QDir(dir.path()).filePath(QStringLiteral("host.db"));
    bench::HostProcess host;
    if (!makeStormHostDatabase(hostDb) ||
        !host.start(hostDb, dir.path(), {QStringLiteral("--open-files"), QStringLiteral("1024")})) {
        state.SkipWithError("the host process did not start (is qpos_bench_local_host built?)");
        return;
    }
    StormCounter counter(host.port, host.fingerprint);
    if (counter.signIn() < 0) {
        state.SkipWithError("the host refused the counter's sign-in");
        return;
    }
    plan.port = host.port;
    for (auto _ : state) {
        Probed before, during, after;
        probeFor(3000, host, counter, before);
        const double rssStart = host.command("peak").value(1);
        StormCounts counts;
        const double cpuStart = cpuSecondsOf(host.pid());
        auto storm = std::make_unique<StormThread>(plan, counts);
        probeFor(stormMs, host, counter, during);
        storm->release();
        const double hostCpu = cpuSecondsOf(host.pid()) - cpuStart;
        int closeWait = -1;
        probeFor(10000, host, counter, after, [&] { closeWait = closeWaitOn(host.port); });
        const double rssEnd = host.command("peak").value(1);
        state.SetIterationTime(stormMs / 1000.0);
        state.counters["ping_max_ms"] = Probed::maxOf(during.pings);
        state.counters["ping_p95_ms"] = during.pingP95();
        state.counters["first_after_ms"] = after.firstPing;
        state.counters["after_max_ms"] = after.max();
        state.counters["sign_in_max_ms"] = std::max(Probed::maxOf(during.signIns), Probed::maxOf(after.signIns));
        state.counters["sync_max_ms"] = std::max(Probed::maxOf(during.syncs), Probed::maxOf(after.syncs));
        state.counters["unanswered"] = before.unanswered + during.unanswered + after.unanswered;
        state.counters["unanswered_after"] = after.unanswered;
        state.counters["close_wait"] = closeWait;
        state.counters["close_wait_end"] = closeWaitOn(host.port);
        state.counters["host_fds_max"] = std::max({before.fdsMax, during.fdsMax, after.fdsMax});
        state.counters["storm_connects"] = counts.connects.load();
        state.counters["storm_open_max"] = counts.openMax.load();
        state.counters["storm_past_tls_max"] = counts.pastTlsMax.load();
        state.counters["host_cpu_share"] = hostCpu / (stormMs / 1000.0);
        state.counters["host_rss_start_MiB"] = rssStart / 1024.0;
        state.counters["host_rss_added_MiB"] = (rssEnd - rssStart) / 1024.0;
    }
}

}  // namespace

static void BM_ShopHostSilentStorm(benchmark::State& state) {
    runStorm(state, Storm::Plan{.connections = 60, .trickle = false, .retryMs = 100}, 10000);
}
BENCHMARK(BM_ShopHostSilentStorm)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

static void BM_ShopHostTricklingStorm(benchmark::State& state) {
    runStorm(state, Storm::Plan{.connections = 1100, .trickle = true, .retryMs = 1000}, 45000);
}
BENCHMARK(BM_ShopHostTricklingStorm)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
