// Work at the counter.
// - Adding a line and recomputing the totals of a 50-line cart (target: under
//   1 ms per change).
// - The whole checkout of a 10-line cash sale through PosViewModel::checkout
//   (rights, the active shift, the invoice number reservation, the sale with
//   its rows and stock) and its follow-ups (the link to the shift with its
//   totals, the catalogue reload), against a baseline that writes the same
//   rows with bare prepared statements (target: within 1.5 times the
//   baseline), all timed in the same iteration.
// - The sale's write, and the whole checkout, of a 10-line cash sale against
//   the floor: the same rows written with SQLite's own C API into a file of
//   the same schema and catalogue (sqlite_floor.h), one transaction (target:
//   the sale's write within 1.5 times the floor in CPU time), in the same
//   iteration, with the old QtSql baseline (BareWriter) beside them.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>

#include "platform/in_memory_secret_store.h"
#include "repositories/cashier_shift_repository.h"
#include "repositories/expiry_repository.h"
#include "repositories/product_image_store.h"
#include "repositories/product_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/settings_repository.h"
#include "repositories/transaction_repository.h"
#include "sale_bench_support.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "services/session_service.h"
#include "sqlite_floor.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "viewmodels/pos_viewmodel.h"
#include "viewmodels/product_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;

namespace {

constexpr int kCheckoutLines = 10;
const QString kCashier = QStringLiteral("u-bench");
const QString kDevice = QStringLiteral("device-bench");

void BM_AddToCartAndTotal50Lines(benchmark::State& state) {
    QList<Product> products;
    for (int i = 0; i < 50; ++i) {
        Product p;
        p.id = QStringLiteral("p%1").arg(i);
        p.name = p.id;
        p.sellingPrice = 10 + i;
        p.stockQty = 1e9;
        p.taxType = i % 3 == 0 ? QStringLiteral("vat_exempt") : QStringLiteral("vatable");
        products << p;
    }
    PosViewModel vm;
    for (const Product& p : products) vm.addToCartWithQuantity(p, 1);
    vm.setOrderDiscount(25);
    int i = 0;
    for (auto _ : state) {
        vm.addToCartWithQuantity(products.at(i++ % 50), 1);
        benchmark::DoNotOptimize(vm.total());
    }
}
BENCHMARK(BM_AddToCartAndTotal50Lines);

// A terminal as the application builds it, over the benchmark shop, with the
// cashier's shift open.
// withCatalog: the counter reads the catalogue the screens show, as the
// application wires it (the sold products are then patched by the
// catalogue's own follower, not reloaded by the counter).
struct Terminal {
    explicit Terminal(AppDatabase& db, bool withCatalog = false) : db(db) {
        shifts.openShift(QStringLiteral("Bench"), kCashier, {}, {}, 1000);
        PosViewModel::Dependencies deps;
        deps.products = &products;
        if (withCatalog) {
            catalog.loadProducts();
            deps.catalog = &catalog;
        }
        deps.settings = &settings;
        deps.shifts = &shifts;
        deps.recorder = &recorder;
        pos = std::make_unique<PosViewModel>(deps);
        pos->initialize();
    }
    AppDatabase& db;
    AuditTrailService audit{db};
    ProductImageStore images;
    ProductRepository products{{.db = db, .audit = audit, .images = images}};
    ProductViewModel catalog{products, nullptr};
    InMemorySecretStore secrets;
    SessionService session{secrets};
    SettingsRepository settings{db, session, audit};
    TransactionRepository sales{{.db = db}};
    OfflineComplianceService offline{{.db = db}};
    ExpiryRepository expiry{{.db = db}};
    InvoiceNumberService invoiceNumbers{{.db = db, .audit = &audit, .deviceId = [] { return kDevice; }}};
    SaleStockDeduction deduction{{.db = db, .expiry = expiry, .offline = offline, .deviceId = [] { return kDevice; }}};
    CustomerLedgerService ledger{{.db = db, .audit = audit}};
    SaleRecorder recorder{{.db = db,
                           .sales = sales,
                           .invoiceNumbers = invoiceNumbers,
                           .offline = offline,
                           .deduction = deduction,
                           .ledger = ledger,
                           .audit = audit,
                           .shifts = [this] { return &shifts; }}};
    CashierShiftRepository shifts{CashierShiftRepository::Dependencies{db, audit, [] { return kDevice; },
                                                                       [] { return QStringLiteral("Bench Counter"); }}};
    std::unique_ptr<PosViewModel> pos;
};

// The rows of a checkout with bare statements: what the cashier waits for
// (the number reservation: series counter, number log, series log; then the
// sale's own rows) and the follow-up (the link to the shift with its totals).
class BareCheckout {
public:
    explicit BareCheckout(AppDatabase& db) : writer_(db.databasePath()) {
        const QString at = QStringLiteral("2025-03-04T10:00:00.000");
        db.insert(QStringLiteral("cashier_shifts"),
                  {{QStringLiteral("id"), shiftId_},
                   {QStringLiteral("cashier_user_id"), kCashier},
                   {QStringLiteral("cashier_name"), QStringLiteral("Bench")},
                   {QStringLiteral("device_id"), kDevice},
                   {QStringLiteral("device_name"), QStringLiteral("Bench Counter")},
                   {QStringLiteral("opening_cash"), 1000},
                   {QStringLiteral("status"), QStringLiteral("open")},
                   {QStringLiteral("opened_at"), at},
                   {QStringLiteral("created_at"), at},
                   {QStringLiteral("updated_at"), at}},
                  AppDatabase::Conflict::Abort);
    }
    void write(const Sale& s, int n) {
        const QString& now = s.transaction.createdAt;
        writer_.writeAll(
            {{QStringLiteral("UPDATE invoice_series SET current_number = ?, updated_at = ? WHERE status = 'active'"),
              {n, now}},
             {QStringLiteral("INSERT INTO invoice_number_logs (id, invoice_number, series_id, log_date, terminal_id, "
                             "reason, status) VALUES (?, ?, 'default-series', ?, ?, 'POS sale', 'reserved')"),
              {uuid(), s.transaction.invoiceNumber, now, kDevice}},
             {QStringLiteral("INSERT INTO invoice_series_logs (id, series_id, log_date, action, old_value, "
                             "new_value, reason) VALUES (?, 'default-series', ?, 'reserve_number', ?, ?, 'POS sale')"),
              {uuid(), now, QString::number(n - 1), QString::number(n)}}});
        writer_.write(s, true);
    }
    void link(const Sale& s) {
        writer_.writeAll(
            {{QStringLiteral("UPDATE transactions SET shift_id = ?, device_id = ?, device_name = ? WHERE id = ?"),
              {shiftId_, kDevice, QStringLiteral("Bench Counter"), s.transaction.id}},
             {QStringLiteral("UPDATE cashier_shifts SET cash_sales_total = cash_sales_total + ?, "
                             "expected_cash = expected_cash + ?, transaction_count = transaction_count + 1, "
                             "updated_at = ? WHERE id = ?"),
              {s.transaction.grandTotal, s.transaction.grandTotal, s.transaction.createdAt, shiftId_}}});
    }

private:
    QString shiftId_ = uuid();
    BareWriter writer_;
};

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration times one checkout, then its follow-ups as the event loop
// runs them (the shift link with its totals and the catalog reload), and
// right after them, on a database of its own, the bare rows of each part, so
// both see the same load of the machine. The iteration time is the
// checkout's (what the cashier waits for). Counters: the medians of each
// part, the ratio of the checkout to its bare rows (target 1.5), and the
// ratio of checkout plus follow-ups to all the bare rows.
// Argument 1: the counter wired to the catalogue as the application wires
// it. Counters ending in _cpu_us are this thread's CPU time.
void BM_Checkout10LineCashSale(benchmark::State& state) {
    Shop shop(QStringLiteral("checkout.db"));
    Shop bareShop(QStringLiteral("checkout-bare.db"));
    Terminal terminal(*shop.db, state.range(0) == 1);
    BareCheckout bare(*bareShop.db);
    PosViewModel& pos = *terminal.pos;
    const PaymentMethodConfig cash{
        .name = QStringLiteral("Cash"), .code = QStringLiteral("cash"), .type = QStringLiteral("Cash")};
    std::vector<double> waited, followUps, bareWaited, bareFollowUps, cpuWaited, cpuFollowUps, cpuBare,
        cpuBareFollowUps;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCheckoutLines; ++i) pos.addToCartWithQuantity(pos.products().at(i), 1);
        const Sale s = saleOf(kCheckoutLines, ++n);
        double us = 0;
        cpuWaited.push_back(cpuTimed([&] {
            us = timed(
                [&] { pos.checkout(kCashier, QStringLiteral("Bench"), {}, QStringLiteral("Cash"), cash, 500, {}); });
        }));
        waited.push_back(us);
        cpuFollowUps.push_back(
            cpuTimed([&] { followUps.push_back(timed([] { QCoreApplication::processEvents(); })); }));
        cpuBare.push_back(cpuTimed([&] { bareWaited.push_back(timed([&] { bare.write(s, n); })); }));
        cpuBareFollowUps.push_back(cpuTimed([&] { bareFollowUps.push_back(timed([&] { bare.link(s); })); }));
        state.SetIterationTime(us / 1e6);
    }
    state.counters["cpu_median_us"] = medianOf(cpuWaited);
    state.counters["bare_cpu_median_us"] = medianOf(cpuBare);
    state.counters["follow_up_cpu_median_us"] = medianOf(cpuFollowUps);
    state.counters["bare_follow_up_cpu_median_us"] = medianOf(cpuBareFollowUps);
    state.counters["follow_up_cpu_ratio"] = medianOf(cpuFollowUps) / std::max(1.0, medianOf(cpuBareFollowUps));
    std::vector<double> whole(waited.size()), bareWhole(bareWaited.size());
    for (size_t i = 0; i < waited.size(); ++i) {
        whole[i] = waited[i] + followUps[i];
        bareWhole[i] = bareWaited[i] + bareFollowUps[i];
    }
    reportPercentiles(state, waited);
    state.counters["follow_up_median_us"] = medianOf(followUps);
    state.counters["bare_median_us"] = medianOf(bareWaited);
    state.counters["bare_follow_up_median_us"] = medianOf(bareFollowUps);
    state.counters["ratio"] = medianOf(waited) / std::max(1.0, medianOf(bareWaited));
    state.counters["whole_ratio"] = medianOf(whole) / std::max(1.0, medianOf(bareWhole));
}
BENCHMARK(BM_Checkout10LineCashSale)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

