// AVX2 path with fused multiply-add, bit-identical to the reference: the
// AVX2 lanes plus one fused multiply-add, which the steps of a positive
// exact-scale gain use to round each sample once onto a fixed grid
// (FusedSteps in SampleConvertStepsTpl.h). Built with -mavx2 -mfma and
// -ffp-contract=off: the other steps rely on every product and sum being
// rounded on its own, so the compiler may fuse nothing by itself.
// Everything but the kernel table has internal linkage.
#include "samples/SampleConvertAvx2Lanes.h"

namespace qvsamples {
namespace {

struct Avx2FmaLanes : Avx2Lanes {
  static constexpr bool kFusedMultiplyAdd = true;
  // a * b + c, rounded once.
  static Floats MultiplyAdd(Floats a, Floats b, Floats c) { return _mm256_fmadd_ps(a, b, c); }
};

}  // namespace

const SampleConvertKernels g_Avx2FmaSampleConvert = KernelsOf<Avx2FmaLanes>();

}  // namespace qvsamples
