// POSIX stand-ins for the processor query, the clock and the debug output.
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/text16/Text16.h"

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
