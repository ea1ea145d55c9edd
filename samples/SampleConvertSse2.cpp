// SSE2 path of the sample converters (four float or eight 16-bit lanes per
// operation), bit-identical to the reference. Everything but the kernel table
// has internal linkage: nothing compiled here may be shared with baseline code.
#include <emmintrin.h>

#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

namespace qvsamples {
namespace {

using x86::FloatGainPlan;

// Helpers of this unit's own in place of std::max and std::min, whose
// out-of-line copies the linker could share with baseline code.
inline uint32_t Larger(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline uint32_t Largest(uint32_t a, uint32_t b, uint32_t c) { return Larger(Larger(a, b), c); }
inline float LargerFloat(float a, float b) { return a > b ? a : b; }

// True when SSE arithmetic runs in its default mode: round to nearest, no
// flush-to-zero, no denormals-are-zero, every exception masked.
inline bool DefaultFloatEnvironment() {
  // Bits 6 to 15 of MXCSR: DAZ, the six exception masks, rounding, FTZ.
  return (_mm_getcsr() & 0xFFC0u) == 0x1F80u;
}

// The largest |sample| among the lanes of a running maximum and minimum.
uint32_t PeakOfLanes(__m128i maxima, __m128i minima) {
  alignas(16) int16_t asMax[8];
  alignas(16) int16_t asMin[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(asMax), maxima);
  _mm_store_si128(reinterpret_cast<__m128i*>(asMin), minima);
  int32_t lPeak = 0;
  for (int i = 0; i < 8; ++i) {
    if (asMax[i] > lPeak) lPeak = asMax[i];
    if (-static_cast<int32_t>(asMin[i]) > lPeak) lPeak = -static_cast<int32_t>(asMin[i]);
  }
  return static_cast<uint32_t>(lPeak);
}

uint32_t SumOfLanes(__m128i counts16) {
  alignas(16) int32_t alSums[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(alSums), _mm_madd_epi16(counts16, _mm_set1_epi16(1)));
  return static_cast<uint32_t>(alSums[0]) + static_cast<uint32_t>(alSums[1]) + static_cast<uint32_t>(alSums[2]) +
         static_cast<uint32_t>(alSums[3]);
}

// Asks for the source line this many bytes ahead; the address is formed as
// an integer, since it may lie beyond the buffer (a prefetch never faults).
inline void PrefetchAhead(const void* pNow, uintptr_t bytes) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(pNow) + bytes), _MM_HINT_T0);
}

// Two samples in double lanes, step for step as the reference: scale, the
// +-0.5 step by the sign of the input, the strict clip tests, NaN to 0,
// truncation. Gives two 32-bit results in the low half.
inline __m128i ExactTwo(__m128d samples, __m128d gain, uint32_t& ulClips) {
  const __m128d scaled = _mm_mul_pd(_mm_mul_pd(gain, samples), _mm_set1_pd(32767.0));
  const __m128d nonNegative = _mm_cmpge_pd(samples, _mm_setzero_pd());
  const __m128d offset = _mm_or_pd(_mm_set1_pd(0.5), _mm_andnot_pd(nonNegative, _mm_set1_pd(-0.0)));
  const __m128d value = _mm_add_pd(scaled, offset);
  const __m128d clipped =
      _mm_or_pd(_mm_cmpgt_pd(value, _mm_set1_pd(32767.0)), _mm_cmplt_pd(value, _mm_set1_pd(-32768.0)));
  const int iMask = _mm_movemask_pd(clipped);
  ulClips += static_cast<uint32_t>((iMask & 1) + (iMask >> 1));
  // NaN lanes become +0.0 before the clamp, so no pack ever sees them.
  const __m128d ordered = _mm_and_pd(value, _mm_cmpord_pd(value, value));
  const __m128d clamped = _mm_min_pd(_mm_max_pd(ordered, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
  return _mm_cvttpd_epi32(clamped);
}

inline __m128i ExactFour(__m128 samples, __m128d gain, uint32_t& ulClips) {
  const __m128i low = ExactTwo(_mm_cvtps_pd(samples), gain, ulClips);
  const __m128i high = ExactTwo(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), gain, ulClips);
  return _mm_unpacklo_epi64(low, high);
}

// Four samples in float lanes. The scaled sample f = x * scale is rounded to
// the nearest integer r; every decision of the reference (truncation, both
// clip tests) lies at a half-integer of the exact scaled value, so r is the
// rounding of the exact value, and r - sign(r) for a negative gain, unless f
// lies too close to a half-integer: such lanes raise a flag and the caller
// redoes the step in double lanes. With an exact product f is the correctly
// rounded exact value and only an exact half-integer is unsafe; otherwise the
// plan's margin bounds how far f strays from it. For NaN and |f| >= 2^31 the
// conversion gives 0x80000000, whose distance to f is NaN or at least 0.5:
// flagged too, but for f = -2^31, which rightly saturates to -32768. The
// saturating pack then writes 32767 and -32768 for exactly the clipped lanes.
template <bool kExactProduct, bool kNegativeGain>
inline __m128i FastFour(__m128 samples, __m128 scale, __m128 relativeMargin, __m128& flags) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 scaled = _mm_mul_ps(samples, scale);
  __m128i rounded = _mm_cvtps_epi32(scaled);
  const __m128 distance = _mm_and_ps(_mm_sub_ps(scaled, _mm_cvtepi32_ps(rounded)), absMask);
  if (kExactProduct) {
    flags = _mm_or_ps(flags, _mm_cmpnlt_ps(distance, half));
  } else {
    const __m128 margin = _mm_mul_ps(_mm_and_ps(scaled, absMask), relativeMargin);
    flags = _mm_or_ps(flags, _mm_cmpngt_ps(_mm_sub_ps(half, distance), margin));
  }
  if (kNegativeGain) {
    const __m128i zero = _mm_setzero_si128();
    rounded = _mm_sub_epi32(_mm_add_epi32(rounded, _mm_cmpgt_epi32(rounded, zero)), _mm_cmpgt_epi32(zero, rounded));
  }
  return rounded;
}

