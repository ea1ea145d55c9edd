// The registry shared by both kinds of timer: 500 slots of per-user tables,
// created on first use and released after their report.
#ifndef ORBODAREDI_TIMERREGISTRY_H
#define ORBODAREDI_TIMERREGISTRY_H

#include <cstdint>
#include <new>

#include <OrboDaredi/OssirU.h>
#include <OrboDaredi/zadavud.h>
#include "platform/Platform.h"

namespace qvmeasure {

constexpr uint32_t kRegistrySlots = 500;

// Depths count with wrap-around: a timer without a stopwatch raises its
// table's depth for good, and signed overflow must not become undefined behaviour.
inline int32_t Raised(int32_t depth, int32_t by) {
  return static_cast<int32_t>(static_cast<uint32_t>(depth) + static_cast<uint32_t>(by));
}

// A user of 500 or more shares slot 0.
inline uint32_t SlotOf(uint32_t user) { return user < kRegistrySlots ? user : 0; }

template <typename Table>
Table* NewTable() {
  void* memory = qvp::GlobalAllocate(sizeof(Table));
  return memory != nullptr ? new (memory) Table : nullptr;
}

template <typename Table>
void DeleteTable(Table* table) {
  if (table == nullptr) return;
  table->~Table();
  qvp::GlobalRelease(table);
}

// Sets every slot to null without releasing anything.
template <typename Table>
void ClearSlots(Table* (&slots)[kRegistrySlots]) {
  for (Table*& slot : slots) slot = nullptr;
}

// Releases every table and nulls its slot; takes no lock.
template <typename Table>
void ReleaseSlots(Table* (&slots)[kRegistrySlots]) {
  for (Table*& slot : slots) {
    DeleteTable(slot);
    slot = nullptr;
  }
}

// The user's table, created on first use; null when it cannot be allocated.
template <typename Table>
Table* TableOf(Table* (&slots)[kRegistrySlots], CCritSec& lock, uint32_t user) {
  CLock hold(lock);
  Table*& slot = slots[SlotOf(user)];
  if (slot == nullptr) slot = NewTable<Table>();
  return slot;
}

// Releases the user's table, if any.
template <typename Table>
void ReleaseTableOf(Table* (&slots)[kRegistrySlots], CCritSec& lock, uint32_t user) {
  CLock hold(lock);
  Table*& slot = slots[SlotOf(user)];
  DeleteTable(slot);
  slot = nullptr;
}

// Takes the table out of the user's slot, if it is still there: a report
// reads only a table that no timer can reach any more, so a timer that a
// sink starts meanwhile finds an empty slot and begins a table of its own.
// The caller then releases the table with DeleteTable.
template <typename Table>
void DetachTable(Table* (&slots)[kRegistrySlots], CCritSec& lock, uint32_t user, Table* table) {
  CLock hold(lock);
  Table*& slot = slots[SlotOf(user)];
  if (slot == table) slot = nullptr;
}

// The start of both timers. An inactive timer (its channel silent) has set
// only its level, user and flag, its other fields are never read, and it
// costs the channel's one query. The active start runs out of line:
// Active::Start, a local class of the timer's constructor, which shares the
// constructor's access to the members.
template <typename Active, typename Timer, typename... Names>
inline void StartWhenActive(Timer& timer, uint32_t user, uint32_t level, Names... names) {
  if (Is_wPrintf_User_Level_Active(user, level) == 0) return;
  Active::Start(timer, names...);
}

// The user's table with its depth raised by the starting timer, or null when
// it cannot be allocated. The caller holds the registry's lock.
template <typename Table>
Table* EnterTable(uint32_t user) {
  Table* table = Table::GetMessObject(user);
  if (table != nullptr) table->m_lDepth = Raised(table->m_lDepth, 1);
  return table;
}

// A stopwatch, open and started, or 0 when none is free.
inline uint32_t StartedStopWatch() {
  const uint32_t handle = OpenStopWatch();
  if (handle != 0) StopWatch(handle, 1);
  return handle;
}

}  // namespace qvmeasure

#endif
