// The MMX path of ByteShuffleStuff::SwapUpperBytes; the only translation unit
// built with the MMX flag.
#include <mmintrin.h>

#include <cstring>

#include "ByteShuffleMmx.h"

#if defined(ORBO_SHUFFLE_WIDE)
#include <immintrin.h>

#include <atomic>

#include "Platform.h"
#endif

namespace qvshuffle {
namespace {

// Two words per step: (x AND keep) OR ((x AND low) << 8) OR ((x AND next) >> 8),
// where the masks keep every byte inside its own word.
void SwapPairs64(uint32_t* p, uint32_t pairs) {
  if (pairs == 0) return;
  const __m64 keep = _mm_set_pi16(-1, 0, -1, 0);       // 0xFFFF0000FFFF0000
  const __m64 low = _mm_set_pi16(0, 0xFF, 0, 0xFF);    // 0x000000FF000000FF
  const __m64 next = _mm_slli_si64(low, 8);            // 0x0000FF000000FF00
  for (; pairs != 0; --pairs, p += 2) {
    __m64 x;
    std::memcpy(&x, p, sizeof x);  // words need only 4-byte alignment
    x = _mm_or_si64(_mm_and_si64(x, keep),
                    _mm_or_si64(_mm_slli_si64(_mm_and_si64(x, low), 8), _mm_srli_si64(_mm_and_si64(x, next), 8)));
    std::memcpy(p, &x, sizeof x);
  }
}

#if defined(ORBO_SHUFFLE_WIDE)

// The same masks and shifts on two pairs per 128-bit register, eight pairs
// per step; gives the number of pairs done.
uint32_t SwapPairsSse2(uint32_t* p, uint32_t pairs) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i next = _mm_slli_epi64(low, 8);
  const __m128i keep = _mm_slli_epi32(_mm_set1_epi32(-1), 16);
  const auto swap = [&](__m128i x) {
    return _mm_or_si128(_mm_and_si128(x, keep), _mm_or_si128(_mm_slli_epi64(_mm_and_si128(x, low), 8),
                                                              _mm_srli_epi64(_mm_and_si128(x, next), 8)));
  };
  uint32_t done = 0;
  for (; pairs - done >= 8; done += 8, p += 16) {
    __m128i* v = reinterpret_cast<__m128i*>(p);
    const __m128i a = _mm_loadu_si128(v);
    const __m128i b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2);
    const __m128i d = _mm_loadu_si128(v + 3);
    _mm_storeu_si128(v, swap(a));
    _mm_storeu_si128(v + 1, swap(b));
    _mm_storeu_si128(v + 2, swap(c));
    _mm_storeu_si128(v + 3, swap(d));
  }
  return done;
}

// Four pairs per 256-bit register, sixteen pairs per step; gives the number of pairs done.
__attribute__((target("avx2"))) uint32_t SwapPairsAvx2(uint32_t* p, uint32_t pairs) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i next = _mm256_slli_epi64(low, 8);
  const __m256i keep = _mm256_slli_epi32(_mm256_set1_epi32(-1), 16);
  uint32_t done = 0;
  for (; pairs - done >= 16; done += 16, p += 32) {
    __m256i* v = reinterpret_cast<__m256i*>(p);
    __m256i x[4];
    for (int j = 0; j < 4; ++j) x[j] = _mm256_loadu_si256(v + j);
    for (int j = 0; j < 4; ++j) {
      x[j] = _mm256_or_si256(_mm256_and_si256(x[j], keep),
                             _mm256_or_si256(_mm256_slli_epi64(_mm256_and_si256(x[j], low), 8),
                                             _mm256_srli_epi64(_mm256_and_si256(x[j], next), 8)));
    }
    for (int j = 0; j < 4; ++j) _mm256_storeu_si256(v + j, x[j]);
  }
  return done;
}

std::atomic<int32_t> g_stepLimit{static_cast<int32_t>(testonly::MmxStep::Auto)};

// The widest step the processor offers, asked once.
int32_t OfferedStep() {
  static const int32_t offered = static_cast<int32_t>(
      qvp::HasCpuFeature(qvp::CpuFeature::AVX2) ? testonly::MmxStep::Avx2 : testonly::MmxStep::Sse2);
  return offered;
}

#endif

}  // namespace

void SwapUpperBytesMmx(uint32_t* pWords, uint32_t ulCount) {
  uint32_t pairs = ulCount / 2;
  uint32_t* p = pWords;
#if defined(ORBO_SHUFFLE_WIDE)
  const int32_t limit = g_stepLimit.load(std::memory_order_relaxed);
  const int32_t offered = OfferedStep();
  const int32_t step = limit == static_cast<int32_t>(testonly::MmxStep::Auto) || limit > offered ? offered : limit;
  if (step >= static_cast<int32_t>(testonly::MmxStep::Avx2)) {
    const uint32_t done = SwapPairsAvx2(p, pairs);
    p += 2 * done;
    pairs -= done;
  }
  if (step >= static_cast<int32_t>(testonly::MmxStep::Sse2)) {
    const uint32_t done = SwapPairsSse2(p, pairs);
    p += 2 * done;
    pairs -= done;
  }
#endif
  SwapPairs64(p, pairs);
  p += 2 * pairs;
  if ((ulCount & 1u) != 0) {
    const uint32_t last = *p;
    *p = (last & 0xFFFF0000u) | ((last & 0xFFu) << 8) | ((last >> 8) & 0xFFu);
  }
  // Leaves the x87 registers usable for the caller's floating point, also
  // when no 64-bit step ran.
  _mm_empty();
}

namespace testonly {

void LimitMmxStep(MmxStep step) {
#if defined(ORBO_SHUFFLE_WIDE)
  g_stepLimit.store(static_cast<int32_t>(step), std::memory_order_relaxed);
#else
  (void)step;
#endif
}

}  // namespace testonly
}  // namespace qvshuffle
