// ByteShuffleStuff: the cached MMX test, the choice of path, the path
// without MMX, the choice of the MMX path's widest step; and QV_BitToInt.
#include <OrboDaredi/ByteShuffleStuff.h>

#include <atomic>

#include "checksum/ByteShuffleMmx.h"
#include "platform/Platform.h"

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
  qvshuffle::ShuffledWord* words = reinterpret_cast<qvshuffle::ShuffledWord*>(pWords);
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

void SwapUpperBytesPlain(ShuffledWord* pWords, uint32_t ulCount) {
  // Blocks of a fixed count vectorise under GCC's cheapest cost model (-O2)
  // as well; 32 words are too many for GCC to unroll first, which would
  // leave straight-line code that it no longer vectorises at -O3.
  constexpr uint32_t kBlock = 32;
  uint32_t i = 0;
  for (; ulCount - i >= kBlock; i += kBlock) {
    ShuffledWord* block = pWords + i;
    for (uint32_t j = 0; j < kBlock; ++j) block[j] = SwapLowBytes(block[j]);
  }
  for (; i < ulCount; ++i) pWords[i] = SwapLowBytes(pWords[i]);
}

namespace {

// The steps of the MMX path, narrowest first; null where this build has none.
struct StepKernel {
  testonly::MmxStep step;
  PairKernel pfnPairs;
};

bool StepOffered(testonly::MmxStep step) {
#if defined(ORBO_HAVE_X86_SIMD)
  switch (step) {
    case testonly::MmxStep::Mmx64: return true;
    case testonly::MmxStep::Sse2: return qvp::HasCpuFeature(qvp::CpuFeature::SSE2);
    case testonly::MmxStep::Ssse3: return qvp::HasCpuFeature(qvp::CpuFeature::SSSE3);
    case testonly::MmxStep::Avx2: return qvp::HasCpuFeature(qvp::CpuFeature::AVX2);
    case testonly::MmxStep::Auto: break;
  }
#else
  (void)step;
#endif
  return false;
}

PairKernel StepPairs(testonly::MmxStep step) {
#if defined(ORBO_HAVE_X86_SIMD)
  switch (step) {
    case testonly::MmxStep::Sse2: return g_SwapPairsSse2;
    case testonly::MmxStep::Ssse3: return g_SwapPairsSsse3;
    case testonly::MmxStep::Avx2: return g_SwapPairsAvx2;
    case testonly::MmxStep::Mmx64:
    case testonly::MmxStep::Auto: break;
  }
#else
  (void)step;
#endif
  return nullptr;
}

// The widest step offered at or below the limit (Auto: no limit).
StepKernel ChooseStep(testonly::MmxStep limit) {
  int32_t step = static_cast<int32_t>(testonly::MmxStep::Avx2);
  if (limit != testonly::MmxStep::Auto && static_cast<int32_t>(limit) < step) step = static_cast<int32_t>(limit);
  for (; step > static_cast<int32_t>(testonly::MmxStep::Mmx64); --step) {
    if (StepOffered(static_cast<testonly::MmxStep>(step))) break;
  }
  const testonly::MmxStep chosen = static_cast<testonly::MmxStep>(step);
  return {chosen, StepPairs(chosen)};
}

// Null until a test limits the step.
std::atomic<const StepKernel*> g_pLimitedStep{nullptr};

#if defined(ORBO_HAVE_X86_SIMD)
// Only the MMX path has steps to choose from; without x86 there is none.
const StepKernel& ActiveStep() {
  if (const StepKernel* pLimited = g_pLimitedStep.load(std::memory_order_acquire)) return *pLimited;
  static const StepKernel s_best = ChooseStep(testonly::MmxStep::Auto);
  return s_best;
}
#endif

}  // namespace

void SwapUpperBytesMmx(ShuffledWord* pWords, uint32_t ulCount) {
#if defined(ORBO_HAVE_X86_SIMD)
  uint32_t done = 0;
  if (const PairKernel pfnPairs = ActiveStep().pfnPairs) done = 2 * pfnPairs(pWords, ulCount / 2);
  g_SwapUpperBytesMmx(pWords + done, ulCount - done);
#else
  // Without x86 there is no MMX and HasMMXSupport is false; a cache set to 1
  // by hand still gets the same bytes.
  SwapUpperBytesPlain(pWords, ulCount);
#endif
}

namespace testonly {

void LimitMmxStep(MmxStep step) {
  // One table entry per step, so that a limit is a pointer to a constant.
  static const StepKernel s_limited[] = {ChooseStep(MmxStep::Auto), ChooseStep(MmxStep::Mmx64),
                                         ChooseStep(MmxStep::Sse2), ChooseStep(MmxStep::Ssse3),
                                         ChooseStep(MmxStep::Avx2)};
  const int32_t index = static_cast<int32_t>(step);
  g_pLimitedStep.store(step == MmxStep::Auto || index < 0 || index > 4 ? nullptr : &s_limited[index],
                       std::memory_order_release);
}

}  // namespace testonly

}  // namespace qvshuffle

QVULONG QV_BitToInt(QVULONG ulValue) {
  for (uint32_t bit = 16; bit != 0; --bit) {
    if (((ulValue >> (bit - 1)) & 1u) != 0) return bit;
  }
  return 0;
}