template <bool kStream>
inline void Store(void* pDst, __m128i values) {
  if (kStream) {
    _mm_stream_si128(static_cast<__m128i*>(pDst), values);
  } else {
    _mm_storeu_si128(static_cast<__m128i*>(pDst), values);
  }
}

struct Peaks {
  __m128i maxima = _mm_setzero_si128();
  __m128i minima = _mm_setzero_si128();
  void Add(__m128i samples) {
    maxima = _mm_max_epi16(maxima, samples);
    minima = _mm_min_epi16(minima, samples);
  }
};

constexpr uint32_t kFloatStep = 8;
// Steps between two sums of the 16-bit clip counters, which gain at most one
// per step: they cannot overflow.
constexpr uint32_t kCountSteps = 32767;
// Beyond the caches the source lines are asked for this far ahead of the
// float steps: without it they wait for memory, with the multiplies idle.
constexpr uintptr_t kPrefetchBytes = 3072;

// -1 in each lane written as 32767 or -32768. Outside a double-lane step a
// lane is clipped exactly then: a v of exactly 32767 or -32768 (written so
// but not clipped) lies at a half-integer of the scaled sample, and such
// lanes always go to double lanes.
inline __m128i FullScale(__m128i out) {
  return _mm_or_si128(_mm_cmpeq_epi16(out, _mm_set1_epi16(32767)), _mm_cmpeq_epi16(out, _mm_set1_epi16(-32768)));
}

// Converts whole steps in float lanes, counting the clips as it goes; a step
// with a lane too close to a rounding boundary is redone in double lanes,
// which count their own clips. The peak is tracked only for kPeaks.
template <bool kExactProduct, bool kNegativeGain, bool kStream, bool kPeaks>
uint32_t FloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, const FloatGainPlan& plan, float fGain,
                    Peaks& peaks) {
  const __m128 scale = _mm_set1_ps(plan.fScale);
  const __m128 margin = _mm_set1_ps(plan.fMargin);
  const __m128d gain = _mm_set1_pd(fGain);
  uint32_t ulClips = 0;
  while (ulSteps > 0) {
    const uint32_t ulChunk = ulSteps < kCountSteps ? ulSteps : kCountSteps;
    ulSteps -= ulChunk;
    __m128i counts = _mm_setzero_si128();
    for (uint32_t i = 0; i < ulChunk; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
      if (kStream) PrefetchAhead(pSrc, kPrefetchBytes);
      // Both loads precede the store: in place, the store covers only samples already read.
      const __m128 x0 = _mm_loadu_ps(pSrc);
      const __m128 x1 = _mm_loadu_ps(pSrc + 4);
      __m128 flags = _mm_setzero_ps();
      const __m128i r0 = FastFour<kExactProduct, kNegativeGain>(x0, scale, margin, flags);
      const __m128i r1 = FastFour<kExactProduct, kNegativeGain>(x1, scale, margin, flags);
      __m128i out;
      if (_mm_movemask_ps(flags) != 0) {
        out = _mm_packs_epi32(ExactFour(x0, gain, ulClips), ExactFour(x1, gain, ulClips));
      } else {
        out = _mm_packs_epi32(r0, r1);
        counts = _mm_sub_epi16(counts, FullScale(out));
      }
      Store<kStream>(pDst, out);
      if (kPeaks) peaks.Add(out);
    }
    ulClips += SumOfLanes(counts);
  }
  return ulClips;
}

