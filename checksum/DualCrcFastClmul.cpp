// The folding dual CRC on 128-bit registers (PCLMULQDQ and SSSE3): eight
// accumulators, each eight blocks apart, hide the multiplier's latency. The
// only translation unit built with those flags; its kernel is chosen only
// where the processor has both.
#include "checksum/DualCrcFoldTpl.h"

namespace qvcrc {
namespace {

struct Lanes128 {
  static void FoldGroups(const DualCrcFastTables& tables, __m128i first, const unsigned char*& p, uint32_t& blocks,
                         __m128i (&x)[8]) {
    const __m128i reverse = ReverseBytes();
    x[0] = _mm_xor_si128(first, LoadBlock(p, reverse));
    for (int j = 1; j < 8; ++j) x[j] = LoadBlock(p + 16 * j, reverse);
    p += 128;
    blocks -= 8;
    const __m128i by8 = LoadPair(tables.foldBy8);
    for (; blocks >= 8; blocks -= 8, p += 128) {
      for (int j = 0; j < 8; ++j) x[j] = _mm_xor_si128(Fold(x[j], by8), LoadBlock(p + 16 * j, reverse));
    }
  }
};

}  // namespace

const CrcKernel g_FoldedCrc = FoldedCrc<Lanes128>;

}  // namespace qvcrc
