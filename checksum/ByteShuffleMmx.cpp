// The 64-bit steps of the MMX path of ByteShuffleStuff::SwapUpperBytes; the
// only translation unit built with the MMX flag.
#include <mmintrin.h>

#include <string.h>

#include "checksum/ByteShuffleMmx.h"

namespace qvshuffle {
namespace {

// Two words per step: (x AND keep) OR ((x AND low) << 8) OR ((x AND next) >> 8),
// where the masks keep every byte inside its own word; then the odd last word.
void SwapUpperBytesMmxSteps(ShuffledWord* p, uint32_t ulCount) {
  uint32_t pairs = ulCount / 2;
  if (pairs != 0) {
    const __m64 keep = _mm_set_pi16(-1, 0, -1, 0);     // 0xFFFF0000FFFF0000
    const __m64 low = _mm_set_pi16(0, 0xFF, 0, 0xFF);  // 0x000000FF000000FF
    const __m64 next = _mm_slli_si64(low, 8);          // 0x0000FF000000FF00
    for (; pairs != 0; --pairs, p += 2) {
      __m64 x;
      memcpy(&x, p, sizeof x);  // words need only 4-byte alignment
      x = _mm_or_si64(_mm_and_si64(x, keep),
                      _mm_or_si64(_mm_slli_si64(_mm_and_si64(x, low), 8), _mm_srli_si64(_mm_and_si64(x, next), 8)));
      memcpy(p, &x, sizeof x);
    }
  }
  if ((ulCount & 1u) != 0) {
    const uint32_t last = *p;
    *p = (last & 0xFFFF0000u) | ((last & 0xFFu) << 8) | ((last >> 8) & 0xFFu);
  }
  // Leaves the x87 registers usable for the caller's floating point, also
  // when no 64-bit step ran.
  _mm_empty();
}

}  // namespace

void (*const g_SwapUpperBytesMmx)(ShuffledWord*, uint32_t) = SwapUpperBytesMmxSteps;

}  // namespace qvshuffle
