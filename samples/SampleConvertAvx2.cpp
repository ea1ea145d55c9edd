// AVX2 path of the sample converters (eight float or sixteen 16-bit lanes per
// operation), bit-identical to the reference. Built with -mavx2 only: no FMA
// instruction can be formed, fused or not. Everything but the kernel table
// has internal linkage: nothing compiled here may be shared with baseline code.
#include <immintrin.h>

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

uint32_t PeakOfLanes(__m256i maxima, __m256i minima) {
  alignas(32) int16_t asMax[16];
  alignas(32) int16_t asMin[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(asMax), maxima);
  _mm256_store_si256(reinterpret_cast<__m256i*>(asMin), minima);
  int32_t lPeak = 0;
  for (int i = 0; i < 16; ++i) {
    if (asMax[i] > lPeak) lPeak = asMax[i];
    if (-static_cast<int32_t>(asMin[i]) > lPeak) lPeak = -static_cast<int32_t>(asMin[i]);
  }
  return static_cast<uint32_t>(lPeak);
}

uint32_t SumOfLanes(__m256i counts16) {
  alignas(32) int32_t alSums[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(alSums), _mm256_madd_epi16(counts16, _mm256_set1_epi16(1)));
  uint32_t ulSum = 0;
  for (int32_t lSum : alSums) ulSum += static_cast<uint32_t>(lSum);
  return ulSum;
}

// Asks for the source line this many bytes ahead; the address is formed as
// an integer, since it may lie beyond the buffer (a prefetch never faults).
inline void PrefetchAhead(const void* pNow, uintptr_t bytes) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(pNow) + bytes), _MM_HINT_T0);
}

// Four samples in double lanes, step for step as the reference (see the SSE2
// path): scale, +-0.5 by the sign of the input, strict clip tests, NaN to 0,
// truncation.
inline __m128i ExactFour(__m128 samples, __m256d gain, uint32_t& ulClips) {
  const __m256d wide = _mm256_cvtps_pd(samples);
  const __m256d scaled = _mm256_mul_pd(_mm256_mul_pd(gain, wide), _mm256_set1_pd(32767.0));
  const __m256d nonNegative = _mm256_cmp_pd(wide, _mm256_setzero_pd(), _CMP_GE_OQ);
  const __m256d offset = _mm256_blendv_pd(_mm256_set1_pd(-0.5), _mm256_set1_pd(0.5), nonNegative);
  const __m256d value = _mm256_add_pd(scaled, offset);
  const __m256d clipped = _mm256_or_pd(_mm256_cmp_pd(value, _mm256_set1_pd(32767.0), _CMP_GT_OQ),
                                       _mm256_cmp_pd(value, _mm256_set1_pd(-32768.0), _CMP_LT_OQ));
  const int iMask = _mm256_movemask_pd(clipped);
  ulClips += static_cast<uint32_t>((iMask & 1) + ((iMask >> 1) & 1) + ((iMask >> 2) & 1) + (iMask >> 3));
  const __m256d ordered = _mm256_and_pd(value, _mm256_cmp_pd(value, value, _CMP_ORD_Q));
  const __m256d clamped =
      _mm256_min_pd(_mm256_max_pd(ordered, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0));
  return _mm256_cvttpd_epi32(clamped);
}

inline __m256i ExactEight(__m256 samples, __m256d gain, uint32_t& ulClips) {
  const __m128i low = ExactFour(_mm256_castps256_ps128(samples), gain, ulClips);
  const __m128i high = ExactFour(_mm256_extractf128_ps(samples, 1), gain, ulClips);
  return _mm256_set_m128i(high, low);
}

// Eight samples in float lanes; the reasoning, and why no clamp is needed, is
// the SSE2 path's FastFour.
template <bool kExactProduct, bool kNegativeGain>
inline __m256i FastEight(__m256 samples, __m256 scale, __m256 relativeMargin, __m256& flags) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 scaled = _mm256_mul_ps(samples, scale);
  __m256i rounded = _mm256_cvtps_epi32(scaled);
  const __m256 distance = _mm256_and_ps(_mm256_sub_ps(scaled, _mm256_cvtepi32_ps(rounded)), absMask);
  if (kExactProduct) {
    flags = _mm256_or_ps(flags, _mm256_cmp_ps(distance, half, _CMP_NLT_UQ));
  } else {
    const __m256 margin = _mm256_mul_ps(_mm256_and_ps(scaled, absMask), relativeMargin);
    flags = _mm256_or_ps(flags, _mm256_cmp_ps(_mm256_sub_ps(half, distance), margin, _CMP_NGT_UQ));
  }
  if (kNegativeGain) rounded = _mm256_sub_epi32(rounded, _mm256_sign_epi32(_mm256_set1_epi32(1), rounded));
  return rounded;
}

