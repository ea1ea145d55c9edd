// The OSSIRU_ACTIVE list: USER:LEVEL items, each side a number, a range A-B or *.
#include "siblings/OssirU/ActiveList.h"

#include <cctype>

namespace ossiru {

namespace {

// One side of an item: a number, a range A-B, or *.
bool ParseSide(const std::string& side, uint32_t& first, uint32_t& last) {
  if (side == "*") {
    first = 0;
    last = UINT32_MAX;
    return true;
  }
  auto number = [](const std::string& text, uint32_t& value) {
    // Ten digits is the length of 4294967295, so v stays below 10^10 and cannot overflow 64 bits;
    // leading zeros count towards the limit.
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
  // "5-9" gives 5 and 9. "9-5" fails the order test, "5-" has an empty half, and "1-2-3" fails
  // because "2-3" is not all digits.
  return number(side.substr(0, dash), first) && number(side.substr(dash + 1), last) && first <= last;
}

std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

}  // namespace

// Appends to both vectors without clearing them, so earlier entries stay; a bad item does not stop
// the ones after it.
void ParseActiveList(const std::string& text, std::vector<PairRange>& ranges,
                     std::vector<std::string>& rejected) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t comma = text.find(',', begin);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = Trim(text.substr(begin, comma - begin));
    // After the last item comma equals text.size(), so begin passes the end and the loop stops.
    begin = comma + 1;
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    PairRange range{};
    // Exactly one colon is required. Only the item's outer spaces were trimmed, so "1 : 2" is
    // rejected.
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
