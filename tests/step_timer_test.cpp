// Step timers: the tree order, the line layout and its cut, limits, failures and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/zadavud.h>
#include "platform/Platform.h"
#include "platform/text16/Text16.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"
#include "tests/support/StopWatches.h"
#include "tests/support/SystemPeers.h"

namespace {

using orbotest::ChannelCapture;
using orbotest::MaskTimes;
using orbotest::Utf8;

const std::string kTime = "#########";  // a masked "%9.3lf" field

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// The line that a step report prints, from the text up to the bar (before
// its fill to 40) and the text after the bar's space.
std::string Line(int depth, const std::string& left, const std::string& right) {
  // Pads the depth to two characters, right-aligned: 5 becomes " 5", while 60 and 123 stay as they
  // are. A three-digit depth therefore makes the whole line one character longer.
  std::string number = std::to_string(depth);
  if (number.size() < 2) number = " " + number;
  // A left part of 40 or more characters gets no fill, so the bar follows it at once. Line(0, "A",
  // "") gives " 0 | ", the masked time, " | A", 39 spaces, then "| " and the line end.
  const std::string column = left.size() >= 40 ? left : left + Spaces(40 - left.size());
  return number + " | " + kTime + " | " + column + "| " + right + "\r\n";
}

// Measured times differ from run to run, so they are masked before whole lines are compared. The
// user and level of each line are dropped here; tests that check those keep the vector from
// Lines() as well.
std::vector<std::string> Masked(const std::vector<orbotest::ChannelLine>& lines) {
  std::vector<std::string> masked;
  for (const auto& line : lines) masked.push_back(MaskTimes(line.text));
  return masked;
}
std::vector<std::string> Masked(const ChannelCapture& capture) { return Masked(capture.Lines()); }

// The time column of a report line.
double TimeOf(const std::string& line) {
  // The -1 stays when the line does not parse, so a bad line fails the sscanf check and is also
  // visible as an impossible time. The skipped "%*d" is not counted by sscanf, which is why a good
  // line gives 1 and not 2.
  double t = -1;
  EXPECT_EQ(std::sscanf(line.c_str(), "%*d | %lf |", &t), 1) << line;
  return t;
}

tagQVMessStep Record(int32_t depth, const QVWCHAR* name1, uint32_t value, const QVWCHAR* name2, uint32_t user,
                     uint32_t level, double time = 1.0) {
  // Zero-initialised first, so a field not set below starts at 0. The names are kept as bare
  // pointers: the strings passed in must outlive the record and every report made from it.
  tagQVMessStep r{};
  r.pName1 = name1;
  r.pName2 = name2;
  r.ulLevel = level;
  r.ulUser = user;
  r.dTime = time;
  r.ulValue = value;
  r.lDepth = depth;
  r.bValid = 1;
  return r;
}

// The order in which the plain recursion of the report visits a table.
void PlainRecursion(const std::vector<int32_t>& depths, int64_t d, int32_t first, int32_t last,
                    std::vector<int32_t>& order) {
  // Children stand before their parent in the table, so the records from the last match up to i
  // hold the subtree of i. With depths {2, 1, 1, 0} and d = 0, record 3 matches first; depth 1
  // over 0..3 gives 1, then depth 2 over 0..1 gives 0, then 2. The order is 3, 1, 0, 2. An empty
  // range (first > last) adds nothing.
  int32_t boundary = first;
  for (int32_t i = first; i <= last; ++i) {
    if (depths[i] == d) {
      order.push_back(i);
      // The depth is 64 bits wide so that d + 1 stays defined when d is INT32_MAX; it then equals
      // no record's depth. Record i is inside the range passed down but cannot match there,
      // because its depth is d and not d + 1.
      PlainRecursion(depths, d + 1, boundary, i, order);
      boundary = i;
    }
  }
}

// Common fixture of the step tests. It switches on one user and level pair; a test that needs a
// line from another pair has to activate that pair itself, and a pair left alone serves as the
// silent one.
class StepTimerTest : public orbotest::FreshLibraryTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only the overriding SetUp, so the base version has to be called by hand,
    // and before the channel pair is switched on.
    FreshLibraryTest::SetUp();
    capture.Activate(kUser, kLevel);
  }

  // Below 500, so this user has a registry slot of its own and does not share slot 0. Tests of the
  // sharing use users 0, 500 and above instead.
  static constexpr uint32_t kUser = 9;
  static constexpr uint32_t kLevel = 4;
  ChannelCapture capture;
};

// ---- Tree order -------------------------------------------------------------

// Keeps a copy of the outermost step's table as it stands when the report
// begins (out of its slot by then).
struct SnapshotSink {
  // Must be set before the report starts and must point to a step that is still being stopped when
  // the first line arrives, since the sink reads the table through it.
  const CQVMessStep* outermost = nullptr;
  std::vector<tagQVMessStep> table;
  std::vector<std::string> lines;
  static void Sink(void* context, uint32_t, uint32_t, const QVWCHAR* text) {
    auto* self = static_cast<SnapshotSink*>(context);
    // The table is copied on the first line only. It has to be a copy: the table is released when
    // the report is over, while the test looks at the records afterwards. The name pointers inside
    // the copy stay good because the test passes string literals.
    if (self->lines.empty()) {
      const CQVMessSteps* steps = CQVMessStepTestPeer::Table(*self->outermost);
      if (steps != nullptr) self->table.assign(steps->m_aMessStep, steps->m_aMessStep + steps->m_ulCount);
    }
    self->lines.push_back(Utf8(text));
  }
};

