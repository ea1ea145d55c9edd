// POSIX stand-ins for the processor query, the clock and the debug output.
#include <time.h>
#include <unistd.h>

#include <string>

#include "Platform.h"
#include "Text16.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qvp {

bool HasMMX() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & bit_MMX) != 0;
#else
  return false;
#endif
}

bool HasCpuFeature(CpuFeature feature) {
#if defined(__i386__) || defined(__x86_64__)
  // The compiler's own detection also checks that the OS saves YMM/ZMM state.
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
  (void)feature;
  return false;
#endif
}

uint64_t MonotonicTicks() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

double TicksToMilliseconds(uint64_t ticks) { return static_cast<double>(ticks) / 1e6; }

void WriteDebugText(const QVWCHAR* text) {
  const std::string utf8 = WideToUtf8(text);
  // One write per text, so that concurrent texts do not interleave.
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qvp
