// The SSSE3 step of the MMX path of SwapUpperBytes: one byte shuffle
// (pshufb) per 128-bit register, for processors with SSSE3 but no AVX2.
#include <tmmintrin.h>

#include "checksum/ByteShuffleMmx.h"

namespace qvshuffle {
namespace {

// Eight pairs (four registers) per step.
uint32_t SwapPairsSsse3(ShuffledWord* p, uint32_t pairs) {
  // In each word the bytes 0 1 2 3 become 1 0 2 3.
  const __m128i order = _mm_setr_epi8(1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11, 13, 12, 14, 15);
  uint32_t done = 0;
  for (; pairs - done >= 8; done += 8, p += 16) {
    __m128i* v = reinterpret_cast<__m128i*>(p);
    const __m128i a = _mm_loadu_si128(v);
    const __m128i b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2);
    const __m128i d = _mm_loadu_si128(v + 3);
    _mm_storeu_si128(v, _mm_shuffle_epi8(a, order));
    _mm_storeu_si128(v + 1, _mm_shuffle_epi8(b, order));
    _mm_storeu_si128(v + 2, _mm_shuffle_epi8(c, order));
    _mm_storeu_si128(v + 3, _mm_shuffle_epi8(d, order));
  }
  return done;
}

}  // namespace

const PairKernel g_SwapPairsSsse3 = SwapPairsSsse3;

}  // namespace qvshuffle
