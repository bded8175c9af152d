// The X and Z readings of a busy day: 10,000 sales on the reading's day
// among the 350,000 stored sales of the sale fixture (copied once into
// qpos_readings_bench/ in the temporary folder; delete it to rebuild). Each
// Z-Reading run is undone afterwards, so every run locks the same day.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <memory>

#include "bench_support.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/reading_repository.h"
#include "repositories/reprint_counter.h"
#include "services/audit_trail_service.h"
#include "services/cash_drawer_service.h"
#include "services/compliance_configuration_service.h"
#include "services/x_reading_service.h"
#include "services/z_reading_service.h"
#include "utils/clock.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr int kDaySales = 10000;
const QString kDevice = QStringLiteral("bench-device");
const QString kCashier = QStringLiteral("bench-cashier");

// The day after the stored year, from 06:00, one sale every 5 seconds.
QDateTime readingDay() { return QDateTime(saleTime(kSales - 1).date().addDays(1), QTime(6, 0)); }

void addDay(AppDatabase& db) {
    QSqlDatabase& conn = db.instance().connection();
    db.transaction([&] {
        Insert sale(
            conn, QStringLiteral("transactions"),
            {"id", "invoice_number", "cashier_id", "cashier_name", "subtotal", "discount_total", "tax_total",
             "grand_total", "payment_method", "cash_received", "change_amount", "status", "created_at", "sync_status"});
        Insert item(conn, QStringLiteral("transaction_items"),
                    {"id", "transaction_id", "product_id", "product_name", "quantity", "price", "discount", "total"});
        Insert payment(conn, QStringLiteral("payments"),
                       {"id", "transaction_id", "method", "amount", "received_amount", "change_amount", "created_at"});
        Insert tax(conn, QStringLiteral("tax_breakdowns"),
                   {"id", "transaction_id", "vatable_sales", "vat_amount", "created_at", "updated_at"});
        const QStringList methods = {"Cash", "Cash", "GCash", "Card", "Maya", "Bank Transfer", "Utang / Credit"};
        for (int i = 0; i < kDaySales; ++i) {
            const QString id = QStringLiteral("day-%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString at = isoTimestamp(readingDay().addSecs(qint64(i) * 5));
            const double total = 50 + i % 300;
            const QString method = methods.at(i % methods.size());
            sale.run({id, QStringLiteral("SI-D%1").arg(i, 6, 10, QLatin1Char('0')), kCashier, QStringLiteral("Bench"),
                      total, 0, total * 12 / 112, total, method, total, 0,
                      i % 50 == 3 ? QStringLiteral("cancelled") : QStringLiteral("completed"), at,
                      QStringLiteral("local")});
            item.run({id + QStringLiteral("-1"), id, QStringLiteral("p"), QStringLiteral("P"), 2, total / 2, 0, total});
            payment.run({id + QStringLiteral("-pay"), id, method, total, total, 0, at});
            tax.run({id + QStringLiteral("-tax"), id, total / 1.12, total - total / 1.12, at, at});
        }
        db.execute(QStringLiteral("INSERT INTO invoice_series (id, branch_id, terminal_id, status, created_at, "
                                  "updated_at) VALUES ('bench-series', 'MAIN', ?, 'active', ?, ?)"),
                   {kDevice, isoTimestamp(readingDay()), isoTimestamp(readingDay())});
    });
}

AppDatabase& readingDatabase() {
    static std::unique_ptr<AppDatabase> db = [] {
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("qpos_readings_bench"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("readings_v1.db"));
        const QString ready = path + QStringLiteral(".ready");
        if (!QFile::exists(ready)) {
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
            // A consistent copy of the shared sale fixture, whatever else reads it.
            storedSales().execute(QStringLiteral("VACUUM INTO ?"), {path});
        }
        auto opened = std::make_unique<AppDatabase>(path);
        opened->initialize();
        opened->repairSchema();
        if (!QFile::exists(ready)) {
            addDay(*opened);
            opened->execute(QStringLiteral("ANALYZE"));
            QFile marker(ready);
            marker.open(QIODevice::WriteOnly);
        }
        return opened;
    }();
    return *db;
}

struct Undo {};

// The services over the reading database, the clock at the day's end.
struct Readings {
    Readings()
        : db(readingDatabase()),
          clock(QDateTime(readingDay().date(), QTime(23, 0))),
          audit(db),
          compliance(db, audit, [this] { return clock.nowDateTime(); }),
          drawer(CashDrawerService::Dependencies{db, audit, [] { return kDevice; }, [] { return kCashier; }, newUuidV4,
                                                 [this] { return clock.nowDateTime(); }}),
          shifts(CashierShiftRepository::Dependencies{.db = db,
                                                      .audit = audit,
                                                      .deviceId = [] { return kDevice; },
                                                      .deviceName = [] { return QStringLiteral("Bench Counter"); },
                                                      .now = [this] { return clock.nowDateTime(); }}),
          counter(db),
          readings(db, &counter) {
        ReadingServiceDependencies deps{db, readings, shifts, audit};
        deps.knownUserCan = [](const QString&, const QString&) { return std::optional<bool>(true); };
        deps.userRole = [](const QString&) { return QStringLiteral("owner"); };
        deps.configuration = [this] { return compliance.getConfiguration(); };
        deps.drawerSummary = [this](const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                    const QString& shiftId) { return drawer.summary(from, to, shiftId); };
        deps.deviceId = [] { return kDevice; };
        deps.deviceName = [] { return QStringLiteral("Bench Counter"); };
        deps.clock = &clock;
        x = std::make_unique<XReadingService>(deps);
        z = std::make_unique<ZReadingService>(deps);
    }

    AppDatabase& db;
    FakeClock clock;
    AuditTrailService audit;
    ComplianceConfigurationService compliance;
    CashDrawerService drawer;
    CashierShiftRepository shifts;
    StoredReprintCounter counter;
    ReadingRepository readings;
    std::unique_ptr<XReadingService> x;
    std::unique_ptr<ZReadingService> z;
};

Readings& readingServices() {
    static Readings r;
    return r;
}

// Runs fn inside a transaction that is rolled back afterwards, outside the timing.
template <typename F>
void undone(benchmark::State& state, Readings& r, F&& fn) {
    try {
        r.db.transaction([&] {
            fn();
            state.PauseTiming();
            throw Undo{};
        });
    } catch (const Undo&) {}
    state.ResumeTiming();
}

// The cashier's shift opened just before the day's first sale, outside the
// timing; the clock then stands at the day's end.
CashierShift dayShift(benchmark::State& state, Readings& r) {
    state.PauseTiming();
    r.clock.set(readingDay().addSecs(-60));
    const CashierShift shift = r.shifts.openShift(QStringLiteral("Bench"), kCashier, std::nullopt, {}, 1000);
    r.clock.set(QDateTime(readingDay().date(), QTime(23, 0)));
    state.ResumeTiming();
    return shift;
}

static void BM_XReadingOfABusyDay(benchmark::State& state) {
    Readings& r = readingServices();
    int counted = 0;
    for (auto _ : state)
        undone(state, r, [&] { counted = r.x->generate(kCashier, QStringLiteral("Bench")).transactionCount; });
    state.counters["sales"] = counted;
}
BENCHMARK(BM_XReadingOfABusyDay)->Unit(benchmark::kMillisecond);

// The day's sales as the counter leaves them: linked to the shift, whose
// totals each sale kept (here counted once at the day's end), outside the
// timing.
void ringThroughShift(benchmark::State& state, Readings& r, const CashierShift& shift) {
    state.PauseTiming();
    r.db.execute(QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ? WHERE created_at >= ? "
                                "AND id LIKE 'day-%'"),
                 {shift.id, kDevice, isoTimestamp(readingDay())});
    r.shifts.refreshShiftTotals(shift);
    state.ResumeTiming();
}

}  // namespace

