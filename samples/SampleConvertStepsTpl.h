// The x86 sample converters written once over a lanes type: the vector steps,
// the reference for the unaligned head and the tail, the choice of streaming
// stores, and the clip and peak totals. Internal, and included only by the ISA
// units, each with a lanes type of its own: everything here sits in an unnamed
// namespace, so each unit has its own copy, compiled for its own instruction
// set, that the linker cannot share with any other unit.
//
// A lanes type opens with ORBO_SAMPLE_LANES_COMMON below, which names its
// vectors (Ints, Floats, Doubles), kStep (the 16-bit samples of one step of
// two float vectors) and kAlignment (the bytes one vector spans), and adds
// what its instruction set spells its own way:
//   Widen(p, low, high)        kStep 16-bit samples at p as two float vectors, exactly
//   NotLess(a, b), NotGreater(a, b)   unordered comparisons, all ones where true
//   StepTowardZero(r)          r - sign(r) in each 32-bit lane
//   SignedTruncate(t, x)       t truncated toward zero, negated where x has its sign bit set
//   Exact(x, gain, clips)      one float vector to 32-bit results in double lanes,
//                              step for step as the reference, counting the clips
//   Pack(r0, r1)               two vectors of 32-bit results as one of 16-bit samples, in order
#ifndef ORBODAREDI_SAMPLECONVERTSTEPSTPL_H
#define ORBODAREDI_SAMPLECONVERTSTEPSTPL_H

#include <stdint.h>
#include <xmmintrin.h>

#include "samples/SampleConvertPaths.h"
#include "samples/SampleConvertReference.h"

