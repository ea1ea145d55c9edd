// Timers: the cost of a timed section for both kinds of timer, built as a
// host on the shared library, against the floor of two bare clock reads
// (for the active timers) and the floor of an exported constructor and
// destructor around one channel query (for the inactive ones); and the cost
// of a full step report.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <OrboDaredi/OrboDaredi.h>

#include "Platform.h"
#include "TimerFloor.h"

namespace {

constexpr uint32_t kUser = 42;
constexpr uint32_t kLevel = 2;
constexpr uint32_t kSilentUser = 43;

const QVWCHAR kOuter1[] = QV_T("CBench::Outer");
const QVWCHAR kOuter2[] = QV_T("run");
const QVWCHAR kInner1[] = QV_T("CBench::Inner");
const QVWCHAR kInner2[] = QV_T("step");

// Counts the texts it drops, so that a report can be seen to have printed.
uint64_t g_dropped = 0;
void Discard(void*, uint32_t, uint32_t, const QVWCHAR*) { ++g_dropped; }

// Every report goes to a sink that drops it; only kUser's channel is on.
void QuietChannel() {
  OssirU_SetSink(&Discard, nullptr);
  OssirU_SetActive(kUser, kLevel, 1);
}

void BM_ClockFloor(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qvp::MonotonicTicks());
    benchmark::DoNotOptimize(qvp::MonotonicTicks());
  }
}
BENCHMARK(BM_ClockFloor);

// What every exported timer must pay on a silent channel.
void BM_InactiveFloor(benchmark::State& state) {
  QuietChannel();
  for (auto _ : state) {
    CTimerFloor floor(kSilentUser, kLevel, kInner1, kInner2);
    benchmark::DoNotOptimize(&floor);
  }
}
BENCHMARK(BM_InactiveFloor);

void BM_AggregatedInactive(benchmark::State& state) {
  QuietChannel();
  for (auto _ : state) {
    CQVMess timer(kSilentUser, kLevel, kInner1, kInner2);
    benchmark::DoNotOptimize(&timer);
  }
}
BENCHMARK(BM_AggregatedInactive);

// A lone timer: every stop prints a two-line report and releases the table.
void BM_AggregatedSingle(benchmark::State& state) {
  QuietChannel();
  for (auto _ : state) {
    CQVMess timer(kUser, kLevel, kInner1, kInner2);
    benchmark::DoNotOptimize(&timer);
  }
}
BENCHMARK(BM_AggregatedSingle);

void BM_AggregatedNestedPair(benchmark::State& state) {
  QuietChannel();
  CQVMess* outer = CQVMess::Start(kUser, kLevel, kOuter1, kOuter2);
  for (auto _ : state) {
    CQVMess inner(kUser, kLevel, kInner1, kInner2);
    benchmark::DoNotOptimize(&inner);
  }
  CQVMess::Stop(outer);
}
BENCHMARK(BM_AggregatedNestedPair);

void BM_StepInactive(benchmark::State& state) {
  QuietChannel();
  for (auto _ : state) {
    CQVMessStep step(kSilentUser, kLevel, kInner1, kInner2, 7);
    benchmark::DoNotOptimize(&step);
  }
}
BENCHMARK(BM_StepInactive);

void BM_StepNestedPair(benchmark::State& state) {
  QuietChannel();
  CQVMessStep* outer = CQVMessStep::Start(kUser, kLevel, kOuter1, kOuter2);
  CQVMessSteps* table = CQVMessSteps::GetMessObject(kUser);
  for (auto _ : state) {
    {
      CQVMessStep inner(kUser, kLevel, kInner1, kInner2, 7);
      benchmark::DoNotOptimize(&inner);
    }
    // Keep room in the table, so that every stop writes its record.
    if (table->m_ulCount >= CQVMessSteps::kRecords - 1) table->m_ulCount = 0;
  }
  table->m_ulCount = 0;
  CQVMessStep::Stop(outer);
}
BENCHMARK(BM_StepNestedPair);

// The report of a full table: 1999 recorded steps and the outermost one,
// either all children of the outermost step or each inside the one before.
// Each iteration also creates the table and copies the records into it
// (about 80 KB), a small part of the time.
void StepReport(benchmark::State& state, bool chain) {
  QuietChannel();
  const uint32_t inner = CQVMessSteps::kRecords - 1;
  std::vector<tagQVMessStep> records(inner);
  for (uint32_t k = 0; k < inner; ++k) {
    tagQVMessStep& r = records[k];
    r.pName1 = kInner1;
    r.pName2 = kInner2;
    r.ulLevel = kLevel;
    r.ulUser = kUser;
    r.dTime = 0.125 * k;
    r.ulValue = k;
    r.lDepth = chain ? static_cast<QVLONG>(inner - k) : 1;
    r.bValid = 1;
  }
  const uint64_t droppedBefore = g_dropped;
  for (auto _ : state) {
    CQVMessStep outer(kUser, kLevel, kOuter1, kOuter2);
    CQVMessSteps* table = CQVMessSteps::GetMessObject(kUser);
    std::memcpy(table->m_aMessStep, records.data(), inner * sizeof(tagQVMessStep));
    table->m_ulCount = inner;
  }
  state.SetItemsProcessed(state.iterations() * CQVMessSteps::kRecords);
  state.counters["lines"] = static_cast<double>(g_dropped - droppedBefore) / static_cast<double>(state.iterations());
}

void BM_StepReport2000Flat(benchmark::State& state) { StepReport(state, false); }
BENCHMARK(BM_StepReport2000Flat)->Unit(benchmark::kMicrosecond);

void BM_StepReport2000Chain(benchmark::State& state) { StepReport(state, true); }
BENCHMARK(BM_StepReport2000Chain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
