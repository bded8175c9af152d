// The local host of the data benchmarks, in a process of its own so that its
// memory is measured apart from the client's: a host terminal over the given
// database, serving on 127.0.0.1 (a free port) with its own self-signed
// certificate, as the application's host does.
//
//   qpos_bench_local_host <database> <application-data folder> [--open-files N]
//
// --open-files N: the process's open-file limit lowered to N first (the
// usual 1,024 of a desktop session, where the bench's own limit is higher).
// Prints "ready <port> <certificate SHA-256>" once it serves, then answers
// one line per command read from standard input:
//   reset      starts a new resident high-water mark      -> "ok"
//   peak       the high-water mark and current size (KiB) -> "<peak> <resident>"
//   bootstrap  writes the catalogue reply to nowhere      -> "<bytes> <milliseconds>"
//   kitchen    answers GET /kds/orders 20 times, no network -> "<orders> <mean ms> <mean CPU ms>"
// and stops when standard input closes.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaObject>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "local_db/app_database.h"
#include "platform/heap_limits.h"
#include "repositories/auth_session_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/transaction_repository.h"
#include "repositories/user_repository.h"
#include "services/audit_trail_service.h"
#include "services/local_host/local_host_network.h"
#include "services/role_permission_service.h"
#include "utils/clock.h"
#include "utils/credentials.h"

using namespace qpos;

namespace {

// Counts what is written and keeps none of it.
class CountingDevice : public QIODevice {
public:
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override {
        written += len;
        return len;
    }
};

double statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble();
    return 0;
}

void answer(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qpos::settleHeapLimits();  // as the application starts
    QCoreApplication app(argc, argv);
    // Each request would print a debug line.
    QLoggingCategory::setFilterRules(QStringLiteral("qpos.*.debug=false"));
    if (argc != 3 && !(argc == 5 && qstrcmp(argv[3], "--open-files") == 0)) {
        std::fprintf(stderr, "usage: qpos_bench_local_host <database> <application-data folder> [--open-files N]\n");
        return 2;
    }
    if (argc == 5) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = static_cast<rlim_t>(QByteArray(argv[4]).toLongLong());
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
            std::fprintf(stderr, "the open-file limit could not be set\n");
            return 2;
        }
    }
    const QString appData = QString::fromLocal8Bit(argv[2]);
    qputenv("APPDATA", appData.toUtf8());

    AppDatabase db(QString::fromLocal8Bit(argv[1]));
    db.initialize();
    AuditTrailService audit(db);
    InMemoryAuthSessionStore sessionStore;
    const CredentialHasher hasher;
    UserRepository users(db, audit, sessionStore, hasher);
    TransactionRepository transactions(TransactionRepository::Dependencies{db});
    CashierShiftRepository shifts(CashierShiftRepository::Dependencies{
        db, audit, [] { return QStringLiteral("bench-host-device"); }, [] { return QStringLiteral("Host"); }});
    LocalHostNetwork host(LocalHostNetwork::Dependencies{
        users, Clock::system(), QDir(appData).filePath(QStringLiteral("local_host_identity")), &audit, nullptr,
        QHostAddress(QHostAddress::LocalHost), [] { return QStringLiteral("127.0.0.1"); }});
    RolePermissionService roles(db, audit, hasher);
    LocalHostDataAccess access;
    access.db = &db;
    // As the application decides who may post sales: by the user's rights.
    access.may = [&roles](const QString& userId, const QString&, const QString& permission) {
        return roles.userCan(userId, permission);
    };
    access.transactions = &transactions;
    access.shifts = &shifts;
    access.deviceId = [] { return QStringLiteral("bench-host-device"); };
    access.appDataFolder = [appData] { return appData; };
    host.setDataAccess(std::move(access));
    host.server().startHost(0);
    if (!host.server().isRunning()) {
        std::fprintf(stderr, "the local host did not start\n");
        return 1;
    }
    answer("ready " + QByteArray::number(host.server().port()) + ' ' +
           host.server().certificateFingerprint().toLatin1());

    // Commands are read on a thread of their own and run on the event loop
    // the host answers on.
    std::thread reader([&app, &host] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray command = QByteArray::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(&app, [command, &host] {
                if (command == "reset") {
                    QFile refs(QStringLiteral("/proc/self/clear_refs"));
                    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
                    answer("ok");
                } else if (command == "peak") {
                    answer(QByteArray::number(statusKiB("VmHWM:")) + ' ' + QByteArray::number(statusKiB("VmRSS:")));
                } else if (command == "bootstrap") {
                    CountingDevice out;
                    QElapsedTimer timer;
                    timer.start();
                    host.server().dataRoutes().writeBootstrap(out);
                    answer(QByteArray::number(out.written) + ' ' + QByteArray::number(timer.elapsed()));
                } else if (command == "kitchen") {
                    LocalSession caller;
                    caller.username = QStringLiteral("bench-kitchen-1");
                    caller.role = QStringLiteral("kitchen");
                    constexpr int kRounds = 20;
                    QByteArray last;
                    QElapsedTimer timer;
                    timer.start();
                    const std::clock_t cpu = std::clock();
                    for (int i = 0; i < kRounds; ++i) {
                        const auto reply =
                            host.server().dataRoutes().route(QStringLiteral("GET"), QStringLiteral("/kds/orders"),
                                                             QStringLiteral("/kds/orders"), {}, caller);
                        if (!reply) break;
                        last = reply->json;  // the answer as it is sent
                    }
                    const double cpuMs = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC / kRounds;
                    const qsizetype orders =
                        QJsonDocument::fromJson(last).object().value(QStringLiteral("orders")).toArray().size();
                    answer(QByteArray::number(orders) + ' ' + QByteArray::number(timer.nsecsElapsed() / 1e6 / kRounds) +
                           ' ' + QByteArray::number(cpuMs));
                } else {
                    answer("unknown");
                }
            });
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit);
    });
    const int code = app.exec();
    reader.join();
    return code;
}