TEST_F(StepTimerTest, TableIsPostOrderAndReportIsPreOrder) {
  SnapshotSink snapshot;
  // From here on the lines go to the snapshot, which is why this test checks snapshot.lines and
  // not the fixture's capture.
  OssirU_SetSink(&SnapshotSink::Sink, &snapshot);
  {
    CQVMessStep a(kUser, kLevel, QV_T("A"), nullptr);
    snapshot.outermost = &a;
    {
      // Locals are destroyed in reverse order of declaration, so c stops before b, and both stop
      // before d is even started. This gives the stop order C, B, D, A that the table must show.
      CQVMessStep b(kUser, kLevel, QV_T("B"), nullptr);
      CQVMessStep c(kUser, kLevel, QV_T("C"), nullptr);
    }
    CQVMessStep d(kUser, kLevel, QV_T("D"), nullptr);
  }
  // The sink holds a pointer to a local, so it is detached before the first ASSERT, which could
  // leave the function early.
  OssirU_SetSink(nullptr, nullptr);

  ASSERT_EQ(snapshot.table.size(), 4u);
  const char* names[] = {"C", "B", "D", "A"};
  // A record's depth is the number of steps still running once it has stopped: A and B for C, A
  // alone for B and for D, none for A.
  const int32_t depths[] = {2, 1, 1, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Utf8(snapshot.table[i].pName1), names[i]);
    EXPECT_EQ(snapshot.table[i].lDepth, depths[i]);
    EXPECT_EQ(snapshot.table[i].bValid, 1);
    EXPECT_EQ(snapshot.table[i].ulUser, kUser);
    EXPECT_EQ(snapshot.table[i].ulLevel, kLevel);
    // Without a number argument the step carries 0xFFFFFFFF, and the report then prints no
    // bracketed number after the name.
    EXPECT_EQ(snapshot.table[i].ulValue, 0xFFFFFFFFu);
  }
  // The right column repeats the indentation of the left one, so even a step without a right part
  // has as many spaces there as its depth: none for A, one for B, two for C.
  const std::vector<std::string> expected = {Line(0, "A", ""), Line(1, " B", " "), Line(2, "  C", "  "),
                                             Line(1, " D", " ")};
  std::vector<std::string> masked;
  for (const auto& line : snapshot.lines) masked.push_back(MaskTimes(line));
  EXPECT_EQ(masked, expected);
  // A step encloses its children, so its time is at least theirs.
  ASSERT_EQ(snapshot.lines.size(), 4u);
  // Compared as printed, with three decimals. Rounding keeps the order of two values, so a parent
  // cannot fall below its child through rounding; at worst the two are equal.
  EXPECT_GE(TimeOf(snapshot.lines[0]), TimeOf(snapshot.lines[1]));
  EXPECT_GE(TimeOf(snapshot.lines[1]), TimeOf(snapshot.lines[2]));
  EXPECT_GE(TimeOf(snapshot.lines[0]), TimeOf(snapshot.lines[3]));
  EXPECT_GE(TimeOf(snapshot.lines[2]), 0.0);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, ReportGoesToEachStepsOwnChannelOnlyWhenTheOutermostStops) {
  // The inner step uses a second level, so its line must arrive under that level although the
  // report is printed by the stop of the outer step.
  capture.Activate(kUser, kLevel + 1);
  CQVMessStep* outer = CQVMessStep::Start(kUser, kLevel, QV_T("Outer"), nullptr);
  ASSERT_NE(outer, nullptr);
  // m_lDepth counts the user's running steps: 1 after the outer start, 2 after the inner one, back
  // to 1 when the inner step stops. Only the fall to 0 sets off the report.
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 1);
  // The number 3 is passed but does not show in the expected line: a name without a colon is not
  // split, and the number is printed only for split names.
  CQVMessStep* inner = CQVMessStep::Start(kUser, kLevel + 1, QV_T("Inner"), nullptr, 3);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 2);
  EXPECT_EQ(CQVMessStep::Stop(inner), nullptr);
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 1);
  EXPECT_EQ(CQVMessStep::Stop(outer), nullptr);

  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, kLevel);
  EXPECT_EQ(lines[1].level, kLevel + 1);
  for (const auto& line : lines) EXPECT_EQ(line.user, kUser);
  EXPECT_EQ(Masked(lines), (std::vector<std::string>{Line(0, "Outer", ""), Line(1, " Inner", " ")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, StepsOneAfterAnotherGiveOneReportEach) {
  { CQVMessStep first(kUser, kLevel, QV_T("First"), nullptr); }
  // The slot is empty between the two steps, so the second one starts a fresh table. Otherwise the
  // second report would repeat "First".
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  { CQVMessStep second(kUser, kLevel, QV_T("Second"), nullptr); }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "First", ""), Line(0, "Second", "")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, SiblingsPrintInTheOrderTheyStopped) {
  {
    CQVMessStep root(kUser, kLevel, QV_T("Root"), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
      // In each round the grandchild is destroyed before the child, so the table gets Leaf(2),
      // Child(1) three times and then Root(0). The number i tells the children apart, and
      // "Child::run" is split so that the number is printed.
      CQVMessStep child(kUser, kLevel, QV_T("Child::run"), nullptr, i);
      CQVMessStep grandchild(kUser, kLevel, QV_T("Leaf"), nullptr);
    }
  }
  std::vector<std::string> expected = {Line(0, "Root", "")};
  for (int i = 0; i < 3; ++i) {
    expected.push_back(Line(1, " Child[" + std::to_string(i) + "]", " run"));
    expected.push_back(Line(2, "  Leaf", "  "));
  }
  EXPECT_EQ(Masked(capture), expected);
}

TEST_F(StepTimerTest, LoopMatchesThePlainRecursionOnAnyTable) {
  // Well-formed tables come from random nesting; the others hold any depth,
  // as a table whose steps ran unnested, lost a stopwatch or overflowed can.
  std::mt19937 rng(20240611);
  // Static because the records only point to their names. The longest name, "r1999", takes six
  // units with its terminator and so fits in eight.
  static QVWCHAR names[CQVMessSteps::kRecords][8];
  for (uint32_t i = 0; i < CQVMessSteps::kRecords; ++i) {
    const std::string text = "r" + std::to_string(i);
    // Runs one past the text's last index on purpose: that extra turn writes the terminating zero.
    for (std::size_t k = 0; k <= text.size(); ++k) names[i][k] = static_cast<QVWCHAR>(k < text.size() ? text[k] : 0);
  }
  for (int round = 0; round < 600; ++round) {
    const bool wellFormed = round % 2 == 0;
    std::vector<int32_t> depths;
    const int n = std::uniform_int_distribution<int>(0, 80)(rng);
    if (wellFormed) {
      // Simulates starts and stops: open counts the running steps, and a stop records the depth
      // left after the decrement. Two starts and two stops give 1, 0. The loop ends at n records
      // even if steps are still open, so the last records may have no ancestor in the table and
      // then must not print from depth 0.
      int32_t open = 0;
      while (static_cast<int>(depths.size()) < n) {
        // With nothing open a stop is impossible, so a start is forced; with twelve open a stop is
        // forced, which bounds the depth. In between it is an even chance.
        if (open == 0 || (open < 12 && rng() % 2 == 0)) {
          ++open;
        } else {
          depths.push_back(--open);
        }
      }
    } else {
      for (int i = 0; i < n; ++i) depths.push_back(std::uniform_int_distribution<int32_t>(-1, 6)(rng));
    }
    std::vector<tagQVMessStep> table;
    for (int i = 0; i < n; ++i) table.push_back(Record(depths[i], names[i], 0xFFFFFFFFu, nullptr, kUser, kLevel));

    // The whole table as the report walks it, and some sub-ranges at other depths.
    int32_t depth = 0, first = 0, last = n - 1;
    // Every third round walks part of the table from a random depth, so the walk is also checked
    // where first is not 0 and the range need not end at a matching record. An empty table is left
    // out because 0..n-1 would be no valid range for the distribution.
    if (round % 3 == 2 && n > 0) {
      depth = std::uniform_int_distribution<int32_t>(0, 3)(rng);
      first = std::uniform_int_distribution<int32_t>(0, n - 1)(rng);
      last = std::uniform_int_distribution<int32_t>(first, n - 1)(rng);
    }
    std::vector<int32_t> expected;
    PlainRecursion(depths, depth, first, last, expected);

    capture.Clear();
    // The walk is called directly on a hand-made table, so no step, slot or stopwatch takes part,
    // and the table may hold depths that real nesting would not give.
    CQVMessStepTestPeer::Recurse(table.data(), depth, first, last);
    std::vector<int32_t> printed;
    for (const auto& line : capture.Lines()) {
      // The columns before the name hold digits, spaces, signs, points and bars, so the first 'r'
      // belongs to the record's name. std::stoi stops at the fill after the digits.
      const std::size_t at = line.text.find('r');
      ASSERT_NE(at, std::string::npos) << line.text;
      printed.push_back(std::stoi(line.text.substr(at + 1)));
    }
    ASSERT_EQ(printed, expected) << "round " << round << " (" << (wellFormed ? "well-formed" : "any depths") << ", n "
                                 << n << ", depth " << depth << ", " << first << ".." << last << ")";
  }
}

TEST_F(StepTimerTest, LoopMatchesThePlainRecursionAtTheEdgesOfTheDepthRange) {
  const int32_t kMax = INT32_MAX;
  const int32_t kMin = INT32_MIN;
  // Depths at both ends of the 32-bit range, where stepping one level down from the largest or one
  // level up from the smallest would overflow a 32-bit integer.
  const std::vector<int32_t> depths = {kMax, kMax - 1, kMax, kMax, kMin, kMin + 1, kMax, kMin};
  std::vector<tagQVMessStep> table;
  static const QVWCHAR* const kNames[] = {QV_T("r0"), QV_T("r1"), QV_T("r2"), QV_T("r3"),
                                          QV_T("r4"), QV_T("r5"), QV_T("r6"), QV_T("r7")};
  for (std::size_t i = 0; i < depths.size(); ++i) {
    table.push_back(Record(depths[i], kNames[i], 0xFFFFFFFFu, nullptr, kUser, kLevel));
  }
  // Traced by hand, from INT32_MAX the order is 0, 2, 3, 6; from one less it is 1, 0; from
  // INT32_MIN it is 4, 7, 5; and from INT32_MIN + 1 it is 5 alone.
  for (int32_t depth : {kMax, kMax - 1, kMin, kMin + 1}) {
    std::vector<int32_t> expected;
    PlainRecursion(depths, depth, 0, static_cast<int32_t>(depths.size()) - 1, expected);
    capture.Clear();
    CQVMessStepTestPeer::Recurse(table.data(), depth, 0, static_cast<int32_t>(depths.size()) - 1);
    std::vector<int32_t> printed;
    for (const auto& line : capture.Lines()) printed.push_back(std::stoi(line.text.substr(line.text.find('r') + 1)));
    EXPECT_EQ(printed, expected) << "from depth " << depth;
    // Two empty lists would also be equal, so this makes sure that each start depth really printed
    // something.
    EXPECT_FALSE(printed.empty());
  }
}

TEST_F(StepTimerTest, TableWithoutADepthZeroRecordPrintsNothing) {
  // The walk begins by looking for depth 0. The records at 2 and 1 hang below a parent that is not
  // there, so they are not reached.
  tagQVMessStep table[] = {Record(2, QV_T("x"), 0xFFFFFFFFu, nullptr, kUser, kLevel),
                           Record(1, QV_T("y"), 0xFFFFFFFFu, nullptr, kUser, kLevel)};
  CQVMessStepTestPeer::Recurse(table, 0, 0, 1);
  EXPECT_TRUE(capture.Lines().empty());
}

// ---- The walk against the plain recursion, at scale ----------------------------

// The records of the order tests name their index ("r12"); this sink keeps
// the index of every line it receives, read from the 16-bit text. No record
// prints twice, so a line beyond the table's length ends the walk at once.
struct OrderSink {
  std::vector<int32_t> order;
  // The limit for the number of lines, set by Walked before the walk. With the default of 0 the
  // very first line would throw.
  std::size_t records = 0;
  static void Sink(void* context, uint32_t, uint32_t, const QVWCHAR* text) {
    auto* self = static_cast<OrderSink*>(context);
    // Stops a walk that would repeat records without end. Walked catches the exception and appends
    // -2, so such a run is reported as a wrong order and does not hang the test.
    if (self->order.size() >= self->records) throw std::length_error("more lines than records");
    const QVWCHAR* p = text;
    while (*p != 0 && *p != QV_T('r')) ++p;
    // Stays -1 when the text has no 'r'. No record has that index, so a line without a name shows
    // up as a mismatch.
    int32_t index = -1;
    if (*p == QV_T('r')) {
      index = 0;
      for (++p; *p >= QV_T('0') && *p <= QV_T('9'); ++p) index = index * 10 + (*p - QV_T('0'));
    }
    self->order.push_back(index);
  }
};

// "r0", "r1", ...: one name for each record of the largest table here.
constexpr std::size_t kNamedRecords = 2600;
// The list is built on the first call and not changed afterwards, so the returned pointers stay
// valid for the rest of the run and records may keep them. i must be below kNamedRecords, because
// the index is not checked.
const QVWCHAR* RecordName(std::size_t i) {
  static const std::vector<qvp::WideString> names = [] {
    std::vector<qvp::WideString> all;
    for (std::size_t k = 0; k < kNamedRecords; ++k) {
      const std::string text = "r" + std::to_string(k);
      all.emplace_back(text.begin(), text.end());
    }
    return all;
  }();
  return names[i].c_str();
}

// Runs Recurse over a table of these depths and gives the records it printed.
std::vector<int32_t> Walked(const std::vector<int32_t>& depths, int32_t depth, int32_t first, int32_t last,
                            uint32_t user, uint32_t level) {
  // Table and sink are locals that live through the call to Recurse. While it runs, the lines go
  // to the OrderSink and not to the fixture's capture.
  std::vector<tagQVMessStep> table;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    table.push_back(Record(depths[i], RecordName(i), 0xFFFFFFFFu, nullptr, user, level));
  }
  OrderSink sink;
  sink.records = depths.size();
  OssirU_SetSink(&OrderSink::Sink, &sink);
  try {
    CQVMessStepTestPeer::Recurse(table.data(), depth, first, last);
  } catch (const std::length_error&) {
    sink.order.push_back(-2);  // matches no order of the plain recursion
  }
  // Reached after a normal walk and after a caught length_error, so the pointer to the local sink
  // is not left behind in either case.
  OssirU_SetSink(nullptr, nullptr);
  return sink.order;
}

