#include <benchmark/benchmark.h>
#include <QStringList>
#include <QVariant>

#include "models/product.h"
#include "utils/lenient.h"

using namespace qpos;

namespace {

// A stored "name::value|name::value" text of `count` distinct entries.
QString variantText(int count, bool numbers) {
    QStringList parts;
    parts.reserve(count);
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("Option %1::%2")
                     .arg(i)
                     .arg(numbers ? QString::number(i * 0.25) : QStringLiteral("Group"));
    return parts.join(QLatin1Char('|'));
}

}  // namespace

// The variant readers run on every product row a screen or a sale loads; a
// row with very many entries must cost time in proportion to its length.
static void BM_ReadVariantValues(benchmark::State& state) {
    const QVariant text = variantText(static_cast<int>(state.range(0)), true);
    for (auto _ : state) benchmark::DoNotOptimize(Product::parseVariantValues(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadVariantValues)->RangeMultiplier(4)->Range(16, 81920)->Complexity(benchmark::oN);

static void BM_ReadVariantStringMap(benchmark::State& state) {
    const QVariant text = variantText(static_cast<int>(state.range(0)), false);
    for (auto _ : state) benchmark::DoNotOptimize(Product::parseStringMap(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadVariantStringMap)->RangeMultiplier(4)->Range(16, 81920)->Complexity(benchmark::oN);

// The lenient flag and number readers run for every column of every row read.
static void BM_LenientScalars(benchmark::State& state) {
    const QVariant values[] = {QVariant(1), QVariant(QStringLiteral(" yes ")), QVariant(QStringLiteral("12.50")),
                               QVariant(), QVariant(QStringLiteral("maybe"))};
    for (auto _ : state) {
        for (const QVariant& v : values) {
            benchmark::DoNotOptimize(flagOr(v, true));
            benchmark::DoNotOptimize(accessFlag(v));
            benchmark::DoNotOptimize(decimalOr(v, 0));
            benchmark::DoNotOptimize(clampedIntOr(v, 0));
        }
    }
}
BENCHMARK(BM_LenientScalars);
