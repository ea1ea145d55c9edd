// Internal: the instruction-set paths of the sample converters, the choice
// among them, and a test-only override of that choice.
#ifndef ORBODAREDI_SAMPLECONVERTPATHS_H
#define ORBODAREDI_SAMPLECONVERTPATHS_H

#include <stdint.h>

namespace qvsamples {

// One implementation of the five converters, with their exported signatures.
// Every implementation, the reference's included, is written for the default
// floating-point environment (round to nearest, subnormals kept, exceptions
// masked, doubles of at least 53 bits), which the exported converters set
// for the span of each call (platform/FloatEnvironment.h).
struct SampleConvertKernels {
  uint32_t (*pfnFloatToShort)(const float*, int16_t*, uint32_t);
  uint32_t (*pfnFadeFloatToShort)(const float*, int16_t*, uint32_t, float, uint32_t*);
  uint32_t (*pfnFadeShort)(const int16_t*, int16_t*, uint32_t, float);
  void (*pfnShortToFloat)(const int16_t*, float*, uint32_t);
  uint32_t (*pfnFadeShortToFloat)(const int16_t*, float*, uint32_t, float);
};

// The SSE2 and AVX2 paths, and AVX2 with fused multiply-add (built only for
// x86). The only symbols of their units with external linkage.
extern const SampleConvertKernels g_Sse2SampleConvert;
extern const SampleConvertKernels g_Avx2SampleConvert;
extern const SampleConvertKernels g_Avx2FmaSampleConvert;

// The steps that convert the samples of a gain whose scale gain * 32767 is a
// float (kExactScale below). Every one gives the reference's bits:
// - TowardZero: |x| * |scale| + 0.5 with SSE rounding toward zero, then the
//   sign; any gain, any path;
// - Grid: one fused multiply-add rounds x * scale onto the grid of the
//   smallest floats, where the bits of the result read as an integer are
//   32768 plus the rounded sample; positive integer gains (scale below 2^24),
//   with FMA;
// - NormalFloat: one fused multiply-add rounds x * scale + 1.5 * 2^23 to an
//   integer among normal floats; any positive exact scale, with FMA.
// A sample that is NaN sends its block of 1024 to the reference.
// Automatic is the rule of ChooseExactScaleStep.
enum class ExactScaleStep : unsigned { Automatic, TowardZero, Grid, NormalFloat };

// Shared planning of the x86 paths (SampleConvertPlanning.cpp, no ISA flags).
namespace x86 {

// How a float-to-16-bit conversion with this gain can use float lanes.
struct FloatGainPlan {
  enum Kind : unsigned {
    kDoubleOnly,     // a NaN, huge or tiny gain: double lanes only
    kExactScale,     // gain * 32767 is a float (or zero) and fLimit bounds the samples: no lane goes to double
    kExactProduct,   // gain * 32767 is a float too small for fLimit: x * fScale is rounded once
    kRoundedProduct  // fScale is gain * 32767 rounded: lanes near a boundary go to double
  };
  Kind eKind;
  bool bNegativeGain;
  float fScale;
  // For kRoundedProduct: a lane is safe when its scaled sample f lies more
  // than |f| * fMargin from every half-integer.
  float fMargin;
  // For kExactScale: every |x| above fLimit clips whatever the signs, and
  // fLimit * |fScale| + 0.5 still converts to a 32-bit integer, so samples
  // may be clamped to it.
  float fLimit;
  // For kExactScale with a positive integer scale below 2^24: fScale * 2^-149,
  // exactly a float (the grid step's multiplier); else 0.
  float fGridScale;
};
FloatGainPlan PlanFloatGain(float fGain);

// The step for a kExactScale plan on a path with fused multiply-add: Grid
// where the plan has a grid scale and the processor computes subnormal
// results at full speed (bSubnormalsAtFullSpeed; elsewhere each result of
// the grid would take a microcode assist), NormalFloat for the other
// positive scales, TowardZero for negative ones and zero. A step that a test forces
// (testonly::ForceExactScaleStep) is taken where the gain allows it; a
// forced Grid falls to NormalFloat where the scale is no integer.
ExactScaleStep ExactScaleStepFor(const FloatGainPlan& plan, bool bSubnormalsAtFullSpeed, ExactScaleStep forced);

// ExactScaleStepFor with this processor and the step a test forces.
ExactScaleStep ChooseExactScaleStep(const FloatGainPlan& plan);

// Whether gain * 2^-15 is exactly a float (then stored in *pfScale), so that
// one float product per sample is rounded once, as the reference rounds.
bool ExactShortScale(float fGain, float* pfScale);

// From this many samples on, the vector loops write with streaming stores:
// such buffers do not fit the caches anyway.
constexpr uint32_t kStreamingSamples = 1u << 21;

// True while a test has the float steps act as if SSE rounding control were
// not honoured (testonly::IgnoreRoundingControl).
bool RoundingControlIgnored();

// Samples before the first address aligned to the given power of two, at
// most ulCount: the vector loops start there.
uint32_t SamplesToAlignment(const void* pBuffer, uint32_t ulElementSize, uint32_t ulAlignment, uint32_t ulCount);

}  // namespace x86

namespace testonly {

enum class ConvertPath : unsigned { Automatic, Reference, Sse2, Avx2, Avx2Fma };

// Makes the exported converters use one path (Automatic: the processor's
// best). Gives false, changing nothing, if this build or processor lacks it.
bool ForceConvertPath(ConvertPath path);

// The path that the exported converters use now.
ConvertPath ActiveConvertPath();

// Has the fast paths act as if the processor ignored SSE rounding control,
// as an emulator may, so that tests reach the steps taken then.
void IgnoreRoundingControl(bool bIgnore);

// Makes the AVX2 path with fused multiply-add take this step for the exact
// scales (Automatic: the rule of ChooseExactScaleStep).
void ForceExactScaleStep(ExactScaleStep step);

}  // namespace testonly
}  // namespace qvsamples

#endif
