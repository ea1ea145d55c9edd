// SSE2 path of the sample converters (four float or eight 16-bit lanes per
// operation), bit-identical to the reference: the lanes of the steps in
// SampleConvertStepsTpl.h. Everything but the kernel table has internal
// linkage: nothing compiled here may be shared with baseline code.
#include <emmintrin.h>

#include "samples/SampleConvertStepsTpl.h"

namespace qvsamples {
namespace {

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

struct Sse2Lanes {
  ORBO_SAMPLE_LANES_COMMON(_mm, 128)

  // Eight 16-bit samples as two float vectors; the conversion is exact.
  static void Widen(const int16_t* p, Floats& low, Floats& high) {
    const __m128i samples = LoadShorts(p);
    low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
    high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
  }

  static Floats NotLess(Floats a, Floats b) { return _mm_cmpnlt_ps(a, b); }
  static Floats NotGreater(Floats a, Floats b) { return _mm_cmpngt_ps(a, b); }
  // SSE2 has no sign instruction: r + (r > 0) - (r < 0), with true as -1.
  static Ints StepTowardZero(Ints rounded) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi32(_mm_add_epi32(rounded, _mm_cmpgt_epi32(rounded, zero)), _mm_cmpgt_epi32(zero, rounded));
  }

  // SSE2 has no psignd either: the sign bit of x goes onto t, and truncation
  // toward zero commutes with negation.
  static Ints SignedTruncate(Floats t, Floats samples) {
    return _mm_cvttps_epi32(_mm_xor_ps(t, _mm_andnot_ps(AbsMask(), samples)));
  }

  static Ints Exact(Floats samples, Doubles gain, uint32_t& ulClips) {
    const __m128i low = ExactTwo(_mm_cvtps_pd(samples), gain, ulClips);
    const __m128i high = ExactTwo(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), gain, ulClips);
    return _mm_unpacklo_epi64(low, high);
  }

  static Ints Pack(Ints low, Ints high) { return _mm_packs_epi32(low, high); }
};

}  // namespace

const SampleConvertKernels g_Sse2SampleConvert = KernelsOf<Sse2Lanes>();

}  // namespace qvsamples