// The Z-Reading of the busy day: its sales rung through the shift, so the
// shift's kept totals are read as stored (0), or stored before the shift and
// not linked to it, so the Z counts the shift's totals from every sale (1).
static void BM_ZReadingOfABusyDay(benchmark::State& state) {
    Readings& r = readingServices();
    int locked = 0;
    for (auto _ : state) {
        undone(state, r, [&] {
            const CashierShift shift = dayShift(state, r);
            if (state.range(0) == 0) ringThroughShift(state, r, shift);
            locked = r.z->generate(QStringLiteral("bench-owner"), QStringLiteral("Owner"), shift.id, 5000).invoiceCount;
        });
    }
    state.counters["locked"] = locked;
}
BENCHMARK(BM_ZReadingOfABusyDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shift's totals the Z-Reading reads over the busy day (its sales not
// linked to the shift, so every one is matched by cashier and time): summed
// by SQL as the readings now count them (0), and counted row by row from
// full rows as before (1).
static void BM_ZReadingShiftTotalsOfABusyDay(benchmark::State& state) {
    Readings& r = readingServices();
    int counted = 0;
    for (auto _ : state) {
        undone(state, r, [&] {
            const CashierShift shift = dayShift(state, r);
            counted = state.range(0) == 0 ? r.shifts.refreshShiftTotals(shift).transactionCount
                                          : r.shifts.countedByRow(shift).transactionCount;
        });
    }
    state.counters["sales"] = counted;
}
BENCHMARK(BM_ZReadingShiftTotalsOfABusyDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
