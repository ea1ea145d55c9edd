// ByteShuffleStuff: the cached MMX test, the choice of path, the path
// without MMX; and QV_BitToInt.
#include "ByteShuffleStuff.h"

#include "ByteShuffleMmx.h"
#include "Platform.h"

// Untested until the first call of HasMMXSupport or SwapUpperBytes.
QVULONG ByteShuffleStuff::dw_mmxsupport_already_tested = 0xFFFFFFFFu;

// The cache is read and written with relaxed atomic accesses: threads making
// their first call at once may each ask and store the same answer, and
// that is no data race.
bool ByteShuffleStuff::HasMMXSupport() {
  const uint32_t cached = __atomic_load_n(&dw_mmxsupport_already_tested, __ATOMIC_RELAXED);
  if (cached == 1) return true;
  if (cached == 0) return false;
  const bool offered = qvp::HasMMX();
  __atomic_store_n(&dw_mmxsupport_already_tested, offered ? 1u : 0u, __ATOMIC_RELAXED);
  return offered;
}

void ByteShuffleStuff::SwapUpperBytes(QVULONG* pWords, QVULONG ulCount) {
  // QVULONG is unsigned long on Windows: the same 32 bits as uint32_t, and
  // the library reaches the caller's words through uint32_t only.
  uint32_t* words = reinterpret_cast<uint32_t*>(pWords);
  if (HasMMXSupport()) {
    qvshuffle::SwapUpperBytesMmx(words, ulCount);
  } else {
    qvshuffle::SwapUpperBytesPlain(words, ulCount);
  }
}

// There are no fields to copy.
ByteShuffleStuff& ByteShuffleStuff::operator=(const ByteShuffleStuff& /*other*/) { return *this; }

namespace qvshuffle {
namespace {

// The three fields are disjoint, so XOR joins them as OR would; written with
// OR, compilers see a 16-bit rotate in memory and no longer vectorise.
inline uint32_t SwapLowBytes(uint32_t word) {
  return (word & 0xFFFF0000u) ^ ((word & 0xFFu) << 8) ^ ((word >> 8) & 0xFFu);
}

}  // namespace

void SwapUpperBytesPlain(uint32_t* pWords, uint32_t ulCount) {
  // Blocks of a fixed count vectorise under GCC's cheapest cost model (-O2)
  // as well; 32 words are too many for GCC to unroll first, which would
  // leave straight-line code that it no longer vectorises at -O3.
  constexpr uint32_t kBlock = 32;
  uint32_t i = 0;
  for (; ulCount - i >= kBlock; i += kBlock) {
    uint32_t* block = pWords + i;
    for (uint32_t j = 0; j < kBlock; ++j) block[j] = SwapLowBytes(block[j]);
  }
  for (; i < ulCount; ++i) pWords[i] = SwapLowBytes(pWords[i]);
}

#if !defined(ORBO_SHUFFLE_MMX)
// Without x86 there is no MMX and HasMMXSupport is false; a cache set to 1
// by hand still gets the same bytes.
void SwapUpperBytesMmx(uint32_t* pWords, uint32_t ulCount) { SwapUpperBytesPlain(pWords, ulCount); }

namespace testonly {
void LimitMmxStep(MmxStep step) { (void)step; }
}  // namespace testonly
#endif

}  // namespace qvshuffle

QVULONG QV_BitToInt(QVULONG ulValue) {
  for (uint32_t bit = 16; bit != 0; --bit) {
    if (((ulValue >> (bit - 1)) & 1u) != 0) return bit;
  }
  return 0;
}
