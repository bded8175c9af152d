/*
 * Times four small helpers, each in a loop of its own: money text, money rounding, date text, and
 * a timestamp written out and parsed back. The money loops raise their amount after each pass,
 * while the date loops reuse one fixed value.
 */
#include <benchmark/benchmark.h>
#include <QDateTime>

#include "utils/app_formatters.h"
#include "utils/iso_time.h"
#include "utils/number_text.h"

using namespace qpos;

// Formatting runs for every row of every list and every document line.
static void BM_Currency(benchmark::State& state) {
    double amount = 1234.565;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppFormatters::currency(amount));
        amount += 0.01;
    }
}
BENCHMARK(BM_Currency);

static void BM_RoundMoney(benchmark::State& state) {
    // 2.675 has no exact binary form and is stored slightly below, a delicate halfway case at two
    // decimals.
    double amount = 2.675;
    for (auto _ : state) {
        benchmark::DoNotOptimize(roundMoney(amount));
        amount += 0.001;
    }
}
BENCHMARK(BM_RoundMoney);

static void BM_DateTime(benchmark::State& state) {
    const QDateTime at(QDate(2025, 1, 5), QTime(13, 5));
    for (auto _ : state) benchmark::DoNotOptimize(AppFormatters::dateTime(at));
}
BENCHMARK(BM_DateTime);

static void BM_IsoTimestampRoundTrip(benchmark::State& state) {
    const LocalTimestamp at(QDateTime(QDate(2025, 2, 3), QTime(9, 5)), 123);
    for (auto _ : state) benchmark::DoNotOptimize(LocalTimestamp::parse(at.toIso()));
}
BENCHMARK(BM_IsoTimestampRoundTrip);
