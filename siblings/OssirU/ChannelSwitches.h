// Which user/level pairs of the channel are active: read lock-free, written rarely.
#ifndef OSSIRU_CHANNELSWITCHES_H
#define OSSIRU_CHANNELSWITCHES_H

#include <atomic>
#include <cstdint>

namespace ossiru {

// An inclusive range of users and of levels.
struct PairRange {
  uint32_t userFirst;
  uint32_t userLast;
  uint32_t levelFirst;
  uint32_t levelLast;
};

// Users 0..4095 and levels 0..31 are one bit each; hosts use users below 500.
constexpr uint32_t kDenseUsers = 4096;
constexpr uint32_t kDenseLevels = 32;

// Bit l of entry u: whether the pair (u, l) of the dense table is on. Private
// to OssirU: its users ask Is_wPrintf_User_Level_Active.
extern std::atomic<uint32_t> g_denseSwitches[kDenseUsers];

// Switches every pair of the range on or off.
void SetRange(const PairRange& range, bool active);

// Frees every rule list, when the library unloads or the process exits;
// pairs outside the dense table read as off afterwards.
void ReleaseRules();

// True when a pair outside the dense table is on. Lock-free.
bool IsActiveBeyondDense(uint32_t user, uint32_t level);

// True when the pair is on: one load for the pairs of the dense table.
// Lock-free.
inline bool IsActive(uint32_t user, uint32_t level) {
  if (user < kDenseUsers && level < kDenseLevels) {
    return (g_denseSwitches[user].load(std::memory_order_relaxed) >> level & 1u) != 0;
  }
  return IsActiveBeyondDense(user, level);
}

}  // namespace ossiru

#endif
