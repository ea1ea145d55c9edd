// AVX2 path of the sample converters (eight float or sixteen 16-bit lanes per
// operation), bit-identical to the reference. Built with -mavx2 only: no FMA
// instruction can be formed, fused or not.
#include <immintrin.h>

#include <algorithm>

#include "SampleConvertPaths.h"
#include "SampleConvertReference.h"

namespace qvsamples {
namespace {

using x86::FloatGainPlan;

uint32_t PeakOfLanes(__m256i maxima, __m256i minima) {
  alignas(32) int16_t asMax[16];
  alignas(32) int16_t asMin[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(asMax), maxima);
  _mm256_store_si256(reinterpret_cast<__m256i*>(asMin), minima);
  int32_t lPeak = 0;
  for (int i = 0; i < 16; ++i) {
    lPeak = std::max({lPeak, static_cast<int32_t>(asMax[i]), -static_cast<int32_t>(asMin[i])});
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

// Eight samples in float lanes; the reasoning is the SSE2 path's FastFour.
template <bool kExactProduct, bool kNegativeGain>
inline __m256i FastEight(__m256 samples, __m256 scale, __m256 relativeMargin, __m256& flags) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 scaled = _mm256_mul_ps(samples, scale);
  const __m256 clamped =
      _mm256_min_ps(_mm256_set1_ps(32768.0f), _mm256_max_ps(_mm256_set1_ps(-32769.0f), scaled));
  __m256i rounded = _mm256_cvtps_epi32(clamped);
  const __m256 distance = _mm256_and_ps(_mm256_sub_ps(clamped, _mm256_cvtepi32_ps(rounded)), absMask);
  if (kExactProduct) {
    flags = _mm256_or_ps(flags, _mm256_cmp_ps(distance, half, _CMP_NLT_UQ));
  } else {
    const __m256 margin = _mm256_mul_ps(_mm256_and_ps(clamped, absMask), relativeMargin);
    flags = _mm256_or_ps(flags, _mm256_cmp_ps(_mm256_sub_ps(half, distance), margin, _CMP_NGT_UQ));
  }
  if (kNegativeGain) rounded = _mm256_sub_epi32(rounded, _mm256_sign_epi32(_mm256_set1_epi32(1), rounded));
  return rounded;
}

// packs works within 128-bit halves; the permutation restores sample order.
inline __m256i PackInOrder(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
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

template <bool kExactProduct, bool kNegativeGain, bool kPeak>
uint32_t FloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, const FloatGainPlan& plan, float fGain,
                    Peaks& peaks) {
  const __m256 scale = _mm256_set1_ps(plan.fScale);
  const __m256 margin = _mm256_set1_ps(plan.fMargin);
  const __m256d gain = _mm256_set1_pd(fGain);
  const __m256i top = _mm256_set1_epi16(32767);
  const __m256i bottom = _mm256_set1_epi16(-32768);
  uint32_t ulClips = 0;
  while (ulSteps > 0) {
    const uint32_t ulChunk = std::min(ulSteps, 32767u);
    ulSteps -= ulChunk;
    __m256i counts = _mm256_setzero_si256();
    for (uint32_t i = 0; i < ulChunk; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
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
        counts = _mm256_sub_epi16(
            counts, _mm256_or_si256(_mm256_cmpeq_epi16(out, top), _mm256_cmpeq_epi16(out, bottom)));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst), out);
      if (kPeak) peaks.Add(out);
    }
    ulClips += SumOfLanes(counts);
  }
  return ulClips;
}

template <bool kPeak>
uint32_t DoubleSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks& peaks) {
  const __m256d gain = _mm256_set1_pd(fGain);
  uint32_t ulClips = 0;
  for (uint32_t i = 0; i < ulSteps; ++i, pSrc += kFloatStep, pDst += kFloatStep) {
    const __m256 x0 = _mm256_loadu_ps(pSrc);
    const __m256 x1 = _mm256_loadu_ps(pSrc + 8);
    const __m256i out = PackInOrder(ExactEight(x0, gain, ulClips), ExactEight(x1, gain, ulClips));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst), out);
    if (kPeak) peaks.Add(out);
  }
  return ulClips;
}