// packs works within 128-bit halves; the permutation restores sample order.
inline __m256i PackInOrder(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
}

template <bool kStream>
inline void Store(void* pDst, __m256i values) {
  if (kStream) {
    _mm256_stream_si256(static_cast<__m256i*>(pDst), values);
  } else {
    _mm256_storeu_si256(static_cast<__m256i*>(pDst), values);
  }
}

struct Peaks {
  __m256i maxima = _mm256_setzero_si256();
  __m256i minima = _mm256_setzero_si256();
  void Add(__m256i samples) {
    maxima = _mm256_max_epi16(maxima, samples);
    minima = _mm256_min_epi16(minima, samples);
  }
};

constexpr uint32_t kFloatStep = 16;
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
inline __m256i FullScale(__m256i out) {
  return _mm256_or_si256(_mm256_cmpeq_epi16(out, _mm256_set1_epi16(32767)), _mm256_cmpeq_epi16(out, _mm256_set1_epi16(-32768)));
}

// Converts whole steps in float lanes, counting the clips as it goes; a step
// with a lane too close to a rounding boundary is redone in double lanes,
// which count their own clips. The peak is tracked only for kPeaks.
template <bool kExactProduct, bool kNegativeGain, bool kStream, bool kPeaks>
uint32_t FloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, const FloatGainPlan& plan, float fGain,
                    Peaks& peaks) {
  const __m256 scale = _mm256_set1_ps(plan.fScale);
  const __m256 margin = _mm256_set1_ps(plan.fMargin);
  const __m256d gain = _mm256_set1_pd(fGain);
  uint32_t ulClips = 0;
  while (ulSteps > 0) {
    const uint32_t ulChunk = ulSteps < kCountSteps ? ulSteps : kCountSteps;
    ulSteps -= ulChunk;
    __m256i counts = _mm256_setzero_si256();
    for (uint32_t i = 0; i < ulChunk; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
      if (kStream) PrefetchAhead(pSrc, kPrefetchBytes);
      // Both loads precede the store: in place, the store covers only samples already read.
      const __m256 x0 = _mm256_loadu_ps(pSrc);
      const __m256 x1 = _mm256_loadu_ps(pSrc + 8);
      __m256 flags = _mm256_setzero_ps();
      const __m256i r0 = FastEight<kExactProduct, kNegativeGain>(x0, scale, margin, flags);
      const __m256i r1 = FastEight<kExactProduct, kNegativeGain>(x1, scale, margin, flags);
      __m256i out;
      if (_mm256_movemask_ps(flags) != 0) {
        out = PackInOrder(ExactEight(x0, gain, ulClips), ExactEight(x1, gain, ulClips));
      } else {
        out = PackInOrder(r0, r1);
        counts = _mm256_sub_epi16(counts, FullScale(out));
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
  const __m256d gain = _mm256_set1_pd(fGain);
  uint32_t ulClips = 0;
  for (uint32_t i = 0; i < ulSteps; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
    const __m256 x0 = _mm256_loadu_ps(pSrc);
    const __m256 x1 = _mm256_loadu_ps(pSrc + 8);
    const __m256i out = PackInOrder(ExactEight(x0, gain, ulClips), ExactEight(x1, gain, ulClips));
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
  const uint32_t ulHead = bStream ? x86::SamplesToAlignment(pDst, sizeof(int16_t), 32, ulCount)
                                  : x86::SamplesToAlignment(pSrc, sizeof(float), 32, ulCount);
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

uint32_t FloatToShortAvx2(const float* pSrc, int16_t* pDst, uint32_t ulCount) {
  if (!DefaultFloatEnvironment()) return reference::FloatToShort(pSrc, pDst, ulCount);
  uint32_t ulUnused = 0;
  return ConvertFloats<false>(pSrc, pDst, ulCount, 1.0f, &ulUnused);
}

uint32_t FadeFloatToShortAvx2(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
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
  plan.ulHead = plan.bStream ? x86::SamplesToAlignment(pDst, ulOutSize, 32, ulCount)
                             : x86::SamplesToAlignment(pAlignOnLoad, ulInSize, 32, ulCount);
  plan.ulDone = plan.ulHead + (ulCount - plan.ulHead) / 16 * 16;
  return plan;
}

template <bool kStream>
void FadeShortSteps(const int16_t* pSrc, int16_t* pDst, uint32_t ulEnd, __m256i low, __m256i high, Peaks& peaks) {
  for (uint32_t i = 0; i < ulEnd; i += 16) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pSrc + i));
    const __m256i out = _mm256_add_epi16(_mm256_mulhi_epi16(samples, low), _mm256_mullo_epi16(samples, high));
    Store<kStream>(pDst + i, out);
    peaks.Add(out);
  }
}

uint32_t FadeShortAvx2(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain) {
  // The split of the Q14 factor is the SSE2 path's.
  const uint32_t ulShifted = static_cast<uint32_t>(reference::FadeFactorQ14(fGain)) << 2;
  const uint32_t ulLow = ulShifted & 0xFFFFu;
  const uint32_t ulHigh = ((ulShifted >> 16) + (ulLow >= 0x8000u ? 1u : 0u)) & 0xFFFFu;
  const __m256i low = _mm256_set1_epi16(static_cast<short>(static_cast<int32_t>(ulLow) - (ulLow >= 0x8000u ? 0x10000 : 0)));
  const __m256i high = _mm256_set1_epi16(static_cast<short>(static_cast<int32_t>(ulHigh) - (ulHigh >= 0x8000u ? 0x10000 : 0)));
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

inline void WidenSixteen(const int16_t* pSrc, __m256& low, __m256& high) {
  low = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc))));
  high = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 8))));
}

