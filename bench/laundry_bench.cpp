// The laundry module at the size of a busy shop's history: 50,000 stored
// orders (a hundred a day for 500 days, the last hundred today) with two
// stage usages each, 150 orders still on the board and one in 200 still
// owing. Targets: the board's once-a-minute rebuild (its columns, counts and
// tab lists from the held orders, the hide rule on the completed ones) under
// 30 ms; a claim ticket composed (visit count from the customer index, the
// recipe's priced supplies) under 5 ms; the view model's load (services, supplies with their branch
// stock, the board's open and recent orders, today's figures summed by the
// database, the SMS settings) and today's report alone under 200 ms; a stage
// move into washing with its recipe deduction from the branch under 20 ms; a
// page of the history sheet under 10 ms however deep.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "local_db/app_database.h"
#include "models/laundry_models.h"
#include "repositories/laundry_repository.h"
#include "utils/clock.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_ticket.h"
#include "viewmodels/laundry_viewmodel.h"

using namespace qpos;

namespace {

constexpr int kOrders = 50000;
constexpr int kPerDay = 100;
constexpr int kOnBoard = 150;

struct LaundryShop {
    LaundryShop() {
        qputenv("APPDATA", dir.path().toUtf8());
        db = std::make_unique<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("laundry.db")));
        db->initialize();
        db->repairSchema();
        repo = std::make_unique<LaundryRepository>(LaundryRepository::Dependencies{*db});
        fill();
        repo->ensureSeeded();
        vm = std::make_unique<LaundryViewModel>(*repo, &user);
    }

    void fill() {
        QSqlDatabase& conn = db->instance().connection();
        const QString branch =
            db->instance().scalar(QStringLiteral("SELECT id FROM branches WHERE status = 'active' LIMIT 1")).toString();
        db->transaction([&] {
            const QStringList supplies = {"det", "fab", "bag"};
            const QStringList names = {"Liquid Detergent", "Fabcon", "Plastic Bag"};
            for (int s = 0; s < supplies.size(); ++s) {
                db->execute(QStringLiteral("INSERT INTO laundry_supplies (id, name, unit, stock_qty, low_stock_level, "
                                           "cost_per_unit) VALUES (?, ?, 'ml', 1e9, 100, 0.5)"),
                            {supplies[s], names[s]});
                db->execute(
                    QStringLiteral("INSERT INTO module_branch_inventory_balances (id, branch_id, resource_type, "
                                   "resource_id, quantity, low_stock_level, is_active, version, sync_status, "
                                   "updated_at) VALUES (?, ?, 'laundry_supply', ?, 1e9, 0, 1, 1, 'synced', '')"),
                    {QStringLiteral("laundry_supply:%1:%2").arg(supplies[s], branch), branch, supplies[s]});
            }
            for (const QString& service : {QStringLiteral("wash"), QStringLiteral("dry"), QStringLiteral("press")}) {
                db->execute(QStringLiteral("INSERT INTO laundry_services (id, name, price) VALUES (?, ?, 50)"),
                            {service, service});
                LaundryRecipeItem line;
                line.productId = service;
                for (const auto& [supply, basis, stage] :
                     {std::tuple{"det", "per_kilo", "washing"}, std::tuple{"fab", "per_kilo", "washing"},
                      std::tuple{"bag", "per_order", "ready"}}) {
                    line.id = service + QLatin1Char('-') + QLatin1String(supply);
                    line.supplyId = QLatin1String(supply);
                    line.quantityPerUnit = 20;
                    line.usageBasis = QLatin1String(basis);
                    line.stage = QLatin1String(stage);
                    db->insert(QStringLiteral("laundry_recipes"), line.toMap(), AppDatabase::Conflict::Abort);
                }
            }

            const QDateTime today(QDate::currentDate(), QTime(7, 0));
            const QVariantMap shape = LaundryOrder{}.toMap();
            const QStringList columns = shape.keys();
            bench::Insert order(conn, QStringLiteral("laundry_orders"), columns);
            bench::Insert log(conn, QStringLiteral("laundry_supply_logs"),
                              {"id", "order_id", "supply_id", "supply_name", "type", "quantity", "unit", "note",
                               "created_at", "cost", "source_type", "source_id", "stage"});
            for (int i = 0; i < kOrders; ++i) {
                const int daysBack = (kOrders - 1 - i) / kPerDay;
                const QDateTime created = today.addDays(-daysBack).addSecs(qint64(i % kPerDay) * 300);
                LaundryOrder o;
                o.id = QStringLiteral("order-%1").arg(i, 6, 10, QLatin1Char('0'));
                o.orderNumber = QStringLiteral("L-%1").arg(i, 8, 10, QLatin1Char('0'));
                o.customerName = QStringLiteral("Customer %1").arg(i % 700);
                o.customerId = QStringLiteral("cust-%1").arg(i % 700);
                o.serviceId = QStringLiteral("wash");
                o.serviceName = QStringLiteral("wash");
                o.quantity = o.kilos = 3 + (i % 5);
                o.rate = 50;
                o.subtotal = o.total = o.quantity * 50;
                o.createdAt = LocalTimestamp(created).toIso();
                const bool open = i >= kOrders - kOnBoard;
                const bool owing = !open && i % 200 == 0;
                o.paidAmount = owing ? o.total / 2 : o.total;
                o.balance = o.total - o.paidAmount;
                o.paymentStatus = owing ? QStringLiteral("partial") : QStringLiteral("paid");
                if (open) {
                    o.status = QStringList{"new", "washing", "drying", "folding", "ready"}.at(i % 5);
                } else {
                    o.status = i % 50 == 0 ? QStringLiteral("cancelled") : QStringLiteral("completed");
                    o.completedAt = LocalTimestamp(created.addDays(1)).toIso();
                }
                const QVariantMap row = o.toMap();
                QVariantList values;
                for (const QString& c : columns) values << row.value(c);
                order.run(values);
                for (const auto& [supply, name] : {std::pair{"det", "Liquid Detergent"}, std::pair{"fab", "Fabcon"}})
                    log.run({o.id + QLatin1Char('-') + QLatin1String(supply), o.id, QLatin1String(supply),
                             QLatin1String(name), QStringLiteral("order_usage"), 80.0, QStringLiteral("ml"),
                             QStringLiteral("Laundry stage usage"), o.createdAt, 40.0, QStringLiteral("service_recipe"),
                             QStringLiteral("wash-") + QLatin1String(supply), QStringLiteral("washing")});
            }
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<LaundryRepository> repo;
    bench::AllRights user;
    std::unique_ptr<LaundryViewModel> vm;
};

LaundryShop& shop() {
    static LaundryShop made;
    return made;
}

}  // namespace

static void BM_LaundryLoad(benchmark::State& state) {
    LaundryShop& s = shop();
    for (auto _ : state) {
        s.vm->load();
        benchmark::DoNotOptimize(s.vm->orders().size());
    }
    state.counters["stored"] = kOrders;
    state.counters["board"] = double(s.vm->orders().size());
}
BENCHMARK(BM_LaundryLoad)->Unit(benchmark::kMillisecond);

static void BM_LaundryTodayReport(benchmark::State& state) {
    LaundryShop& s = shop();
    int orders = 0;
    for (auto _ : state) orders = s.repo->getTodayReport().orderCount;
    state.counters["stored"] = kOrders;
    state.counters["today"] = orders;
}
BENCHMARK(BM_LaundryTodayReport)->Unit(benchmark::kMillisecond);

// A new order moved into washing: its two washing recipe lines taken from the
// branch balance, logged, and the order written, in one transaction.
static void BM_LaundryStageMove(benchmark::State& state) {
    LaundryShop& s = shop();
    const LaundryService wash = LaundryService::fromMap(
        s.db->rawQuery(QStringLiteral("SELECT * FROM laundry_services WHERE id = 'wash'")).first());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LaundryOrder o;
        o.id = QStringLiteral("move-%1").arg(n++);
        o.orderNumber = QStringLiteral("M-%1").arg(n);
        o.quantity = 4.2;
        o.status = QStringLiteral("new");
        s.repo->createOrder(o, wash);
        state.ResumeTiming();
        if (s.repo->updateOrderStatus(o.id, QStringLiteral("washing"))) state.SkipWithError("move refused");
    }
    state.counters["stored"] = kOrders;
}
BENCHMARK(BM_LaundryStageMove)->Unit(benchmark::kMillisecond);

