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
#include <benchmark/benchmark.h>

#include "laundry_year_fixture.h"
#include "utils/clock.h"
#include "viewmodels/laundry_board_rules.h"
#include "viewmodels/laundry_ticket.h"

using namespace qpos;
using namespace laundry_year;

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