std::string DepthsText(const std::vector<int32_t>& depths) {
  std::string text;
  // At most 60 depths are written out, enough to recognise a table of up to 2000 records in a
  // failure message.
  for (std::size_t i = 0; i < depths.size() && i < 60; ++i) text += std::to_string(depths[i]) + " ";
  return depths.size() > 60 ? text + "..." : text;
}

TEST_F(StepTimerTest, WalkMatchesThePlainRecursionOnEveryShortTable) {
  // Every table of up to 7 records over the depths -1..3 from depth 0, and
  // of up to 5 records from depths -1, 0 and 1 over every sub-range: depths
  // that jump, repeat, fall below the start or never reach it.
  std::size_t mismatches = 0;
  std::string first;
  auto check = [&](const std::vector<int32_t>& depths, int32_t depth, int32_t from, int32_t to) {
    std::vector<int32_t> expected;
    PlainRecursion(depths, depth, from, to, expected);
    // The increment sits behind &&, so it runs for mismatches only. All of them are counted, but
    // just the first is described; one broken rule could otherwise produce thousands of messages.
    if (Walked(depths, depth, from, to, kUser, kLevel) != expected && mismatches++ == 0) {
      first = DepthsText(depths) + "from depth " + std::to_string(depth) + ", " + std::to_string(from) + ".." +
              std::to_string(to);
    }
  };
  for (int n = 0; n <= 7; ++n) {
    // Starts at the lowest table, all depths -1. Length n gives 5 to the power n tables, 78125 for
    // n = 7. For n = 0 the loop below runs once, with the empty range 0..-1.
    std::vector<int32_t> depths(static_cast<std::size_t>(n), -1);
    for (;;) {
      check(depths, 0, 0, n - 1);
      // The sub-ranges multiply the work for each table, so they are limited to the shorter
      // lengths, where there are at most 3125 tables per length.
      if (n <= 5) {
        for (int32_t depth : {-1, 1}) check(depths, depth, 0, n - 1);
        for (int32_t from = 0; from < n; ++from) {
          for (int32_t to = from; to < n; ++to) {
            for (int32_t depth : {-1, 0, 1}) check(depths, depth, from, to);
          }
        }
      }
      // The next table, counting in base 5 over -1..3.
      int k = 0;
      while (k < n && depths[static_cast<std::size_t>(k)] == 3) depths[static_cast<std::size_t>(k++)] = -1;
      // Acts as an odometer with its lowest digit first: {3, 3, -1} becomes {-1, -1, 0}. When all
      // digits were 3, all have been reset and k equals n, so every table of this length has been
      // seen.
      if (k == n) break;
      ++depths[static_cast<std::size_t>(k)];
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

// A post-order table of random nesting (each step inside the one before with
// chance `deeper`), its outermost step last.
std::vector<int32_t> NestedDepths(std::mt19937& rng, std::size_t n, double deeper) {
  std::vector<int32_t> depths;
  int32_t open = 0;
  std::bernoulli_distribution down(deeper);
  // Each open step will still give one record, so recorded plus open is the final size. A start
  // raises that sum by one and a stop leaves it unchanged; once it reaches n, the closing loop
  // brings the table to exactly n records. For n = 3, two starts, a stop and a start leave {1}
  // with two open, and closing gives {1, 1, 0}.
  while (depths.size() + static_cast<std::size_t>(open) < n) {
    if (open == 0 || down(rng)) {
      ++open;
    } else {
      depths.push_back(--open);
    }
  }
  while (open > 0) depths.push_back(--open);
  return depths;
}

TEST_F(StepTimerTest, WalkMatchesThePlainRecursionOnFullSizeTables) {
  // The fixed seed gives the same tables on each run with the same standard library, so the round
  // number in a failure message is enough to repeat it.
  std::mt19937 rng(20250115);
  const std::size_t kFull = CQVMessSteps::kRecords;
  for (int round = 0; round < 240; ++round) {
    // Every fourth round fills the table to its limit; the others take any length from 1. A length
    // of 0 is excluded because the sub-range choice and the corruption below need at least one
    // record.
    const std::size_t n = round % 4 == 0 ? kFull : std::uniform_int_distribution<std::size_t>(1, kFull)(rng);
    std::vector<int32_t> depths;
    std::string shape;
    switch (round % 6) {
      case 0:  // steps nested one inside the other, and a sibling before them
        shape = "chain";
        // Each step is the only child of the next: n = 4 gives 3, 2, 1, 0. This is the deepest
        // tree that n records can form.
        for (std::size_t i = 0; i < n; ++i) depths.push_back(static_cast<int32_t>(n - 1 - i));
        // Turns the first record into a finished depth-0 step that stands before the chain. For n
        // = 4 the table is 0, 2, 1, 0 and the expected order is 0, 3, 2, 1, so the second root
        // must start its search after the first.
        if (round % 12 == 6 && n > 2) {
          depths[0] = 0;
          for (std::size_t i = 1; i + 1 < n; ++i) depths[i] = static_cast<int32_t>(n - 1 - i);
        }
        break;
      case 1:
        shape = "deep nesting";
        depths = NestedDepths(rng, n, 0.9);
        break;
      case 2:
        shape = "shallow nesting";
        depths = NestedDepths(rng, n, 0.4);
        break;
      case 3: {
        // Well-formed, then corrupted: depths that jump, repeat, go negative
        // or far beyond, as lost stopwatches and hand-made tables give.
        shape = "corrupted nesting";
        depths = NestedDepths(rng, n, 0.7);
        // Between one fault and about one per twenty records, at most 101 in a full table, so that
        // large well-formed stretches remain around the damaged places.
        const std::size_t faults = std::uniform_int_distribution<std::size_t>(1, 1 + n / 20)(rng);
        for (std::size_t f = 0; f < faults; ++f) {
          int32_t& d = depths[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)];
          switch (rng() % 4) {
            case 0: d += std::uniform_int_distribution<int32_t>(-4, 6)(rng); break;
            case 1: d = -1 - static_cast<int32_t>(rng() % 3); break;
            case 2: d = static_cast<int32_t>(rng() % 2 == 0 ? INT32_MAX : INT32_MIN); break;
            default: d = std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(n))(rng); break;
          }
        }
        break;
      }
      case 4:
        shape = "random narrow band";
        for (std::size_t i = 0; i < n; ++i) depths.push_back(std::uniform_int_distribution<int32_t>(-1, 4)(rng));
        break;
      default:
        shape = "random walk";
        for (std::size_t i = 0; i < n; ++i) {
          // Each depth differs from the one before by at most two, with no lower bound. The walk
          // thus meets skipped levels, repeats and stretches below the start depth.
          const int32_t prev = i == 0 ? 0 : depths[i - 1];
          depths.push_back(prev + std::uniform_int_distribution<int32_t>(-2, 2)(rng));
        }
        break;
    }
    int32_t depth = 0, from = 0, to = static_cast<int32_t>(n) - 1;
    if (round % 3 == 2) {
      depth = std::uniform_int_distribution<int32_t>(-1, 3)(rng);
      from = std::uniform_int_distribution<int32_t>(0, to)(rng);
      to = std::uniform_int_distribution<int32_t>(from, to)(rng);
    }
    std::vector<int32_t> expected;
    PlainRecursion(depths, depth, from, to, expected);
    // ASSERT ends the test at the first wrong round, and the message names the shape, the range
    // and the leading depths, which together describe the failing table.
    ASSERT_EQ(Walked(depths, depth, from, to, kUser, kLevel), expected)
        << "round " << round << " (" << shape << ", n " << n << ", depth " << depth << ", " << from << ".." << to
        << "): " << DepthsText(depths);
  }
}

// ---- Line layout ------------------------------------------------------------

struct LayoutCase {
  int32_t depth;
  const QVWCHAR* name1;
  uint32_t value;
  const QVWCHAR* name2;
  // Written out in full and not built with Line, so the layout is checked against literal text and
  // not against a helper that could share the same mistake.
  std::string expected;  // the whole line, time masked
};

TEST_F(StepTimerTest, LineLayoutCharacterForCharacter) {
  static const QVWCHAR kLongLeft[] = QV_T("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN::r");  // 40 before the colon
  // Traced for "CFoo::Bar" with number 5 at depth 1: one space, "CFoo" and "[5]" make 8 units, 32
  // spaces fill to 40, then "| ", one space and "Bar". For ":lead" the left part is empty, so only
  // "[1]" stands there, and the two skipped units are the colon and the "l", which leaves "ead".
  const LayoutCase cases[] = {
      {0, QV_T("Load"), 0xFFFFFFFFu, nullptr, " 0 | ######### | Load" + Spaces(36) + "| \r\n"},
      {1, QV_T("CFoo::Bar"), 5, QV_T(""), " 1 | ######### |  CFoo[5]" + Spaces(32) + "|  Bar\r\n"},
      {0, QV_T("CFoo::Bar"), 0xFFFFFFFFu, QV_T(""), " 0 | ######### | CFoo" + Spaces(36) + "| Bar\r\n"},
      {2, QV_T("A::B"), 0xFFFFFFFEu, QV_T(""), " 2 | ######### |   A[-2]" + Spaces(33) + "|   B\r\n"},
      {0, QV_T("Load"), 5, QV_T(""), " 0 | ######### | Load" + Spaces(36) + "| \r\n"},
      {60, QV_T("X"), 0xFFFFFFFFu, QV_T(""), "60 | ######### | " + Spaces(50) + "X| " + Spaces(50) + "\r\n"},
      // name2 follows the right part directly, also for a name that is not split.
      {0, QV_T("CFoo::Bar"), 0xFFFFFFFFu, QV_T(" (cached)"),
       " 0 | ######### | CFoo" + Spaces(36) + "| Bar (cached)\r\n"},
      {0, QV_T("Load"), 0xFFFFFFFFu, QV_T("disk"), " 0 | ######### | Load" + Spaces(36) + "| disk\r\n"},
      // A name that ends at or within the separator has an empty right part.
      {0, QV_T("Tail:"), 3, QV_T(""), " 0 | ######### | Tail[3]" + Spaces(33) + "| \r\n"},
      {0, QV_T("A:x"), 0xFFFFFFFFu, QV_T(""), " 0 | ######### | A" + Spaces(39) + "| \r\n"},
      {0, QV_T("A::"), 7, QV_T(""), " 0 | ######### | A[7]" + Spaces(36) + "| \r\n"},
      // Only the first colon splits; the separator is two units whatever they are.
      {0, QV_T("a:-b::c"), 0xFFFFFFFFu, QV_T(""), " 0 | ######### | a" + Spaces(39) + "| b::c\r\n"},
      {0, QV_T(":lead"), 1, QV_T(""), " 0 | ######### | [1]" + Spaces(37) + "| ead\r\n"},
      // The number prints as a signed 32-bit value.
      {0, QV_T("N::v"), 0, QV_T(""), " 0 | ######### | N[0]" + Spaces(36) + "| v\r\n"},
      {0, QV_T("N::v"), 0x7FFFFFFFu, QV_T(""), " 0 | ######### | N[2147483647]" + Spaces(27) + "| v\r\n"},
      {0, QV_T("N::v"), 0x80000000u, QV_T(""), " 0 | ######### | N[-2147483648]" + Spaces(26) + "| v\r\n"},
      // The indentation stops at 50; the depth column does not.
      {50, QV_T("X"), 0xFFFFFFFFu, QV_T(""), "50 | ######### | " + Spaces(50) + "X| " + Spaces(50) + "\r\n"},
      {49, QV_T("X"), 0xFFFFFFFFu, QV_T(""), "49 | ######### | " + Spaces(49) + "X| " + Spaces(49) + "\r\n"},
      {123, QV_T("X"), 0xFFFFFFFFu, QV_T(""), "123 | ######### | " + Spaces(50) + "X| " + Spaces(50) + "\r\n"},
      // A left column of 40 or more is not filled.
      {0, kLongLeft, 0xFFFFFFFFu, QV_T(""), " 0 | ######### | abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN| r\r\n"},
      {0, kLongLeft + 1, 0xFFFFFFFFu, QV_T(""), " 0 | ######### | bcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN | r\r\n"},
  };
  for (const LayoutCase& c : cases) {
    capture.Clear();
    // The record goes straight to the print function, so a depth such as 123 can be tested without
    // running that many steps.
    tagQVMessStep r = Record(c.depth, c.name1, c.value, c.name2, kUser, kLevel, 2.5);
    CQVMessStepTestPeer::PrintResDebug(&r);
    const std::vector<orbotest::ChannelLine> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u) << Utf8(c.name1);
    EXPECT_EQ(MaskTimes(lines[0].text), c.expected) << Utf8(c.name1) << " at depth " << c.depth;
    EXPECT_EQ(lines[0].user, kUser);
    EXPECT_EQ(lines[0].level, kLevel);
  }
}

