// The exported sample converters: each call goes to the fastest path that
// this processor runs, chosen once, in the default floating-point
// environment, whatever the calling thread's own.
#include <atomic>

#include <OrboDaredi/QVSampleConvert.h>
#include "platform/FloatEnvironment.h"
#include "platform/Platform.h"
#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

namespace qvsamples {
namespace {

using testonly::ConvertPath;

// The initialisers are positional and follow the field order of SampleConvertKernels; the table's
// address also identifies this path in ActiveConvertPath.
constexpr SampleConvertKernels kReferenceKernels = {
    reference::FloatToShort, reference::FadeFloatToShort, reference::FadeShort, reference::ShortToFloat,
    reference::FadeShortToFloat};

const SampleConvertKernels* PathKernels(ConvertPath path) {
  switch (path) {
    case ConvertPath::Reference:
      return &kReferenceKernels;
#if defined(ORBO_HAVE_X86_SIMD)
    case ConvertPath::Sse2:
      return qvp::HasCpuFeature(qvp::CpuFeature::SSE2) ? &g_Sse2SampleConvert : nullptr;
    case ConvertPath::Avx2:
      return qvp::HasCpuFeature(qvp::CpuFeature::AVX2) ? &g_Avx2SampleConvert : nullptr;
    case ConvertPath::Avx2Fma:
      return qvp::HasCpuFeature(qvp::CpuFeature::AVX2) && qvp::HasCpuFeature(qvp::CpuFeature::FMA)
                 ? &g_Avx2FmaSampleConvert
                 : nullptr;
#else
    case ConvertPath::Sse2:
    case ConvertPath::Avx2:
    case ConvertPath::Avx2Fma:
      return nullptr;
#endif
    case ConvertPath::Automatic:
      break;
  }
  if (const SampleConvertKernels* pKernels = PathKernels(ConvertPath::Avx2Fma)) return pKernels;
  if (const SampleConvertKernels* pKernels = PathKernels(ConvertPath::Avx2)) return pKernels;
  if (const SampleConvertKernels* pKernels = PathKernels(ConvertPath::Sse2)) return pKernels;
  return &kReferenceKernels;
}

// Null until a test forces a path.
std::atomic<const SampleConvertKernels*> g_pForcedKernels{nullptr};

const SampleConvertKernels& ActiveKernels() {
  // The acquire pairs with the release store in ForceConvertPath. Testing this first lets an
  // override win even after s_pBest is set.
  if (const SampleConvertKernels* pForced = g_pForcedKernels.load(std::memory_order_acquire)) return *pForced;
  static const SampleConvertKernels* const s_pBest = PathKernels(ConvertPath::Automatic);
  return *s_pBest;
}

}  // namespace

namespace testonly {

bool ForceConvertPath(ConvertPath path) {
  const SampleConvertKernels* pKernels = PathKernels(path);
  if (pKernels == nullptr) return false;
  // Automatic stores null, not the table found, so ActiveKernels returns to its cached choice. A
  // refused path has already returned, leaving an earlier override in force.
  g_pForcedKernels.store(path == ConvertPath::Automatic ? nullptr : pKernels, std::memory_order_release);
  return true;
}

ConvertPath ActiveConvertPath() {
  const SampleConvertKernels* pActive = &ActiveKernels();
  if (pActive == &kReferenceKernels) return ConvertPath::Reference;
#if defined(ORBO_HAVE_X86_SIMD)
  if (pActive == &g_Avx2FmaSampleConvert) return ConvertPath::Avx2Fma;
  if (pActive == &g_Avx2SampleConvert) return ConvertPath::Avx2;
  if (pActive == &g_Sse2SampleConvert) return ConvertPath::Sse2;
#endif
  return ConvertPath::Automatic;
}

}  // namespace testonly
}  // namespace qvsamples

// Every path's float arithmetic, the reference's included, gives the rule's
// bits only in the default environment, and a host's thread may have set
// another (flush-to-zero, another rounding, unmasked exceptions, a short x87
// precision); so the calls that compute in floating point set the default
// for their whole span and give the caller's environment back, flags
// included, as they found it. QV_FadeShort (its factor read from the gain's
// bits, then integers) and QV_ShortToFloat (exact products, and no flag to
// raise: s * 2^-15 from a 16-bit s) compute nothing that the environment
// changes, and skip the cost of saving it but for the float argument of the
// one.

QVULONG QV_FloatToShort(QV_ELF_CONST float* pSrc, int16_t* pDst, QVULONG ulCount) {
  const qvp::DefaultFloatEnvironment environment;
  return qvsamples::ActiveKernels().pfnFloatToShort(pSrc, pDst, ulCount);
}

QVULONG QV_FadeFloatToShort(QV_ELF_CONST float* pSrc, int16_t* pDst, QVULONG ulCount, float fGain,
                            QVULONG* pulPeak) {
  const qvp::DefaultFloatEnvironment environment;
  // The kernels write a uint32_t; QVULONG is unsigned long on Windows.
  uint32_t peak = 0;
  const uint32_t clipped = qvsamples::ActiveKernels().pfnFadeFloatToShort(pSrc, pDst, ulCount, fGain, &peak);
  *pulPeak = peak;
  return clipped;
}

QVULONG QV_FadeShort(QV_ELF_CONST int16_t* pSrc, int16_t* pDst, QVULONG ulCount, float fGain) {
  const qvp::FloatArgumentEnvironment environment;
  return qvsamples::ActiveKernels().pfnFadeShort(pSrc, pDst, ulCount, fGain);
}

void QV_ShortToFloat(QV_ELF_CONST int16_t* pSrc, float* pDst, QVULONG ulCount) {
  qvsamples::ActiveKernels().pfnShortToFloat(pSrc, pDst, ulCount);
}

QVULONG QV_FadeShortToFloat(QV_ELF_CONST int16_t* pSrc, float* pDst, QVULONG ulCount, float fGain) {
  const qvp::DefaultFloatEnvironment environment;
  return qvsamples::ActiveKernels().pfnFadeShortToFloat(pSrc, pDst, ulCount, fGain);
}
