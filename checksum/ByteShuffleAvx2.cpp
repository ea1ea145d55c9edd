// The AVX2 step of the MMX path of SwapUpperBytes: one byte shuffle
// (vpshufb) per 256-bit register.
#include <immintrin.h>

#include "checksum/ByteShuffleMmx.h"

namespace qvshuffle {
namespace {

// Sixteen pairs (four registers) per step.
uint32_t SwapPairsAvx2(ShuffledWord* p, uint32_t pairs) {
  // In each word the bytes 0 1 2 3 become 1 0 2 3 (vpshufb works per 128-bit half).
  const __m256i order = _mm256_setr_epi8(1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11, 13, 12, 14, 15,  //
                                         1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11, 13, 12, 14, 15);
  uint32_t done = 0;
  for (; pairs - done >= 16; done += 16, p += 32) {
    __m256i* v = reinterpret_cast<__m256i*>(p);
    const __m256i a = _mm256_loadu_si256(v);
    const __m256i b = _mm256_loadu_si256(v + 1);
    const __m256i c = _mm256_loadu_si256(v + 2);
    const __m256i d = _mm256_loadu_si256(v + 3);
    _mm256_storeu_si256(v, _mm256_shuffle_epi8(a, order));
    _mm256_storeu_si256(v + 1, _mm256_shuffle_epi8(b, order));
    _mm256_storeu_si256(v + 2, _mm256_shuffle_epi8(c, order));
    _mm256_storeu_si256(v + 3, _mm256_shuffle_epi8(d, order));
  }
  return done;
}

}  // namespace

const PairKernel g_SwapPairsAvx2 = SwapPairsAvx2;

}  // namespace qvshuffle