template <bool kStream>
inline void StoreFloats(float* pDst, __m256 values) {
  if (kStream) {
    _mm256_stream_ps(pDst, values);
  } else {
    _mm256_storeu_ps(pDst, values);
  }
}

template <bool kStream>
void ShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulEnd) {
  const __m256 unit = _mm256_set1_ps(0x1p-15f);
  for (uint32_t i = 0; i < ulEnd; i += 16) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    __m256 low, high;
    WidenSixteen(pSrc + i, low, high);
    low = _mm256_mul_ps(low, unit);
    high = _mm256_mul_ps(high, unit);
    StoreFloats<kStream>(pDst + i, low);
    StoreFloats<kStream>(pDst + i + 8, high);
  }
}

void ShortToFloatAvx2(const int16_t* pSrc, float* pDst, uint32_t ulCount) {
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
  const __m256 unit = _mm256_set1_ps(0x1p-15f);
  const __m256 gain = _mm256_set1_ps(fGain);
  const __m256 scale = _mm256_set1_ps(fScale);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  __m256 peak = _mm256_setzero_ps();
  for (uint32_t i = 0; i < ulEnd; i += 16) {
    if (kStream) PrefetchAhead(pSrc + i, 2048);
    __m256 low, high;
    WidenSixteen(pSrc + i, low, high);
    if (kOneProduct) {
      low = _mm256_mul_ps(low, scale);
      high = _mm256_mul_ps(high, scale);
    } else {
      low = _mm256_mul_ps(_mm256_mul_ps(low, unit), gain);
      high = _mm256_mul_ps(_mm256_mul_ps(high, unit), gain);
    }
    StoreFloats<kStream>(pDst + i, low);
    StoreFloats<kStream>(pDst + i + 8, high);
    // maxps gives its second operand for a NaN: a NaN output never raises the peak.
    peak = _mm256_max_ps(_mm256_and_ps(low, absMask), peak);
    peak = _mm256_max_ps(_mm256_and_ps(high, absMask), peak);
  }
  alignas(32) float afPeak[8];
  _mm256_store_ps(afPeak, peak);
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

uint32_t FadeShortToFloatAvx2(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain) {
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

const SampleConvertKernels g_Avx2SampleConvert = {FloatToShortAvx2, FadeFloatToShortAvx2, FadeShortAvx2,
                                                  ShortToFloatAvx2, FadeShortToFloatAvx2};

}  // namespace qvsamples
