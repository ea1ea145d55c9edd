// One malloc/free pair under a guard-page malloc that replaces the C
// library's for the whole process (Electric Fence or DUMA, chosen at link time).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#ifndef ORBO_PEER_NAME
#error "ORBO_PEER_NAME names the malloc this executable is linked with"
#endif

namespace {

void BM_PeerMallocFree(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_PeerMallocFree)->Name(std::string("BM_MallocFree_") + ORBO_PEER_NAME)->Arg(1)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
