// The activity query inline, for callers that ask it on every call of a hot
// path (every timer start). Not installed: a host asks
// Is_wPrintf_User_Level_Active, which answers the same.
#ifndef OSSIRU_FASTQUERY_H
#define OSSIRU_FASTQUERY_H

#include <atomic>
#include <cstdint>

#include "OssirU.h"

#define OSSIRU_FAST_USERS 4096u
#define OSSIRU_FAST_LEVELS 32u

// Bit l of entry u: whether the pair (u, l) is active, for u below
// OSSIRU_FAST_USERS and l below OSSIRU_FAST_LEVELS. Written only by OssirU.
extern "C" OSSIRU_API std::atomic<uint32_t> OssirU_aActiveBits[OSSIRU_FAST_USERS];

// Whether the pair has a bit in OssirU_aActiveBits.
inline bool OssirU_InFastTable(uint32_t user, uint32_t level) {
  return user < OSSIRU_FAST_USERS && level < OSSIRU_FAST_LEVELS;
}

// Is_wPrintf_User_Level_Active without the call for the pairs of the table.
inline int32_t OssirU_IsActiveFast(uint32_t user, uint32_t level) {
  if (OssirU_InFastTable(user, level)) {
    return static_cast<int32_t>(OssirU_aActiveBits[user].load(std::memory_order_relaxed) >> level & 1u);
  }
  return Is_wPrintf_User_Level_Active(user, level);
}

#endif
