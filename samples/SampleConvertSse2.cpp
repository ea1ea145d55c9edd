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
  using Ints = __m128i;
  using Floats = __m128;
  using Doubles = __m128d;
  static constexpr uint32_t kStep = 8;
  static constexpr uint32_t kAlignment = 16;

  static Ints ZeroInts() { return _mm_setzero_si128(); }
  static Floats ZeroFloats() { return _mm_setzero_ps(); }
  static Floats SetFloats(float f) { return _mm_set1_ps(f); }
  static Doubles SetDoubles(double d) { return _mm_set1_pd(d); }
  static Ints SetShorts(short s) { return _mm_set1_epi16(s); }
  static Floats LoadFloats(const float* p) { return _mm_loadu_ps(p); }
  static Ints LoadShorts(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

  // Eight 16-bit samples as two float vectors; the conversion is exact.
  static void Widen(const int16_t* p, Floats& low, Floats& high) {
    const __m128i samples = LoadShorts(p);
    low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
    high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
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
  static Ints Fast(Floats samples, Floats scale, Floats relativeMargin, Floats& flags) {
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

  static Ints Exact(Floats samples, Doubles gain, uint32_t& ulClips) {
    const __m128i low = ExactTwo(_mm_cvtps_pd(samples), gain, ulClips);
    const __m128i high = ExactTwo(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), gain, ulClips);
    return _mm_unpacklo_epi64(low, high);
  }

  static Ints Pack(Ints low, Ints high) { return _mm_packs_epi32(low, high); }
  static bool AnyFlagged(Floats flags) { return _mm_movemask_ps(flags) != 0; }

  // Counts each lane written as 32767 or -32768. Outside a double-lane step a
  // lane is clipped exactly then: a v of exactly 32767 or -32768 (written so
  // but not clipped) lies at a half-integer of the scaled sample, and such
  // lanes always go to double lanes.
  static Ints AddFullScale(Ints counts, Ints out) {
    const __m128i full =
        _mm_or_si128(_mm_cmpeq_epi16(out, _mm_set1_epi16(32767)), _mm_cmpeq_epi16(out, _mm_set1_epi16(-32768)));
    return _mm_sub_epi16(counts, full);
  }

  static Ints FadeQ14(Ints samples, Ints low, Ints high) {
    return _mm_add_epi16(_mm_mulhi_epi16(samples, low), _mm_mullo_epi16(samples, high));
  }
  static Floats Multiply(Floats a, Floats b) { return _mm_mul_ps(a, b); }
  // maxps gives its second operand for a NaN: a NaN output never raises the peak.
  static Floats MaxAbs(Floats values, Floats peak) {
    return _mm_max_ps(_mm_and_ps(values, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))), peak);
  }
  static Ints Max16(Ints a, Ints b) { return _mm_max_epi16(a, b); }
  static Ints Min16(Ints a, Ints b) { return _mm_min_epi16(a, b); }

  static void Store(int16_t* p, Ints values) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), values); }
  static void Store(float* p, Floats values) { _mm_storeu_ps(p, values); }
  static void Stream(int16_t* p, Ints values) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), values); }
  static void Stream(float* p, Floats values) { _mm_stream_ps(p, values); }
  static void SpillInts(void* p, Ints values) { _mm_store_si128(static_cast<__m128i*>(p), values); }
  static void SpillFloats(float* p, Floats values) { _mm_store_ps(p, values); }
  static Ints PairSums(Ints counts16) { return _mm_madd_epi16(counts16, _mm_set1_epi16(1)); }
};

}  // namespace

const SampleConvertKernels g_Sse2SampleConvert = KernelsOf<Sse2Lanes>();

}  // namespace qvsamples
