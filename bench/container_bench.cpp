// Pointer vector benchmarks beside std::vector, absl::InlinedVector and
// boost::container::small_vector: short inline vectors, long appends,
// walking and unordered removal from the middle. Built as a host is, on the
// installed header: the members that the header inlines are folded here,
// growth and removal call the shared library.
#include <benchmark/benchmark.h>

#include <absl/container/inlined_vector.h>
#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <OrboDaredi/OrboDaredi.h>

namespace {

constexpr uint32_t kLong = 10000;
int g_targets[kLong];
void* ItemAt(uint32_t i) { return &g_targets[i]; }

template <typename V>
constexpr bool kOurs = std::is_base_of<CQVPVector, V>::value;

template <typename V>
void Append(V& v, void* item) {
  if constexpr (kOurs<V>) {
    v.AddObject(item);
  } else {
    v.push_back(item);
  }
}

template <typename V>
void Fill(V& v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) Append(v, ItemAt(i));
}

// ---- Appending N - 1 items to a fresh inline vector, then destroying it ----------

template <typename V, uint32_t N>
void BM_InlineAppend(benchmark::State& state) {
  for (auto _ : state) {
    V v;
    Fill(v, N - 1);
    if constexpr (kOurs<V>) {
      benchmark::DoNotOptimize(v.GetVector());
    } else {
      benchmark::DoNotOptimize(v.data());
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK_TEMPLATE(BM_InlineAppend, CQVPVector4, 4);
BENCHMARK_TEMPLATE(BM_InlineAppend, absl::InlinedVector<void*, 4>, 4);
BENCHMARK_TEMPLATE(BM_InlineAppend, boost::container::small_vector<void*, 4>, 4);
BENCHMARK_TEMPLATE(BM_InlineAppend, std::vector<void*>, 4);
BENCHMARK_TEMPLATE(BM_InlineAppend, CQVPVector8, 8);
BENCHMARK_TEMPLATE(BM_InlineAppend, absl::InlinedVector<void*, 8>, 8);
BENCHMARK_TEMPLATE(BM_InlineAppend, boost::container::small_vector<void*, 8>, 8);
BENCHMARK_TEMPLATE(BM_InlineAppend, std::vector<void*>, 8);
BENCHMARK_TEMPLATE(BM_InlineAppend, CQVPVector16, 16);
BENCHMARK_TEMPLATE(BM_InlineAppend, absl::InlinedVector<void*, 16>, 16);
BENCHMARK_TEMPLATE(BM_InlineAppend, boost::container::small_vector<void*, 16>, 16);
BENCHMARK_TEMPLATE(BM_InlineAppend, std::vector<void*>, 16);
BENCHMARK_TEMPLATE(BM_InlineAppend, CQVPVector32, 32);
BENCHMARK_TEMPLATE(BM_InlineAppend, absl::InlinedVector<void*, 32>, 32);
BENCHMARK_TEMPLATE(BM_InlineAppend, boost::container::small_vector<void*, 32>, 32);
BENCHMARK_TEMPLATE(BM_InlineAppend, std::vector<void*>, 32);

// ---- Appending 10,000 items ----------------------------------------------------------

template <typename V>
void BM_Append10000(benchmark::State& state) {
  for (auto _ : state) {
    V v;
    if constexpr (kOurs<V>) v.SetNewMemSize(static_cast<QVLONG>(state.range(0)));
    Fill(v, kLong);
    if constexpr (kOurs<V>) {
      benchmark::DoNotOptimize(v.GetVector());
    } else {
      benchmark::DoNotOptimize(v.data());
    }
    benchmark::ClobberMemory();
  }
}

// The argument is our grow step; the peers ignore it.
BENCHMARK_TEMPLATE(BM_Append10000, CQVPVector)->Arg(32)->Arg(1024);
BENCHMARK_TEMPLATE(BM_Append10000, std::vector<void*>)->Arg(0);
BENCHMARK_TEMPLATE(BM_Append10000, absl::InlinedVector<void*, 32>)->Arg(0);
BENCHMARK_TEMPLATE(BM_Append10000, boost::container::small_vector<void*, 32>)->Arg(0);

// ---- Walking 10,000 items -----------------------------------------------------------

template <typename V>
void BM_Walk10000(benchmark::State& state) {
  V v;
  Fill(v, kLong);
  for (auto _ : state) {
    if constexpr (kOurs<V>) {
      v.Reset();
      while (void* item = v.Next()) benchmark::DoNotOptimize(item);
    } else {
      for (void* item : v) benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLong);
}

BENCHMARK_TEMPLATE(BM_Walk10000, CQVPVector);
BENCHMARK_TEMPLATE(BM_Walk10000, std::vector<void*>);
BENCHMARK_TEMPLATE(BM_Walk10000, absl::InlinedVector<void*, 32>);
BENCHMARK_TEMPLATE(BM_Walk10000, boost::container::small_vector<void*, 32>);

// The walk by index: GetObjectW for ours, operator[] for the peers.
template <typename V>
void BM_WalkIndexed10000(benchmark::State& state) {
  V v;
  Fill(v, kLong);
  for (auto _ : state) {
    if constexpr (kOurs<V>) {
      const QVULONG count = v.GetObjectCount();
      for (QVULONG i = 0; i < count; ++i) {
        void* item = v.GetObjectW(i);
        benchmark::DoNotOptimize(item);
      }
    } else {
      const std::size_t count = v.size();
      for (std::size_t i = 0; i < count; ++i) {
        void* item = v[i];
        benchmark::DoNotOptimize(item);
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLong);
}

BENCHMARK_TEMPLATE(BM_WalkIndexed10000, CQVPVector);
BENCHMARK_TEMPLATE(BM_WalkIndexed10000, std::vector<void*>);
BENCHMARK_TEMPLATE(BM_WalkIndexed10000, absl::InlinedVector<void*, 32>);
BENCHMARK_TEMPLATE(BM_WalkIndexed10000, boost::container::small_vector<void*, 32>);

// The same walk over the null-terminated array that GetVector hands out.
void BM_Walk10000_GetVector(benchmark::State& state) {
  CQVPVector v;
  Fill(v, kLong);
  for (auto _ : state) {
    for (void** slot = v.GetVector(); *slot != nullptr; ++slot) {
      void* item = *slot;
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLong);
}
BENCHMARK(BM_Walk10000_GetVector);

// ---- Unordered removal of the middle item of 10,000 ----------------------------------

// Each round removes the item at index 5,000 (the last item fills the gap)
// and appends it again, so every round searches the same distance.
template <typename V>
void BM_DelMiddle10000(benchmark::State& state) {
  V v;
  Fill(v, kLong);
  const uint32_t middle = kLong / 2;
  for (auto _ : state) {
    if constexpr (kOurs<V>) {
      void* item = v.GetObjectW(middle);
      benchmark::DoNotOptimize(v.DelObject(item));
      v.AddObject(item);
    } else {
      void* item = v[middle];
      auto found = std::find(v.begin(), v.end(), item);
      *found = v.back();
      v.pop_back();
      v.push_back(item);
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK_TEMPLATE(BM_DelMiddle10000, CQVPVector);
BENCHMARK_TEMPLATE(BM_DelMiddle10000, std::vector<void*>);
BENCHMARK_TEMPLATE(BM_DelMiddle10000, absl::InlinedVector<void*, 32>);
BENCHMARK_TEMPLATE(BM_DelMiddle10000, boost::container::small_vector<void*, 32>);

}  // namespace

BENCHMARK_MAIN();
