// Channel switches: a dense bit table for the common pairs, and an immutable
// list of range rules for the rest, swapped in whole so that readers need no lock.
#include "siblings/OssirU/ChannelSwitches.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace ossiru {

std::atomic<uint32_t> g_denseSwitches[kDenseUsers];

namespace {

// Each list is published whole and replaced by a longer copy; every list
// ever published stays alive until the library unloads, because a reader may
// still be walking it. So each list keeps the one it replaced.
struct RuleList {
  std::vector<std::pair<PairRange, bool>> rules;  // later rules win
  const RuleList* replaced;
};

std::atomic<const RuleList*> g_rules{nullptr};

// Serialises the writers. A wait point needs no destruction, so a writer
// during exit, after ReleaseRules, still finds it.
class StoreLock {
 public:
  StoreLock() { qvp::WaitPointCreate(m_aPoint); }
  void Hold() { qvp::WaitPointHold(m_aPoint); }
  void Release() { qvp::WaitPointRelease(m_aPoint); }

 private:
  alignas(qvp::kLockAlign) unsigned char m_aPoint[qvp::kWaitPointBytes];
};

StoreLock& TheStoreLock() {
  static StoreLock lock;  // trivially destructible: never torn down
  return lock;
}

// Holds the writers' lock for one scope, also when an exception leaves it.
class StoreHold {
 public:
  StoreHold() : m_rLock(TheStoreLock()) { m_rLock.Hold(); }
  ~StoreHold() { m_rLock.Release(); }
  StoreHold(const StoreHold&) = delete;
  StoreHold& operator=(const StoreHold&) = delete;

 private:
  StoreLock& m_rLock;
};

bool Overlaps(uint32_t first, uint32_t last, uint32_t limit) { return first < limit && first <= last; }

}  // namespace

void SetRange(const PairRange& range, bool active) {
  StoreHold hold;
  if (Overlaps(range.userFirst, range.userLast, kDenseUsers) &&
      Overlaps(range.levelFirst, range.levelLast, kDenseLevels)) {
    const uint32_t userLast = range.userLast < kDenseUsers ? range.userLast : kDenseUsers - 1;
    const uint32_t levelLast = range.levelLast < kDenseLevels ? range.levelLast : kDenseLevels - 1;
    uint32_t mask = 0;
    for (uint32_t level = range.levelFirst; level <= levelLast; ++level) mask |= 1u << level;
    for (uint32_t user = range.userFirst; user <= userLast; ++user) {
      if (active) {
        g_denseSwitches[user].fetch_or(mask, std::memory_order_relaxed);
      } else {
        g_denseSwitches[user].fetch_and(~mask, std::memory_order_relaxed);
      }
    }
  }
  const bool reachesBeyond = range.userLast >= kDenseUsers || range.levelLast >= kDenseLevels;
  const RuleList* current = g_rules.load(std::memory_order_acquire);
  if (!reachesBeyond && current == nullptr) return;
  // Pairs outside the dense table follow the rule list; a rule that lies
  // wholly inside the table must still be recorded once a list exists, or an
  // older, wider rule would keep deciding those pairs.
  auto next = std::make_unique<RuleList>();
  if (current != nullptr) next->rules = current->rules;
  next->rules.emplace_back(range, active);
  next->replaced = current;
  g_rules.store(next.release(), std::memory_order_release);
}

void ReleaseRules() {
  const RuleList* list;
  {
    StoreHold hold;
    list = g_rules.exchange(nullptr, std::memory_order_acq_rel);
  }
  while (list != nullptr) {
    const RuleList* replaced = list->replaced;
    delete list;
    list = replaced;
  }
}

bool IsActiveBeyondDense(uint32_t user, uint32_t level) {
  const RuleList* list = g_rules.load(std::memory_order_acquire);
  if (list == nullptr) return false;
  for (auto it = list->rules.rbegin(); it != list->rules.rend(); ++it) {
    const PairRange& r = it->first;
    if (user >= r.userFirst && user <= r.userLast && level >= r.levelFirst && level <= r.levelLast) {
      return it->second;
    }
  }
  return false;
}

}  // namespace ossiru
