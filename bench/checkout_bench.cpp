// Cart work at the counter: adding a line and recomputing the totals of a
// 50-line cart (target: under 1 ms per change).
#include <benchmark/benchmark.h>

#include "viewmodels/pos_viewmodel.h"

namespace {

void BM_AddToCartAndTotal50Lines(benchmark::State& state) {
    using namespace qpos;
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

}  // namespace
