// Speed of QV_GetCRC1615 and SwapUpperBytes beside the one-lookup-per-byte
// engine, Boost's and ISA-L's 16-bit CRCs, and memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <vector>

#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/QVGetCRC1615.h>
#include "checksum/ByteShuffleMmx.h"
#include "checksum/Crc1615Engine.h"
#include "checksum/DualCrcFast.h"
#include "tests/support/TestPeers.h"

#if defined(ORBO_BENCH_BOOST_CRC)
#include <boost/crc.hpp>
#endif
#if defined(ORBO_BENCH_ISAL)
#include <isa-l/crc.h>
#endif

namespace {

// Buffer lengths in bytes for the CRC runs: 512 bytes, 64 KiB and 64 MiB. Each is a multiple of
// 128, so the read passes below cover a buffer to its last byte with no tail left over.
constexpr int64_t kSmall = 512;
constexpr int64_t kCache = 64 << 10;
constexpr int64_t kMemory = 64 << 20;

// Built on the first call and shared by the CRC runs afterwards. The buffer holds kMemory bytes,
// so no size passed to RunCrc may exceed that.
const std::vector<unsigned char>& RandomBytes() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(kMemory);
    // A fixed seed gives the same bytes in every run, which keeps figures from separate runs
    // comparable.
    std::mt19937 random(1615);
    for (unsigned char& x : b) x = static_cast<unsigned char>(random());
    return b;
  }();
  return bytes;
}

// Times any callable taking (pointer, length), whether a plain function or a lambda. The bytes are
// fetched before the loop, so generating them on first use is not timed.
template <typename Crc>
void RunCrc(benchmark::State& state, Crc crc) {
  const std::vector<unsigned char>& bytes = RandomBytes();
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  // DoNotOptimize makes the result count as used; without it the compiler could drop a call it can
  // see through.
  for (auto _ : state) benchmark::DoNotOptimize(crc(bytes.data(), n));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QV_GetCRC1615(benchmark::State& state) { RunCrc(state, QV_GetCRC1615); }

void BM_CRC1615_Folded128(benchmark::State& state) {
  // The check comes before ForcePath, so a skipped run leaves no forced path behind.
  if (!qvcrc::PathOffered(qvcrc::CrcPath::Folded)) {
    state.SkipWithError("no PCLMULQDQ");
    return;
  }
  qvcrc::testonly::ForcePath(qvcrc::CrcPath::Folded);
  RunCrc(state, QV_GetCRC1615);
  // The forced path is state outside this function. Left set, it would also steer later runs of
  // QV_GetCRC1615, which are meant to choose for themselves.
  qvcrc::testonly::ClearForcedPath();
}

void BM_CRC1615_Sliced(benchmark::State& state) {
  qvcrc::testonly::ForcePath(qvcrc::CrcPath::Sliced);
  RunCrc(state, QV_GetCRC1615);
  qvcrc::testonly::ClearForcedPath();
}

void BM_CRC1615_OneLookupPerByte(benchmark::State& state) {
  RunCrc(state, [](const unsigned char* p, uint32_t n) { return g_CRC1615.GetCRC(p, n); });
}

#if defined(ORBO_BENCH_BOOST_CRC)
void BM_Boost_crc_optimal_16_1021(benchmark::State& state) {
  RunCrc(state, [](const unsigned char* p, uint32_t n) {
    // Width 16, polynomial 0x1021, initial value and final XOR 0, no bit reflection. The object is
    // made anew in each call, so every pass starts from 0.
    boost::crc_optimal<16, 0x1021, 0, 0, false, false> crc;
    crc.process_bytes(p, n);
    return crc.checksum();
  });
}
#endif

#if defined(ORBO_BENCH_ISAL)
void BM_ISAL_crc16_t10dif(benchmark::State& state) {
  // The T10-DIF CRC uses another polynomial, 0x8BB7, so this compares speed only; the checksums
  // differ from those of the 0x1021 engine.
  RunCrc(state, [](const unsigned char* p, uint32_t n) { return crc16_t10dif(0, p, n); });
}
#endif

// The memory limit: one pass of 256-bit (else 128-bit) loads over the same
// bytes, XORed together, four accumulators deep.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint64_t ReadPassAvx2(const unsigned char* p, uint32_t n) {
  // Four separate accumulators keep the XORs of one round independent, so the loop does not wait
  // on a single dependency chain.
  __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  uint32_t i = 0;
  // i never passes n, so the unsigned n - i cannot wrap. For n = 512 the loop makes four rounds of
  // 128 bytes.
  for (; n - i >= 128; i += 128) {
    for (int j = 0; j < 4; ++j) {
      acc[j] = _mm256_xor_si256(acc[j], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * j)));
    }
  }
  // Folds four accumulators into one, then 256 bits into 128 and 64. The result depends on every
  // load, so none of them can be discarded.
  const __m256i all = _mm256_xor_si256(_mm256_xor_si256(acc[0], acc[1]), _mm256_xor_si256(acc[2], acc[3]));
  const __m128i half = _mm_xor_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
  uint64_t lanes[2];
  std::memcpy(lanes, &half, sizeof lanes);
  return lanes[0] ^ lanes[1] ^ i;
}
#endif

