// The AVX2 lanes of the sample converters' steps (eight float or sixteen
// 16-bit lanes per operation), shared by the AVX2 unit and the AVX2 unit with
// fused multiply-add. Internal, and included only by those units, both built
// with -mavx2: everything sits in an unnamed namespace, so each unit has its
// own copy.
#ifndef ORBODAREDI_SAMPLECONVERTAVX2LANES_H
#define ORBODAREDI_SAMPLECONVERTAVX2LANES_H

#include <immintrin.h>

#include "samples/SampleConvertStepsTpl.h"

namespace qvsamples {
namespace {

struct Avx2Lanes {
  ORBO_SAMPLE_LANES_COMMON(_mm256, 256)

  // Sixteen 16-bit samples as two float vectors; the conversion is exact.
  static void Widen(const int16_t* p, Floats& low, Floats& high) {
    low = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    high = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))));
  }

  static Floats NotLess(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
  static Floats NotGreater(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
  static Ints StepTowardZero(Ints rounded) {
    return _mm256_sub_epi32(rounded, _mm256_sign_epi32(_mm256_set1_epi32(1), rounded));
  }
  // psignd zeroes the lanes where x is +0.0, whose t truncates to 0 anyway.
  static Ints SignedTruncate(Floats t, Floats samples) {
    return _mm256_sign_epi32(_mm256_cvttps_epi32(t), _mm256_castps_si256(samples));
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

  // For the fused steps (SampleConvertAvx2Fma.cpp): the bits of floats as
  // 32-bit integers, the NaN lanes, and the unsigned saturating pack, in order.
  static Ints BitsOf(Floats a) { return _mm256_castps_si256(a); }
  static Floats EitherUnordered(Floats a, Floats b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
  static Ints SetInts(int32_t l) { return _mm256_set1_epi32(l); }
  static Ints Max32(Ints a, Ints b) { return _mm256_max_epi32(a, b); }
  static Ints Subtract32(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  static Ints Xor(Ints a, Ints b) { return _mm256_xor_si256(a, b); }
  static Ints PackUnsigned(Ints low, Ints high) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
  }
};

}  // namespace
}  // namespace qvsamples

#endif