// The laundry screen's once-a-minute rebuild: the board's columns and
// counts, the five tab lists and the hide rule over the orders the view model
// holds (the board's, never the whole history).
static void BM_LaundryBoardRebuild(benchmark::State& state) {
    LaundryShop& s = shop();
    s.vm->load();
    const QList<LaundryOrder>& held = s.vm->orders();
    const int minutes = s.vm->smsSettings().completedAutoRemoveMinutes;
    std::size_t shown = 0;
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        const laundry_board::BoardModel board = laundry_board::boardModel(held, minutes, now);
        shown = 0;
        for (const auto& column : board.columns) shown += column.size();
        for (const laundry_board::Tab& tab : laundry_board::tabs())
            shown += laundry_board::ordersForTab(held, tab.key, minutes, now).size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["stored"] = kOrders;
    state.counters["held"] = double(held.size());
}
BENCHMARK(BM_LaundryBoardRebuild)->Unit(benchmark::kMillisecond);

// A claim stub composed for a returning customer: the visit count from one
// indexed count, the service recipe and the supplies' costs.
static void BM_LaundryTicketCompose(benchmark::State& state) {
    LaundryShop& s = shop();
    s.vm->load();
    LaundryTicketPrinter::Dependencies deps;
    deps.settings = [] { return std::optional<StoreSettings>(StoreSettings{}); };
    deps.recipe = [&s](const QString& id) { return s.vm->getRecipe(id); };
    deps.supplies = [&s] { return s.vm->supplies(); };
    deps.visitCount = [&s](const QString& id) { return s.repo->customerOrderCount(id); };
    deps.saleTime = [&s](const QString& id) { return s.repo->saleRecordedAt(id); };
    const LaundryTicketPrinter printer(deps);
    const LaundryOrder order = s.vm->orders().first();
    for (auto _ : state) {
        const auto lines = printer.compose(order, false);
        benchmark::DoNotOptimize(lines);
    }
    const int visits = s.repo->customerOrderCount(order.customerId);
    state.counters["stored"] = kOrders;
    state.counters["visits"] = visits;
}
BENCHMARK(BM_LaundryTicketCompose)->Unit(benchmark::kMillisecond);

// One page (50 orders) of the history sheet: /0 the newest completed, /1 the
// completed after 20,000 already listed, /2 the newest cancelled (one order
// in fifty), /3 the cancelled after 800 listed. Keyset paging: a deep page
// costs what the first one does.
static void BM_LaundryHistoryPage(benchmark::State& state) {
    LaundryShop& s = shop();
    const bool completed = state.range(0) < 2;
    const LaundryHistoryGroup group = completed ? LaundryHistoryGroup::completed : LaundryHistoryGroup::cancelled;
    const int skip = state.range(0) == 1 ? 20000 : (state.range(0) == 3 ? 800 : 0);
    std::optional<LaundryHistoryCursor> after;
    for (int listed = 0; listed < skip; listed += 50) after = s.repo->getOrderHistoryPage(group, after, 50).next;
    std::size_t read = 0;
    for (auto _ : state) {
        const LaundryHistoryPage page = s.repo->getOrderHistoryPage(group, after, 50);
        read = page.orders.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["stored"] = kOrders;
    state.counters["read"] = double(read);
}
BENCHMARK(BM_LaundryHistoryPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
