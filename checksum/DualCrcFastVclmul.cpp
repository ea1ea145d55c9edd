// The folding dual CRC on 256-bit registers (VPCLMULQDQ with AVX2): four
// accumulators of two blocks each, so one multiply instruction folds two
// blocks. The only translation unit built with those flags; its kernel is
// chosen only where the processor has them and the OS saves the YMM state.
// Four accumulators fit the eight vector registers of 32-bit x86 as well.
#include <immintrin.h>

#include "checksum/DualCrcFoldTpl.h"

namespace qvcrc {
namespace {

inline __m256i LoadTwoBlocks(const unsigned char* p, __m256i reverse) {
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), reverse);
}

// Fold on both 128-bit halves at once.
inline __m256i FoldTwo(__m256i acc, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x00), _mm256_clmulepi64_epi128(acc, k, 0x11));
}

// How far ahead of the folding the next lines are asked for.
constexpr uintptr_t kPrefetchBytes = 4096;

struct Lanes256 {
  // y[j] holds blocks 2j (low half) and 2j + 1 (high half) of each group of
  // eight: the accumulators of the 128-bit path, two to a register, folded
  // by the same eight blocks.
  static void FoldGroups(const DualCrcFastTables& tables, __m128i first, const unsigned char*& p, uint32_t& blocks,
                         __m128i (&x)[8]) {
    const __m256i reverse = _mm256_broadcastsi128_si256(ReverseBytes());
    __m256i y[4];
    y[0] = _mm256_xor_si256(_mm256_inserti128_si256(_mm256_setzero_si256(), first, 0), LoadTwoBlocks(p, reverse));
    for (int j = 1; j < 4; ++j) y[j] = LoadTwoBlocks(p + 32 * j, reverse);
    p += 128;
    blocks -= 8;
    const __m256i by8 = _mm256_broadcastsi128_si256(LoadPair(tables.foldBy8));
    for (; blocks >= 8; blocks -= 8, p += 128) {
      // Beyond the caches the multiplier waits for memory unless the lines
      // are asked for well ahead; the address is formed as an integer, as it
      // may lie past the buffer (a prefetch never faults).
      const uintptr_t ahead = reinterpret_cast<uintptr_t>(p) + kPrefetchBytes;
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
      for (int j = 0; j < 4; ++j) y[j] = _mm256_xor_si256(FoldTwo(y[j], by8), LoadTwoBlocks(p + 32 * j, reverse));
    }
    for (int j = 0; j < 4; ++j) {
      x[2 * j] = _mm256_castsi256_si128(y[j]);
      x[2 * j + 1] = _mm256_extracti128_si256(y[j], 1);
    }
  }
};

}  // namespace

const CrcKernel g_Folded256Crc = FoldedCrc<Lanes256>;

}  // namespace qvcrc
