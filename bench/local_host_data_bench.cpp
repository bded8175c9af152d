// The local host's data routes over loopback HTTPS with the certificate
// pinned, the host in a process of its own (qpos_bench_local_host, built
// beside qpos_bench) so that host and client memory are measured apart. The
// host holds a shop of 10,000 products and 100,000 sales with their lines and
// payments, the newest 40 still in the kitchen (five of them unpaid open
// bills); built once into qpos_local_host_data_bench/ in the temporary folder
// (delete it to rebuild). Only the clients write, each into a fresh database.
//
// BM_LocalHostBootstrap10kProducts100kSales: a joined terminal's catalogue
//   import, request to imported (`LocalHostSignIn` asking the host, then
//   `LocalHostCatalogImport` listing the media to fetch and storing the
//   reply, as the application wires them). /0 on the machine as it is, /4
//   with four more cores kept busy (four spinning processes beside the two).
//   Targets: under 5 s (also at /4), the reply streamed, under 5 s of CPU
//   over both processes, under 300 MB of memory on each side. Counters: reply_MiB (the body's size), host_write_s (the
//   host writing the reply, measured apart before the run), reply_s (request
//   to the whole reply received, its sales stored on the way by the
//   receiver, and its media listed), store_s (the catalogue and settings
//   stored after that), client_cpu_s and host_cpu_s (each process's CPU time
//   over all its threads, the terminal's work left on the pool included),
//   cpu_s (their sum), host_peak_MiB and client_peak_MiB (each process's
//   resident high-water mark during the bootstrap), host_added_MiB and
//   client_added_MiB (that peak above the resident size at the start),
//   load_before and load_after (the machine's one-minute load). An import
//   that fails is reported with how long it ran and the host's figures. The
//   products carry no image files: each cached image would be one more
//   request of its own.
// BM_LocalHostBootstrapThreeImportsMemory: three such imports one after
//   another in this process, each by a new terminal. Target: each keeps
//   under 20 MiB resident once done. Counters: keptN_MiB (the resident size
//   after import N, its work on the pool done, above the size just before
//   it), peakN_MiB (its resident peak), kept_all_MiB (after all three, the
//   terminals gone, above the start), cpu_s (per import, both processes),
//   load_before and load_after.
// BM_LocalHostWriteBootstrapReply: the host's side of that import alone, in
//   this process: the data routes writing the whole reply for the same shop
//   to nowhere, its sales written ahead on the worker pool, the clock stood
//   still. Time: wall. Counters: cpu_s (the process's CPU time over all its
//   threads while writing one reply), main_cpu_s (the writing thread's, the
//   host's event loop in the app), head_s (wall time until the sales open:
//   the categories, brands and products, which a joining terminal waits for
//   before its first sale), reply_MiB, and reply_digest (the first 48 bits of
//   the reply's SHA-256: equal digests, equal bytes).
// BM_LocalHostSaleRowsFromText: the terminal's side of the sales alone, on
//   one thread: the host's 100,000 sale elements read into the rows they are
//   stored as, /0 straight from each element's text (as the receiver does),
//   /1 through a QJsonDocument of each and its records' rows. Counters:
//   us_per_sale (the thread's CPU time per sale), sales, load.
// BM_LocalHostKitchenPoll3Displays: three kitchen displays, each a thread with
//   its own database and session on the host, asking `GET /kds/orders`
//   through `fetchRemoteOrders` (their 3 s poll without the wait): /0 one
//   after another, /1 all three at once. Target: p95 under 20 ms. Counters:
//   p95_ms, mean_ms and max_ms of a single poll as the display sees it, and
//   host_route_ms (the host answering the route alone, no network),
//   cpu_p95_ms and cpu_mean_ms (a display thread's CPU for one poll) and
//   load (the machine's one-minute load average over the run). Before
//   the first poll the feed's statements are checked to read by index (the
//   open orders through idx_transactions_kitchen_open).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bench_host_process.h"
#include "bench_support.h"
#include "future_wait.h"
#include "local_db/app_database.h"
#include "local_db/read_connection.h"
#include "machine_load.h"
#include "platform/in_memory_secret_store.h"
#include "repositories/auth_session_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_catalog_import.h"
#include "services/local_host/local_host_data_routes.h"
#include "services/local_host/local_host_http.h"
#include "services/local_host/local_host_network.h"
#include "services/local_host/local_host_sales_json.h"
#include "services/local_host/local_host_sign_in.h"
#include "services/session_service.h"
#include "utils/background.h"
#include "utils/clock.h"
#include "utils/credentials.h"
#include "utils/json_member_stream.h"

using namespace qpos;

