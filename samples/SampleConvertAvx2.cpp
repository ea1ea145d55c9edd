// AVX2 path of the sample converters (eight float or sixteen 16-bit lanes per
// operation), bit-identical to the reference: the lanes of the steps in
// SampleConvertStepsTpl.h. Built with -mavx2 only: no FMA instruction can be
// formed, fused or not. Everything but the kernel table has internal linkage:
// nothing compiled here may be shared with baseline code.
#include <immintrin.h>

#include "samples/SampleConvertStepsTpl.h"

namespace qvsamples {
namespace {

struct Avx2Lanes {
  using Ints = __m256i;
  using Floats = __m256;
  using Doubles = __m256d;
  static constexpr uint32_t kStep = 16;
  static constexpr uint32_t kAlignment = 32;

  static Ints ZeroInts() { return _mm256_setzero_si256(); }
  static Floats ZeroFloats() { return _mm256_setzero_ps(); }
  static Floats SetFloats(float f) { return _mm256_set1_ps(f); }
  static Doubles SetDoubles(double d) { return _mm256_set1_pd(d); }
  static Ints SetShorts(short s) { return _mm256_set1_epi16(s); }
  static Floats LoadFloats(const float* p) { return _mm256_loadu_ps(p); }
  static Ints LoadShorts(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

  // Sixteen 16-bit samples as two float vectors; the conversion is exact.
  static void Widen(const int16_t* p, Floats& low, Floats& high) {
    low = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    high = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))));
  }

  // Eight samples in float lanes; the reasoning, and why no clamp is needed,
  // is the SSE2 path's Fast.
  template <bool kExactProduct, bool kNegativeGain>
  static Ints Fast(Floats samples, Floats scale, Floats relativeMargin, Floats& flags) {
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

  // Four samples in double lanes, step for step as the reference (see the
  // SSE2 path): scale, +-0.5 by the sign of the input, strict clip tests, NaN
  // to 0, truncation.
  static __m128i ExactFour(__m128 samples, Doubles gain, uint32_t& ulClips) {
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

  static Ints Exact(Floats samples, Doubles gain, uint32_t& ulClips) {
    const __m128i low = ExactFour(_mm256_castps256_ps128(samples), gain, ulClips);
    const __m128i high = ExactFour(_mm256_extractf128_ps(samples, 1), gain, ulClips);
    return _mm256_set_m128i(high, low);
  }

  // packs works within 128-bit halves; the permutation restores sample order.
  static Ints Pack(Ints low, Ints high) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
  }
  static bool AnyFlagged(Floats flags) { return _mm256_movemask_ps(flags) != 0; }

  // Counts each lane written as 32767 or -32768; why that is exactly the
  // clipped lanes is the SSE2 path's AddFullScale.
  static Ints AddFullScale(Ints counts, Ints out) {
    const __m256i full = _mm256_or_si256(_mm256_cmpeq_epi16(out, _mm256_set1_epi16(32767)),
                                         _mm256_cmpeq_epi16(out, _mm256_set1_epi16(-32768)));
    return _mm256_sub_epi16(counts, full);
  }

  static Ints FadeQ14(Ints samples, Ints low, Ints high) {
    return _mm256_add_epi16(_mm256_mulhi_epi16(samples, low), _mm256_mullo_epi16(samples, high));
  }
  static Floats Multiply(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
  // maxps gives its second operand for a NaN: a NaN output never raises the peak.
  static Floats MaxAbs(Floats values, Floats peak) {
    return _mm256_max_ps(_mm256_and_ps(values, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))), peak);
  }
  static Ints Max16(Ints a, Ints b) { return _mm256_max_epi16(a, b); }
  static Ints Min16(Ints a, Ints b) { return _mm256_min_epi16(a, b); }

  static void Store(int16_t* p, Ints values) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), values); }
  static void Store(float* p, Floats values) { _mm256_storeu_ps(p, values); }
  static void Stream(int16_t* p, Ints values) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), values); }
  static void Stream(float* p, Floats values) { _mm256_stream_ps(p, values); }
  static void SpillInts(void* p, Ints values) { _mm256_store_si256(static_cast<__m256i*>(p), values); }
  static void SpillFloats(float* p, Floats values) { _mm256_store_ps(p, values); }
  static Ints PairSums(Ints counts16) { return _mm256_madd_epi16(counts16, _mm256_set1_epi16(1)); }
};

}  // namespace

const SampleConvertKernels g_Avx2SampleConvert = KernelsOf<Avx2Lanes>();

}  // namespace qvsamples
