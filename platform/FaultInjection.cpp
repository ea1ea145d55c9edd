// Fault injection at the seam: a countdown per kind of platform call.
#include <atomic>

#include "platform/Platform.h"

namespace qvp {
namespace {

constexpr unsigned kKinds = static_cast<unsigned>(testonly::Fault::Count);

// Relaxed atomics: tests arm and read them from one thread; the library's
// own threads only need the increment to be race-free.
std::atomic<uint32_t> g_calls[kKinds];
std::atomic<uint32_t> g_failAt[kKinds];

}  // namespace

bool InjectedFailure(testonly::Fault kind) {
  const unsigned k = static_cast<unsigned>(kind);
  const uint32_t call = g_calls[k].fetch_add(1, std::memory_order_relaxed) + 1;
  const uint32_t failAt = g_failAt[k].load(std::memory_order_relaxed);
  return failAt != 0 && call == failAt;
}

namespace testonly {

void FailNthCall(Fault kind, uint32_t n) {
  const unsigned k = static_cast<unsigned>(kind);
  const uint32_t now = g_calls[k].load(std::memory_order_relaxed);
  g_failAt[k].store(n == 0 ? 0 : now + n, std::memory_order_relaxed);
}

uint32_t CallCount(Fault kind) {
  return g_calls[static_cast<unsigned>(kind)].load(std::memory_order_relaxed);
}

void Reset() {
  for (unsigned k = 0; k < kKinds; ++k) {
    g_calls[k].store(0, std::memory_order_relaxed);
    g_failAt[k].store(0, std::memory_order_relaxed);
  }
}

}  // namespace testonly
}  // namespace qvp