// The machine's load average over the last minute (/proc/loadavg), 0 where
// the system does not tell it.
double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().split(' ').value(0).toDouble();
}

// A shop's catalogue, as the floor's file holds it too.
constexpr int kFloorProducts = 20000;

// The cash sale the checkout stores for the counter's cart (PosViewModel's
// checkout with the "Cash" method, 500 received), made here so that the
// recorder's write can be timed alone.
struct CheckoutSale {
    QList<CartItem> cart;
    Payment payment;
    TaxBreakdown tax;
    PosTransaction sale;
};

CheckoutSale cashSaleOfCart(const PosViewModel& pos, const CashierShift& shift, const QString& number) {
    CheckoutSale c;
    c.cart = pos.cart();
    c.tax = pos.taxBreakdown();
    const QString now = Clock::system().now().toIso();
    PosTransaction& s = c.sale;
    s.id = uuid();
    s.invoiceNumber = number;
    s.cashierId = kCashier;
    s.cashierName = QStringLiteral("Bench");
    s.subtotal = pos.subtotal();
    s.discountTotal = c.tax.discountTotal;
    s.taxTotal = c.tax.vatAmount;
    s.grandTotal = pos.total();
    s.paymentMethod = QStringLiteral("Cash");
    s.cashReceived = 500;
    s.changeAmount = fromCentavos(toCentavos(500) - toCentavos(s.grandTotal));
    s.createdAt = now;
    s.syncStatus = QStringLiteral("local");
    s.kitchenStatus = QStringLiteral("completed");
    s.kitchenCompletedAt = now;
    s.shiftId = shift.id;
    s.deviceId = shift.deviceId;
    s.deviceName = shift.deviceName;
    s.paymentMethodId = QStringLiteral("cash");
    s.paymentMethodName = QStringLiteral("Cash");
    s.paymentType = QStringLiteral("Cash");
    s.paymentReference = QStringLiteral("");
    s.balanceStatus = QStringLiteral("paid");
    s.paymentStatus = QStringLiteral("paid");
    Payment& p = c.payment;
    p.id = uuid();
    p.transactionId = s.id;
    p.method = s.paymentMethod;
    p.amount = s.grandTotal;
    p.receivedAmount = s.cashReceived;
    p.changeAmount = s.changeAmount;
    p.createdAt = now;
    p.paymentMethodId = s.paymentMethodId;
    p.paymentMethodName = s.paymentMethodName;
    p.paymentType = s.paymentType;
    p.referenceNumber = QStringLiteral("");
    p.paidAt = now;
    p.cashierId = kCashier;
    return c;
}

