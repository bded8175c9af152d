// The coffee module at a busy shop's size, and its share of a sale.
//
// BM_CoffeeShopLoad: CoffeeShopViewModel::load (ingredients with this
// branch's stock, the day's usage report with its seven-day trend, the
// stock movements and the costing report) over 500,000 usage rows of
// 125,000 completed sales in 250 days and 200 ingredients; the report is of
// the last day. Arg 1 as the schema builds it, Arg 0 with the created_at
// index of coffee_usage_logs dropped. Target: under 300 ms.
//
// BM_CoffeeSaleAddedCheckout: SaleRecorder::saveTransaction of a 3-line sale
// of coffee drinks with 3 recipe rows each, alternately with the coffee
// module on and off (then no ingredient is touched); the manual time is the
// sale with the module on, added_us the difference of the medians. Target:
// added_us under 2,000.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "coffee_year_fixture.h"
#include "local_db/app_database.h"
#include "repositories/expiry_repository.h"
#include "repositories/sale_stock_deduction.h"
#include "repositories/transaction_repository.h"
#include "services/audit_trail_service.h"
#include "services/customer_ledger_service.h"
#include "services/invoice_number_service.h"
#include "services/offline_compliance_service.h"
#include "services/sale_recorder.h"
#include "viewmodels/coffee_shop_viewmodel.h"

using namespace qpos;
using namespace qpos::bench;
using namespace coffee_year;

static void BM_CoffeeShopLoad(benchmark::State& state) {
    Shop shop(QStringLiteral("coffee-load.db"));
    AppDatabase& db = *shop.db;
    seedBusyCoffeeShop(db);
    if (state.range(0) == 0) db.execute(QStringLiteral("DROP INDEX idx_coffee_usage_logs_created"));
    db.execute(QStringLiteral("ANALYZE"));
    CoffeeModule coffee(db);
    CoffeeShopViewModel vm({.repository = coffee.repo});
    const QDateTime lastDay = lastSalesDay();
    std::vector<double> micros;
    for (auto _ : state) micros.push_back(timed([&] { vm.load(lastDay); }));
    reportPercentiles(state, micros);
    state.counters["usage_rows"] =
        db.instance().scalar(QStringLiteral("SELECT COUNT(*) FROM coffee_usage_logs")).toDouble();
    state.counters["day_orders"] = vm.report() ? vm.report()->orderCount : 0;
    state.counters["trend_days"] = vm.report() ? double(vm.report()->dailyUsage.size()) : 0;
    state.counters["ingredients"] = double(vm.ingredients().size());
}
BENCHMARK(BM_CoffeeShopLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

namespace {

// The sale path over one database, as the application builds it.
struct CoffeeTill {
    explicit CoffeeTill(AppDatabase& db) : db(db) {}
    AppDatabase& db;
    AuditTrailService audit{db};
    TransactionRepository sales{{.db = db}};
    OfflineComplianceService offline{{.db = db}};
    ExpiryRepository expiry{{.db = db}};
    InvoiceNumberService invoiceNumbers{{.db = db, .audit = &audit}};
    SaleStockDeduction deduction{{.db = db, .expiry = expiry, .offline = offline}};
    CustomerLedgerService ledger{{.db = db, .audit = audit}};
    SaleRecorder recorder{{.db = db,
                           .sales = sales,
                           .invoiceNumbers = invoiceNumbers,
                           .offline = offline,
                           .deduction = deduction,
                           .ledger = ledger,
                           .audit = audit}};
};

// Three drinks of three recipe rows each (beans in kg against grams, milk in
// litres against millilitres, a counted cup), stocked in the main branch.
QList<Product> seedCoffeeDrinks(AppDatabase& db) {
    CoffeeModule coffee(db);
    QList<Product> drinks;
    for (int d = 0; d < 3; ++d) {
        const QString n = QString::number(d);
        for (const auto& [id, unit] :
             {std::pair{"beans-", "grams"}, std::pair{"milk-", "ml"}, std::pair{"cup-", "pcs"}})
            coffee.repo.saveIngredient(CoffeeIngredient{.id = QLatin1String(id) + n,
                                                        .name = QLatin1String(id) + n,
                                                        .unit = unit,
                                                        .stockQty = 1e12,
                                                        .unitCost = 1});
        Product drink = productAt(d);
        drink.id = QStringLiteral("coffee-") + n;
        drink.name = QStringLiteral("Coffee ") + n;
        drink.barcode = drink.sku = drink.id;
        drink.isCoffeeItem = true;
        drink.trackStockQuantity = false;
        db.insert(QStringLiteral("products"), drink.toMap(), AppDatabase::Conflict::Abort);
        coffee.repo.saveRecipe({CoffeeRecipeItem{.ingredientId = "beans-" + n, .unit = "kg", .quantityPerUnit = 0.018},
                                CoffeeRecipeItem{.ingredientId = "milk-" + n, .unit = "liter", .quantityPerUnit = 0.15},
                                CoffeeRecipeItem{.ingredientId = "cup-" + n, .unit = "cup item", .quantityPerUnit = 1}},
                               drink.id);
        drinks << drink;
    }
    return drinks;
}

}  // namespace

static void BM_CoffeeSaleAddedCheckout(benchmark::State& state) {
    Shop shop(QStringLiteral("coffee-sale.db"));
    AppDatabase& db = *shop.db;
    const QList<Product> drinks = seedCoffeeDrinks(db);
    CoffeeTill till(db);
    std::vector<double> on, off;
    int n = 0;
    const auto sell = [&](bool coffeeOn) {
        db.execute(QStringLiteral("UPDATE settings SET enable_coffee_shop = ?"), {coffeeOn ? 1 : 0});
        Sale s = saleOf(3, ++n);
        for (int i = 0; i < 3; ++i) s.cart[i].product = drinks[i];
        return timed([&] { till.recorder.saveTransaction(s.cart, s.payment, s.tax, s.transaction); });
    };
    for (auto _ : state) {
        off.push_back(sell(false));
        const double us = sell(true);
        on.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    std::sort(on.begin(), on.end());
    std::sort(off.begin(), off.end());
    state.counters["median_us"] = on[on.size() / 2];
    state.counters["p95_us"] = on[std::min(on.size() - 1, on.size() * 95 / 100)];
    state.counters["module_off_median_us"] = off[off.size() / 2];
    state.counters["added_us"] = on[on.size() / 2] - off[off.size() / 2];
}
BENCHMARK(BM_CoffeeSaleAddedCheckout)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(400);