template <bool kPeak>
uint32_t ConvertFloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks& peaks) {
  const FloatGainPlan plan = x86::PlanFloatGain(fGain);
  switch (plan.eKind) {
    case FloatGainPlan::kExactProduct:
      return plan.bNegativeGain ? FloatSteps<true, true, kPeak>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                                : FloatSteps<true, false, kPeak>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kRoundedProduct:
      return plan.bNegativeGain ? FloatSteps<false, true, kPeak>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                                : FloatSteps<false, false, kPeak>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kDoubleOnly:
      break;
  }
  return DoubleSteps<kPeak>(pSrc, pDst, ulSteps, fGain, peaks);
}

uint32_t FloatToShortAvx2(const float* pSrc, int16_t* pDst, uint32_t ulCount) {
  if (!x86::DefaultFloatEnvironment()) return reference::FloatToShort(pSrc, pDst, ulCount);
  // The vector steps start at an aligned source; the samples before and after go to the reference.
  const uint32_t ulHead = x86::SamplesToAlignment(pSrc, sizeof(float), 32, ulCount);
  const uint32_t ulSteps = (ulCount - ulHead) / kFloatStep;
  const uint32_t ulDone = ulHead + ulSteps * kFloatStep;
  uint32_t ulClips = reference::FloatToShort(pSrc, pDst, ulHead);
  Peaks unused;
  ulClips += ConvertFloatSteps<false>(pSrc + ulHead, pDst + ulHead, ulSteps, 1.0f, unused);
  return ulClips + reference::FloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone);
}

uint32_t FadeFloatToShortAvx2(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  if (!x86::DefaultFloatEnvironment()) return reference::FadeFloatToShort(pSrc, pDst, ulCount, fGain, pulPeak);
  *pulPeak = 0;
  const uint32_t ulHead = x86::SamplesToAlignment(pSrc, sizeof(float), 32, ulCount);
  const uint32_t ulSteps = (ulCount - ulHead) / kFloatStep;
  const uint32_t ulDone = ulHead + ulSteps * kFloatStep;
  uint32_t ulHeadPeak = 0;
  uint32_t ulClips = reference::FadeFloatToShort(pSrc, pDst, ulHead, fGain, &ulHeadPeak);
  Peaks peaks;
  ulClips += ConvertFloatSteps<true>(pSrc + ulHead, pDst + ulHead, ulSteps, fGain, peaks);
  uint32_t ulTailPeak = 0;
  ulClips += reference::FadeFloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone, fGain, &ulTailPeak);
  // Halving commutes with the maximum.
  *pulPeak = std::max({PeakOfLanes(peaks.maxima, peaks.minima) >> 1, ulHeadPeak, ulTailPeak});
  return ulClips;
}

uint32_t FadeShortAvx2(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain) {
  // The split of the Q14 factor is the SSE2 path's.
  const uint32_t ulShifted = static_cast<uint32_t>(reference::FadeFactorQ14(fGain)) << 2;
  const uint32_t ulLow = ulShifted & 0xFFFFu;
  const uint32_t ulHigh = ((ulShifted >> 16) + (ulLow >= 0x8000u ? 1u : 0u)) & 0xFFFFu;
  const __m256i low =
      _mm256_set1_epi16(static_cast<short>(static_cast<int32_t>(ulLow) - (ulLow >= 0x8000u ? 0x10000 : 0)));
  const __m256i high =
      _mm256_set1_epi16(static_cast<short>(static_cast<int32_t>(ulHigh) - (ulHigh >= 0x8000u ? 0x10000 : 0)));
  const uint32_t ulDone = ulCount - ulCount % 16;
  Peaks peaks;
  for (uint32_t i = 0; i < ulDone; i += 16) {
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pSrc + i));
    const __m256i out = _mm256_add_epi16(_mm256_mulhi_epi16(samples, low), _mm256_mullo_epi16(samples, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + i), out);
    peaks.Add(out);
  }
  const uint32_t ulTailPeak = reference::FadeShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone, fGain);
  return std::max(PeakOfLanes(peaks.maxima, peaks.minima), ulTailPeak);
}