template <bool kStream>
uint32_t DoubleSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks& peaks) {
  const __m128d gain = _mm_set1_pd(fGain);
  uint32_t ulClips = 0;
  for (uint32_t i = 0; i < ulSteps; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
    const __m128 x0 = _mm_loadu_ps(pSrc);
    const __m128 x1 = _mm_loadu_ps(pSrc + 4);
    const __m128i out = _mm_packs_epi32(ExactFour(x0, gain, ulClips), ExactFour(x1, gain, ulClips));
    Store<kStream>(pDst, out);
    peaks.Add(out);
  }
  return ulClips;
}

template <bool kStream, bool kPeaks>
uint32_t ConvertFloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks& peaks) {
  const FloatGainPlan plan = x86::PlanFloatGain(fGain);
  switch (plan.eKind) {
    case FloatGainPlan::kExactProduct:
      return plan.bNegativeGain ? FloatSteps<true, true, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                                : FloatSteps<true, false, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kRoundedProduct:
      return plan.bNegativeGain ? FloatSteps<false, true, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                                : FloatSteps<false, false, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kDoubleOnly:
      break;
  }
  return DoubleSteps<kStream>(pSrc, pDst, ulSteps, fGain, peaks);
}

// Converts pSrc[0, ulCount) in three parts: the reference up to an aligned
// address, vector steps, the reference for the rest. Gives the clip count and
// stores the halved peak (FadeFloatToShort's) in *pulPeak.
template <bool kFade>
uint32_t ConvertFloats(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  // Beyond the caches, streaming stores skip reading the destination first
  // and leave the caller's cached data in place; they need aligned stores.
  const bool bStream = ulCount >= x86::kStreamingSamples && reinterpret_cast<uintptr_t>(pDst) % sizeof(int16_t) == 0;
  const uint32_t ulHead = bStream ? x86::SamplesToAlignment(pDst, sizeof(int16_t), 16, ulCount)
                                  : x86::SamplesToAlignment(pSrc, sizeof(float), 16, ulCount);
  const uint32_t ulSteps = (ulCount - ulHead) / kFloatStep;
  const uint32_t ulDone = ulHead + ulSteps * kFloatStep;
  uint32_t ulHeadPeak = 0, ulTailPeak = 0;
  uint32_t ulClips = kFade ? reference::FadeFloatToShort(pSrc, pDst, ulHead, fGain, &ulHeadPeak)
                           : reference::FloatToShort(pSrc, pDst, ulHead);
  Peaks peaks;
  if (bStream) {
    ulClips += ConvertFloatSteps<true, kFade>(pSrc + ulHead, pDst + ulHead, ulSteps, fGain, peaks);
    _mm_sfence();
  } else {
    ulClips += ConvertFloatSteps<false, kFade>(pSrc + ulHead, pDst + ulHead, ulSteps, fGain, peaks);
  }
  ulClips += kFade ? reference::FadeFloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone, fGain, &ulTailPeak)
                   : reference::FloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone);
  // Halving commutes with the maximum.
  *pulPeak = kFade ? Largest(PeakOfLanes(peaks.maxima, peaks.minima) >> 1, ulHeadPeak, ulTailPeak) : 0;
  return ulClips;
}

uint32_t FloatToShortSse2(const float* pSrc, int16_t* pDst, uint32_t ulCount) {
  if (!DefaultFloatEnvironment()) return reference::FloatToShort(pSrc, pDst, ulCount);
  uint32_t ulUnused = 0;
  return ConvertFloats<false>(pSrc, pDst, ulCount, 1.0f, &ulUnused);
}

