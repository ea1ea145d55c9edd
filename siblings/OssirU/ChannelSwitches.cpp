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

struct RuleList {
  std::vector<std::pair<PairRange, bool>> rules;  // later rules win
};

std::atomic<const RuleList*> g_rules{nullptr};

// Writers are serialised; every list ever published stays alive to the end
// of the process, because a reader may still be walking it: a query from
// another library's static destructor comes after this library's own static
// destructors have run. So the store is never destroyed, like the sink state.
struct RuleStore {
  qvp::ReentrantLock lock;  // the seam's: no compiled standard library needed
  std::vector<std::unique_ptr<RuleList>> lists;
};

RuleStore& Store() {
  static RuleStore* store = new RuleStore;  // outlives every static destructor
  return *store;
}

// Holds the store's lock for one scope, also when an exception leaves it.
class StoreHold {
 public:
  explicit StoreHold(RuleStore& store) : m_rStore(store) { m_rStore.lock.Acquire(); }
  ~StoreHold() { m_rStore.lock.Release(); }
  StoreHold(const StoreHold&) = delete;
  StoreHold& operator=(const StoreHold&) = delete;

 private:
  RuleStore& m_rStore;
};

bool Overlaps(uint32_t first, uint32_t last, uint32_t limit) { return first < limit && first <= last; }

}  // namespace

void SetRange(const PairRange& range, bool active) {
  RuleStore& store = Store();
  StoreHold hold(store);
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
  // Kept before it is published: if keeping it throws, readers never saw it.
  store.lists.push_back(std::move(next));
  g_rules.store(store.lists.back().get(), std::memory_order_release);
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
