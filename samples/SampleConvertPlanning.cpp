// Scalar planning that the SSE2 and AVX2 converters share: how a gain can
// use float lanes, where the vector steps start. Plain code, built without
// instruction-set flags, so that its functions may be shared.
#include <float.h>
#include <math.h>

#include <atomic>

#include "platform/Platform.h"
#include "samples/SampleConvertPaths.h"

namespace qvsamples {
namespace x86 {

FloatGainPlan PlanFloatGain(float fGain) {
  FloatGainPlan plan{FloatGainPlan::kDoubleOnly, fGain < 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // Exact in double: 24 significant bits times 15.
  const double dScale = static_cast<double>(fGain) * 32767.0;
  const double dMagnitude = fabs(dScale);
  if (dScale == 0.0) {
    // Every output is 0 and nothing clips; FLT_MAX keeps infinities out of
    // the product 0 * x.
    plan.eKind = FloatGainPlan::kExactScale;
    plan.fLimit = FLT_MAX;
  } else if (dMagnitude >= FLT_MIN && dMagnitude <= FLT_MAX) {
    // A normal float scale keeps the float product within 2^-23 of the exact one.
    plan.fScale = static_cast<float>(dScale);
    const double dScaleError = fabs(static_cast<double>(plan.fScale) - dScale);
    // |x| * |scale| at the limit is about 65536: beyond every clip threshold
    // (at most 32768.5), far below 2^31.
    const double dLimit = 65536.0 / dMagnitude;
    if (dScaleError == 0.0 && dLimit <= FLT_MAX) {
      plan.eKind = FloatGainPlan::kExactScale;
      plan.fLimit = static_cast<float>(dLimit);
      // An integer below 2^24 times 2^-149 is a float: a subnormal, or a
      // normal float of at most 24 significant bits.
      if (dScale > 0.0 && dScale < 0x1p24 && static_cast<double>(static_cast<int32_t>(dScale)) == dScale) {
        plan.fGridScale = static_cast<float>(dScale * 0x1p-149);
      }
    } else if (dScaleError == 0.0) {
      plan.eKind = FloatGainPlan::kExactProduct;
    } else {
      // The exact scaled sample is P = x * (scale - error); the float lane
      // holds f = x * scale rounded, so |f - P| <= |f| * (2^-24 + rho) with
      // rho = |error / scale| (<= 2^-24), to first order. 2^-33 covers the
      // reference's own double roundings near a boundary (|f| >= 1/4 there),
      // the factor the second-order terms and the float rounding of the
      // margin itself.
      const double dRho = dScaleError / dMagnitude;
      plan.eKind = FloatGainPlan::kRoundedProduct;
      plan.fMargin = nextafterf(static_cast<float>((0x1p-24 + dRho + 0x1p-33) * (1.0 + 0x1p-20)), 1.0f);
    }
  }
  return plan;
}

ExactScaleStep ExactScaleStepFor(const FloatGainPlan& plan, bool bSubnormalsAtFullSpeed, ExactScaleStep forced) {
  // Both fused steps round x * scale to nearest, which is the rule's
  // rounding (half away from zero by the sign of x) only where the scale is
  // positive. They find NaN among the samples; with a zero scale an infinite
  // sample makes one too.
  if (plan.eKind != FloatGainPlan::kExactScale || plan.bNegativeGain || plan.fScale == 0.0f) {
    return ExactScaleStep::TowardZero;
  }
  const bool bGrid = plan.fGridScale != 0.0f;
  switch (forced) {
    case ExactScaleStep::TowardZero:
    case ExactScaleStep::NormalFloat:
      return forced;
    case ExactScaleStep::Grid:
      return bGrid ? ExactScaleStep::Grid : ExactScaleStep::NormalFloat;
    case ExactScaleStep::Automatic:
      break;
  }
  return bGrid && bSubnormalsAtFullSpeed ? ExactScaleStep::Grid : ExactScaleStep::NormalFloat;
}

namespace {
std::atomic<bool> g_bRoundingControlIgnored{false};
std::atomic<ExactScaleStep> g_eForcedExactScaleStep{ExactScaleStep::Automatic};
}  // namespace

ExactScaleStep ChooseExactScaleStep(const FloatGainPlan& plan) {
  static const bool s_bSubnormalsAtFullSpeed = qvp::HasCpuFeature(qvp::CpuFeature::SubnormalsAtFullSpeed);
  return ExactScaleStepFor(plan, s_bSubnormalsAtFullSpeed, g_eForcedExactScaleStep.load(std::memory_order_relaxed));
}

bool RoundingControlIgnored() { return g_bRoundingControlIgnored.load(std::memory_order_relaxed); }

uint32_t SamplesToAlignment(const void* pBuffer, uint32_t ulElementSize, uint32_t ulAlignment, uint32_t ulCount) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(pBuffer);
  const uintptr_t misalignment = address & (ulAlignment - 1);
  if (misalignment == 0 || misalignment % ulElementSize != 0) return 0;
  const uint32_t ulSamples = static_cast<uint32_t>((ulAlignment - misalignment) / ulElementSize);
  return ulSamples < ulCount ? ulSamples : ulCount;
}

bool ExactShortScale(float fGain, float* pfScale) {
  const double dScale = static_cast<double>(fGain) * (1.0 / 32768.0);
  // |dScale| <= |fGain|: within the float range.
  *pfScale = static_cast<float>(dScale);
  return static_cast<double>(*pfScale) == dScale;
}

}  // namespace x86

namespace testonly {

void IgnoreRoundingControl(bool bIgnore) {
  x86::g_bRoundingControlIgnored.store(bIgnore, std::memory_order_relaxed);
}

void ForceExactScaleStep(ExactScaleStep step) {
  x86::g_eForcedExactScaleStep.store(step, std::memory_order_relaxed);
}

}  // namespace testonly
}  // namespace qvsamples
