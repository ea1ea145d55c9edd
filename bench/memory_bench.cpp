// One guarded allocate/free pair, through a host's object and through the
// library-wide free functions, beside the floor of the raw platform calls.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <OrboDaredi/CQVGallog.h>
#include "platform/Platform.h"

namespace {

// The sizes of the pairs: a byte, one page's worth and 64 KiB.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4096)->Arg(65536); }

void BM_GuardPairObject(benchmark::State& state) {
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  CQVGallog allocator;
  for (auto _ : state) {
    void* block = allocator.GAllog(size);
    benchmark::DoNotOptimize(block);
    allocator.GFreeg(block);
  }
}
BENCHMARK(BM_GuardPairObject)->Apply(Sizes);

void BM_GuardPairLibrary(benchmark::State& state) {
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* block = GAllog(size);
    benchmark::DoNotOptimize(block);
    GFreeg(block);
  }
}
BENCHMARK(BM_GuardPairLibrary)->Apply(Sizes);

// What any guarded block costs at least: the same reservation, commit and
// release, straight through the platform seam.
void BM_RawPlatformFloor(benchmark::State& state) {
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  const uint32_t page = qvp::PageSize();
  for (auto _ : state) {
    unsigned char* start = static_cast<unsigned char*>(qvp::ReservePages(std::size_t{size} + 2 * std::size_t{page}));
    benchmark::DoNotOptimize(start);
    qvp::CommitPages(start + page, size);
    qvp::ReleasePages(start);
  }
}
BENCHMARK(BM_RawPlatformFloor)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