TEST_F(StepTimerTest, TimeColumnIsTheRecordsTimeWithThreeDecimals) {
  tagQVMessStep r = Record(3, QV_T("T"), 0xFFFFFFFFu, nullptr, kUser, kLevel, 12.25);
  CQVMessStepTestPeer::PrintResDebug(&r);
  // The fraction is one sixteenth and exact in binary, so three decimals are a true tie between
  // .062 and .063; the even last digit is expected. The number is also ten characters wide, and
  // the column grows beyond its nine without cutting it.
  r.dTime = 123456.0625;
  CQVMessStepTestPeer::PrintResDebug(&r);
  const std::vector<std::string> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], " 3 |    12.250 |    T" + Spaces(36) + "|    \r\n");
  EXPECT_EQ(texts[1], " 3 | 123456.062 |    T" + Spaces(36) + "|    \r\n");
}

TEST_F(StepTimerTest, NameOf180UnitsOrMoreIsNotSplit) {
  // 176 letters and "::x" make 179 units, the longest name that is still split. One more letter
  // reaches the limit of 180, and the name is then printed whole, colons included and without its
  // number.
  qvp::WideString at179(176, QV_T('n'));
  at179 += QV_T("::x");                       // 179 units: split
  qvp::WideString at180 = at179 + QV_T("y");  // 180 units: whole
  tagQVMessStep split = Record(0, at179.c_str(), 4, nullptr, kUser, kLevel);
  tagQVMessStep whole = Record(0, at180.c_str(), 4, nullptr, kUser, kLevel);
  CQVMessStepTestPeer::PrintResDebug(&split);
  CQVMessStepTestPeer::PrintResDebug(&whole);
  const std::vector<std::string> masked = Masked(capture);
  ASSERT_EQ(masked.size(), 2u);
  // Left part and number take 179 units, so there is no fill before the bar. With "| " and "x" the
  // text is 182 units long and still below the cut at 199.
  EXPECT_EQ(masked[0], Line(0, std::string(176, 'n') + "[4]", "x"));
  EXPECT_EQ(masked[1], Line(0, Utf8(at180.c_str()), ""));
}

TEST_F(StepTimerTest, SilentChannelOrNullNameGivesNoLine) {
  // This level was not activated by the fixture, so the line is held back by the channel and not
  // by anything in the record.
  tagQVMessStep silent = Record(0, QV_T("S"), 0xFFFFFFFFu, nullptr, kUser, kLevel + 7);
  // A second name does not stand in for the first: without name1 the record gives no line, even on
  // an active channel.
  tagQVMessStep unnamed = Record(0, nullptr, 0xFFFFFFFFu, QV_T("n2"), kUser, kLevel);
  CQVMessStepTestPeer::PrintResDebug(&silent);
  CQVMessStepTestPeer::PrintResDebug(&unnamed);
  EXPECT_TRUE(capture.Lines().empty());
}

// ---- Lines longer than the buffer ---------------------------------------------

// The masked line that PrintResDebug gives when its text is `text`, cut to
// what the 200-unit buffer holds.
std::string CutLine(int depth, const qvp::WideString& text) {
  std::string number = std::to_string(depth);
  if (number.size() < 2) number = " " + number;
  // The line end is added after the cut text, so a shortened line still ends with "\r\n". The
  // depth and time columns in front do not count towards the 199 units.
  return number + " | " + kTime + " | " + Utf8(text.c_str()) + "\r\n";
}

TEST_F(StepTimerTest, LongLineIsCutAt199Units) {
  // Deep indentation, a long split name with a number and a long name2.
  const qvp::WideString name1 = qvp::WideString(120, QV_T('L')) + QV_T("::") + qvp::WideString(50, QV_T('R'));
  const qvp::WideString name2(100, QV_T('N'));
  // The uncut text has 50 + 120 + 7 + 2 + 50 + 50 + 100 = 379 units. The first 179 reach through
  // the bar and its space, so the kept 199 end after 20 spaces of the right indentation, and
  // neither the R part nor name2 appears. The depth column still says 70 although the indentation
  // stops at 50.
  const qvp::WideString full = qvp::WideString(50, QV_T(' ')) + qvp::WideString(120, QV_T('L')) + QV_T("[12345]") +
                               QV_T("| ") + qvp::WideString(50, QV_T(' ')) + qvp::WideString(50, QV_T('R')) + name2;
  ASSERT_GT(full.size(), 199u);
  tagQVMessStep r = Record(70, name1.c_str(), 12345, name2.c_str(), kUser, kLevel);
  CQVMessStepTestPeer::PrintResDebug(&r);
  const std::vector<std::string> masked = Masked(capture);
  ASSERT_EQ(masked.size(), 1u);
  EXPECT_EQ(masked[0], CutLine(70, full.substr(0, 199)));
}

