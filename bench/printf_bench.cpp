// The printf engine on the timers' own field, "%9.3lf", and on a whole detail
// line, beside the C library's snprintf and {fmt} formatting the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#if ORBO_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

#include "platform/text16/Text16.h"

namespace {

// Stopwatch readings as the timers print them: milliseconds from a few
// microseconds to minutes, with all their binary digits.
std::vector<double> TimerValues() {
  std::mt19937_64 rng(0x71AEull);
  std::vector<double> values(1024);
  for (double& v : values) {
    const double ticks = static_cast<double>(rng() % 100000000u);
    const int scale = static_cast<int>(rng() % 8);
    v = ticks / 1000.0 / static_cast<double>(1 << scale);
  }
  return values;
}

void BM_TimerField(benchmark::State& state) {
  const std::vector<double> values = TimerValues();
  QVWCHAR text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qvp::WideFormat(text, 64, QV_T("%9.3lf"), values[i++ & 1023]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TimerField);

void BM_TimerField_Snprintf(benchmark::State& state) {
  const std::vector<double> values = TimerValues();
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, 64, "%9.3f", values[i++ & 1023]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TimerField_Snprintf);

#if ORBO_BENCH_HAVE_FMT
void BM_TimerField_Fmt(benchmark::State& state) {
  const std::vector<double> values = TimerValues();
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt::format_to_n(text, 64, "{:9.3f}", values[i++ & 1023]).size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TimerField_Fmt);
#endif

// The e and g conversions and a long fixed precision, which take the exact
// digits further than the timers do.
void BM_OtherConversions(benchmark::State& state) {
  const std::vector<double> values = TimerValues();
  QVWCHAR text[128];
  std::size_t i = 0;
  for (auto _ : state) {
    const double v = values[i++ & 1023];
    benchmark::DoNotOptimize(qvp::WideFormat(text, 128, QV_T("%.17e|%g|%.20f"), v, v, v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OtherConversions);

void BM_OtherConversions_Snprintf(benchmark::State& state) {
  const std::vector<double> values = TimerValues();
  char text[128];
  std::size_t i = 0;
  for (auto _ : state) {
    const double v = values[i++ & 1023];
    benchmark::DoNotOptimize(std::snprintf(text, 128, "%.17e|%g|%.20f", v, v, v));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OtherConversions_Snprintf);

}  // namespace

BENCHMARK_MAIN();