namespace {

constexpr int kHostProducts = 10000;
constexpr int kHostSales = 100000;
constexpr int kHostInKitchen = 40;
const QString kCashierPin = QStringLiteral("2580");
const QStringList kKitchenPins = {QStringLiteral("3691"), QStringLiteral("3692"), QStringLiteral("3693")};

struct HostShop {
    QString folder;    // the host's application-data folder
    QString database;  // its database
};

// The shop's rows, written by SQL that generates them (a few seconds).
void fillHostShop(AppDatabase& db) {
    db.transaction([&] {
        db.execute(
            QStringLiteral("INSERT INTO categories (id, name) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 29) SELECT 'cat-' || i, 'Category ' || i FROM n"));
        db.execute(
            QStringLiteral("INSERT INTO brands (id, name) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 59) SELECT 'brand-' || i, 'Brand ' || i FROM n"));
        db.execute(
            QStringLiteral(
                "INSERT INTO products (id, name, barcode, sku, category_id, category_name, brand_id, brand_name, "
                "unit, cost_price, selling_price, stock_qty, low_stock_level, image_path, has_variants, "
                "variant_options, variant_prices) "
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "SELECT printf('p-%05d', i), printf('Product %05d', i), printf('480%09d', i), printf('SKU-%05d', i), "
                "'cat-' || (i % 30), 'Category ' || (i % 30), 'brand-' || (i % 60), 'Brand ' || (i % 60), 'pc', "
                "10 + i % 90, round((10 + i % 90) * 1.3, 2), 500, 10, '', i % 10 = 0, "
                "CASE WHEN i % 10 = 0 THEN 'Small|Medium|Large' ELSE '' END, "
                "CASE WHEN i % 10 = 0 THEN '0|10|20' ELSE '' END FROM n"),
            {kHostProducts - 1});
        // Three tills; a sale every five minutes; the newest ones still in
        // the kitchen, every eighth of them an unpaid open bill.
        db.execute(
            QStringLiteral(
                "INSERT INTO transactions (id, invoice_number, branch_id, terminal_id, cashier_id, cashier_name, "
                "order_type, subtotal, discount_total, tax_total, grand_total, payment_method, payment_method_name, "
                "cash_received, change_amount, status, payment_status, sync_status, kitchen_status, "
                "kitchen_sent_at, kitchen_completed_at, shift_id, device_id, device_name, created_at, updated_at) "
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?), "
                "s AS (SELECT i, strftime('%Y-%m-%dT%H:%M:%S.000', '2025-01-01 07:00:00', '+' || (i * 300) || "
                "' seconds') AS at, (20 + i % 180) * 2 + 5 + i % 40 AS total, i >= ? AS kitchen, "
                "CASE WHEN i % 4 = 3 THEN 'GCash' ELSE 'Cash' END AS method FROM n) "
                "SELECT printf('sale-%06d', i), printf('SI-%07d', i), 'branch-1', printf('%03d', 1 + i % 3), "
                "'cashier-' || (i % 6), 'Cashier ' || (i % 6), CASE WHEN i % 3 = 0 THEN 'take_out' ELSE 'dine_in' END, "
                "total, 0, round(total * 12.0 / 112, 2), total, method, method, "
                "CASE WHEN method = 'Cash' THEN total + 20 ELSE total END, CASE WHEN method = 'Cash' THEN 20 ELSE 0 "
                "END, "
                "CASE WHEN kitchen AND i % 8 = 0 THEN 'unpaid' WHEN kitchen THEN 'completed' "
                "WHEN i % 100 = 8 THEN 'refunded' WHEN i % 100 = 9 THEN 'voided' ELSE 'completed' END, "
                "CASE WHEN kitchen AND i % 8 = 0 THEN 'unpaid' ELSE 'paid' END, 'synced', "
                "CASE WHEN NOT kitchen THEN 'completed' WHEN i % 3 = 0 THEN 'new' WHEN i % 3 = 1 THEN 'preparing' "
                "ELSE 'ready' END, at, CASE WHEN kitchen THEN NULL ELSE at END, 'shift-' || (i / 100), "
                "'till-' || (1 + i % 3), 'Till ' || (1 + i % 3), at, at FROM s"),
            {kHostSales - 1, kHostSales - kHostInKitchen});
        db.execute(QStringLiteral(
            "INSERT INTO transaction_items (id, transaction_id, product_id, product_name, category_id, category_name, "
            "sku, barcode, quantity, price, discount, total, unit_cost_snapshot) "
            "SELECT t.id || '-' || l.line, t.id, printf('p-%05d', p), printf('Product %05d', p), 'cat-' || (p % 30), "
            "'Category ' || (p % 30), printf('SKU-%05d', p), printf('480%09d', p), l.qty, l.price, 0, "
            "l.qty * l.price, round(l.price * 0.6, 2) FROM transactions t JOIN (SELECT rowid AS r, 1 AS line, 2 AS "
            "qty, "
            "20 + (rowid - 1) % 180 AS price, ((rowid - 1) * 7) % 10000 AS p FROM transactions UNION ALL "
            "SELECT rowid, 2, 1, 5 + (rowid - 1) % 40, ((rowid - 1) * 13 + 5) % 10000 FROM transactions) l "
            "ON l.r = t.rowid ORDER BY t.rowid, l.line"));
        db.execute(QStringLiteral(
            "INSERT INTO payments (id, transaction_id, method, amount, received_amount, change_amount, created_at, "
            "payment_method_name, paid_at, cashier_id) SELECT id || '-pay', id, payment_method, grand_total, "
            "cash_received, change_amount, created_at, payment_method_name, created_at, cashier_id "
            "FROM transactions WHERE status <> 'unpaid' ORDER BY rowid"));
        db.execute(
            QStringLiteral("UPDATE settings SET store_name = 'Bench Kitchen', enable_restaurant_features = 1, "
                           "enable_kitchen_display = 1, enable_order_display = 1"));
    });
    // The users the clients sign in as, their credentials in the production form.
    AuditTrailService audit(db);
    InMemoryAuthSessionStore sessionStore;
    const CredentialHasher hasher;
    UserRepository users(db, audit, sessionStore, hasher);
    const auto addUser = [&](const QString& username, const QString& role, const QString& pin) {
        User u;
        u.name = username;
        u.username = username;
        u.role = role;
        u.password = hasher.hashPassword(QStringLiteral("bench-password"));
        u.pinHash = hasher.hashPassword(pin);
        users.saveUserLocally(u);
    };
    // The joining terminal signs in as a manager: a cashier's catalogue
    // carries only the sales of its own device, a manager's every sale.
    addUser(QStringLiteral("bench-cashier"), QStringLiteral("manager"), kCashierPin);
    for (qsizetype i = 0; i < kKitchenPins.size(); ++i)
        addUser(QStringLiteral("bench-kitchen-%1").arg(i + 1), QStringLiteral("kitchen"), kKitchenPins.at(i));
    db.execute(QStringLiteral("ANALYZE"));
}

