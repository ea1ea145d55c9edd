// The SSE2 step of the MMX path of SwapUpperBytes: the 64-bit step's masks
// and shifts on two pairs per 128-bit register.
#include <emmintrin.h>

#include "checksum/ByteShuffleMmx.h"

namespace qvshuffle {
namespace {

inline __m128i SwapRegister(__m128i x, __m128i keep, __m128i low, __m128i next) {
  return _mm_or_si128(_mm_and_si128(x, keep),
                      _mm_or_si128(_mm_slli_epi64(_mm_and_si128(x, low), 8), _mm_srli_epi64(_mm_and_si128(x, next), 8)));
}

// Eight pairs (four registers) per step.
uint32_t SwapPairsSse2(ShuffledWord* p, uint32_t pairs) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i next = _mm_slli_epi64(low, 8);
  const __m128i keep = _mm_slli_epi32(_mm_set1_epi32(-1), 16);
  uint32_t done = 0;
  for (; pairs - done >= 8; done += 8, p += 16) {
    __m128i* v = reinterpret_cast<__m128i*>(p);
    const __m128i a = _mm_loadu_si128(v);
    const __m128i b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2);
    const __m128i d = _mm_loadu_si128(v + 3);
    _mm_storeu_si128(v, SwapRegister(a, keep, low, next));
    _mm_storeu_si128(v + 1, SwapRegister(b, keep, low, next));
    _mm_storeu_si128(v + 2, SwapRegister(c, keep, low, next));
    _mm_storeu_si128(v + 3, SwapRegister(d, keep, low, next));
  }
  return done;
}

}  // namespace

const PairKernel g_SwapPairsSse2 = SwapPairsSse2;

}  // namespace qvshuffle