// The lane operations that the instruction sets spell alike but for the
// width: PRE is the prefix of the intrinsics (_mm, _mm256), BITS the width
// of a vector (128, 256).
//
// AddFullScale counts each lane written as 32767 or -32768: out + 1 wraps
// exactly those two to -32768 and -32767, the only values below -32766.
// Outside a double-lane step a lane is clipped exactly then: a v of exactly
// 32767 or -32768 (written so but not clipped) lies at a half-integer of the
// scaled sample, which an exact float scale never meets and which sends a
// lane with a rounded scale to double lanes. MaxAbs never lets a NaN raise
// the peak, nor does Max(nan, b) pass a NaN on: maxps and minps give their
// second operand when either is a NaN.
#define ORBO_SAMPLE_LANES_COMMON(PRE, BITS)                                                                           \
  using Ints = __m##BITS##i;                                                                                          \
  using Floats = __m##BITS;                                                                                           \
  using Doubles = __m##BITS##d;                                                                                       \
  static constexpr uint32_t kStep = BITS / 16;                                                                        \
  static constexpr uint32_t kAlignment = BITS / 8;                                                                    \
  static constexpr bool kFusedMultiplyAdd = false;                                                                    \
  static Ints ZeroInts() { return PRE##_setzero_##si##BITS(); }                                                       \
  static Floats ZeroFloats() { return PRE##_setzero_ps(); }                                                           \
  static Floats SetFloats(float f) { return PRE##_set1_ps(f); }                                                       \
  static Doubles SetDoubles(double d) { return PRE##_set1_pd(d); }                                                    \
  static Ints SetShorts(short s) { return PRE##_set1_epi16(s); }                                                      \
  static Floats LoadFloats(const float* p) { return PRE##_loadu_ps(p); }                                              \
  static Ints LoadShorts(const int16_t* p) { return PRE##_loadu_##si##BITS(reinterpret_cast<const Ints*>(p)); }       \
  static bool AnyFlagged(Floats flags) { return PRE##_movemask_ps(flags) != 0; }                                      \
  static Ints AddFullScale(Ints counts, Ints out) {                                                                   \
    const Ints full = PRE##_cmpgt_epi16(PRE##_set1_epi16(-32766), PRE##_add_epi16(out, PRE##_set1_epi16(1)));        \
    return PRE##_sub_epi16(counts, full);                                                                             \
  }                                                                                                                   \
  static Ints FadeQ14(Ints samples, Ints low, Ints high) {                                                            \
    return PRE##_add_epi16(PRE##_mulhi_epi16(samples, low), PRE##_mullo_epi16(samples, high));                        \
  }                                                                                                                   \
  static Floats Multiply(Floats a, Floats b) { return PRE##_mul_ps(a, b); }                                           \
  static Floats Add(Floats a, Floats b) { return PRE##_add_ps(a, b); }                                                \
  static Floats Max(Floats a, Floats b) { return PRE##_max_ps(a, b); }                                                \
  static Floats Min(Floats a, Floats b) { return PRE##_min_ps(a, b); }                                                \
  static Floats Subtract(Floats a, Floats b) { return PRE##_sub_ps(a, b); }                                           \
  static Floats And(Floats a, Floats b) { return PRE##_and_ps(a, b); }                                                \
  static Floats Or(Floats a, Floats b) { return PRE##_or_ps(a, b); }                                                  \
  static Floats AbsMask() { return PRE##_cast##si##BITS##_ps(PRE##_set1_epi32(0x7FFFFFFF)); }                         \
  static Ints RoundToInts(Floats a) { return PRE##_cvtps_epi32(a); }                                                  \
  static Floats ToFloats(Ints a) { return PRE##_cvtepi32_ps(a); }                                                     \
  static Floats MaxAbs(Floats values, Floats peak) {                                                                  \
    return PRE##_max_ps(PRE##_and_ps(values, AbsMask()), peak);                                                       \
  }                                                                                                                   \
  static Ints Max16(Ints a, Ints b) { return PRE##_max_epi16(a, b); }                                                 \
  static Ints Min16(Ints a, Ints b) { return PRE##_min_epi16(a, b); }                                                 \
  static void Store(int16_t* p, Ints values) { PRE##_storeu_##si##BITS(reinterpret_cast<Ints*>(p), values); }         \
  static void Store(float* p, Floats values) { PRE##_storeu_ps(p, values); }                                          \
  static void Stream(int16_t* p, Ints values) { PRE##_stream_##si##BITS(reinterpret_cast<Ints*>(p), values); }        \
  static void Stream(float* p, Floats values) { PRE##_stream_ps(p, values); }                                         \
  static void SpillInts(void* p, Ints values) { PRE##_store_##si##BITS(static_cast<Ints*>(p), values); }              \
  static void SpillFloats(float* p, Floats values) { PRE##_store_ps(p, values); }                                     \
  static Ints PairSums(Ints counts16) { return PRE##_madd_epi16(counts16, PRE##_set1_epi16(1)); }

namespace qvsamples {
namespace {

using x86::FloatGainPlan;

// Helpers of this unit's own in place of std::max and std::min, whose
// out-of-line copies the linker could share with baseline code.
inline uint32_t Larger(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline uint32_t Largest(uint32_t a, uint32_t b, uint32_t c) { return Larger(Larger(a, b), c); }
inline float LargerFloat(float a, float b) { return a > b ? a : b; }

// Asks for the source line this many bytes ahead; the address is formed as
// an integer, since it may lie beyond the buffer (a prefetch never faults).
inline void PrefetchAhead(const void* pNow, uintptr_t bytes) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(pNow) + bytes), _MM_HINT_T0);
}

// Steps between two sums of the 16-bit clip counters, which gain at most one
// per step: they cannot overflow.
constexpr uint32_t kCountSteps = 32767;
// Beyond the caches the source lines are asked for this far ahead of the
// float steps: without it they wait for memory, with the multiplies idle.
constexpr uintptr_t kFloatPrefetchBytes = 3072;
constexpr uintptr_t kShortPrefetchBytes = 2048;

// Streaming stores need an aligned address, which the step plan gives them.
template <typename Lanes, bool kStream, typename Sample, typename Vector>
inline void Store(Sample* pDst, Vector values) {
  if (kStream) {
    Lanes::Stream(pDst, values);
  } else {
    Lanes::Store(pDst, values);
  }
}

// The largest |sample| among the 16-bit lanes of a running maximum and minimum.
template <typename Lanes>
uint32_t PeakOfLanes(typename Lanes::Ints maxima, typename Lanes::Ints minima) {
  alignas(Lanes::kAlignment) int16_t asMax[Lanes::kStep];
  alignas(Lanes::kAlignment) int16_t asMin[Lanes::kStep];
  Lanes::SpillInts(asMax, maxima);
  Lanes::SpillInts(asMin, minima);
  int32_t lPeak = 0;
  for (uint32_t i = 0; i < Lanes::kStep; ++i) {
    if (asMax[i] > lPeak) lPeak = asMax[i];
    if (-static_cast<int32_t>(asMin[i]) > lPeak) lPeak = -static_cast<int32_t>(asMin[i]);
  }
  return static_cast<uint32_t>(lPeak);
}

// The total of the 16-bit lane counters.
template <typename Lanes>
uint32_t SumOfLanes(typename Lanes::Ints counts16) {
  alignas(Lanes::kAlignment) int32_t alSums[Lanes::kStep / 2];
  Lanes::SpillInts(alSums, Lanes::PairSums(counts16));
  uint32_t ulSum = 0;
  for (int32_t lSum : alSums) ulSum += static_cast<uint32_t>(lSum);
  return ulSum;
}

// The largest float lane; a NaN lane never wins.
template <typename Lanes>
float LargestLane(typename Lanes::Floats values) {
  alignas(Lanes::kAlignment) float afLanes[Lanes::kStep / 2];
  Lanes::SpillFloats(afLanes, values);
  float fLargest = 0.0f;
  for (float fLane : afLanes) fLargest = LargerFloat(fLargest, fLane);
  return fLargest;
}

// The steps keep a copy of their own in registers and hand it back at the
// end: 16-bit stores may alias a vector reached through a reference, so
// adding to the caller's would reload it after every store.
template <typename Lanes>
struct Peaks {
  typename Lanes::Ints maxima = Lanes::ZeroInts();
  typename Lanes::Ints minima = Lanes::ZeroInts();
  void Add(typename Lanes::Ints samples) {
    maxima = Lanes::Max16(maxima, samples);
    minima = Lanes::Min16(minima, samples);
  }
  void Merge(const Peaks& other) {
    maxima = Lanes::Max16(maxima, other.maxima);
    minima = Lanes::Min16(minima, other.minima);
  }
  uint32_t Peak() const { return PeakOfLanes<Lanes>(maxima, minima); }
};

// One float vector of samples. The scaled sample f = x * scale is rounded to
// the nearest integer r; every decision of the reference (truncation, both
// clip tests) lies at a half-integer of the exact scaled value, so r is the
// rounding of the exact value, and r - sign(r) for a negative gain, unless f
// lies too close to a half-integer: such lanes raise a flag and the caller
// redoes the step in double lanes. With an exact product f is the correctly
// rounded exact value and only an exact half-integer is unsafe; otherwise the
// plan's margin bounds how far f strays from it. For NaN and |f| >= 2^31 the
// conversion gives 0x80000000, whose distance to f is NaN or at least 0.5:
// flagged too, but for f = -2^31, which rightly saturates to -32768. The
// saturating pack then writes 32767 and -32768 for exactly the clipped lanes,
// so no clamp is needed.
template <typename Lanes, bool kExactProduct, bool kNegativeGain>
inline typename Lanes::Ints Fast(typename Lanes::Floats samples, typename Lanes::Floats scale,
                                 typename Lanes::Floats relativeMargin, typename Lanes::Floats& flags) {
  const typename Lanes::Floats absMask = Lanes::AbsMask();
  const typename Lanes::Floats half = Lanes::SetFloats(0.5f);
  const typename Lanes::Floats scaled = Lanes::Multiply(samples, scale);
  typename Lanes::Ints rounded = Lanes::RoundToInts(scaled);
  const typename Lanes::Floats distance = Lanes::And(Lanes::Subtract(scaled, Lanes::ToFloats(rounded)), absMask);
  if (kExactProduct) {
    flags = Lanes::Or(flags, Lanes::NotLess(distance, half));
  } else {
    const typename Lanes::Floats margin = Lanes::Multiply(Lanes::And(scaled, absMask), relativeMargin);
    flags = Lanes::Or(flags, Lanes::NotGreater(Lanes::Subtract(half, distance), margin));
  }
  if (kNegativeGain) rounded = Lanes::StepTowardZero(rounded);
  return rounded;
}

// Walks whole steps of float samples in chunks short enough for the 16-bit
// clip counters. convert(x0, x1, bCounted) gives the 16-bit samples of one
// step; it leaves bCounted true for the counters to count that step's clips
// as the lanes written at full scale, or sets it false where it counted them
// itself. The peak is tracked only for kPeaks.
template <typename Lanes, bool kStream, bool kPeaks, typename Convert>
inline uint32_t WalkFloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, Peaks<Lanes>& peaksOut,
                               Convert convert) {
  constexpr uint32_t kHalf = Lanes::kStep / 2;
  Peaks<Lanes> peaks = peaksOut;
  uint32_t ulClips = 0;
  while (ulSteps > 0) {
    const uint32_t ulChunk = ulSteps < kCountSteps ? ulSteps : kCountSteps;
    ulSteps -= ulChunk;
    typename Lanes::Ints counts = Lanes::ZeroInts();
    for (uint32_t i = 0; i < ulChunk; ++i, pSrc += Lanes::kStep, pDst += Lanes::kStep) {
      if (kStream) PrefetchAhead(pSrc, kFloatPrefetchBytes);
      // Both loads precede the store: in place, the store covers only samples already read.
      const typename Lanes::Floats x0 = Lanes::LoadFloats(pSrc);
      const typename Lanes::Floats x1 = Lanes::LoadFloats(pSrc + kHalf);
      bool bCounted = true;
      const typename Lanes::Ints out = convert(x0, x1, bCounted);
      Store<Lanes, kStream>(pDst, out);
      if (bCounted) counts = Lanes::AddFullScale(counts, out);
      if (kPeaks) peaks.Add(out);
    }
    ulClips += SumOfLanes<Lanes>(counts);
  }
  peaksOut = peaks;
  return ulClips;
}

// Converts whole steps in float lanes; a step with a lane too close to a
// rounding boundary is redone in double lanes, which count their own clips.
template <typename Lanes, bool kExactProduct, bool kNegativeGain, bool kStream, bool kPeaks>
uint32_t FloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, const FloatGainPlan& plan, float fGain,
                    Peaks<Lanes>& peaks) {
  const typename Lanes::Floats scale = Lanes::SetFloats(plan.fScale);
  const typename Lanes::Floats margin = Lanes::SetFloats(plan.fMargin);
  const typename Lanes::Doubles gain = Lanes::SetDoubles(fGain);
  uint32_t ulDoubleClips = 0;
  const uint32_t ulFloatClips = WalkFloatSteps<Lanes, kStream, kPeaks>(
      pSrc, pDst, ulSteps, peaks,
      [&](typename Lanes::Floats x0, typename Lanes::Floats x1, bool& bCounted) {
        typename Lanes::Floats flags = Lanes::ZeroFloats();
        const typename Lanes::Ints r0 = Fast<Lanes, kExactProduct, kNegativeGain>(x0, scale, margin, flags);
        const typename Lanes::Ints r1 = Fast<Lanes, kExactProduct, kNegativeGain>(x1, scale, margin, flags);
        if (!Lanes::AnyFlagged(flags)) return Lanes::Pack(r0, r1);
        bCounted = false;
        return Lanes::Pack(Lanes::Exact(x0, gain, ulDoubleClips), Lanes::Exact(x1, gain, ulDoubleClips));
      });
  return ulFloatClips + ulDoubleClips;
}

// SSE arithmetic rounding toward zero for as long as it lives, then the
// default control again. Made only in the default environment, which the
// exported converters set for their whole span: so MXCSR need not be read
// (a read costs several writes), and the flags that the steps raise, lost
// here, are the converters' own, which the exported converters' own restore
// of the caller's word undoes anyway.
class RoundTowardZero {
 public:
  RoundTowardZero() { _mm_setcsr(kDefault | kTowardZero); }
  ~RoundTowardZero() { _mm_setcsr(kDefault); }

  // Whether arithmetic now really rounds toward zero: an emulator may keep
  // rounding to nearest whatever MXCSR says (valgrind does). 1 + 1.5 * 2^-24
  // lies between two floats; only rounding toward zero (or down) gives 1.
  bool Holds() const {
    if (x86::RoundingControlIgnored()) return false;
    volatile float fOne = 1.0f;
    volatile float fBelowHalfStep = 0x1.8p-24f;
    return _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(fOne), _mm_set_ss(fBelowHalfStep))) == 1.0f;
  }
  RoundTowardZero(const RoundTowardZero&) = delete;
  RoundTowardZero& operator=(const RoundTowardZero&) = delete;

 private:
  static constexpr unsigned kDefault = 0x1F80u;     // every exception masked, round to nearest
  static constexpr unsigned kTowardZero = 0x6000u;  // both rounding-control bits of MXCSR
};

// Steps for a gain whose scale S = gain * 32767 is a float, run while SSE
// arithmetic rounds toward zero (RoundTowardZero). The reference's scaled
// sample is then exactly p = x * S, and every output is
//   sign(x) * floor(|x| * S + 0.5)       for S >= 0,
//   -sign(x) * floor(|x| * |S| - 0.5)    for S < 0 (0 where that is negative),
// saturated to 16 bits. Float lanes give exactly these integers: with
// a = |x| * |S| and c = +-0.5, the lanes hold t = rz(rz(a) + c), and for any
// integer k up to 2^17, a + c >= k if and only if t >= k, because k - c is a
// float and rounding toward zero is monotonic and never crosses a float
// below the exact value. So truncating t gives floor(a + c) whatever the
// rounding loses. For S < 0 the lanes hold -t, truncated alike.
//
// The ranges: a NaN sample becomes 0 (maxps gives its second operand), and
// |x| above the plan's limit, infinities included, becomes the limit, where
// every sign combination clips and t still fits 32 bits. The saturating pack
// then writes 32767 and -32768 for exactly the clipped lanes: v = 32767 or
// -32768 exactly (written so, but not clipped) needs |p| = 32766.5, 32767.5
// or 32768.5, that is |x| * gain = 65533/65534, 65535/65534 or 65537/65534,
// none of which a product of two floats can be.
//
// Not inlined, so that no arithmetic of the caller is scheduled into the
// span where the rounding mode differs.
template <typename Lanes, bool kStream, bool kPeaks>
[[gnu::noinline]] uint32_t ExactScaleSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fScale,
                                           float fLimit, Peaks<Lanes>& peaks) {
  const typename Lanes::Floats scale = Lanes::SetFloats(fScale);
  const typename Lanes::Floats limit = Lanes::SetFloats(fLimit);
  const typename Lanes::Floats half = Lanes::SetFloats(0.5f);
  const typename Lanes::Floats zero = Lanes::ZeroFloats();
  const typename Lanes::Floats absMask = Lanes::AbsMask();
  return WalkFloatSteps<Lanes, kStream, kPeaks>(
      pSrc, pDst, ulSteps, peaks, [&](typename Lanes::Floats x0, typename Lanes::Floats x1, bool&) {
        const typename Lanes::Floats a0 = Lanes::Min(Lanes::Max(Lanes::And(x0, absMask), zero), limit);
        const typename Lanes::Floats a1 = Lanes::Min(Lanes::Max(Lanes::And(x1, absMask), zero), limit);
        const typename Lanes::Floats t0 = Lanes::Add(Lanes::Multiply(a0, scale), half);
        const typename Lanes::Floats t1 = Lanes::Add(Lanes::Multiply(a1, scale), half);
        return Lanes::Pack(Lanes::SignedTruncate(t0, x0), Lanes::SignedTruncate(t1, x1));
      });
}

// Steps of one fused multiply-add per sample for a positive gain whose scale
// S = gain * 32767 is a float, in the default environment (round to nearest,
// subnormals kept). The reference's scaled sample p = x * S is exact, and
// inside the fused multiply-add too, so t = x * S' + c is rounded once.
//
// kGrid (S' = S * 2^-149, c = 32768 * 2^-149, for an integer S): while
// 0 <= 32768 + p < 2^24, the floats near t are the multiples of 2^-149
// (subnormal, or normal below 2^-125), so t's bits read as an integer are
// 32768 + RNE(p); above they only grow, and where 32768 + p rounds below 0
// t is negative, its bits a negative integer. The unsigned saturating pack
// then gives 0 to 65535, and flipping bit 15 the signed sample.
// NormalFloat (S' = S, c = 1.5 * 2^23): while 2^23 <= t < 2^24 the floats
// are the integers, so t's bits minus those of c are RNE(p); beyond they
// grow or fall past the 16-bit range, and max(bits, 0) keeps a negative t
// (p below -1.5 * 2^23) at the bottom. The signed saturating pack follows.
//
// Why RNE(p) is the rule's sign(x) * floor(|p| + 0.5): for S >= 0, p has the
// sign of x, and the two differ only at a tie p = k + 0.5 with k even. As
// gain * x is a dyadic rational, p = gain * x * 32767 can be k + 0.5 only if
// 32767 divides 2k + 1, which within the 16-bit range leaves p = +-16383.5
// (gain * x = +-0.5), where rounding to even gives +-16384, the rule's
// answer. The clip boundaries are the same for the same reason: the rule
// clips from p > 32766.5 and p < -32767.5, and neither 32766.5 nor -32767.5
// is a value of p, so both clip exactly the lanes saturated to 32767 and
// -32768, which the full-scale count counts. Both 0 and the ties are
// met by rounding to even constants (32768 and 1.5 * 2^23 are even).
//
// A NaN sample is the one that comes out wrong (it saturates). A block of
// 1024 samples with a NaN is redone by the reference, from a copy of its
// samples where its own stores reach them (in place).
constexpr uint32_t kFusedBlockSteps = 64;

template <typename Lanes, bool kGrid>
inline typename Lanes::Ints FusedToShorts(typename Lanes::Floats t0, typename Lanes::Floats t1) {
  if (kGrid) {
    const typename Lanes::Ints packed = Lanes::PackUnsigned(Lanes::BitsOf(t0), Lanes::BitsOf(t1));
    return Lanes::Xor(packed, Lanes::SetShorts(-32768));
  }
  const typename Lanes::Ints bias = Lanes::SetInts(0x4B400000);  // the bits of 1.5 * 2^23
  const typename Lanes::Ints zero = Lanes::ZeroInts();
  return Lanes::Pack(Lanes::Subtract32(Lanes::Max32(Lanes::BitsOf(t0), zero), bias),
                     Lanes::Subtract32(Lanes::Max32(Lanes::BitsOf(t1), zero), bias));
}

// Whether any of ulSamples samples (a multiple of kStep) is a NaN.
template <typename Lanes>
bool AnyNaN(const float* pSamples, uint32_t ulSamples) {
  typename Lanes::Floats nan = Lanes::ZeroFloats();
  for (uint32_t i = 0; i < ulSamples; i += Lanes::kStep) {
    nan = Lanes::Or(nan, Lanes::EitherUnordered(Lanes::LoadFloats(pSamples + i),
                                                Lanes::LoadFloats(pSamples + i + Lanes::kStep / 2)));
  }
  return Lanes::AnyFlagged(nan);
}

// Whether the bytes [a, a + aBytes) and [b, b + bBytes) share one.
inline bool Overlap(const void* a, uintptr_t aBytes, const void* b, uintptr_t bBytes) {
  const uintptr_t ua = reinterpret_cast<uintptr_t>(a), ub = reinterpret_cast<uintptr_t>(b);
  return ua < ub + bBytes && ub < ua + aBytes;
}

// One block of fused steps: stores its samples, counts its full-scale lanes
// and keeps its peaks; with kTrackNaN also tells whether a sample was a NaN
// (one unordered comparison per two vectors), else leaves *pbNaN alone.
template <typename Lanes, bool kGrid, bool kStream, bool kPeaks, bool kTrackNaN>
uint32_t FusedBlock(const float* pBlock, int16_t* pDst, uint32_t ulSamples, typename Lanes::Floats multiplier,
                    typename Lanes::Floats addend, Peaks<Lanes>& blockPeaks, bool* pbNaN) {
  constexpr uint32_t kHalf = Lanes::kStep / 2;
  typename Lanes::Ints counts = Lanes::ZeroInts();
  typename Lanes::Floats nan = Lanes::ZeroFloats();
  for (uint32_t i = 0; i < ulSamples; i += Lanes::kStep) {
    if (kStream) PrefetchAhead(pBlock + i, kFloatPrefetchBytes);
    const typename Lanes::Floats x0 = Lanes::LoadFloats(pBlock + i);
    const typename Lanes::Floats x1 = Lanes::LoadFloats(pBlock + i + kHalf);
    if (kTrackNaN) nan = Lanes::Or(nan, Lanes::EitherUnordered(x0, x1));
    const typename Lanes::Ints out =
        FusedToShorts<Lanes, kGrid>(Lanes::MultiplyAdd(x0, multiplier, addend), Lanes::MultiplyAdd(x1, multiplier, addend));
    Store<Lanes, kStream>(pDst + i, out);
    counts = Lanes::AddFullScale(counts, out);
    if (kPeaks) blockPeaks.Add(out);
  }
  if (kTrackNaN) *pbNaN = Lanes::AnyFlagged(nan);
  return SumOfLanes<Lanes>(counts);
}

// The fused steps block by block. A NaN comes out at full scale, so a block
// without full-scale lanes holds none, and only the others are searched for
// one; where the signal clips, every block is, so after a block with
// full-scale lanes the next tracks NaN as it goes rather than in a second
// pass.
template <typename Lanes, bool kGrid, bool kStream, bool kPeaks>
uint32_t FusedSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fMultiplier, float fAddend, float fGain,
                    Peaks<Lanes>& peaksOut) {
  const typename Lanes::Floats multiplier = Lanes::SetFloats(fMultiplier);
  const typename Lanes::Floats addend = Lanes::SetFloats(fAddend);
  Peaks<Lanes> peaks = peaksOut;
  uint32_t ulClips = 0;
  bool bClipping = false;
  alignas(Lanes::kAlignment) float afCopy[kFusedBlockSteps * Lanes::kStep];
  while (ulSteps > 0) {
    const uint32_t ulBlockSteps = ulSteps < kFusedBlockSteps ? ulSteps : kFusedBlockSteps;
    const uint32_t ulSamples = ulBlockSteps * Lanes::kStep;
    ulSteps -= ulBlockSteps;
    const float* pBlock = pSrc;
    if (Overlap(pSrc, ulSamples * sizeof(float), pDst, ulSamples * sizeof(int16_t))) {
      for (uint32_t i = 0; i < ulSamples; ++i) afCopy[i] = pSrc[i];
      pBlock = afCopy;
    }
    Peaks<Lanes> blockPeaks;
    bool bNaN = false;
    uint32_t ulFullScale;
    if (bClipping) {
      ulFullScale = FusedBlock<Lanes, kGrid, kStream, kPeaks, true>(pBlock, pDst, ulSamples, multiplier, addend,
                                                                    blockPeaks, &bNaN);
    } else {
      ulFullScale = FusedBlock<Lanes, kGrid, kStream, kPeaks, false>(pBlock, pDst, ulSamples, multiplier, addend,
                                                                     blockPeaks, &bNaN);
      if (ulFullScale != 0) bNaN = AnyNaN<Lanes>(pBlock, ulSamples);
    }
    bClipping = ulFullScale != 0;
    if (bNaN) {
      // The whole block by the rule.
      uint32_t ulUnused = 0;
      ulClips += kPeaks ? reference::FadeFloatToShort(pBlock, pDst, ulSamples, fGain, &ulUnused)
                        : reference::FloatToShort(pBlock, pDst, ulSamples);
      if (kPeaks) {
        for (uint32_t i = 0; i < ulSamples; i += Lanes::kStep) peaks.Add(Lanes::LoadShorts(pDst + i));
      }
    } else {
      ulClips += ulFullScale;
      if (kPeaks) peaks.Merge(blockPeaks);
    }
    pSrc += ulSamples;
    pDst += ulSamples;
  }
  peaksOut = peaks;
  return ulClips;
}

template <typename Lanes, bool kStream, bool kPeaks>
uint32_t FusedExactScaleSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, const FloatGainPlan& plan,
                              ExactScaleStep step, float fGain, Peaks<Lanes>& peaks) {
  if (step == ExactScaleStep::Grid) {
    return FusedSteps<Lanes, true, kStream, kPeaks>(pSrc, pDst, ulSteps, plan.fGridScale, 0x1p-134f, fGain,
                                                   peaks);
  }
  return FusedSteps<Lanes, false, kStream, kPeaks>(pSrc, pDst, ulSteps, plan.fScale, 0x1.8p23f, fGain, peaks);
}

template <typename Lanes, bool kStream>
uint32_t DoubleSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks<Lanes>& peaksOut) {
  constexpr uint32_t kHalf = Lanes::kStep / 2;
  Peaks<Lanes> peaks = peaksOut;
  const typename Lanes::Doubles gain = Lanes::SetDoubles(fGain);
  uint32_t ulClips = 0;
  for (uint32_t i = 0; i < ulSteps; ++i, pSrc += Lanes::kStep, pDst += Lanes::kStep) {
    const typename Lanes::Floats x0 = Lanes::LoadFloats(pSrc);
    const typename Lanes::Floats x1 = Lanes::LoadFloats(pSrc + kHalf);
    const typename Lanes::Ints out = Lanes::Pack(Lanes::Exact(x0, gain, ulClips), Lanes::Exact(x1, gain, ulClips));
    Store<Lanes, kStream>(pDst, out);
    peaks.Add(out);
  }
  peaksOut = peaks;
  return ulClips;
}

template <typename Lanes, bool kStream, bool kPeaks>
uint32_t ConvertFloatSteps(const float* pSrc, int16_t* pDst, uint32_t ulSteps, float fGain, Peaks<Lanes>& peaks) {
  // Short buffers have no whole step: no plan, and no change of rounding.
  if (ulSteps == 0) return 0;
  const FloatGainPlan plan = x86::PlanFloatGain(fGain);
  switch (plan.eKind) {
    case FloatGainPlan::kExactScale: {
      if constexpr (Lanes::kFusedMultiplyAdd) {
        const ExactScaleStep step = x86::ChooseExactScaleStep(plan);
        if (step != ExactScaleStep::TowardZero) {
          return FusedExactScaleSteps<Lanes, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, step, fGain, peaks);
        }
      }
      const RoundTowardZero towardZero;
      if (towardZero.Holds()) {
        return ExactScaleSteps<Lanes, kStream, kPeaks>(pSrc, pDst, ulSteps, plan.fScale, plan.fLimit, peaks);
      }
    }
      // Where the rounding control is not honoured, the steps that need none.
      [[fallthrough]];
    case FloatGainPlan::kExactProduct:
      return plan.bNegativeGain
                 ? FloatSteps<Lanes, true, true, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                 : FloatSteps<Lanes, true, false, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kRoundedProduct:
      return plan.bNegativeGain
                 ? FloatSteps<Lanes, false, true, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks)
                 : FloatSteps<Lanes, false, false, kStream, kPeaks>(pSrc, pDst, ulSteps, plan, fGain, peaks);
    case FloatGainPlan::kDoubleOnly:
      break;
  }
  return DoubleSteps<Lanes, kStream>(pSrc, pDst, ulSteps, fGain, peaks);
}

// Where the vector steps of a converter start, and whether they stream:
// beyond the caches streaming stores skip reading the destination first and
// leave the caller's cached data in place; they need an aligned destination.
struct StepPlan {
  uint32_t ulHead;
  uint32_t ulDone;
  bool bStream;
};

template <typename Lanes>
StepPlan PlanSteps(const void* pAlignOnLoad, const void* pDst, uint32_t ulInSize, uint32_t ulOutSize, uint32_t ulCount) {
  StepPlan plan{};
  plan.bStream = ulCount >= x86::kStreamingSamples && reinterpret_cast<uintptr_t>(pDst) % ulOutSize == 0;
  plan.ulHead = plan.bStream ? x86::SamplesToAlignment(pDst, ulOutSize, Lanes::kAlignment, ulCount)
                             : x86::SamplesToAlignment(pAlignOnLoad, ulInSize, Lanes::kAlignment, ulCount);
  plan.ulDone = plan.ulHead + (ulCount - plan.ulHead) / Lanes::kStep * Lanes::kStep;
  return plan;
}

// Converts pSrc[0, ulCount) in three parts: the reference up to an aligned
// address, vector steps, the reference for the rest. Gives the clip count and
// stores the halved peak (FadeFloatToShort's) in *pulPeak.
template <typename Lanes, bool kFade>
uint32_t ConvertFloats(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  // The steps start at an aligned source, or at an aligned destination when they stream.
  const StepPlan plan = PlanSteps<Lanes>(pSrc, pDst, sizeof(float), sizeof(int16_t), ulCount);
  const uint32_t ulHead = plan.ulHead;
  const uint32_t ulDone = plan.ulDone;
  const uint32_t ulSteps = (ulDone - ulHead) / Lanes::kStep;
  uint32_t ulHeadPeak = 0, ulTailPeak = 0;
  uint32_t ulClips = kFade ? reference::FadeFloatToShort(pSrc, pDst, ulHead, fGain, &ulHeadPeak)
                           : reference::FloatToShort(pSrc, pDst, ulHead);
  Peaks<Lanes> peaks;
  if (plan.bStream) {
    ulClips += ConvertFloatSteps<Lanes, true, kFade>(pSrc + ulHead, pDst + ulHead, ulSteps, fGain, peaks);
    _mm_sfence();
  } else {
    ulClips += ConvertFloatSteps<Lanes, false, kFade>(pSrc + ulHead, pDst + ulHead, ulSteps, fGain, peaks);
  }
  ulClips += kFade ? reference::FadeFloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone, fGain, &ulTailPeak)
                   : reference::FloatToShort(pSrc + ulDone, pDst + ulDone, ulCount - ulDone);
  // Halving commutes with the maximum.
  *pulPeak = kFade ? Largest(peaks.Peak() >> 1, ulHeadPeak, ulTailPeak) : 0;
  return ulClips;
}

template <typename Lanes>
uint32_t FloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount) {
  uint32_t ulUnused = 0;
  return ConvertFloats<Lanes, false>(pSrc, pDst, ulCount, 1.0f, &ulUnused);
}

template <typename Lanes>
uint32_t FadeFloatToShort(const float* pSrc, int16_t* pDst, uint32_t ulCount, float fGain, uint32_t* pulPeak) {
  *pulPeak = 0;
  uint32_t ulPeak = 0;
  const uint32_t ulClips = ConvertFloats<Lanes, true>(pSrc, pDst, ulCount, fGain, &ulPeak);
  *pulPeak = ulPeak;
  return ulClips;
}

template <typename Lanes, bool kStream>
void FadeShortSteps(const int16_t* pSrc, int16_t* pDst, uint32_t ulEnd, typename Lanes::Ints low,
                    typename Lanes::Ints high, Peaks<Lanes>& peaksOut) {
  Peaks<Lanes> peaks = peaksOut;
  for (uint32_t i = 0; i < ulEnd; i += Lanes::kStep) {
    if (kStream) PrefetchAhead(pSrc + i, kShortPrefetchBytes);
    const typename Lanes::Ints out = Lanes::FadeQ14(Lanes::LoadShorts(pSrc + i), low, high);
    Store<Lanes, kStream>(pDst + i, out);
    peaks.Add(out);
  }
  peaksOut = peaks;
}

// The signed reading of the low 16 bits of a 32-bit value.
inline short SignedShort(uint32_t ulValue) {
  return static_cast<short>(static_cast<int32_t>(ulValue) - (ulValue >= 0x8000u ? 0x10000 : 0));
}

template <typename Lanes>
uint32_t FadeShort(const int16_t* pSrc, int16_t* pDst, uint32_t ulCount, float fGain) {
  // Bits 14..29 of s * g are bits 16..31 of s * (g << 2) = s * (high * 65536 + low)
  // with low read as a signed 16-bit value: mulhi(s, low) + mullo(s, high'),
  // where high' adds back the 65536 * s that the signed reading of low took away.
  const uint32_t ulShifted = static_cast<uint32_t>(reference::FadeFactorQ14(fGain)) << 2;
  const uint32_t ulLow = ulShifted & 0xFFFFu;
  const uint32_t ulHigh = ((ulShifted >> 16) + (ulLow >= 0x8000u ? 1u : 0u)) & 0xFFFFu;
  const typename Lanes::Ints low = Lanes::SetShorts(SignedShort(ulLow));
  const typename Lanes::Ints high = Lanes::SetShorts(SignedShort(ulHigh));
  const StepPlan plan = PlanSteps<Lanes>(pSrc, pDst, sizeof(int16_t), sizeof(int16_t), ulCount);
  const uint32_t ulHeadPeak = reference::FadeShort(pSrc, pDst, plan.ulHead, fGain);
  Peaks<Lanes> peaks;
  const uint32_t ulSteps = plan.ulDone - plan.ulHead;
  if (plan.bStream) {
    FadeShortSteps<Lanes, true>(pSrc + plan.ulHead, pDst + plan.ulHead, ulSteps, low, high, peaks);
    _mm_sfence();
  } else {
    FadeShortSteps<Lanes, false>(pSrc + plan.ulHead, pDst + plan.ulHead, ulSteps, low, high, peaks);
  }
  const uint32_t ulTailPeak =
      reference::FadeShort(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone, fGain);
  return Largest(peaks.Peak(), ulHeadPeak, ulTailPeak);
}

template <typename Lanes, bool kStream>
void ShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulEnd) {
  constexpr uint32_t kHalf = Lanes::kStep / 2;
  const typename Lanes::Floats unit = Lanes::SetFloats(0x1p-15f);
  for (uint32_t i = 0; i < ulEnd; i += Lanes::kStep) {
    if (kStream) PrefetchAhead(pSrc + i, kShortPrefetchBytes);
    typename Lanes::Floats low, high;
    Lanes::Widen(pSrc + i, low, high);
    low = Lanes::Multiply(low, unit);
    high = Lanes::Multiply(high, unit);
    Store<Lanes, kStream>(pDst + i, low);
    Store<Lanes, kStream>(pDst + i + kHalf, high);
  }
}

template <typename Lanes>
void ShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount) {
  // s * 2^-15 is exact in float whatever the rounding mode: no check needed.
  // The steps start at an aligned destination, which takes twice the bytes.
  const StepPlan plan = PlanSteps<Lanes>(pDst, pDst, sizeof(float), sizeof(float), ulCount);
  reference::ShortToFloat(pSrc, pDst, plan.ulHead);
  if (plan.bStream) {
    ShortToFloatSteps<Lanes, true>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead);
    _mm_sfence();
  } else {
    ShortToFloatSteps<Lanes, false>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead);
  }
  reference::ShortToFloat(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone);
}

// The float product of two floats, rounded once, equals the reference's exact
// double product rounded to float; with an exact gain * 2^-15 one product per
// sample suffices. Gives the largest |output|.
template <typename Lanes, bool kOneProduct, bool kStream>
float FadeShortToFloatSteps(const int16_t* pSrc, float* pDst, uint32_t ulEnd, float fGain, float fScale) {
  constexpr uint32_t kHalf = Lanes::kStep / 2;
  const typename Lanes::Floats unit = Lanes::SetFloats(0x1p-15f);
  const typename Lanes::Floats gain = Lanes::SetFloats(fGain);
  const typename Lanes::Floats scale = Lanes::SetFloats(fScale);
  typename Lanes::Floats peak = Lanes::ZeroFloats();
  for (uint32_t i = 0; i < ulEnd; i += Lanes::kStep) {
    if (kStream) PrefetchAhead(pSrc + i, kShortPrefetchBytes);
    typename Lanes::Floats low, high;
    Lanes::Widen(pSrc + i, low, high);
    if (kOneProduct) {
      low = Lanes::Multiply(low, scale);
      high = Lanes::Multiply(high, scale);
    } else {
      low = Lanes::Multiply(Lanes::Multiply(low, unit), gain);
      high = Lanes::Multiply(Lanes::Multiply(high, unit), gain);
    }
    Store<Lanes, kStream>(pDst + i, low);
    Store<Lanes, kStream>(pDst + i + kHalf, high);
    peak = Lanes::MaxAbs(low, peak);
    peak = Lanes::MaxAbs(high, peak);
  }
  return LargestLane<Lanes>(peak);
}

template <typename Lanes, bool kStream>
float FadeShortToFloatPeak(const int16_t* pSrc, float* pDst, uint32_t ulEnd, float fGain) {
  float fScale = 0.0f;
  return x86::ExactShortScale(fGain, &fScale)
             ? FadeShortToFloatSteps<Lanes, true, kStream>(pSrc, pDst, ulEnd, fGain, fScale)
             : FadeShortToFloatSteps<Lanes, false, kStream>(pSrc, pDst, ulEnd, fGain, fScale);
}

template <typename Lanes>
uint32_t FadeShortToFloat(const int16_t* pSrc, float* pDst, uint32_t ulCount, float fGain) {
  const StepPlan plan = PlanSteps<Lanes>(pDst, pDst, sizeof(float), sizeof(float), ulCount);
  const uint32_t ulHeadLevel = reference::FadeShortToFloat(pSrc, pDst, plan.ulHead, fGain);
  float fPeak;
  if (plan.bStream) {
    fPeak = FadeShortToFloatPeak<Lanes, true>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead,
                                              fGain);
    _mm_sfence();
  } else {
    fPeak = FadeShortToFloatPeak<Lanes, false>(pSrc + plan.ulHead, pDst + plan.ulHead, plan.ulDone - plan.ulHead,
                                               fGain);
  }
  const uint32_t ulTailLevel =
      reference::FadeShortToFloat(pSrc + plan.ulDone, pDst + plan.ulDone, ulCount - plan.ulDone, fGain);
  // The level grows with the peak, so the largest level is the level of the largest peak.
  return Largest(reference::PeakLevel(fPeak), ulHeadLevel, ulTailLevel);
}

// The table of one unit's kernels.
template <typename Lanes>
constexpr SampleConvertKernels KernelsOf() {
  return {FloatToShort<Lanes>, FadeFloatToShort<Lanes>, FadeShort<Lanes>, ShortToFloat<Lanes>,
          FadeShortToFloat<Lanes>};
}

}  // namespace
}  // namespace qvsamples

#endif