const HostShop& hostShop() {
    static const HostShop shop = [] {
        HostShop s;
        s.folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_local_host_data_bench"));
        QDir().mkpath(s.folder);
        s.database = QDir(s.folder).filePath(QStringLiteral("host_%1_%2_v1.db").arg(kHostProducts).arg(kHostSales));
        const QString ready = s.database + QStringLiteral(".ready");
        if (!QFile::exists(ready)) {
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(s.database + suffix);
            {
                AppDatabase db(s.database);
                db.initialize();
                fillHostShop(db);
            }
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return s;
    }();
    return shop;
}

// The host keeps its sessions across restarts: one left by an earlier run
// (a stopped one, or a bench whose displays stay signed in) would refuse
// every later sign-in of the same user as already active elsewhere. Called
// before each start of the host.
const HostShop& hostShopWithoutSessions() {
    const HostShop& shop = hostShop();
    AppDatabase db(shop.database);
    db.initialize();
    db.execute(QStringLiteral("DELETE FROM local_host_sessions"));
    return shop;
}

using bench::HostProcess;

double residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

// A session on the host for this PIN and device ("" when refused).
QString hostSession(const LocalHostHttp& http, int port, const QString& fingerprint, const QString& pin,
                    const QString& device) {
    LocalHostHttp::Request r;
    r.method = "POST";
    r.host = QStringLiteral("127.0.0.1");
    r.port = port;
    r.path = QStringLiteral("local/auth/login");
    r.pin = fingerprint;
    r.timeoutMs = 10000;
    r.jsonBody = QStringLiteral(R"({"pin":"%1","device_id":"%2","device_name":"Bench"})").arg(pin, device).toUtf8();
    const LocalHostAnswer a = bench::turnedUntilResult(http.send(r));
    return a.object.value(QStringLiteral("session")).toObject().value(QStringLiteral("session_token")).toString();
}

// A terminal joined to the host with nothing stored yet: its own database,
// session and cache folder, and the sign-in and import the application wires.
struct JoinedTerminal {
    QTemporaryDir dir;
    AppDatabase db{QDir(dir.path()).filePath(QStringLiteral("client.db"))};
    InMemorySecretStore secrets;
    SessionService session{secrets, QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))};
    AuditTrailService audit{db};
    InMemoryAuthSessionStore sessionStore;
    const CredentialHasher hasher;
    std::unique_ptr<UserRepository> users;
    std::unique_ptr<TransactionRepository> transactions;
    std::unique_ptr<LocalHostCatalogImport> import;
    std::unique_ptr<LocalHostSignIn> signIn;
    QElapsedTimer sinceRequest;
    QObject guard;  // the import's answers come while it lives
    double replySeconds = 0;
    double storeSeconds = 0;

    JoinedTerminal(const LocalHostHttp& http, const HostProcess& host) {
        db.initialize();
        users = std::make_unique<UserRepository>(db, audit, sessionStore, hasher);
        transactions = std::make_unique<TransactionRepository>(TransactionRepository::Dependencies{db});
        db.execute(QStringLiteral("UPDATE settings SET kds_connection_mode = 'local_network', "
                                  "kds_host_ip = '127.0.0.1', kds_port = ?, kds_local_host_enabled = 0"),
                   {host.port});
        LocalHostSignIn::pinFingerprint(session, host.fingerprint);
        const QString appData = dir.path();
        const int port = host.port;
        import = std::make_unique<LocalHostCatalogImport>(LocalHostCatalogImport::Dependencies{
            db, *transactions, session, http, [port] { return LocalHostTarget{QStringLiteral("127.0.0.1"), port};
    }
    , [appData] { return appData; }});
signIn = std::make_unique<LocalHostSignIn>(LocalHostSignIn::Dependencies{db, *users, session, http,
                                                                         [this](const QJsonObject& snapshot) {
                                                                             replySeconds =
                                                                                 sinceRequest.nsecsElapsed() / 1e9;
                                                                             QElapsedTimer timer;
                                                                             timer.start();
                                                                             import->store(snapshot);
                                                                             storeSeconds = timer.nsecsElapsed() / 1e9;
                                                                         },
                                                                         [this] { return import->receiver(); },
                                                                         {},
                                                                         [this](const QJsonObject& snapshot,
                                                                                QObject* guard) {
                                                                             return import->fetchMedia(snapshot, guard);
                                                                         }});
}  // namespace
int count(const QString& table) {
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).value(0).value("n").toInt();
}
}
;

