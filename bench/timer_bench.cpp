// Timers: the cost of a timed section for both kinds of timer, built as a
// host on the shared library, against the floor of two bare clock reads
// (for the active timers) and the floor of an exported constructor and
// destructor around one channel query (for the inactive ones); and the cost
// of full reports, beside {fmt} formatting the same lines into memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <OrboDaredi/OrboDaredi.h>

#if ORBO_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

#include "bench/floor/TimerFloor.h"
#include "platform/Platform.h"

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

// The report of a full aggregated table: the header, the outermost pair's
// summary and 198 detail lines, 200 lines in all.
const QVWCHAR* const kNames1[] = {QV_T("CTimelineRenderer::RenderFrame"), QV_T("CAudioMixer::MixBlock"),
                                  QV_T("CClipSourceList::Refresh"), QV_T("Decode")};
const QVWCHAR* const kNames2[] = {QV_T("video track"), QV_T("resample and fade"), QV_T("all sources"),
                                  QV_T("")};
constexpr uint32_t kAggregatedInner = CQVMessung::kMaxUsed - 1;

tagQVMessStruct AggregatedRecord(uint32_t k) {
  tagQVMessStruct r{};
  r.pName1 = kNames1[k % 4];
  r.pName2 = kNames2[(k / 4) % 4];
  r.ulLevel = kLevel;
  r.ulUser = kUser;
  r.ulCount = 1 + k * 37 % 5000;
  r.dMin = 0.0123 * (k + 1);
  r.dMax = 1.75 * (k + 1) + 0.0005;
  r.dSum = r.dMax * r.ulCount * 0.5;
  return r;
}

void BM_AggregatedReport200(benchmark::State& state) {
  QuietChannel();
  std::vector<tagQVMessStruct> records;
  for (uint32_t k = 0; k < kAggregatedInner; ++k) records.push_back(AggregatedRecord(k));
  const uint64_t droppedBefore = g_dropped;
  for (auto _ : state) {
    CQVMess outer(kUser, kLevel, kOuter1, kOuter2);
    CQVMessung* table = CQVMessung::GetMessObject(kUser);
    std::memcpy(table->m_aMess, records.data(), kAggregatedInner * sizeof(tagQVMessStruct));
    table->m_ulUsed = kAggregatedInner;
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.counters["lines"] = static_cast<double>(g_dropped - droppedBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AggregatedReport200)->Unit(benchmark::kMicrosecond);

void BM_StepReport2000Flat(benchmark::State& state) { StepReport(state, false); }
BENCHMARK(BM_StepReport2000Flat)->Unit(benchmark::kMicrosecond);

void BM_StepReport2000Chain(benchmark::State& state) { StepReport(state, true); }
BENCHMARK(BM_StepReport2000Chain)->Unit(benchmark::kMicrosecond);

#if ORBO_BENCH_HAVE_FMT
// The peer: {fmt} formats the same lines (narrow names, the same widths and
// precisions) into memory, one line after the other into one buffer that is
// cleared per line, as the channel gets one text per line.
std::string Narrow(const QVWCHAR* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

void BM_AggregatedReport200_Fmt(benchmark::State& state) {
  std::vector<tagQVMessStruct> records;
  for (uint32_t k = 0; k < kAggregatedInner; ++k) records.push_back(AggregatedRecord(k));
  std::vector<std::string> names1, names2;
  for (const auto& r : records) {
    names1.push_back(Narrow(r.pName1));
    names2.push_back(Narrow(r.pName2));
  }
  fmt::memory_buffer line;
  for (auto _ : state) {
    line.clear();
    fmt::format_to(std::back_inserter(line), "CQVMess{:-<69} Count ------ Min ------ Max ------ Avg ------ Sum\r\n", "");
    benchmark::DoNotOptimize(line.data());
    line.clear();
    fmt::format_to(std::back_inserter(line), "{:<42} - {:<30} {:5d}                                   {:9.3f}\r\n",
                   "CBench::Outer", "run", 1, 12.5);
    benchmark::DoNotOptimize(line.data());
    for (std::size_t i = records.size(); i-- > 0;) {
      const tagQVMessStruct& r = records[i];
      line.clear();
      fmt::format_to(std::back_inserter(line), "  {:>40} - {:<30} {:5d}  {:9.3f}  {:9.3f}  {:9.3f}  {:9.3f}\r\n",
                     names1[i], names2[i], static_cast<int32_t>(r.ulCount), r.dMin, r.dMax,
                     r.dSum / static_cast<double>(r.ulCount), r.dSum);
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_AggregatedReport200_Fmt)->Unit(benchmark::kMicrosecond);

// The step lines: the indentation, the left column up to 40 with the step's
// number, the bar, the indented right part and name2, then the line format.
void StepReportFmt(benchmark::State& state, bool chain) {
  const uint32_t inner = CQVMessSteps::kRecords - 1;
  const std::string name1 = Narrow(kInner1);
  const std::string left = name1.substr(0, name1.find(':'));
  const std::string right = name1.substr(name1.find(':') + 2);
  const std::string name2 = Narrow(kInner2);
  fmt::memory_buffer text;
  fmt::memory_buffer line;
  for (auto _ : state) {
    for (uint32_t k = 0; k <= inner; ++k) {
      const int depth = k == 0 ? 0 : (chain ? static_cast<int>(inner - (k - 1)) : 1);
      const int indent = depth > 50 ? 50 : depth;
      text.clear();
      fmt::format_to(std::back_inserter(text), "{:{}}{}[{}]", "", indent, left, k);
      const std::size_t column = text.size() < 40 ? 40 - text.size() : 0;
      fmt::format_to(std::back_inserter(text), "{:{}}| {:{}}{}{}", "", column, "", indent, right, name2);
      line.clear();
      fmt::format_to(std::back_inserter(line), "{:2d} | {:9.3f} | {}\r\n", depth, 0.125 * k,
                     fmt::string_view(text.data(), text.size()));
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * CQVMessSteps::kRecords);
}

void BM_StepReport2000Flat_Fmt(benchmark::State& state) { StepReportFmt(state, false); }
BENCHMARK(BM_StepReport2000Flat_Fmt)->Unit(benchmark::kMicrosecond);

void BM_StepReport2000Chain_Fmt(benchmark::State& state) { StepReportFmt(state, true); }
BENCHMARK(BM_StepReport2000Chain_Fmt)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