uint64_t ReadPassWords(const unsigned char* p, uint32_t n) {
  uint64_t acc[4] = {};
  uint32_t i = 0;
  for (; n - i >= 32; i += 32) {
    for (int j = 0; j < 4; ++j) {
      uint64_t word;
      // Copying through memcpy reads a word at any address without breaking alignment or aliasing
      // rules.
      std::memcpy(&word, p + i + 8 * j, sizeof word);
      acc[j] ^= word;
    }
  }
  return acc[0] ^ acc[1] ^ acc[2] ^ acc[3] ^ i;
}

void BM_VectorReadPass(benchmark::State& state) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // ReadPassAvx2 is compiled for AVX2 whatever the build flags, so it may only be called once the
  // processor reports that support.
  if (__builtin_cpu_supports("avx2")) {
    RunCrc(state, ReadPassAvx2);
    return;
  }
#endif
  RunCrc(state, ReadPassWords);
}

// Starts with Arg so that it can follow the arrow in a registration; each registration then yields
// three runs.
#define CRC_SIZES Arg(kSmall)->Arg(kCache)->Arg(kMemory)
BENCHMARK(BM_VectorReadPass)->CRC_SIZES;
BENCHMARK(BM_QV_GetCRC1615)->CRC_SIZES;
BENCHMARK(BM_CRC1615_Folded128)->CRC_SIZES;
BENCHMARK(BM_CRC1615_Sliced)->CRC_SIZES;
BENCHMARK(BM_CRC1615_OneLookupPerByte)->CRC_SIZES;
#if defined(ORBO_BENCH_BOOST_CRC)
BENCHMARK(BM_Boost_crc_optimal_16_1021)->CRC_SIZES;
#endif
#if defined(ORBO_BENCH_ISAL)
BENCHMARK(BM_ISAL_crc16_t10dif)->CRC_SIZES;
#endif

// These sizes are in bytes too: RunShuffle divides by 4, so 256 KiB becomes 65,536 words.
constexpr int64_t kShuffleCache = 256 << 10;
constexpr int64_t kShuffleMemory = 64 << 20;
#define SHUFFLE_SIZES Arg(kShuffleCache)->Arg(kShuffleMemory)