uint32_t FadeFloatToShortSse2(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  if (!DefaultFloatEnvironment()) return reference::FadeFloatToShort(pSrc, pDst, ulCount, fGain, pulPeak);
  *pulPeak = 0;
  uint32_t ulPeak = 0;
  const uint32_t ulClips = ConvertFloats<true>(pSrc, pDst, ulCount, fGain, &ulPeak);
  *pulPeak = ulPeak;
  return ulClips;
}

// Where the vector steps of a converter start, and whether they stream:
// beyond the caches streaming stores skip reading the destination first and
// leave the caller's cached data in place; they need an aligned destination.
struct StepPlan {
  uint32_t ulHead;
  uint32_t ulDone;
  bool bStream;
};

StepPlan PlanSteps(const void* pAlignOnLoad, const void* pDst, uint32_t ulInSize, uint32_t ulOutSize, uint32_t ulCount) {
  StepPlan plan{};
  plan.bStream = ulCount >= x86::kStreamingSamples && reinterpret_cast<uintptr_t>(pDst) % ulOutSize == 0;
  plan.ulHead = plan.bStream ? x86::SamplesToAlignment(pDst, ulOutSize, 16, ulCount)
                             : x86::SamplesToAlignment(pAlignOnLoad, ulInSize, 16, ulCount);
  plan.ulDone = plan.ulHead + (ulCount - plan.ulHead) / 8 * 8;
  return plan;
}

template <bool kStream>
void FadeShortSteps(const int16_t* pSrc, int16_t* pDst, uint32_t ulEnd, __m128i low, __m128i high, Peaks& peaks) {
  for (uint32_t i = 0; i < ulEnd; i += 8) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i));
    const __m128i out = _mm_add_epi16(_mm_mulhi_epi16(samples, low), _mm_mullo_epi16(samples, high));
    Store<kStream>(pDst + i, out);
    peaks.Add(out);
  }
}

uint32_t FadeShortSse2(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain) {
  // Bits 14..29 of s * g are bits 16..31 of s * (g << 2) = s * (high * 65536 + low)
  // with low read as a signed 16-bit value: mulhi(s, low) + mullo(s, high'),
  // where high' adds back the 65536 * s that the signed reading of low took away.
  const uint32_t ulShifted = static_cast<uint32_t>(reference::FadeFactorQ14(fGain)) << 2;
  const uint32_t ulLow = ulShifted & 0xFFFFu;
  const uint32_t ulHigh = ((ulShifted >> 16) + (ulLow >= 0x8000u ? 1u : 0u)) & 0xFFFFu;
  const __m128i low = _mm_set1_epi16(static_cast<short>(static_cast<int32_t>(ulLow) - (ulLow >= 0x8000u ? 0x10000 : 0)));
  const __m128i high = _mm_set1_epi16(static_cast<short>(static_cast<int32_t>(ulHigh) - (ulHigh >= 0x8000u ? 0x10000 : 0)));
  const StepPlan plan = PlanSteps(pSrc, pDst, sizeof(int16_t), sizeof(int16_t), ulCount);
  const uint32_t ulHeadPeak = reference::FadeShort(pSrc, pDst, plan.ulHead, fGain);
  Peaks peaks;
  const uint32_t ulSteps = plan.ulDone - plan.ulHead;
  if (plan.bStream) {
    FadeShortSteps<true>(pSrc + plan.ulHead, pDst + plan.ulHead, ulSteps, low, high, peaks);
    _mm_sfence();
  } else {
    FadeShortSteps<false>(pSrc + plan.ulHead, pDst + plan.ulHead, ulSteps, low, high, peaks);
  }
  const uint32_t ulTailPeak =
      reference::FadeShort(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone, fGain);
  return Largest(PeakOfLanes(peaks.maxima, peaks.minima), ulHeadPeak, ulTailPeak);
}

// Eight 16-bit samples as two float vectors; the conversion is exact.
inline void WidenEight(__m128i samples, __m128& low, __m128& high) {
  low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
  high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
}

template <bool kStream>
inline void StoreFloats(float* pDst, __m128 values) {
  if (kStream) {
    _mm_stream_ps(pDst, values);
  } else {
    _mm_storeu_ps(pDst, values);
  }
}