// The plan of a statement, its detail lines joined.
QString queryPlan(QSqlDatabase& conn, const QString& sql) {
    QSqlQuery q(conn);
    if (!q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) return {};
    for (int i = 0; i < sql.count(QLatin1Char('?')); ++i) q.addBindValue(QStringLiteral("sale-000000"));
    if (!q.exec()) return {};
    QStringList details;
    while (q.next()) details << q.value(3).toString();
    return details.join(QStringLiteral("; "));
}

// Why the kitchen feed's statements would not read by index ("" when they do):
// the open orders from the partial kitchen index, then each order's sale,
// lines and first payment by its id.
QString kitchenFeedPlanFault(const QString& database) {
    const QString name = QStringLiteral("kitchen-plan-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString fault;
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(database);
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!conn.open()) return QStringLiteral("cannot open the host's database");
        const QString open =
            queryPlan(conn, QStringLiteral("SELECT * FROM transactions INDEXED BY idx_transactions_kitchen_open "
                                           "WHERE status IN ('completed', 'unpaid') AND kitchen_status <> 'completed' "
                                           "ORDER BY created_at ASC"));
        if (!open.contains(QLatin1String("idx_transactions_kitchen_open")) ||
            open.contains(QLatin1String("TEMP B-TREE")))
            fault = QStringLiteral("the open orders are not read from the kitchen index: ") + open;
        for (const QString& sql :
             {QStringLiteral("SELECT * FROM transactions WHERE id = ? LIMIT 1"),
              QStringLiteral("SELECT * FROM transaction_items WHERE transaction_id = ? ORDER BY rowid"),
              QStringLiteral("SELECT * FROM payments WHERE transaction_id = ? ORDER BY rowid LIMIT 1")}) {
            const QString plan = queryPlan(conn, sql);
            if (fault.isEmpty() &&
                (!plan.startsWith(QLatin1String("SEARCH")) || plan.contains(QLatin1String("TEMP B-TREE"))))
                fault = sql + QStringLiteral(" reads ") + plan;
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
    return fault;
}

// A kitchen display: a device of its own, so a thread of its own with its
// own database, session on the host and client calls. poll() asks it to
// fetch the orders once; wait() gives how long that took (ms, -1: failed).
class KitchenDisplay {
public:
    KitchenDisplay(const HostProcess& host, const QString& pin, const QString& folder)
        : thread_(QThread::create([this, port = host.port, fingerprint = host.fingerprint, pin, folder] {
              run(port, fingerprint, pin, folder);
          })) {
        thread_->start();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~KitchenDisplay() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_->wait();
    }
    bool signedIn() const { return signedIn_; }
    void poll() {
        {
            std::lock_guard lock(mutex_);
            asked_ = true;
            answered_ = false;
        }
        changed_.notify_all();
    }
    double wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return answered_; });
        return milliseconds_;
    }
    // The display thread's CPU time for the last poll (ms).
    double cpu() {
        std::lock_guard lock(mutex_);
        return cpuMilliseconds_;
    }

