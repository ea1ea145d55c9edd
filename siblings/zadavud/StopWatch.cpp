// The stopwatch table: a fixed array of slots claimed and released lock-free.
#include <atomic>

#include <OrboDaredi/zadavud.h>
#include "platform/Platform.h"

namespace {

constexpr uint32_t kCount = ZADAVUD_STOPWATCH_COUNT;
constexpr uint64_t kNotStarted = ~uint64_t{0};

struct Slot {
  std::atomic<uint32_t> open{0};
  // Written only by the thread that holds the slot open.
  std::atomic<uint64_t> start{kNotStarted};
};

Slot g_slots[kCount];
// Where the next search begins: spreads concurrent opens over the table so
// that they rarely contend for the same slot.
std::atomic<uint32_t> g_hint{0};

Slot* OpenSlot(uint32_t handle) {
  if (handle == 0 || handle > kCount) return nullptr;
  Slot& slot = g_slots[handle - 1];
  return slot.open.load(std::memory_order_acquire) != 0 ? &slot : nullptr;
}

}  // namespace

QVULONG OpenStopWatch() {
  const uint32_t first = g_hint.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t probe = 0; probe < kCount; ++probe) {
    const uint32_t index = (first + probe) % kCount;
    uint32_t expected = 0;
    if (g_slots[index].open.load(std::memory_order_relaxed) == 0 &&
        g_slots[index].open.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      g_slots[index].start.store(kNotStarted, std::memory_order_relaxed);
      return index + 1;
    }
  }
  return 0;
}

double StopWatch(QVULONG handle, QVULONG mode) {
  Slot* slot = OpenSlot(handle);
  if (slot == nullptr) return 0.0;
  if (mode == 1) {
    slot->start.store(qvp::MonotonicTicks(), std::memory_order_relaxed);
    return 0.0;
  }
  if (mode == 2) {
    const uint64_t start = slot->start.load(std::memory_order_relaxed);
    if (start == kNotStarted) return 0.0;
    return qvp::TicksToMilliseconds(qvp::MonotonicTicks() - start);
  }
  return 0.0;
}

void CloseStopWatch(QVULONG handle) {
  if (handle == 0 || handle > kCount) return;
  g_slots[handle - 1].open.store(0, std::memory_order_release);
}
