// AVX2 path of the sample converters, bit-identical to the reference: the
// steps of SampleConvertStepsTpl.h on the lanes of SampleConvertAvx2Lanes.h.
// Built with -mavx2 only: no FMA instruction can be formed, fused or not.
// Everything but the kernel table has internal linkage: nothing compiled
// here may be shared with baseline code.
#include "samples/SampleConvertAvx2Lanes.h"

namespace qvsamples {

const SampleConvertKernels g_Avx2SampleConvert = KernelsOf<Avx2Lanes>();

}  // namespace qvsamples
