// Fuzz target: the step report. One mode builds single report lines from
// records with random depths, names (long ones, colons, surrogate pairs),
// second names and numbers, and checks the text that reaches the channel
// against a plain reimplementation of the layout cut to the 199 code units
// of the line buffer (ASan catches any write past the buffer itself). The
// other mode runs Recurse over a table of random depths and checks that it
// prints the records in the order of the plain recursion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/OssirU.h>
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestPeers.h"

namespace {

// The pair that the records print on, and a pair that stays off.
constexpr uint32_t kUser = 7;
constexpr uint32_t kLevel = 3;
constexpr uint32_t kSilentLevel = CQVMessStepTestPeer::kSilentLevel;

using orbofuzz::FuzzInput;
using Text = std::basic_string<QVWCHAR>;

std::vector<Text> g_lines;

void Sink(void*, uint32_t user, uint32_t level, const QVWCHAR* text) {
  FUZZ_CHECK(user == kUser && level == kLevel, "a line on another pair");
  g_lines.emplace_back(text);
}

void Setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    OssirU_SetSink(Sink, nullptr);
    OssirU_SetActive(kUser, kLevel, 1);
  });
}

Text Widen(const char* text) {
  Text out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(*p)));
  return out;
}

// The text of the line that the record prints, before the cut.
Text FullLine(const tagQVMessStep& r) {
  const std::size_t indent = r.lDepth < 0 ? 0 : r.lDepth > 50 ? 50 : static_cast<std::size_t>(r.lDepth);
  const Text name1(r.pName1);
  const Text name2 = r.pName2 != nullptr ? Text(r.pName2) : Text();
  Text left = name1;
  Text right;
  bool split = false;
  const std::size_t colon = name1.find(QV_T(':'));
  if (name1.size() < 180 && colon != Text::npos) {
    split = true;
    left = name1.substr(0, colon);
    if (colon + 2 <= name1.size()) right = name1.substr(colon + 2);
  }
  Text line = Text(indent, QV_T(' ')) + left;
  if (split && r.ulValue != 0xFFFFFFFFu) {
    char number[16];
    std::snprintf(number, sizeof number, "[%d]", static_cast<int>(static_cast<int32_t>(r.ulValue)));
    line += Widen(number);
  }
  if (line.size() < 40) line.append(40 - line.size(), QV_T(' '));
  return line + QV_T("| ") + Text(indent, QV_T(' ')) + right + name2;
}

// What reaches the channel: the depth, the time and the line cut to 199
// units, without a high surrogate left dangling by the cut.
Text Expected(const tagQVMessStep& r) {
  Text line = FullLine(r);
  if (line.size() > 199) {
    line.resize(199);
    if (line.back() >= 0xD800 && line.back() <= 0xDBFF) line.pop_back();
  }
  char head[400];  // the time of the largest double takes 309 digits and its decimals
  std::snprintf(head, sizeof head, "%2d | %9.3f | ", static_cast<int>(r.lDepth), r.dTime);
  return Widen(head) + line + QV_T("\r\n");
}

// A name from the input: letters, colons, blanks and surrogate pairs.
std::vector<QVWCHAR> Name(FuzzInput& in, std::size_t max) {
  static const QVWCHAR kUnits[] = {QV_T('a'), QV_T('B'), QV_T(':'), QV_T(':'), QV_T(' '),  QV_T('['),
                                   QV_T('%'), QV_T('|'), QVWCHAR(0xD83D), QVWCHAR(0xDE00), QVWCHAR(0xDBFF), QVWCHAR(0x00E9)};
  std::vector<QVWCHAR> name;
  std::size_t n = in.Below(static_cast<uint32_t>(max + 1));
  if (in.Below(4) == 0) n = in.Between(170, 260);  // around the split limit and the buffer
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t kind = in.Byte();
    if (kind < 0xC0) {
      name.push_back(kUnits[kind % (sizeof kUnits / sizeof kUnits[0])]);
    } else {
      const QVWCHAR unit = static_cast<QVWCHAR>(in.U16());
      name.push_back(unit == 0 ? QVWCHAR('z') : unit);
    }
  }
  name.push_back(0);
  return name;
}

std::string Show(const Text& text) { return orbofuzz::Show(text.data(), text.size()); }