private:
    void run(int port, const QString& fingerprint, const QString& pin, const QString& folder) {
        AppDatabase db(QDir(folder).filePath(QStringLiteral("display.db")));
        db.initialize();
        AuditTrailService audit(db);
        InMemoryAuthSessionStore sessionStore;
        const CredentialHasher hasher;
        UserRepository users(db, audit, sessionStore, hasher);
        InMemorySecretStore secrets;
        SessionService session(secrets, QDir(folder).filePath(QStringLiteral("display.ini")));
        LocalHostHttp http;
        LocalHostSignIn::pinFingerprint(session, fingerprint);
        const QString token = hostSession(http, port, fingerprint, pin, session.getOrCreateDeviceId());
        session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));
        LocalHostNetwork calls(LocalHostNetwork::Dependencies{
            users, Clock::system(), QString(), nullptr, &http, QHostAddress(QHostAddress::LocalHost), {}, &session});
        {
            std::lock_guard lock(mutex_);
            signedIn_ = !token.isEmpty();
            ready_ = true;
        }
        changed_.notify_all();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return asked_ || stop_; });
                if (stop_) return;
                asked_ = false;
            }
            QEventLoop loop;
            QElapsedTimer timer;
            const double cpuAtStart = threadCpuMilliseconds();
            timer.start();
            double took = -1;
            calls.client()
                .fetchRemoteOrders(QStringLiteral("127.0.0.1"), port)
                .then(&loop, [&](QFuture<QList<TransactionBundle>> done) {
                    try {
                        if (done.result().size() == kHostInKitchen) took = timer.nsecsElapsed() / 1e6;
                    } catch (const std::exception&) {}
                    loop.quit();
                });
            loop.exec();
            const double cpuTook = threadCpuMilliseconds() - cpuAtStart;
            {
                std::lock_guard lock(mutex_);
                milliseconds_ = took;
                cpuMilliseconds_ = cpuTook;
                answered_ = true;
            }
            changed_.notify_all();
        }
    }

    std::unique_ptr<QThread> thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, signedIn_ = false, asked_ = false, answered_ = false, stop_ = false;
    double milliseconds_ = -1;
    double cpuMilliseconds_ = 0;

    static double threadCpuMilliseconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
};

}  // namespace

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What one import of the host's catalogue by a new terminal took.
struct ImportFigures {
    QString failure;  // why it did not import everything ("" when it did)
    double seconds = 0, replySeconds = 0, storeSeconds = 0;
    double clientCpu = 0, hostCpu = 0;  // each process's CPU time over all its threads
    double clientStartMiB = 0, clientPeakMiB = 0, clientAfterMiB = 0, hostStartMiB = 0, hostPeakMiB = 0;
};

// A new terminal signs in and imports the host's catalogue, request to
// imported; then the terminal's work left on the pool (freeing what the
// import held, copying the log into the file) is waited for before its CPU
// time and resident size are read. The terminal signs out of the host, so
// the next one can sign in as the same user.
ImportFigures importOnce(LocalHostHttp& http, HostProcess& host, const QList<double>& written) {
    ImportFigures f;

    JoinedTerminal client(http, host);
    const QString token =
        hostSession(http, host.port, host.fingerprint, kCashierPin, client.session.getOrCreateDeviceId());
    if (token.isEmpty()) {
        f.failure = QStringLiteral("the host refused the sign-in");
        return f;
    }
    client.session.saveBackendSession(token, QStringLiteral("2099-01-01T00:00:00.000"));
    host.command("reset");
    f.hostStartMiB = host.command("peak").value(1) / 1024.0;
    workerPool().waitForDone(30000);
    bench::resetPeakMemory();
    f.clientStartMiB = residentKiB() / 1024.0;
    const double clientCpu = processCpuSeconds();
    const double hostCpu = host.cpuSeconds();

    QElapsedTimer& timer = client.sinceRequest;
    timer.start();
    const Result<void> imported =
        bench::turnedUntilResult(client.signIn->syncCatalogFromConfiguredLocalHost(&client.guard));
    f.seconds = timer.nsecsElapsed() / 1e9;
    // What the import left for the event loop's next turn, then for the pool.
    QCoreApplication::processEvents();
    workerPool().waitForDone(30000);
    f.clientCpu = processCpuSeconds() - clientCpu;
    f.hostCpu = host.cpuSeconds() - hostCpu;
    f.clientPeakMiB = bench::peakMemoryKiB() / 1024.0;
    f.clientAfterMiB = residentKiB() / 1024.0;
    f.hostPeakMiB = host.command("peak").value(0) / 1024.0;
    f.replySeconds = client.replySeconds;
    f.storeSeconds = client.storeSeconds;
    if (!imported.isSuccess()) {
        // The figures of the host's side still tell where the time went.
        f.failure = imported.message() +
                    QStringLiteral(" [after %1 s; the host writes the %2 MiB reply in %3 s, its peak %4 MiB]")
                        .arg(f.seconds, 0, 'f', 1)
                        .arg(written.value(0) / (1024.0 * 1024.0), 0, 'f', 1)
                        .arg(written.value(1) / 1000.0, 0, 'f', 1)
                        .arg(f.hostPeakMiB, 0, 'f', 0);
    } else if (client.count(QStringLiteral("products")) != kHostProducts ||
               client.count(QStringLiteral("transactions")) != kHostSales ||
               client.count(QStringLiteral("transaction_items")) != 2 * kHostSales ||
               client.count(QStringLiteral("payments")) != kHostSales - kHostInKitchen / 8) {
        f.failure = QStringLiteral("the client did not store the whole catalogue");
    }
    // The next terminal signs in as the same cashier.
    LocalHostHttp::Request out;
    out.method = "POST";
    out.host = QStringLiteral("127.0.0.1");
    out.port = host.port;
    out.path = QStringLiteral("local/auth/logout");
    out.pin = host.fingerprint;
    out.jsonBody = QStringLiteral(R"({"username":"bench-cashier","device_id":"%1","session_token":"%2"})")
                       .arg(client.session.getOrCreateDeviceId(), token)
                       .toUtf8();
    bench::turnedUntilResult(http.send(out));
    return f;
}

}  // namespace