inline void WidenSixteen(const int16_t* pSrc, __m256& low, __m256& high) {
  low = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc))));
  high = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 8))));
}

void ShortToFloatAvx2(const int16_t* pSrc, float* pDst, uint32_t ulCount) {
  const __m256 unit = _mm256_set1_ps(0x1p-15f);
  const uint32_t ulDone = ulCount - ulCount % 16;
  for (uint32_t i = 0; i < ulDone; i += 16) {
    __m256 low, high;
    WidenSixteen(pSrc + i, low, high);
    _mm256_storeu_ps(pDst + i, _mm256_mul_ps(low, unit));
    _mm256_storeu_ps(pDst + i + 8, _mm256_mul_ps(high, unit));
  }
  reference::ShortToFloat(pSrc + ulDone, pDst + ulDone, ulCount - ulDone);
}

template <bool kOneProduct>
__m256 FadeShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulDone, float fGain, float fScale) {
  const __m256 unit = _mm256_set1_ps(0x1p-15f);
  const __m256 gain = _mm256_set1_ps(fGain);
  const __m256 scale = _mm256_set1_ps(fScale);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  __m256 peak = _mm256_setzero_ps();
  for (uint32_t i = 0; i < ulDone; i += 16) {
    __m256 low, high;
    WidenSixteen(pSrc + i, low, high);
    if (kOneProduct) {
      low = _mm256_mul_ps(low, scale);
      high = _mm256_mul_ps(high, scale);
    } else {
      low = _mm256_mul_ps(_mm256_mul_ps(low, unit), gain);
      high = _mm256_mul_ps(_mm256_mul_ps(high, unit), gain);
    }
    _mm256_storeu_ps(pDst + i, low);
    _mm256_storeu_ps(pDst + i + 8, high);
    // vmaxps gives its second operand for a NaN: a NaN output never raises the peak.
    peak = _mm256_max_ps(_mm256_and_ps(low, absMask), peak);
    peak = _mm256_max_ps(_mm256_and_ps(high, absMask), peak);
  }
  return peak;
}

uint32_t FadeShortToFloatAvx2(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain) {
  if (!x86::DefaultFloatEnvironment()) return reference::FadeShortToFloat(pSrc, pDst, ulCount, fGain);
  const uint32_t ulDone = ulCount - ulCount % 16;
  float fScale = 0.0f;
  const __m256 peak = x86::ExactShortScale(fGain, &fScale)
                          ? FadeShortToFloatSteps<true>(pSrc, pDst, ulDone, fGain, fScale)
                          : FadeShortToFloatSteps<false>(pSrc, pDst, ulDone, fGain, fScale);
  alignas(32) float afPeak[8];
  _mm256_store_ps(afPeak, peak);
  float fPeak = 0.0f;
  for (float fLane : afPeak) fPeak = std::max(fPeak, fLane);
  const uint32_t ulTailLevel = reference::FadeShortToFloat(pSrc + ulDone, pDst + ulDone, ulCount - ulDone, fGain);
  return std::max(reference::PeakLevel(fPeak), ulTailLevel);
}

}  // namespace

const SampleConvertKernels g_Avx2SampleConvert = {FloatToShortAvx2, FadeFloatToShortAvx2, FadeShortAvx2,
                                                  ShortToFloatAvx2, FadeShortToFloatAvx2};

}  // namespace qvsamples
