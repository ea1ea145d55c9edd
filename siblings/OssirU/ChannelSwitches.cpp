// Channel switches: a dense bit table for the common pairs, and an immutable
// list of range rules for the rest, swapped in whole so that readers need no lock.
#include "ChannelSwitches.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

namespace ossiru {
namespace {

// Users 0..4095 and levels 0..31 are one bit each; hosts use users below 500.
constexpr uint32_t kDenseUsers = 4096;
constexpr uint32_t kDenseLevels = 32;

std::atomic<uint32_t> g_dense[kDenseUsers];

struct RuleList {
  std::vector<std::pair<PairRange, bool>> rules;  // later rules win
};

std::atomic<const RuleList*> g_rules{nullptr};

// Writers are serialised; every list ever published stays alive until the
// library unloads, because a reader may still be walking it.
struct RuleStore {
  std::mutex lock;
  std::vector<std::unique_ptr<RuleList>> lists;
};

RuleStore& Store() {
  static RuleStore store;
  return store;
}

bool Overlaps(uint32_t first, uint32_t last, uint32_t limit) { return first < limit && first <= last; }

}  // namespace

void SetRange(const PairRange& range, bool active) {
  RuleStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  if (Overlaps(range.userFirst, range.userLast, kDenseUsers) &&
      Overlaps(range.levelFirst, range.levelLast, kDenseLevels)) {
    const uint32_t userLast = range.userLast < kDenseUsers ? range.userLast : kDenseUsers - 1;
    const uint32_t levelLast = range.levelLast < kDenseLevels ? range.levelLast : kDenseLevels - 1;
    uint32_t mask = 0;
    for (uint32_t level = range.levelFirst; level <= levelLast; ++level) mask |= 1u << level;
    for (uint32_t user = range.userFirst; user <= userLast; ++user) {
      if (active) {
        g_dense[user].fetch_or(mask, std::memory_order_relaxed);
      } else {
        g_dense[user].fetch_and(~mask, std::memory_order_relaxed);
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
  g_rules.store(next.get(), std::memory_order_release);
  store.lists.push_back(std::move(next));
}

bool IsActive(uint32_t user, uint32_t level) {
  if (user < kDenseUsers && level < kDenseLevels) {
    return (g_dense[user].load(std::memory_order_relaxed) >> level & 1u) != 0;
  }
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

namespace {

// One side of an item: a number, a range A-B, or *.
bool ParseSide(const std::string& side, uint32_t& first, uint32_t& last) {
  if (side == "*") {
    first = 0;
    last = UINT32_MAX;
    return true;
  }
  auto number = [](const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    value = static_cast<uint32_t>(v);
    return true;
  };
  const std::size_t dash = side.find('-');
  if (dash == std::string::npos) {
    if (!number(side, first)) return false;
    last = first;
    return true;
  }
  return number(side.substr(0, dash), first) && number(side.substr(dash + 1), last) && first <= last;
}

std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

}  // namespace

void ParseActiveList(const std::string& text, std::vector<PairRange>& ranges,
                     std::vector<std::string>& rejected) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t comma = text.find(',', begin);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = Trim(text.substr(begin, comma - begin));
    begin = comma + 1;
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    PairRange range{};
    if (colon != std::string::npos && item.find(':', colon + 1) == std::string::npos &&
        ParseSide(item.substr(0, colon), range.userFirst, range.userLast) &&
        ParseSide(item.substr(colon + 1), range.levelFirst, range.levelLast)) {
      ranges.push_back(range);
    } else {
      rejected.push_back(item);
    }
  }
}

}  // namespace ossiru