namespace {

// Processes that keep `count` cores busy while they live (Linux; elsewhere
// none), apart from this one so that its CPU time stays its own.
class BusyCores {
public:
    explicit BusyCores(int count) {
#ifdef __linux__
        const pid_t parent = getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // A run killed or crashed must not leave its spinners behind.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                for (;;) asm volatile("");
            }
            if (pid > 0) children_.push_back(pid);
        }
#else
        Q_UNUSED(count);
#endif
    }
    ~BusyCores() {
#ifdef __linux__
        for (const pid_t pid : children_) kill(pid, SIGKILL);
        for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
#endif
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
#ifdef __linux__
    std::vector<pid_t> children_;
#endif
};

}  // namespace

static void BM_LocalHostBootstrap10kProducts100kSales(benchmark::State& state) {
    const double load = bench::oneMinuteLoad();
    const HostShop& shop = hostShopWithoutSessions();
    HostProcess host;
    if (!host.start(shop.database, shop.folder)) {
        state.SkipWithError("the host process did not start (is qpos_bench_local_host built?)");
        return;
    }
    const QList<double> written = host.command("bootstrap");
    LocalHostHttp http;
    ImportFigures f;
    const BusyCores busy(int(state.range(0)));
    for (auto _ : state) {
        f = importOnce(http, host, written);
        state.SetIterationTime(f.seconds);
        if (!f.failure.isEmpty()) {
            state.SkipWithError(f.failure.toUtf8().constData());
            break;
        }
    }
    state.counters["reply_MiB"] = written.value(0) / (1024.0 * 1024.0);
    state.counters["host_write_s"] = written.value(1) / 1000.0;
    state.counters["reply_s"] = f.replySeconds;
    state.counters["store_s"] = f.storeSeconds;
    state.counters["client_cpu_s"] = f.clientCpu;
    state.counters["host_cpu_s"] = f.hostCpu;
    state.counters["cpu_s"] = f.clientCpu + f.hostCpu;
    state.counters["host_peak_MiB"] = f.hostPeakMiB;
    state.counters["host_added_MiB"] = f.hostPeakMiB - f.hostStartMiB;
    state.counters["client_peak_MiB"] = f.clientPeakMiB;
    state.counters["client_added_MiB"] = f.clientPeakMiB - f.clientStartMiB;
    state.counters["load_before"] = load;
    state.counters["load_after"] = bench::oneMinuteLoad();
}
BENCHMARK(BM_LocalHostBootstrap10kProducts100kSales)->Arg(0)->Arg(4)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Three terminals import the catalogue one after another in this process,
// each while the one before it is gone: what each keeps resident after its
// import (its work on the pool done, the terminal still open) above where it
// started, and each import's peak. Time: the three imports' wall time.
static void BM_LocalHostBootstrapThreeImportsMemory(benchmark::State& state) {
    const double load = bench::oneMinuteLoad();
    const HostShop& shop = hostShopWithoutSessions();
    HostProcess host;
    if (!host.start(shop.database, shop.folder)) {
        state.SkipWithError("the host process did not start (is qpos_bench_local_host built?)");
        return;
    }
    const QList<double> written = host.command("bootstrap");
    LocalHostHttp http;
    for (auto _ : state) {
        workerPool().waitForDone(30000);
        const double before = residentKiB() / 1024.0;
        double seconds = 0, cpu = 0;
        for (int i = 1; i <= 3; ++i) {
            const ImportFigures f = importOnce(http, host, written);
            if (!f.failure.isEmpty()) {
                state.SkipWithError(f.failure.toUtf8().constData());
                return;
            }
            seconds += f.seconds;
            cpu += f.clientCpu + f.hostCpu;
            const std::string n = std::to_string(i);
            state.counters["kept" + n + "_MiB"] = f.clientAfterMiB - f.clientStartMiB;
            state.counters["peak" + n + "_MiB"] = f.clientPeakMiB;
        }
        workerPool().waitForDone(30000);
        state.counters["kept_all_MiB"] = residentKiB() / 1024.0 - before;
        state.counters["cpu_s"] = cpu / 3;
        state.SetIterationTime(seconds);
    }
    state.counters["load_before"] = load;
    state.counters["load_after"] = bench::oneMinuteLoad();
}
BENCHMARK(BM_LocalHostBootstrapThreeImportsMemory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

namespace {

// Counts what is written, hashing it when asked, and keeps none of it.
class ReplySink : public QIODevice {
public:
    explicit ReplySink(bool digest) : digest_(digest) {
        open(QIODevice::WriteOnly);
        sinceOpen_.start();
    }
    qint64 written = 0;
    // Seconds from opening to the write that opened the sales.
    double headSeconds = -1;
    // The first 48 bits of the SHA-256 of what was written, as a number.
    double digest() const {
        const QByteArray sum = hash_.result();
        double d = 0;
        for (int i = 0; i < 6; ++i) d = d * 256 + double(static_cast<unsigned char>(sum.at(i)));
        return d;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (digest_) hash_.addData(QByteArrayView(data, len));
        if (headSeconds < 0 && QByteArrayView(data, len).contains("\"transactions\":["))
            headSeconds = sinceOpen_.nsecsElapsed() / 1e9;
        written += len;
        return len;
    }

private:
    bool digest_;
    mutable QCryptographicHash hash_{QCryptographicHash::Sha256};
    QElapsedTimer sinceOpen_;
};

}  // namespace

static void BM_LocalHostWriteBootstrapReply(benchmark::State& state) {
    const HostShop& shop = hostShop();
    AppDatabase db(shop.database);
    db.initialize();
    AuditTrailService audit(db);
    TransactionRepository transactions(TransactionRepository::Dependencies{db});
    CashierShiftRepository shifts(CashierShiftRepository::Dependencies{
        db, audit, [] { return QStringLiteral("bench-host-device"); }, [] { return QStringLiteral("Host"); }});
    LocalHostDataAccess access;
    access.db = &db;
    access.transactions = &transactions;
    access.shifts = &shifts;
    access.deviceId = [] { return QStringLiteral("bench-host-device"); };
    access.appDataFolder = [folder = shop.folder] { return folder; };
    const FakeClock clock;
    LocalHostDataRoutes routes(std::move(access), clock, [] { return QStringLiteral("https://127.0.0.1:1"); });
    // The digest from a reply of its own, so the hashing is not measured.
    ReplySink hashed(true);
    routes.writeBootstrap(hashed);
    double cpuSeconds = 0, mainCpuSeconds = 0, headSeconds = 0;
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    for (auto _ : state) {
        ReplySink out(false);
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu = std::clock();
        const double mainCpu = threadCpu();
        routes.writeBootstrap(out);
        mainCpuSeconds += threadCpu() - mainCpu;
        cpuSeconds += double(std::clock() - cpu) / CLOCKS_PER_SEC;
        headSeconds += out.headSeconds;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (out.written != hashed.written) state.SkipWithError("the replies differ in size");
    }
    state.counters["cpu_s"] = cpuSeconds / double(state.iterations());
    state.counters["main_cpu_s"] = mainCpuSeconds / double(state.iterations());
    state.counters["head_s"] = headSeconds / double(state.iterations());
    state.counters["reply_MiB"] = double(hashed.written) / (1024.0 * 1024.0);
    state.counters["reply_digest"] = hashed.digest();
}
BENCHMARK(BM_LocalHostWriteBootstrapReply)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

namespace {

// The sale elements of the host's reply, each as its own JSON text, as a
// joining terminal's receiver meets them (built once).
const QList<QByteArray>& hostSaleTexts() {
    static const QList<QByteArray> texts = [] {
        const HostShop& shop = hostShop();
        AppDatabase db(shop.database);
        db.initialize();
        ReadConnection connection(db);
        QStringList ids;
        for (const QVariantMap& row : db.rawQuery(QStringLiteral("SELECT id FROM transactions ORDER BY rowid")))
            ids << row.value(QStringLiteral("id")).toString();
        const FakeClock clock;
        QList<QByteArray> out;
        out.reserve(ids.size());
        JsonMemberStream stream({QStringLiteral("transactions")}, {},
                                [&](const QString&, const QByteArray& text) { out << QByteArray(text); });
        stream.feed("{\"transactions\":[", 17);
        for (qsizetype at = 0; at < ids.size(); at += 1000) {
            if (at > 0) stream.feed(",", 1);
            const QByteArray slice = writeSaleBundlesJson(connection, ids.mid(at, 1000), &clock);
            stream.feed(slice.constData(), slice.size());
        }
        stream.feed("]}", 2);
        return out;
    }();
    return texts;
}

}  // namespace

// A joining terminal reading the host's 100,000 sale elements into the rows
// it stores, on one thread: /0 straight from each element's text, /1 through
// a QJsonDocument of each and its records' rows (as before). Counters:
// us_per_sale (this thread's CPU time per sale), sales (read into rows),
// load (the machine's one-minute load).
static void BM_LocalHostSaleRowsFromText(benchmark::State& state) {
    const QList<QByteArray>& texts = hostSaleTexts();
    const bool throughTree = state.range(0) == 1;
    qsizetype read = 0;
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    double cpu = 0;
    for (auto _ : state) {
        read = 0;
        const double started = threadCpu();
        QList<TransactionRepository::PreparedRemoteSale> batch;
        ReceivedSaleBoundRows bound;
        ReceivedSaleRows rows;
        for (const QByteArray& text : texts) {
            if (throughTree) {
                const QJsonObject element = QJsonDocument::fromJson(text).object();
                if (readSaleRows(element, rows) != SaleElement::Rows) continue;
                batch << TransactionRepository::prepareRemoteSale(std::move(rows.sale), std::move(rows.payment),
                                                                  std::move(rows.lines));
            } else {
                if (readSaleText(text, bound) != SaleElement::Rows) continue;
                batch << TransactionRepository::prepareRemoteSale(std::move(bound.sale), std::move(bound.payment),
                                                                  std::move(bound.lines));
            }
            ++read;
            // Let go a batch at a time, as the import does.
            if (batch.size() == 500) batch.clear();
        }
        batch.clear();
        cpu += threadCpu() - started;
    }
    if (read != kHostSales) state.SkipWithError("not every sale was read into rows");
    state.counters["sales"] = double(read);
    state.counters["us_per_sale"] = cpu * 1e6 / (double(read) * double(state.iterations()));
    state.counters["load"] = bench::oneMinuteLoad();
}
BENCHMARK(BM_LocalHostSaleRowsFromText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_LocalHostKitchenPoll3Displays(benchmark::State& state) {
    const HostShop& shop = hostShopWithoutSessions();
    if (const QString fault = kitchenFeedPlanFault(shop.database); !fault.isEmpty()) {
        state.SkipWithError(fault.toUtf8().constData());
        return;
    }
    HostProcess host;
    if (!host.start(shop.database, shop.folder)) {
        state.SkipWithError("the host process did not start (is qpos_bench_local_host built?)");
        return;
    }
    const QList<double> answered = host.command("kitchen");
    QTemporaryDir dir;
    std::vector<std::unique_ptr<KitchenDisplay>> displays;
    for (qsizetype i = 0; i < kKitchenPins.size(); ++i) {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("display-%1").arg(i + 1));
        QDir().mkpath(folder);
        displays.push_back(std::make_unique<KitchenDisplay>(host, kKitchenPins.at(i), folder));
        if (!displays.back()->signedIn()) {
            state.SkipWithError("the host refused a display's sign-in");
            return;
        }
    }

    const bool together = state.range(0) == 1;
    std::vector<double> polls;
    std::vector<double> cpus;
    bool failed = false;
    const double loadAtStart = bench::oneMinuteLoad();
    for (auto _ : state) {
        if (together) {
            for (auto& d : displays) d->poll();
            for (auto& d : displays) polls.push_back(d->wait());
            for (auto& d : displays) cpus.push_back(d->cpu());
        } else {
            for (auto& d : displays) {
                d->poll();
                polls.push_back(d->wait());
                cpus.push_back(d->cpu());
            }
        }
    }
    state.counters["load"] = (loadAtStart + bench::oneMinuteLoad()) / 2;
    for (double ms : polls) failed = failed || ms < 0;
    if (failed) state.SkipWithError("a poll did not answer the 40 orders in the kitchen");
    std::sort(polls.begin(), polls.end());
    if (!polls.empty()) {
        state.counters["p95_ms"] = polls.at(static_cast<size_t>(0.95 * (polls.size() - 1)));
        state.counters["mean_ms"] = std::accumulate(polls.begin(), polls.end(), 0.0) / polls.size();
        state.counters["max_ms"] = polls.back();
        state.counters["polls"] = static_cast<double>(polls.size());
        state.counters["host_route_ms"] = answered.value(1);
        std::sort(cpus.begin(), cpus.end());
        state.counters["cpu_p95_ms"] = cpus.at(static_cast<size_t>(0.95 * (cpus.size() - 1)));
        state.counters["cpu_mean_ms"] = std::accumulate(cpus.begin(), cpus.end(), 0.0) / cpus.size();
    }
}
BENCHMARK(BM_LocalHostKitchenPoll3Displays)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond);
