// The instruction-set extensions that fast paths dispatch on, from the
// compiler's own processor detection: the same on every operating system.
#include "Platform.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define ORBO_HAS_CPUID 1
#endif

namespace qvp {

bool HasCpuFeature(CpuFeature feature) {
#if defined(ORBO_HAS_CPUID)
  // The compiler's detection also checks that the OS saves YMM/ZMM state.
  __builtin_cpu_init();
  switch (feature) {
    case CpuFeature::SSE2: return __builtin_cpu_supports("sse2");
    case CpuFeature::SSSE3: return __builtin_cpu_supports("ssse3");
    case CpuFeature::SSE41: return __builtin_cpu_supports("sse4.1");
    case CpuFeature::AVX2: return __builtin_cpu_supports("avx2");
    case CpuFeature::FMA: return __builtin_cpu_supports("fma");
    case CpuFeature::AVX512BW: return __builtin_cpu_supports("avx512bw");
    case CpuFeature::PCLMULQDQ: {
      unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
      if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
      return (ecx & bit_PCLMUL) != 0;
    }
  }
  return false;
#else
  // Off x86, or without the compiler's detection, no fast path is chosen.
  (void)feature;
  return false;
#endif
}

}  // namespace qvp