void CheckOneLine(FuzzInput& in) {
  const std::vector<QVWCHAR> name1 = Name(in, 120);
  const std::vector<QVWCHAR> name2 = Name(in, 120);
  tagQVMessStep r{};
  r.pName1 = name1.data();
  r.pName2 = in.Below(4) == 0 ? nullptr : name2.data();
  r.ulUser = kUser;
  r.ulLevel = kLevel;
  static const int32_t kDepths[] = {0, 1, 2, 10, 39, 49, 50, 51, 60, 99, 100, 123, -1, INT32_MIN, INT32_MAX};
  r.lDepth = in.Bool() ? in.Pick(kDepths) : in.Between(-5, 200);
  static const uint32_t kValues[] = {0xFFFFFFFFu, 0, 1, 5, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 1234567890u};
  r.ulValue = in.Bool() ? in.Pick(kValues) : in.U32();
  r.dTime = in.Bool() ? static_cast<double>(in.U16()) / 8.0 : in.Double();
  r.bValid = 1;

  g_lines.clear();
  CQVMessStepTestPeer::PrintResDebug(&r);
  FUZZ_CHECK(g_lines.size() == 1, "lines printed for one record: " + std::to_string(g_lines.size()));
  const Text want = Expected(r);
  FUZZ_CHECK(g_lines[0] == want, "line [" + Show(g_lines[0]) + "] want [" + Show(want) + "]");

  // A silent pair or a null first name prints nothing.
  g_lines.clear();
  tagQVMessStep silent = r;
  silent.ulLevel = kSilentLevel;
  CQVMessStepTestPeer::PrintResDebug(&silent);
  tagQVMessStep unnamed = r;
  unnamed.pName1 = nullptr;
  CQVMessStepTestPeer::PrintResDebug(&unnamed);
  FUZZ_CHECK(g_lines.empty(), "a line for a silent pair or a null name");
}

// The recursion as it is written down: each record of depth d, then its children.
void PlainRecurse(const std::vector<tagQVMessStep>& table, int32_t depth, int32_t first, int32_t last,
                  std::vector<int32_t>& order) {
  int32_t boundary = first;
  for (int32_t i = first; i <= last; ++i) {
    if (table[static_cast<std::size_t>(i)].lDepth == depth) {
      order.push_back(i);
      PlainRecurse(table, depth + 1, boundary, i, order);
      boundary = i;
    }
  }
}

void CheckTreeOrder(FuzzInput& in) {
  const std::size_t n = in.Below(80);
  std::vector<tagQVMessStep> table(n);
  // Every record names its own index, so that its line tells which it is.
  std::vector<std::vector<QVWCHAR>> names(n);
  const int32_t maxDepth = in.Between(1, 12);
  for (std::size_t i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%u", static_cast<unsigned>(i));
    for (const char* p = name; *p != 0; ++p) names[i].push_back(static_cast<QVWCHAR>(*p));
    names[i].push_back(0);
    tagQVMessStep& r = table[i];
    r.pName1 = names[i].data();
    r.pName2 = nullptr;
    r.ulUser = kUser;
    r.ulLevel = kLevel;
    r.ulValue = 0xFFFFFFFFu;
    r.lDepth = in.Below(8) == 0 ? in.Between(-2, maxDepth + 2) : in.Between(0, maxDepth);
    r.dTime = 1.0;
    r.bValid = 1;
  }
  const int32_t last = static_cast<int32_t>(n) - 1;
  const int32_t first = n == 0 ? 0 : static_cast<int32_t>(in.Below(static_cast<uint32_t>(n)));
  const int32_t depth = in.Between(-1, 2);
  std::vector<int32_t> order;
  PlainRecurse(table, depth, first, last, order);
  g_lines.clear();
  CQVMessStepTestPeer::Recurse(table.data(), depth, first, last);
  std::string depths;
  for (const tagQVMessStep& r : table) depths += std::to_string(r.lDepth) + " ";
  const std::string what = " from depth " + std::to_string(depth) + ", records " + std::to_string(first) + " to " +
                           std::to_string(last) + " of depths " + depths;
  FUZZ_CHECK(g_lines.size() == order.size(),
             std::to_string(g_lines.size()) + " lines, want " + std::to_string(order.size()) + what);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Text want = Expected(table[static_cast<std::size_t>(order[k])]);
    FUZZ_CHECK(g_lines[k] == want, "line " + std::to_string(k) + " [" + Show(g_lines[k]) + "] want [" + Show(want) +
                                       "]" + what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Setup();
  FuzzInput in(data, size);
  if (in.Below(4) == 0) {
    CheckTreeOrder(in);
  } else {
    CheckOneLine(in);
  }
  return 0;
}