TEST_F(StepTimerTest, LineOfExactly199UnitsIsWholeAndOneMoreIsCut) {
  // indentation 10 + "K" + fill to 40 + "| " + indentation 10 = 52 units before name2.
  for (std::size_t extra : {146u, 147u, 148u}) {
    // With 52 units in front, the three lengths give 198, 199 and 200 units: one below the limit,
    // exactly at it, and one over. Only the last one loses a unit.
    capture.Clear();
    const qvp::WideString name2(extra, QV_T('z'));
    tagQVMessStep r = Record(10, QV_T("K"), 0xFFFFFFFFu, name2.c_str(), kUser, kLevel);
    CQVMessStepTestPeer::PrintResDebug(&r);
    const qvp::WideString full = qvp::WideString(10, QV_T(' ')) + QV_T("K") + qvp::WideString(29, QV_T(' ')) +
                                 QV_T("| ") + qvp::WideString(10, QV_T(' ')) + name2;
    const std::vector<std::string> masked = Masked(capture);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0], CutLine(10, full.substr(0, 199))) << full.size() << " units";
  }
}

TEST_F(StepTimerTest, NameLongerThanTheLineFillsItAndLeavesNoBar) {
  // At 300 units the name is over the split limit, so it is printed whole. Five spaces and 194
  // letters already make 199 units, which leaves no room for the bar or for name2; the number 8 is
  // dropped as for any unsplit name.
  const qvp::WideString name1(300, QV_T('Z'));
  tagQVMessStep r = Record(5, name1.c_str(), 8, QV_T("gone"), kUser, kLevel);
  CQVMessStepTestPeer::PrintResDebug(&r);
  const std::vector<std::string> masked = Masked(capture);
  ASSERT_EQ(masked.size(), 1u);
  EXPECT_EQ(masked[0], CutLine(5, qvp::WideString(5, QV_T(' ')) + qvp::WideString(194, QV_T('Z'))));
}

TEST_F(StepTimerTest, CutNeverLeavesHalfASurrogatePair) {
  // U+1F600 is the pair D83D DE00. 52 units come before name2 (see above).
  const qvp::WideString pair = QV_T("\U0001F600");
  for (std::size_t shift : {0u, 1u}) {
    capture.Clear();
    // With shift 0 the pair starts at unit 198 and would be split; with 1 it ends there.
    const qvp::WideString name2 = qvp::WideString(146 - shift, QV_T('a')) + pair + pair;
    tagQVMessStep r = Record(10, QV_T("K"), 0xFFFFFFFFu, name2.c_str(), kUser, kLevel);
    CQVMessStepTestPeer::PrintResDebug(&r);
    const qvp::WideString before = qvp::WideString(10, QV_T(' ')) + QV_T("K") + qvp::WideString(29, QV_T(' ')) +
                                   QV_T("| ") + qvp::WideString(10, QV_T(' ')) +
                                   qvp::WideString(146 - shift, QV_T('a'));
    // With shift 0 there are 198 units before the pair and room for just one more, so the whole
    // pair is dropped and the text ends at 198. With shift 1 there are 197, the first pair ends
    // exactly at 199 and stays, and the second pair is lost.
    const qvp::WideString kept = shift == 0 ? before : before + pair;
    const std::vector<std::string> masked = Masked(capture);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0], CutLine(10, kept)) << "shift " << shift;
  }
}

// ---- Failure handling ---------------------------------------------------------

TEST_F(StepTimerTest, NullName1PrintsNoLineButItsChildren) {
  {
    // A step without a name still counts in the depth and gets a record. Here it is the depth-0
    // record from which the report reaches all the others, so it must not be skipped when the
    // table is filled.
    CQVMessStep unnamed(kUser, kLevel, nullptr, QV_T("ignored"));
    CQVMessStep child(kUser, kLevel, QV_T("Child"), nullptr);
    {
      // The same in the middle of the tree: the grandchild prints at depth 3 with three spaces,
      // although no line for depth 2 stands above it.
      CQVMessStep middle(kUser, kLevel, nullptr, nullptr);
      CQVMessStep grandchild(kUser, kLevel, QV_T("Grandchild"), nullptr);
    }
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(1, " Child", " "), Line(3, "   Grandchild", "   ")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, ChannelSwitchedOffAfterConstructionSuppressesOnlyThatLine) {
  constexpr uint32_t kOther = kLevel + 1;
  capture.Activate(kUser, kOther);
  {
    CQVMessStep a(kUser, kLevel, QV_T("A"), nullptr);
    CQVMessStep b(kUser, kOther, QV_T("B"), nullptr);
    CQVMessStep c(kUser, kLevel, QV_T("C"), nullptr);
    // Switched off while all three steps run and before any has stopped. The channel is asked
    // again when each line is printed, so B loses its line but keeps its record, and C stays at
    // depth 2.
    capture.Activate(kUser, kOther, false);
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "A", ""), Line(2, "  C", "  ")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);

  capture.Clear();
  capture.Activate(kUser, kOther);
  {
    CQVMessStep a(kUser, kLevel, QV_T("A"), nullptr);
    CQVMessStep b(kUser, kOther, QV_T("B"), nullptr);
    // This time the outermost step falls silent. The report must still run from its record, or B
    // would be lost with it.
    capture.Activate(kUser, kLevel, false);
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(1, " B", " ")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, InactiveStepCreatesNothingAndPrintsNothing) {
  { CQVMessStep step(kUser + 1, kLevel, QV_T("Quiet"), nullptr); }
  // Start still returns a step object for a silent pair; null is kept for failed allocation. The
  // caller has to Stop it as usual, which frees it without a report.
  CQVMessStep* started = CQVMessStep::Start(kUser + 1, kLevel, QV_T("Quiet"), nullptr);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(CQVMessStepTestPeer::Active(*started), 0);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser + 1), nullptr);
  EXPECT_EQ(CQVMessStep::Stop(started), nullptr);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(StepTimerTest, InactiveStepInsideAnActiveOneLeavesNoTrace) {
  {
    CQVMessStep outer(kUser, kLevel, QV_T("Outer"), nullptr);
    // A step that is silent at its start does not raise the running count. Otherwise the slot
    // would show 2 here.
    CQVMessStep quiet(kUser, kLevel + 9, QV_T("Quiet"), nullptr);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 1);
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Outer", "")}));
}

TEST_F(StepTimerTest, StopOfNullDoesNothing) {
  EXPECT_EQ(CQVMessStep::Stop(nullptr), nullptr);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(StepTimerTest, StartGivesNullWhenTheStepCannotBeAllocated) {
  // Start allocates the step first, so failing the first allocation hits the step itself. No
  // constructor runs, and therefore no table may appear in the slot.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(CQVMessStep::Start(kUser, kLevel, QV_T("A"), nullptr), nullptr);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr) << "no step, no table";
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(StepTimerTest, MissingTableLeavesTheStepInert) {
  // The step below lives on the stack, so the first allocation is the one for its table. The same
  // fault that makes Start return null here tests a step that exists but has no table.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  {
    CQVMessStep step(kUser, kLevel, QV_T("A"), nullptr);
    EXPECT_EQ(CQVMessStepTestPeer::Active(step), 0);
    EXPECT_EQ(CQVMessStepTestPeer::Table(step), nullptr);
  }
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Lines().empty());
  // The next allocation succeeds again.
  { CQVMessStep step(kUser, kLevel, QV_T("A"), nullptr); }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "A", "")}));
}

TEST_F(StepTimerTest, FullTableKeepsTheFirst2000Records) {
  // 1999 children and their parent fill the table exactly.
  {
    CQVMessStep outer(kUser, kLevel, QV_T("Outer"), nullptr);
    // The 1999 children take the places in front, and the parent, which stops last, takes the
    // 2000th. Its depth-0 record is what makes the report possible, so this is the largest tree
    // that still prints. "Child::" has an empty right part but is split, so the number shows.
    for (uint32_t i = 0; i < CQVMessSteps::kRecords - 1; ++i)
      CQVMessStep child(kUser, kLevel, QV_T("Child::"), nullptr, i);
  }
  std::vector<std::string> masked = Masked(capture);
  ASSERT_EQ(masked.size(), 2000u);
  EXPECT_EQ(masked[0], Line(0, "Outer", ""));
  for (uint32_t i = 0; i < CQVMessSteps::kRecords - 1; ++i) {
    ASSERT_EQ(masked[i + 1], Line(1, " Child[" + std::to_string(i) + "]", " ")) << i;
  }
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, OverfullTableLosesTheOutermostStepAndPrintsNothing) {
  {
    CQVMessStep outer(kUser, kLevel, QV_T("Outer"), nullptr);
    // The first 2000 children fill the table and the last five find no room. The outer step stops
    // after them and is not recorded either, so the report has no depth-0 record to begin with and
    // the 2000 stored children stay unprinted.
    for (uint32_t i = 0; i < CQVMessSteps::kRecords + 5; ++i) CQVMessStep child(kUser, kLevel, QV_T("Child"), nullptr);
    const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
    EXPECT_EQ(table->m_aMessStep[CQVMessSteps::kRecords - 1].lDepth, 1);
  }
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr) << "the table is released as usual";
}

