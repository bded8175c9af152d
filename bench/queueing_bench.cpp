// The queueing module at the size of a busy terminal's history: 100,000 stored
// tickets (about a hundred days of a thousand tickets), 20,000 of them still
// waiting in every priority. Targets: creating a ticket (its number read from
// the day's range of the day-and-number index) and calling the next ticket
// (one index seek per priority) under 5 ms each; the screen's reload over 300
// tickets (seed check, services, counters and the 300 newest tickets turned
// into what the screen shows) under 50 ms. The reload is also timed over the
// 100,000 stored tickets: it reads the same 300 through the created_at index.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "local_db/app_database.h"
#include "models/queue_records.h"
#include "repositories/queueing_repository.h"
#include "utils/clock.h"
#include "viewmodels/queueing_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kStored = 100000;
constexpr int kWaiting = 20000;

struct QueueTerminal {
    explicit QueueTerminal(int tickets) {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("queueing.db")));
        db->initialize();
        db->repairSchema();
        repo = std::make_unique<QueueingRepository>(*db);
        repo->ensureSeedData();
        fill(tickets);
        queue = std::make_unique<QueueingViewModel>(*repo);
    }

    void fill(int tickets) {
        const QStringList services = {"Payments",     "Laundry", "Customer Service", "Repair",
                                      "Registration", "Pickup",  "Consultation",     "Release"};
        const QStringList priorities = queue_vocab::priorities();
        // The newest ticket a minute before now, the others 86.4 s apart before it.
        const LocalTimestamp last = Clock::system().now().addSecs(-60);
        QSqlDatabase& conn = db->instance().connection();
        const QVariantMap shape = QueueTicketRecord{}.toMap();
        const QStringList columns = shape.keys();
        db->transaction([&] {
            bench::Insert insert(conn, QStringLiteral("queue_tickets"), columns);
            for (int i = 0; i < tickets; ++i) {
                QueueTicketRecord t;
                t.id = QStringLiteral("bench-%1").arg(i);
                t.ticketNumber = QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0'));
                t.serviceName = services.at(i % services.size());
                t.priority = priorities.at((i / 7) % priorities.size());
                t.createdAt = last.addMSecs(-qint64(tickets - 1 - i) * 86400);
                t.updatedAt = t.createdAt;
                const bool waiting = tickets <= kWaiting || i >= tickets - kWaiting;
                t.status = waiting ? QStringLiteral("waiting") : QStringLiteral("completed");
                if (!waiting) {
                    t.servedAt = t.createdAt.addSecs(240);
                    t.completedAt = t.createdAt.addSecs(600);
                }
                const QVariantMap row = t.toMap();
                QVariantList values;
                for (const QString& c : columns) values << row.value(c);
                insert.run(values);
            }
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<QueueingRepository> repo;
    std::unique_ptr<QueueingViewModel> queue;
};

QueueTerminal& terminal(int tickets) {
    static std::map<int, std::unique_ptr<QueueTerminal>> made;
    auto& slot = made[tickets];
    if (!slot) slot = std::make_unique<QueueTerminal>(tickets);
    return *slot;
}

}  // namespace

static void BM_QueueCreateTicket(benchmark::State& state) {
    QueueTerminal& t = terminal(kStored);
    const QStringList services = {"Payments", "Pickup", "Customer Service"};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(t.repo->createTicket({}, {}, "Normal", services.at(i++ % 3)));
    state.counters["stored"] = kStored;
}
BENCHMARK(BM_QueueCreateTicket)->Unit(benchmark::kMillisecond);

static void BM_QueueCallNext(benchmark::State& state) {
    QueueTerminal& t = terminal(kStored);
    const QueueCounterRecord counter = t.repo->getCounters().first();
    int called = 0;
    for (auto _ : state) called += t.repo->callNext(counter).has_value() ? 1 : 0;
    state.counters["stored"] = kStored;
    state.counters["called"] = called;
}
BENCHMARK(BM_QueueCallNext)->Unit(benchmark::kMillisecond);

// Arg: the number of stored tickets.
static void BM_QueueScreenReload(benchmark::State& state) {
    QueueTerminal& t = terminal(int(state.range(0)));
    for (auto _ : state) {
        t.queue->load();
        benchmark::DoNotOptimize(t.queue->tickets().size());
    }
    state.counters["shown"] = double(t.queue->tickets().size());
}
BENCHMARK(BM_QueueScreenReload)->Arg(300)->Arg(kStored)->Unit(benchmark::kMillisecond);