// Argument 0: the sale's write (SaleRecorder::saveTransaction of the sale the
// checkout makes, its invoice number reserved beforehand); 1: the whole
// checkout through PosViewModel (rights, the shift, the number's
// reservation in a transaction of its own, then the same write), the
// counter wired to the catalogue as the application wires it. Each
// iteration then reads the rows just stored back (untimed) and writes them
// again at the floor, and the old baseline writes its sale, so all three
// see the same load. Over 20,000 products in each file. Counters: medians
// of this thread's CPU time (_cpu_us) and of the wall time (_us) of each,
// cpu_ratio = the application over the floor (target 1.5 for the write),
// bare_cpu_ratio = the old baseline over the floor, floor_rows, and the load
// average at the start and the end (also in the label).
void BM_SaleWriteAgainstSqlite(benchmark::State& state) {
#ifndef QPOS_BENCH_FLOOR
    state.SkipWithError("built without SQLite's own header: no floor to compare with");
#else
    const bool wholeCheckout = state.range(0) == 1;
    Shop shop(QStringLiteral("sale-write.db"), {}, kFloorProducts);
    Shop floorShop(QStringLiteral("sale-write-floor.db"), {}, kFloorProducts);
    Shop bareShop(QStringLiteral("sale-write-bare.db"), {}, kFloorProducts);
    Terminal terminal(*shop.db, true);
    PosViewModel& pos = *terminal.pos;
    BareWriter bare(bareShop.db->databasePath());
    SqliteFloorWriter floor(floorShop.db->databasePath());
    const CashierShift shift = terminal.shifts.requireStoredActiveShift(kCashier);
    floor.copyRows(*shop.db, QStringLiteral("cashier_shifts"), QStringLiteral("id = ?"), {shift.id});
    floor.copyRows(*shop.db, QStringLiteral("cashier_shift_kept_totals"), QStringLiteral("shift_id = ?"), {shift.id});
    const PaymentMethodConfig cash{
        .name = QStringLiteral("Cash"), .code = QStringLiteral("cash"), .type = QStringLiteral("Cash")};
    std::vector<double> cpu, wall, floorCpu, floorWall, bareCpu, bareWall;
    int rows = 0;
    int n = 0;
    const double loadAtStart = loadAverage();
    for (auto _ : state) {
        for (int i = 0; i < kCheckoutLines; ++i) pos.addToCartWithQuantity(pos.products().at(i), 1);
        QString saleId;
        double us = 0;
        if (wholeCheckout) {
            cpu.push_back(cpuTimed([&] {
                us = timed([&] {
                    saleId = pos.checkout(kCashier, QStringLiteral("Bench"), {}, QStringLiteral("Cash"), cash, 500, {});
                });
            }));
            QCoreApplication::processEvents();  // the follow-ups, untimed
        } else {
            const CheckoutSale c = cashSaleOfCart(pos, shift, terminal.recorder.nextInvoiceNumber());
            pos.clearCart();
            cpu.push_back(cpuTimed([&] {
                us = timed([&] { saleId = terminal.recorder.saveTransaction(c.cart, c.payment, c.tax, c.sale); });
            }));
        }
        wall.push_back(us);
        const FloorSale rowsOfSale = readFloorSale(*shop.db, saleId);
        rows = rowsOfSale.rows();
        floor.before(rowsOfSale);
        floorCpu.push_back(cpuTimed([&] { floorWall.push_back(timed([&] { floor.write(rowsOfSale); })); }));
        const Sale s = saleOf(kCheckoutLines, ++n);
        bareCpu.push_back(cpuTimed([&] { bareWall.push_back(timed([&] { bare.write(s); })); }));
        state.SetIterationTime(us / 1e6);
    }
    const double loadAtEnd = loadAverage();
    const double floorMedian = std::max(1.0, medianOf(floorCpu));
    state.counters["cpu_median_us"] = medianOf(cpu);
    state.counters["floor_cpu_median_us"] = medianOf(floorCpu);
    state.counters["bare_cpu_median_us"] = medianOf(bareCpu);
    state.counters["cpu_ratio"] = medianOf(cpu) / floorMedian;
    state.counters["bare_cpu_ratio"] = medianOf(bareCpu) / floorMedian;
    state.counters["median_us"] = medianOf(wall);
    state.counters["floor_median_us"] = medianOf(floorWall);
    state.counters["bare_median_us"] = medianOf(bareWall);
    state.counters["floor_rows"] = rows;
    state.counters["load_start"] = loadAtStart;
    state.counters["load_end"] = loadAtEnd;
    state.SetLabel(QStringLiteral("%1, load %2 -> %3")
                       .arg(wholeCheckout ? QStringLiteral("checkout") : QStringLiteral("sale's write"))
                       .arg(loadAtStart, 0, 'f', 2)
                       .arg(loadAtEnd, 0, 'f', 2)
                       .toStdString());
#endif
}
BENCHMARK(BM_SaleWriteAgainstSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

}  // namespace
