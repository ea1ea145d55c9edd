// The processor query, the clock and the debug output on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Platform.h"
#include "Text16.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define ORBO_HAS_CPUID 1
#endif

namespace qvp {

bool HasMMX() { return ::IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0; }

bool HasCpuFeature(CpuFeature feature) {
#if defined(ORBO_HAS_CPUID)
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
  // Without the compiler's detection no fast path is chosen.
  (void)feature;
  return false;
#endif
}

uint64_t MonotonicTicks() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

double TicksToMilliseconds(uint64_t ticks) {
  // The counter's frequency is fixed at boot.
  static const double perMillisecond = [] {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  return static_cast<double>(ticks) / perMillisecond;
}

void WriteDebugText(const QVWCHAR* text) {
  if (text == nullptr) return;
  ::OutputDebugStringW(text);
  // A console also shows the text; redirected standard error gets nothing.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == nullptr || error == INVALID_HANDLE_VALUE || ::GetConsoleMode(error, &mode) == 0) return;
  const std::size_t length = WideLength(text);
  // Pieces of bounded size for the console; never split a surrogate pair.
  const std::size_t kPiece = 8192;
  std::size_t done = 0;
  while (done < length) {
    std::size_t piece = length - done < kPiece ? length - done : kPiece;
    const uint16_t last = static_cast<uint16_t>(text[done + piece - 1]);
    if (done + piece < length && last >= 0xD800 && last <= 0xDBFF) --piece;
    DWORD written = 0;
    if (::WriteConsoleW(error, text + done, static_cast<DWORD>(piece), &written, nullptr) == 0 || written == 0) {
      break;
    }
    done += written;
  }
}

}  // namespace qvp