TEST_F(StepTimerTest, UsersFrom500ShareSlotZero) {
  capture.Activate(0, kLevel);
  capture.Activate(500, kLevel);
  {
    CQVMessStep outer(0, kLevel, QV_T("Zero"), nullptr);
    ASSERT_NE(CQVMessStepsTestPeer::Slot(0), nullptr);
    // While slot 0 is filled, asking for user 500 or for the largest number must give the existing
    // table and not make a new one.
    EXPECT_EQ(CQVMessSteps::GetMessObject(500), CQVMessStepsTestPeer::Slot(0));
    EXPECT_EQ(CQVMessSteps::GetMessObject(0xFFFFFFFFu), CQVMessStepsTestPeer::Slot(0));
    {
      CQVMessStep high(500, kLevel, QV_T("High"), nullptr);
      EXPECT_EQ(CQVMessStepsTestPeer::Slot(0)->m_lDepth, 2);
    }
    EXPECT_TRUE(capture.Lines().empty()) << "user 500 counts in the depth of slot 0";
  }
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The table is shared, but each record keeps the user it was started with, so the lines go out
  // under 0 and 500 separately.
  EXPECT_EQ(lines[0].user, 0u);
  EXPECT_EQ(lines[1].user, 500u);
  EXPECT_EQ(Masked(lines), (std::vector<std::string>{Line(0, "Zero", ""), Line(1, " High", " ")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(0), nullptr);
}

TEST_F(StepTimerTest, DeleteMessObjectOfAHighUserReleasesSlotZero) {
  // Creates the table, as the slot was empty; user 777 then maps to the same slot 0 and removes
  // it.
  ASSERT_NE(CQVMessSteps::GetMessObject(0), nullptr);
  CQVMessSteps::DeleteMessObject(777);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(0), nullptr);
}

TEST_F(StepTimerTest, WithoutAStopwatchTheStopReportsTheHandleAndTheTableStays) {
  // The message about a missing stopwatch goes to user 0, level 6 and not to the step's own pair,
  // so that pair must be on for the test to see it.
  capture.Activate(0, 6);
  std::vector<uint32_t> held;
  // Takes every free stopwatch; OpenStopWatch returns 0 once none is left. The handles are kept so
  // that they can be closed again below.
  for (uint32_t h = OpenStopWatch(); h != 0; h = OpenStopWatch()) held.push_back(h);
  ASSERT_EQ(held.size(), ZADAVUD_STOPWATCH_COUNT);
  { CQVMessStep starved(kUser, kLevel, QV_T("Starved"), nullptr); }
  for (uint32_t h : held) CloseStopWatch(h);

  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].user, 0u);
  EXPECT_EQ(lines[0].level, 6u);
  EXPECT_EQ(lines[0].text, "CQVMessStep::~CQVMessStep() -> Invalid StopWatch-Handle (== 0) !!!\r\n");
  CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
  ASSERT_NE(table, nullptr);
  // The starved step raised the count at its start but neither lowered it nor left a record at its
  // stop. The user's count is therefore one too high from now on.
  EXPECT_EQ(table->m_lDepth, 1);
  EXPECT_EQ(table->m_ulCount, 0u);

  // Later steps of the user add records, but the depth never returns to 0.
  capture.Clear();
  { CQVMessStep later(kUser, kLevel, QV_T("Later"), nullptr); }
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(table->m_ulCount, 1u);
  // The later step moves the count from 1 to 2 and back to 1, so it is recorded at depth 1 as if
  // it had a parent. The count does not reach 0, hence no report and no release.
  EXPECT_EQ(table->m_aMessStep[0].lDepth, 1);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), table);
}

TEST_F(StepTimerTest, NegativeDepthCountsAsZero) {
  {
    CQVMessStep step(kUser, kLevel, QV_T("A"), nullptr);
    // Sets the count by hand, so the stop of the only running step finds a negative number where 1
    // would be normal. The table is still expected to be released, as it would otherwise stay in
    // the slot.
    CQVMessStepsTestPeer::Slot(kUser)->m_lDepth = -4;
  }
  // The record keeps the depth it found; the report finds no depth-0 record.
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, ReportThatThrowsIsSwallowedAndTheTableReleased) {
  for (uint32_t throwAt : {1u, 2u}) {
    capture.Clear();
    // The report runs inside a destructor, and an exception that escapes from one normally ends
    // the program. It therefore has to be caught within the stop, and the table must be released
    // on that path too.
    capture.ThrowOnCall(throwAt);
    {
      CQVMessStep a(kUser, kLevel, QV_T("A"), nullptr);
      CQVMessStep b(kUser, kLevel, QV_T("B"), nullptr);
      CQVMessStep c(kUser, kLevel, QV_T("C"), nullptr);
    }
    const std::vector<std::string> all = {Line(0, "A", ""), Line(1, " B", " ")};
    // The call that throws leaves no line: failing on call 1 gives none, failing on call 2 gives A
    // only. After the exception the rest of the report is dropped, so C does not appear in either
    // round.
    EXPECT_EQ(Masked(capture), std::vector<std::string>(all.begin(), all.begin() + (throwAt - 1)));
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  }
  // The next step starts a new table.
  capture.Clear();
  { CQVMessStep again(kUser, kLevel, QV_T("Again"), nullptr); }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Again", "")}));
}

TEST_F(StepTimerTest, InvalidStopwatchLineThatThrowsIsSwallowed) {
  capture.Activate(0, 6);
  std::vector<uint32_t> held;
  for (uint32_t h = OpenStopWatch(); h != 0; h = OpenStopWatch()) held.push_back(h);
  // No report comes from the starved step, so the first call of the sink is the message about the
  // invalid handle, which is printed on a different path from the tree.
  capture.ThrowOnCall(1);
  EXPECT_NO_THROW({ CQVMessStep starved(kUser, kLevel, QV_T("Starved"), nullptr); });
  for (uint32_t h : held) CloseStopWatch(h);
  EXPECT_TRUE(capture.Lines().empty());
}

// ---- Assignment ---------------------------------------------------------------

TEST_F(StepTimerTest, AssignmentEndsTheTargetAndRestartsItWithTheSourcesArguments) {
  constexpr uint32_t kOther = kLevel + 2;
  capture.Activate(kUser, kOther);
  {
    // Three steps run before the assignment. It stops the target, which leaves two running and so
    // records it at depth 2, although it began with only one step around it. The restart brings
    // the count back to 3.
    CQVMessStep outer(kUser, kLevel, QV_T("Outer"), nullptr);
    CQVMessStep target(kUser, kLevel, QV_T("Target::t"), nullptr, 1);
    const CQVMessStep source(kUser, kOther, QV_T("Source::s"), QV_T("!"), 9);
    target = source;  // records Target at depth 2, starts a second Source
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 3);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_ulCount, 1u);
  }
  // Post-order table: Target(2), Source(2), Source again(1), Outer(0).
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  EXPECT_EQ(Masked(lines), (std::vector<std::string>{Line(0, "Outer", ""), Line(1, " Source[9]", " s!"),
                                                     Line(2, "  Target[1]", "  t"), Line(2, "  Source[9]", "  s!")}));
  ASSERT_EQ(lines.size(), 4u);
  // The second line belongs to the restarted target, which now reports under the source's level
  // and no longer under its own.
  EXPECT_EQ(lines[1].level, kOther);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, AssignmentOfTheLastRunningStepPrintsItsReport) {
  CQVMessStep target(kUser, kLevel, QV_T("Target"), nullptr);
  const CQVMessStep quiet(kUser, kLevel + 9, QV_T("Quiet"), nullptr);
  // The silent step does not count, so the target is the only one running. Ending it brings the
  // count to 0 and prints the report during the assignment, before either object leaves its scope.
  target = quiet;
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Target", "")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  EXPECT_EQ(CQVMessStepTestPeer::Active(target), 0) << "a copy of a silent step is silent";
}

