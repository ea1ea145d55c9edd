// Which user/level pairs of the channel are active: read lock-free, written rarely.
#ifndef OSSIRU_CHANNELSWITCHES_H
#define OSSIRU_CHANNELSWITCHES_H

#include <cstdint>

namespace ossiru {

// An inclusive range of users and of levels.
struct PairRange {
  uint32_t userFirst;
  uint32_t userLast;
  uint32_t levelFirst;
  uint32_t levelLast;
};

// Switches every pair of the range on or off.
void SetRange(const PairRange& range, bool active);

// True when the pair is on. Lock-free.
bool IsActive(uint32_t user, uint32_t level);


}  // namespace ossiru

#endif
