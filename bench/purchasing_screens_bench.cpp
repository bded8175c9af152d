// The purchase orders screen filters its loaded list on every keystroke, in
// memory: one keystroke over 5,000 orders must stay far below 10 ms.
#include <benchmark/benchmark.h>

#include "viewmodels/purchasing_rules.h"

using namespace qpos;

namespace {

QList<PurchaseOrder> storeOrders(int count) {
    static const char* statuses[] = {"draft", "pending_approval", "approved", "received", "closed"};
    QList<PurchaseOrder> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        PurchaseOrder o;
        o.id = QStringLiteral("bench-po-%1").arg(i);
        o.poNumber = QStringLiteral("PO-2025-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        o.supplierName = QStringLiteral("Bayanihan Supplier %1 Trading").arg(i % 60);
        o.contactPerson = QStringLiteral("Contact Person %1").arg(i % 97);
        o.phone = QStringLiteral("0917%1").arg(i % 10000, 7, 10, QLatin1Char('0'));
        o.status = QString::fromLatin1(statuses[i % 5]);
        for (int k = 0; k < 3; ++k) {
            PurchaseOrderItem item;
            item.id = o.id + QStringLiteral("-line-%1").arg(k);
            item.productName = QStringLiteral("Product %1").arg((i + k * 7) % 40);
            item.quantity = 10;
            o.items << item;
        }
        out << o;
    }
    return out;
}

}  // namespace

// One keystroke each: the prefixes of a supplier name typed in, then of a
// phone number, with and without a status filter.
static void BM_PurchaseOrderKeystrokeFilter5000(benchmark::State& state) {
    purchasing::KeyedList<PurchaseOrder> orders;
    orders.assign(storeOrders(5000), purchasing::poSearchKey);
    QStringList typed;
    for (const QString& word :
         {QStringLiteral("SUPPLIER 42"), QStringLiteral("0917000123"), QStringLiteral("po-2025-0049")})
        for (int n = 1; n <= word.size(); ++n) typed << word.left(n);
    const QString status = state.range(0) ? QStringLiteral("approved") : QString();
    qsizetype i = 0, matched = 0;
    for (auto _ : state) {
        const QList<PurchaseOrder> shown =
            purchasing::filterPurchaseOrders(orders, typed.at(i++ % typed.size()), status);
        matched = shown.size();
        benchmark::DoNotOptimize(matched);
    }
    state.counters["last_matched"] = double(matched);
}
BENCHMARK(BM_PurchaseOrderKeystrokeFilter5000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeping a freshly loaded list with its search keys (once per load).
static void BM_PurchaseOrderFilterKeys5000(benchmark::State& state) {
    const QList<PurchaseOrder> loaded = storeOrders(5000);
    for (auto _ : state) {
        purchasing::KeyedList<PurchaseOrder> orders;
        orders.assign(loaded, purchasing::poSearchKey);
        benchmark::DoNotOptimize(orders.all().size());
    }
}
BENCHMARK(BM_PurchaseOrderFilterKeys5000)->Unit(benchmark::kMillisecond);