TEST_F(StepTimerTest, AssignmentFromASilentStepTakesOnlyItsUserAndLevel) {
  // A silent step sets nothing but its level, user and flag; whatever else
  // its storage holds must not reach a copy: no name, no number.
  constexpr uint32_t kLater = kLevel + 1;
  alignas(CQVMessStep) unsigned char storage[sizeof(CQVMessStep)];
  // Fills the storage with a known non-zero pattern before the step is built in it. A member that
  // the constructor leaves alone then holds this pattern and not a lucky zero, so a copy that took
  // it over would be noticed.
  std::memset(storage, 0xA5, sizeof storage);
  // The pair is still off at this point, which makes the step silent for good. Switching the pair
  // on afterwards affects the copy made from it, not the step itself.
  const CQVMessStep* silent = new (storage) CQVMessStep(kUser, kLater, QV_T("Source::s"), QV_T("!"), 9);
  capture.Activate(kUser, kLater);  // the source's pair is on from now
  {
    CQVMessStep target(kUser, kLevel, QV_T("Target"), nullptr);
    target = *silent;  // reports Target, then runs a step of the source's pair without a name
    EXPECT_EQ(CQVMessStepTestPeer::Active(target), 1);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 1);
  }
  // A step built with placement new is not destroyed by any scope, so its destructor is called by
  // hand, before the storage goes away.
  silent->~CQVMessStep();
  // The nameless step prints no line of its own; its table is released.
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Target", "")}));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, PairsBeyondTheChannelsInlineTableAskTheChannel) {
  // Users from 4096 and levels from 32 are not in the channel's inline
  // table: the step asks the channel itself, once, and behaves the same.
  struct Pair {
    uint32_t user;
    uint32_t level;
  };
  // The first three pairs are outside the inline table by their user, their level or both. The
  // fourth has the largest user and level still inside it, so both sides of the limit are covered.
  for (const Pair pair : {Pair{4096, kLevel}, Pair{kUser, 32}, Pair{70000, 99}, Pair{4095, 31}}) {
    capture.Clear();
    { CQVMessStep silent(pair.user, pair.level, QV_T("A"), nullptr); }
    EXPECT_TRUE(capture.Lines().empty()) << pair.user << "/" << pair.level;
    capture.Activate(pair.user, pair.level);
    {
      CQVMessStep outer(pair.user, pair.level, QV_T("A"), nullptr);
      CQVMessStep inner(pair.user, pair.level, QV_T("B::b"), nullptr, 4);
    }
    // Switches the pair off after its round. The expected lines were already printed when the
    // outer step stopped, in the scope above.
    capture.Activate(pair.user, pair.level, false);
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "A", ""), Line(1, " B[4]", " b")}))
        << pair.user << "/" << pair.level;
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(pair.user < CQVMessSteps::kRegistrySlots ? pair.user : 0), nullptr);
  }
}

TEST_F(StepTimerTest, SelfAssignmentChangesNothing) {
  {
    CQVMessStep step(kUser, kLevel, QV_T("A"), nullptr);
    CQVMessStep& alias = step;
    // Assigning from a reference to the same object has to be recognised. A stop and restart would
    // bring the count to 0, print a report right here and another one at the end, where exactly
    // one is expected.
    step = alias;
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_lDepth, 1);
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser)->m_ulCount, 0u);
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "A", "")}));
}

// ---- Depth and threads --------------------------------------------------------

// Starts `count` steps each inside the one before, then stops them.
void NestSteps(uint32_t user, uint32_t level, uint32_t count) {
  std::vector<CQVMessStep*> steps;
  // Steps made by Start live on the heap, so a nesting of 2000 needs no nested scopes and takes
  // nothing from the thread's stack. The number i equals the depth of the step, which NestedReport
  // relies on.
  for (uint32_t i = 0; i < count; ++i) steps.push_back(CQVMessStep::Start(user, level, QV_T("S::t"), nullptr, i));
  while (!steps.empty()) {
    // Stops from the back, so the innermost step ends first. The last call stops the outermost
    // step and prints the whole report on this same thread.
    CQVMessStep::Stop(steps.back());
    steps.pop_back();
  }
}

std::vector<std::string> NestedReport(uint32_t count) {
  std::vector<std::string> expected;
  for (uint32_t d = 0; d < count; ++d) {
    // The indentation stops at 50 spaces in both columns, while the depth column and the bracketed
    // number go on to count - 1.
    const std::string indent = Spaces(d < 50 ? d : 50);
    expected.push_back(Line(static_cast<int>(d), indent + "S[" + std::to_string(d) + "]", indent + "t"));
  }
  return expected;
}

TEST_F(StepTimerTest, DeepestTreePrintsOnAOneMebibyteStack) {
  // The helper runs the steps and their report on a thread with a stack of 1 MiB. The result is
  // checked only after it has returned.
  ASSERT_TRUE(orbotest::RunOnThreadWithStack(1u << 20, [] { NestSteps(kUser, kLevel, CQVMessSteps::kRecords); }));
  EXPECT_EQ(Masked(capture), NestedReport(CQVMessSteps::kRecords));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

TEST_F(StepTimerTest, ReportStackDoesNotGrowWithDepth) {
  // 64 KiB (or the system's least stack, 128 KiB at most) is less than one
  // small frame per level of a 2000-deep tree.
  ASSERT_TRUE(orbotest::RunOnThreadWithStack(64u << 10, [] { NestSteps(kUser, kLevel, CQVMessSteps::kRecords); }));
  // 64 KiB shared by 2000 levels is about 32 bytes for each, and even 128 KiB gives only about 65.
  // A report that called itself once per level could not finish, so the full output shows that it
  // runs with constant stack.
  EXPECT_EQ(Masked(capture), NestedReport(CQVMessSteps::kRecords));
}

TEST_F(StepTimerTest, DifferentUsersOnDifferentThreadsAtOnce) {
  constexpr uint32_t kUsers = 6;
  constexpr int kRounds = 40;
  for (uint32_t u = 0; u < kUsers; ++u) capture.Activate(100 + u, kLevel);
  std::vector<std::thread> threads;
  for (uint32_t u = 0; u < kUsers; ++u) {
    threads.emplace_back([u] {
      for (int r = 0; r < kRounds; ++r) {
        // The outermost step of the round: when it is destroyed, after d, the user's report of
        // four lines is printed. Each round thus gives one complete report and leaves the slot
        // empty.
        CQVMessStep a(100 + u, kLevel, QV_T("A::a"), nullptr, u);
        {
          CQVMessStep b(100 + u, kLevel, QV_T("B"), nullptr);
          CQVMessStep c(100 + u, kLevel, QV_T("C"), nullptr);
        }
        CQVMessStep d(100 + u, kLevel, QV_T("D"), nullptr);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Reports of different threads may be mixed in the capture. The lines of one user all come from
  // one thread and so keep their order, which makes them comparable once they are sorted by user.
  std::vector<std::vector<std::string>> byUser(kUsers);
  for (const auto& line : capture.Lines()) {
    // Checked with ASSERT because the user is used as an index into byUser in the next step.
    ASSERT_GE(line.user, 100u);
    ASSERT_LT(line.user, 100u + kUsers);
    byUser[line.user - 100].push_back(MaskTimes(line.text));
  }
  for (uint32_t u = 0; u < kUsers; ++u) {
    std::vector<std::string> expected;
    for (int r = 0; r < kRounds; ++r) {
      expected.push_back(Line(0, "A[" + std::to_string(u) + "]", "a"));
      expected.push_back(Line(1, " B", " "));
      expected.push_back(Line(2, "  C", "  "));
      expected.push_back(Line(1, " D", " "));
    }
    EXPECT_EQ(byUser[u], expected) << "user " << 100 + u;
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(100 + u), nullptr);
  }
}

// ---- Sinks that time themselves ---------------------------------------------

// A sink that starts a step while a report prints: of the reported user, of
// another user, of a user that shares slot 0 with the reported one, and one
// that the sink keeps running past the report.
struct ReentrantCase {
  const char* name;
  uint32_t outerUser;
  uint32_t innerUser;
  bool keepRunning;
};

// Repeats the library's rule for the tests: users below 500 have their own slot, all others use
// slot 0.
uint32_t SlotIndex(uint32_t user) { return user < CQVMessSteps::kRegistrySlots ? user : 0; }

class StepReentrantSinkTest : public StepTimerTest, public ::testing::WithParamInterface<ReentrantCase> {};

TEST_P(StepReentrantSinkTest, StepStartedInTheSinkGetsATableAndAReportOfItsOwn) {
  const ReentrantCase& c = GetParam();
  capture.Activate(c.outerUser, kLevel);
  capture.Activate(c.innerUser, kLevel);
  CQVMessStep* kept = nullptr;
  int hooked = 0;
  capture.SetHook([&](const orbotest::ChannelLine& line) {
    // Acts on the first line of the outer user only. When both users are the same, the inner
    // step's line comes through this hook as well, and without the counter it would start another
    // step each time without end.
    if (line.user != c.outerUser || hooked++ != 0) return;
    // The outer report has printed its first line and goes on afterwards.
    if (c.keepRunning) {
      // This step outlives the hook and the outer report. It must not join the table that is being
      // printed, so the test expects a separate table in the slot and a report of its own once it
      // is stopped.
      kept = CQVMessStep::Start(c.innerUser, kLevel, QV_T("Inner"), nullptr);
    } else {
      CQVMessStep inner(c.innerUser, kLevel, QV_T("Inner"), nullptr);
    }
  });
  {
    CQVMessStep outer(c.outerUser, kLevel, QV_T("Outer"), nullptr);
    CQVMessStep child(c.outerUser, kLevel, QV_T("Child"), nullptr);
  }
  // The hook refers to locals of this test, so it is taken off before anything else prints, in
  // particular before the kept step is stopped below.
  capture.SetHook(nullptr);
  if (c.keepRunning) {
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Outer", ""), Line(1, " Child", " ")}));
    ASSERT_NE(kept, nullptr);
    // The outer table had left its slot before the report began, so the step in the sink found the
    // slot empty and got a new table. The end of the outer report must not release that new one.
    EXPECT_NE(CQVMessStepsTestPeer::Slot(SlotIndex(c.innerUser)), nullptr) << "the running step's own table";
    capture.Clear();
    CQVMessStep::Stop(kept);
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Inner", "")}));
  } else {
    // The inner report comes whole, nested right after the outer's first line.
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Outer", ""), Line(0, "Inner", ""),
                                                         Line(1, " Child", " ")}));
  }
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(SlotIndex(c.outerUser)), nullptr);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(SlotIndex(c.innerUser)), nullptr);
}