template <bool kStream>
void ShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulEnd) {
  const __m128 unit = _mm_set1_ps(0x1p-15f);
  for (uint32_t i = 0; i < ulEnd; i += 8) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    __m128 low, high;
    WidenEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i)), low, high);
    low = _mm_mul_ps(low, unit);
    high = _mm_mul_ps(high, unit);
    StoreFloats<kStream>(pDst + i, low);
    StoreFloats<kStream>(pDst + i + 4, high);
  }
}

void ShortToFloatSse2(const int16_t* pSrc, float* pDst, uint32_t ulCount) {
  // s * 2^-15 is exact in float whatever the rounding mode: no check needed.
  // The steps start at an aligned destination, which takes twice the bytes.
  const StepPlan plan = PlanSteps(pDst, pDst, sizeof(float), sizeof(float), ulCount);
  reference::ShortToFloat(pSrc, pDst, plan.ulHead);
  if (plan.bStream) {
    ShortToFloatSteps<true>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead);
    _mm_sfence();
  } else {
    ShortToFloatSteps<false>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead);
  }
  reference::ShortToFloat(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone);
}

// The float product of two floats, rounded once, equals the reference's exact
// double product rounded to float; with an exact gain * 2^-15 one product per
// sample suffices. Gives the largest |output|.
template <bool kOneProduct, bool kStream>
float FadeShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulEnd, float fGain, float fScale) {
  const __m128 unit = _mm_set1_ps(0x1p-15f);
  const __m128 gain = _mm_set1_ps(fGain);
  const __m128 scale = _mm_set1_ps(fScale);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 peak = _mm_setzero_ps();
  for (uint32_t i = 0; i < ulEnd; i += 8) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    __m128 low, high;
    WidenEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + i)), low, high);
    if (kOneProduct) {
      low = _mm_mul_ps(low, scale);
      high = _mm_mul_ps(high, scale);
    } else {
      low = _mm_mul_ps(_mm_mul_ps(low, unit), gain);
      high = _mm_mul_ps(_mm_mul_ps(high, unit), gain);
    }
    StoreFloats<kStream>(pDst + i, low);
    StoreFloats<kStream>(pDst + i + 4, high);
    // maxps gives its second operand for a NaN: a NaN output never raises the peak.
    peak = _mm_max_ps(_mm_and_ps(low, absMask), peak);
    peak = _mm_max_ps(_mm_and_ps(high, absMask), peak);
  }
  alignas(16) float afPeak[4];
  _mm_store_ps(afPeak, peak);
  float fPeak = 0.0f;
  for (float fLane : afPeak) fPeak = LargerFloat(fPeak, fLane);
  return fPeak;
}

template <bool kStream>
float FadeShortToFloatPeak(const int16_t* pSrc, float* pDst, uint32_t ulEnd, float fGain) {
  float fScale = 0.0f;
  return x86::ExactShortScale(fGain, &fScale) ? FadeShortToFloatSteps<true, kStream>(pSrc, pDst, ulEnd, fGain, fScale)
                                              : FadeShortToFloatSteps<false, kStream>(pSrc, pDst, ulEnd, fGain, fScale);
}

uint32_t FadeShortToFloatSse2(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain) {
  if (!DefaultFloatEnvironment()) return reference::FadeShortToFloat(pSrc, pDst, ulCount, fGain);
  const StepPlan plan = PlanSteps(pDst, pDst, sizeof(float), sizeof(float), ulCount);
  const uint32_t ulHeadLevel = reference::FadeShortToFloat(pSrc, pDst, plan.ulHead, fGain);
  float fPeak;
  if (plan.bStream) {
    fPeak = FadeShortToFloatPeak<true>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead, fGain);
    _mm_sfence();
  } else {
    fPeak = FadeShortToFloatPeak<false>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead, fGain);
  }
  const uint32_t ulTailLevel =
      reference::FadeShortToFloat(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone, fGain);
  // The level grows with the peak, so the largest level is the level of the largest peak.
  return Largest(reference::PeakLevel(fPeak), ulHeadLevel, ulTailLevel);
}

}  // namespace

const SampleConvertKernels g_Sse2SampleConvert = {FloatToShortSse2, FadeFloatToShortSse2, FadeShortSse2,
                                                  ShortToFloatSse2, FadeShortToFloatSse2};

}  // namespace qvsamples