// A buffer on a cache-line boundary (plus offset bytes), so that where the
// heap happens to place it does not decide the figures: this processor's
// memcpy, for one, runs ten times slower when source and destination sit
// at different offsets within a cache line.
class LineAlignedBuffer {
 public:
  // The 128 spare bytes cover up to 63 bytes of alignment plus the offset, so the offset may be at
  // most 65.
  LineAlignedBuffer(std::size_t bytes, unsigned char fill, std::size_t offset = 0)
      : storage_(bytes + 128, fill), offset_(offset) {}
  unsigned char* data() {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // Rounds up to the next multiple of 64: an address with remainder 16 is moved on by 48. The
    // outer % 64 turns a move of 64 into 0 when the address is already aligned.
    return storage_.data() + ((64 - address % 64) % 64) + offset_;
  }

 private:
  std::vector<unsigned char> storage_;
  std::size_t offset_;
};

void BM_memcpy(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  // Both buffers use offset 0, so source and destination sit alike within a cache line. Filling
  // them here also touches their pages before timing starts.
  LineAlignedBuffer from(n, 0x5A);
  LineAlignedBuffer to(n, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// SwapUpperBytes in place; the cache picks the path and limit the MMX path's widest step.
void RunShuffle(benchmark::State& state, uint32_t cache, qvshuffle::testonly::MmxStep limit,
                std::size_t offset = 0) {
  const uint32_t count = static_cast<uint32_t>(state.range(0) / 4);
  LineAlignedBuffer buffer(static_cast<std::size_t>(state.range(0)), 0x5A, offset);
  uint32_t* words = reinterpret_cast<uint32_t*>(buffer.data());
  // The cache value is global to the process, so it is saved here and put back after the loop.
  const uint32_t saved = ByteShuffleStuffTestPeer::Cache();
  ByteShuffleStuffTestPeer::Cache() = cache;
  qvshuffle::testonly::LimitMmxStep(limit);
  for (auto _ : state) {
    // Each iteration works on the output of the one before. With every byte equal to 0x5A, moving
    // bytes around leaves the contents unchanged.
    ByteShuffleStuff::SwapUpperBytes(words, count);
    benchmark::ClobberMemory();
  }
  // Undoes both settings, so the next benchmark does not inherit this one's path or step limit.
  qvshuffle::testonly::LimitMmxStep(qvshuffle::testonly::MmxStep::Auto);
  ByteShuffleStuffTestPeer::Cache() = saved;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SwapUpperBytes(benchmark::State& state) {
  RunShuffle(state, 0xFFFFFFFFu, qvshuffle::testonly::MmxStep::Auto);
}
void BM_SwapUpperBytes_OffLine(benchmark::State& state) {
  // Starts 4 bytes past a cache line: the words stay aligned to 4 bytes, but wider blocks do not
  // line up with the cache lines.
  RunShuffle(state, 0xFFFFFFFFu, qvshuffle::testonly::MmxStep::Auto, 4);
}
void BM_SwapUpperBytes_MmxAvx2(benchmark::State& state) { RunShuffle(state, 1, qvshuffle::testonly::MmxStep::Avx2); }
void BM_SwapUpperBytes_MmxSsse3(benchmark::State& state) {
  RunShuffle(state, 1, qvshuffle::testonly::MmxStep::Ssse3);
}
void BM_SwapUpperBytes_MmxSse2(benchmark::State& state) { RunShuffle(state, 1, qvshuffle::testonly::MmxStep::Sse2); }
void BM_SwapUpperBytes_Mmx64(benchmark::State& state) { RunShuffle(state, 1, qvshuffle::testonly::MmxStep::Mmx64); }
void BM_SwapUpperBytes_WithoutMmx(benchmark::State& state) {
  RunShuffle(state, 0, qvshuffle::testonly::MmxStep::Auto);
}

// memcpy is registered first, so by default its figure heads the report as the yardstick for the
// shuffles.
BENCHMARK(BM_memcpy)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_OffLine)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_MmxAvx2)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_MmxSsse3)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_MmxSse2)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_Mmx64)->SHUFFLE_SIZES;
BENCHMARK(BM_SwapUpperBytes_WithoutMmx)->SHUFFLE_SIZES;

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