// The lambda turns each case name into the test's suffix. GoogleTest accepts only letters, digits
// and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Sinks, StepReentrantSinkTest,
                         ::testing::Values(ReentrantCase{"SameUser", 9, 9, false},
                                           ReentrantCase{"OtherUser", 9, 10, false},
                                           ReentrantCase{"SlotZero", 500, 0, false},
                                           ReentrantCase{"SameUserKeptRunning", 9, 9, true},
                                           ReentrantCase{"SlotZeroKeptRunning", 0, 777, true}),
                         [](const ::testing::TestParamInfo<ReentrantCase>& param) { return param.param.name; });

TEST_F(StepTimerTest, User499HasASlotOfItsOwnAnd500SharesSlotZero) {
  capture.Activate(498, kLevel);
  capture.Activate(499, kLevel);
  capture.Activate(500, kLevel);
  // 499 is the last user with a slot of its own. Both steps are still running when the slots are
  // compared, so neither table has been released yet.
  CQVMessStep last(499, kLevel, QV_T("Last"), nullptr);
  EXPECT_NE(CQVMessStepsTestPeer::Slot(499), nullptr);
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(0), nullptr);
  CQVMessStep first(500, kLevel, QV_T("First"), nullptr);
  EXPECT_NE(CQVMessStepsTestPeer::Slot(0), nullptr);
  EXPECT_NE(CQVMessStepsTestPeer::Slot(0), CQVMessStepsTestPeer::Slot(499));
}

// Users 0 and 500 share the table of slot 0 by design, on two threads at
// once: every step is counted and recorded once, nothing is corrupted, and
// the table goes once the last step of either stops. Their lines share the
// reports, nested as the steps happened to stop, so only their number and
// their texts are checked: each stop lowers the depth by one, so every
// record is reached from the last one of its report and printed.
TEST_F(StepTimerTest, UsersSharingSlotZeroOnTwoThreadsAtOnce) {
  constexpr int kRounds = 300;
  capture.Activate(0, kLevel);
  capture.Activate(500, kLevel);
  // Holds both threads back until both exist, so that their rounds really overlap. Without it the
  // first could be finished before the second begins.
  std::atomic<bool> go{false};
  auto run = [&go](uint32_t user) {
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
    for (int r = 0; r < kRounds; ++r) {
      CQVMessStep a(user, kLevel, QV_T("A"), nullptr);
      CQVMessStep b(user, kLevel, QV_T("B"), nullptr);
    }
  };
  std::thread zero(run, 0u);
  std::thread high(run, 500u);
  go.store(true, std::memory_order_release);
  zero.join();
  high.join();
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(0), nullptr);
  // 1200 steps in all: no report can have outgrown its 2000 records.
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  // Two threads with 300 rounds of two steps each give 1200 lines. Fewer would mean a lost record,
  // more a record printed twice.
  EXPECT_EQ(lines.size(), 2u * 2 * kRounds);
  for (const auto& line : lines) {
    EXPECT_TRUE(line.user == 0 || line.user == 500) << line.user;
    const std::string text = MaskTimes(line.text);
    // The separator starts at position 2 because the depth has at most two characters: no more
    // than four steps run at once. The least length adds those 2, the 15 units of bars and time,
    // and 42 for the filled left column with "| ".
    EXPECT_TRUE(text.find(" | ######### | ") == 2 && text.size() >= 2 + 15 + 42) << text;
  }
}

TEST_F(StepTimerTest, OneUserPassedFromThreadToThread) {
  // One thread at a time may use a user; the table follows the user.
  CQVMessStep* outer = CQVMessStep::Start(kUser, kLevel, QV_T("Outer"), nullptr);
  // The join makes the inner step end before the outer one is stopped, so just one thread uses the
  // user at a time. The inner step gets depth 1 because the table is found by user and not by
  // thread.
  std::thread([] { CQVMessStep inner(kUser, kLevel, QV_T("Inner"), nullptr); }).join();
  CQVMessStep::Stop(outer);
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{Line(0, "Outer", ""), Line(1, " Inner", " ")}));
}

// ---- Bad input ---------------------------------------------------------------

const std::string kStepInvalid = "CQVMessStep::~CQVMessStep() -> Invalid StopWatch-Handle (== 0) !!!\r\n";
const QVWCHAR kOuter[] = QV_T("Outer");
const QVWCHAR kPart[] = QV_T("part");

// Takes its capture, its user and its active and silent levels from the shared base, so these
// cases run on the common bad-input setup and not on StepTimerTest.
class StepTimerBadInput : public orbotest::BadInputTest {};

// Channel not active at construction: no effect, nothing printed.
TEST_F(StepTimerBadInput, AnInactiveChannelAtConstructionHasNoEffect) {
  { CQVMessStep silent(kUser, kSilentLevel, kOuter, kPart); }
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

// Channel switched off after construction: only that step's line is missing.
TEST_F(StepTimerBadInput, AChannelSwitchedOffAfterConstructionMissesOnlyThatStepsLine) {
  {
    // Stays running around both children, so its table collects whatever they record. The first
    // child is built while its level is off and leaves nothing; the second is built after the
    // switch and is recorded at depth 1.
    CQVMessStep outer(kUser, kLevel, kOuter, nullptr);
    { CQVMessStep child(kUser, kLevel + 1, kPart, nullptr); }
    capture.Activate(kUser, kLevel + 1);
    { CQVMessStep child(kUser, kLevel + 1, kPart, nullptr); }
    // Switched off just before the outer step stops, so its own line is held back while the report
    // still runs from its record.
    capture.Activate(kUser, kLevel, false);
  }
  capture.Activate(kUser, kLevel);
  // The first child never started; the second prints, its parent does not.
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLevel + 1);
  EXPECT_NE(lines[0].text.find("part"), std::string::npos);
  capture.Activate(kUser, kLevel + 1, false);
}

// No stopwatch: the invalid-handle line on 0/6, no record, the depth stays.
TEST_F(StepTimerBadInput, WithoutAStopWatchTheInvalidHandleLineComesAndTheDepthStays) {
  {
    // Declared before the step on purpose: the step is destroyed first, while all stopwatches are
    // still taken. In the other order the handles would be given back before the step stops.
    orbotest::AllStopWatchesTaken taken;
    CQVMessStep step(kUser, kLevel, kOuter, nullptr);
  }
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].user, 0u);
  EXPECT_EQ(lines[0].level, 6u);
  EXPECT_EQ(lines[0].text, kStepInvalid);
  const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_lDepth, 1);
  EXPECT_EQ(table->m_ulCount, 0u);
  { CQVMessStep later(kUser, kLevel, kPart, nullptr); }
  // The single text is still the message about the invalid handle. The later step was recorded but
  // did not bring the count to 0.
  EXPECT_EQ(capture.Texts().size(), 1u) << "no report while the depth stays up";
  EXPECT_EQ(table->m_ulCount, 1u);
}

// Full table: later stops record nothing, the outermost goes unrecorded and nothing prints.
TEST_F(StepTimerBadInput, AFullTableRecordsNothingMoreAndPrintsNothing) {
  {
    CQVMessStep outer(kUser, kLevel, kOuter, nullptr);
    // 2000 inner steps fill every record, so both the extra step below and the outer step find the
    // table full when they stop.
    for (uint32_t i = 0; i < CQVMessSteps::kRecords; ++i) CQVMessStep inner(kUser, kLevel, kPart, nullptr, i);
    const CQVMessSteps* table = CQVMessStepsTestPeer::Slot(kUser);
    ASSERT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
    { CQVMessStep extra(kUser, kLevel, kPart, nullptr); }
    EXPECT_EQ(table->m_ulCount, CQVMessSteps::kRecords);
  }
  EXPECT_TRUE(capture.Texts().empty()) << "no depth-0 record to start the tree from";
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr) << "released as usual";
}

// Start without memory for the step: null, and Stop accepts null.
TEST_F(StepTimerBadInput, StartWithoutMemoryGivesNullAndStopAcceptsNull) {
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  CQVMessStep* step = CQVMessStep::Start(kUser, kLevel, kOuter, nullptr, 1);
  EXPECT_EQ(step, nullptr);
  EXPECT_EQ(CQVMessStep::Stop(step), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

// The tree raises an exception: swallowed, the table released.
TEST_F(StepTimerBadInput, AnExceptionFromTheTreeIsSwallowedAndTheTableReleased) {
  // The only step is also the outermost one, so its Stop prints the report and the very first line
  // throws. Stop must still return null and leave the slot empty.
  capture.ThrowOnCall(1);
  CQVMessStep* step = CQVMessStep::Start(kUser, kLevel, kOuter, nullptr);
  ASSERT_NE(step, nullptr);
  EXPECT_NO_THROW(EXPECT_EQ(CQVMessStep::Stop(step), nullptr));
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
}

// No memory for a new table: GetMessObject gives null and the step stays inert.
TEST_F(StepTimerBadInput, NoMemoryForANewTableLeavesTheStepInert) {
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(CQVMessSteps::GetMessObject(kUser), nullptr);
  // The fault is used up by the one allocation it fails, here the table that GetMessObject asked
  // for, so it has to be armed again for the step's own attempt.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  { CQVMessStep step(kUser, kLevel, kOuter, nullptr); }
  EXPECT_EQ(CQVMessStepsTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
