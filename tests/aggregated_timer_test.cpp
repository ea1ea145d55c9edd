// Aggregated timers: report lines, nesting, pointer identity, limits and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/zadavud.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/FreshLibrary.h"
#include "tests/support/TestPeers.h"
#include "tests/support/StopWatches.h"

namespace {

using orbotest::ChannelCapture;
using orbotest::MaskTimes;

// Both ends are fixed by arithmetic: 7 characters of name and 68 dashes make 75, " Count " brings
// it to 82, and every further label adds 6 dashes and 5 characters, so each label ends 11 columns
// after the one before it. Changing one run of dashes shifts every label to its right.
const std::string kHeader =
    "CQVMess" + std::string(68, '-') + " Count " + std::string(6, '-') + " Min " + std::string(6, '-') +
    " Max " + std::string(6, '-') + " Avg " + std::string(6, '-') + " Sum\r\n";
const std::string kTime = "#########";  // a masked "%9.3lf" field

// Pads on the right and never cuts, as a printf field with a minimum width does: a name longer
// than the width pushes the rest of the line to the right.
std::string Left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
// The mirror of Left: the padding goes in front, so numbers end at a common column.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The first name gets 42 columns, which equals the indent of 2 plus the 40 of a detail line, so
// the separators line up. The 35 blanks span the Min, Max and Avg columns: the count ends at 81,
// 81 + 35 + 9 gives 125, the end of Sum.
std::string Summary(const std::string& name1, const std::string& name2, int count) {
  return Left(name1, 42) + " - " + Left(name2, 30) + " " + Right(std::to_string(count), 5) +
         std::string(35, ' ') + kTime + "\r\n";
}

// The first name is right-aligned here, unlike in the summary. Each of the four times takes 2
// blanks and 9 characters, which is the 11-column step of the header: 81, 92, 103, 114, 125.
std::string Detail(const std::string& name1, const std::string& name2, int count) {
  return "  " + Right(name1, 40) + " - " + Left(name2, 30) + " " + Right(std::to_string(count), 5) + "  " +
         kTime + "  " + kTime + "  " + kTime + "  " + kTime + "\r\n";
}

// Times differ from run to run, so whole reports can be compared only after masking. Tests that
// need the numbers read capture.Texts() instead.
std::vector<std::string> Masked(const ChannelCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& text : capture.Texts()) lines.push_back(MaskTimes(text));
  return lines;
}

// The five numbers of a detail line: count, min, max, avg, sum.
struct DetailNumbers {
  int count;
  double min, max, avg, sum;
};
// Needs an unmasked line, since a masked time does not scan as a number. The first " - " must be
// the separator, so the first name may not contain one. After it come 3 characters of separator
// and 30 of second name, and the rest holds the five numbers. A failed scan marks the test as
// failed but still returns, with the unread fields at zero.
DetailNumbers ParseDetail(const std::string& line) {
  DetailNumbers n{};
  const std::size_t at = line.find(" - ");
  const std::string tail = line.substr(at + 3 + 30);
  EXPECT_EQ(5, std::sscanf(tail.c_str(), "%d %lf %lf %lf %lf", &n.count, &n.min, &n.max, &n.avg, &n.sum)) << line;
  return n;
}

// Gives each test a capturing sink with the pair 7/3 switched on. Tests that use another pair
// activate it themselves, and some rely on a neighbour such as 8/3 still being off.
class AggregatedTimerTest : public orbotest::FreshLibraryTest {
 protected:
  void SetUp() override {
    FreshLibraryTest::SetUp();
    capture.Activate(kUser, kLevel);
  }

  static constexpr uint32_t kUser = 7;
  static constexpr uint32_t kLevel = 3;
  // A member of the fixture rather than a local of the tests, so it outlives a timer that ends
  // only when the test body returns and prints then.
  ChannelCapture capture;
};

// Records are keyed by the addresses of these arrays. Passing the same array again means the same
// pair, while an equal text stored elsewhere makes a new one.
const QVWCHAR kA1[] = QV_T("Outer");
const QVWCHAR kA2[] = QV_T("run");
const QVWCHAR kB1[] = QV_T("Inner");
const QVWCHAR kB2[] = QV_T("step");
const QVWCHAR kC1[] = QV_T("Other");
const QVWCHAR kC2[] = QV_T("part");

TEST_F(AggregatedTimerTest, HeaderLabelsEndWhereTheirColumnsEnd) {
  // Count at 81, Min 92, Max 103, Avg 114, Sum 125 (1-based columns).
  EXPECT_EQ(kHeader.find("Count") + 5, 81u);
  EXPECT_EQ(kHeader.find("Min") + 3, 92u);
  EXPECT_EQ(kHeader.find("Max") + 3, 103u);
  EXPECT_EQ(kHeader.find("Avg") + 3, 114u);
  EXPECT_EQ(kHeader.find("Sum") + 3, 125u);
  EXPECT_EQ(Summary("A", "B", 1).size(), 127u);
  EXPECT_EQ(Detail("A", "B", 1).size(), 127u);
}

TEST_F(AggregatedTimerTest, SingleTimerPrintsHeaderAndSummaryAndReleasesTheTable) {
  { CQVMess timer(kUser, kLevel, kA1, kA2); }
  // With one timer the depth falls from 1 to 0 at its stop, which triggers the report. The pair is
  // the only record, so it fills the summary and no detail line follows.
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1)};
  EXPECT_EQ(Masked(capture), expected);
  for (const auto& line : capture.Lines()) {
    EXPECT_EQ(line.user, kUser);
    EXPECT_EQ(line.level, kLevel);
  }
  // Slot looks at the registry without creating a table, so null proves the release. GetMessObject
  // could not serve here, because it makes a table when there is none.
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

TEST_F(AggregatedTimerTest, InnerRunsOfOnePairAggregateIntoOneDetailLine) {
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    // The loop body is the declaration itself, so each pass starts and stops one timer. The outer
    // timer keeps the depth at 1 or more, otherwise every pass would print a report of its own.
    for (int i = 0; i < 3; ++i) CQVMess inner(kUser, kLevel, kB1, kB2);
  }
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), Detail("Inner", "step", 3)};
  ASSERT_EQ(Masked(capture), expected);
  const DetailNumbers n = ParseDetail(capture.Texts()[2]);
  EXPECT_EQ(n.count, 3);
  EXPECT_LE(n.min, n.avg);
  EXPECT_LE(n.avg, n.max);
  // The tolerance covers rounding to three decimals: up to 0.0005 in the sum and 3 times 0.0005 in
  // the average make 0.002, just below 0.0025.
  EXPECT_NEAR(n.sum, 3 * n.avg, 0.0025);
}

TEST_F(AggregatedTimerTest, DetailLinesRunFromTheNewestPairToTheOldest) {
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    { CQVMess b(kUser, kLevel, kB1, kB2); }
    { CQVMess c(kUser, kLevel, kC1, kC2); }
    { CQVMess b(kUser, kLevel, kB1, kB2); }
  }
  // A record is made when a pair stops for the first time, so the order of creation is Inner,
  // Other, Outer. The newest goes to the summary and the others follow backwards. The second run
  // of Inner raises its count to 2 but does not move it forward.
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), Detail("Other", "part", 1),
                                             Detail("Inner", "step", 2)};
  EXPECT_EQ(Masked(capture), expected);
}

TEST_F(AggregatedTimerTest, RecursiveSectionIsOneRecordCountedTwice) {
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    // Stops before outer and creates the record; outer then finds the same two pointers and adds
    // its run to it. That leaves one record with count 2, hence a summary without details.
    CQVMess again(kUser, kLevel, kA1, kA2);
  }
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 2)};
  EXPECT_EQ(Masked(capture), expected);
}

TEST_F(AggregatedTimerTest, PairsAreToldApartByPointerNotByText) {
  // Arrays, not pointers to literals: a compiler may merge equal literals into one address, which
  // would turn the two pairs into one.
  const QVWCHAR copy1[] = QV_T("Inner");
  const QVWCHAR copy2[] = QV_T("step");
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    { CQVMess b(kUser, kLevel, kB1, kB2); }
    { CQVMess same(kUser, kLevel, copy1, copy2); }
  }
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), Detail("Inner", "step", 1),
                                             Detail("Inner", "step", 1)};
  EXPECT_EQ(Masked(capture), expected);
}

TEST_F(AggregatedTimerTest, UsersFrom500ShareSlotZero) {
  capture.Activate(500, kLevel);
  capture.Activate(0, kLevel);
  // Lives until the test body returns, so its report comes after the last expectation and the
  // table can be inspected while the depth is still 1.
  CQVMess outer(0, kLevel, kA1, kA2);
  ASSERT_NE(CQVMessungTestPeer::Slot(0), nullptr);
  EXPECT_EQ(CQVMessung::GetMessObject(500), CQVMessungTestPeer::Slot(0));
  EXPECT_EQ(CQVMessung::GetMessObject(123456), CQVMessungTestPeer::Slot(0));
  {
    CQVMess inner(500, kLevel, kB1, kB2);
  }
  EXPECT_TRUE(capture.Texts().empty()) << "user 500 counts in the depth of slot 0";
  // The one record belongs to the inner timer, which has stopped. The outer one is still running
  // and gets its record only at its stop.
  EXPECT_EQ(CQVMessungTestPeer::Slot(0)->m_ulUsed, 1u);
}

TEST_F(AggregatedTimerTest, DeleteMessObjectOfAHighUserReleasesSlotZero) {
  // Creates the table directly, without a timer and without user 0 being active: activity is a
  // matter for the timer, not for the registry.
  ASSERT_NE(CQVMessung::GetMessObject(0), nullptr);
  CQVMessung::DeleteMessObject(777);
  EXPECT_EQ(CQVMessungTestPeer::Slot(0), nullptr);
}

TEST_F(AggregatedTimerTest, FullTableRecordsNoNewPair) {
  // Static for two reasons: the table keeps the pointers until the report prints them, after the
  // loop has ended, and the zero initialisation terminates each name, the longest of which
  // ("n199") uses 4 of 8 units.
  static QVWCHAR names[200][8];
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    for (int i = 0; i < 200; ++i) {
      const std::string text = "n" + std::to_string(i);
      for (std::size_t k = 0; k < text.size(); ++k) names[i][k] = static_cast<QVWCHAR>(text[k]);
      CQVMess inner(kUser, kLevel, names[i], kB2);
    }
    CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
    ASSERT_NE(table, nullptr);
    // Names n0 to n198 fill the 199 places. The run of n199 finds the table full and leaves no
    // trace.
    EXPECT_EQ(table->m_ulUsed, 199u);
    EXPECT_EQ(table->m_aMess[198].pName1, names[198]);
  }
  // The outer pair found no room: the summary shows the last record created
  // and the outer time is reported nowhere.
  const std::vector<std::string> lines = Masked(capture);
  // One header, one summary and 198 details make 200 lines. From index 1 on, line k shows the name
  // n(199 - k): n198 at 1, n197 at 2 and n0 at 199.
  ASSERT_EQ(lines.size(), 1u + 199u);
  EXPECT_EQ(lines[1], Summary("n198", "step", 1));
  EXPECT_EQ(lines[2], Detail("n197", "step", 1));
  EXPECT_EQ(lines.back(), Detail("n0", "step", 1));
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

TEST_F(AggregatedTimerTest, InactiveChannelCreatesNothingAndPrintsNothing) {
  { CQVMess timer(kUser + 1, kLevel, kA1, kA2); }
  // Whether this is null is left open, because Stop must give null and print nothing in either
  // case.
  CQVMess* started = CQVMess::Start(kUser + 1, kLevel, kA1, kA2);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser + 1), nullptr);
  EXPECT_EQ(CQVMess::Stop(started), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(AggregatedTimerTest, StopOfNullDoesNothing) {
  EXPECT_EQ(CQVMess::Stop(nullptr), nullptr);
  EXPECT_EQ(StopCQVMess(nullptr), 0);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(AggregatedTimerTest, PlainNamedFunctionsTimeLikeStartAndStop) {
  // The two interfaces are mixed on purpose of the check: the outer timer uses the plain functions
  // and the inner one the static members, and both must count in the same depth for a single
  // report to come out.
  CQVMess* outer = StartCQVMess(kUser, kLevel, kA1, kA2);
  ASSERT_NE(outer, nullptr);
  CQVMess* inner = CQVMess::Start(kUser, kLevel, kB1, kB2);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(CQVMess::Stop(inner), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
  // The plain function gives the integer 0, where CQVMess::Stop gives a null pointer for the
  // caller to assign back.
  EXPECT_EQ(StopCQVMess(outer), 0);
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), Detail("Inner", "step", 1)};
  EXPECT_EQ(Masked(capture), expected);
}

TEST_F(AggregatedTimerTest, WithoutAStopwatchTheStopReportsTheHandleAndTheTableStays) {
  // The invalid-handle message goes to the pair 0/6, not to the timer's own pair, and would be
  // lost if that pair were off.
  capture.Activate(0, 6);
  std::vector<uint32_t> held;
  for (uint32_t h = OpenStopWatch(); h != 0; h = OpenStopWatch()) held.push_back(h);
  // Reaching the full count also shows that no other stopwatch was open when the loop began.
  ASSERT_EQ(held.size(), ZADAVUD_STOPWATCH_COUNT);
  { CQVMess starved(kUser, kLevel, kA1, kA2); }
  for (uint32_t h : held) CloseStopWatch(h);

  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].user, 0u);
  EXPECT_EQ(lines[0].level, 6u);
  EXPECT_EQ(lines[0].text, "CQVMess::~CQVMess() -> Invalid StopWatch-Handle (== 0) !!!\r\n");
  CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
  ASSERT_NE(table, nullptr);
  // The start had already raised the depth to 1, and a stop without a handle returns without
  // lowering it. From then on a later timer takes the depth from 1 to 2 and back to 1, so the
  // report at 0 is out of reach.
  EXPECT_EQ(table->m_lDepth, 1);

  // Later timers of the user add records but the depth never returns to 0.
  capture.Clear();
  { CQVMess later(kUser, kLevel, kB1, kB2); }
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(table->m_ulUsed, 1u);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), table);
}

TEST_F(AggregatedTimerTest, NegativeDepthCountsAsZero) {
  {
    CQVMess timer(kUser, kLevel, kA1, kA2);
    // Forces a depth that normal pairs of start and stop do not produce. The stop lowers it
    // further below zero, so a stop that waited for exactly 0 would neither report nor release the
    // table.
    CQVMessungTestPeer::Slot(kUser)->m_lDepth = -4;
  }
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1)};
  EXPECT_EQ(Masked(capture), expected);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

TEST_F(AggregatedTimerTest, ReportThatThrowsIsSwallowedAndTheTableReleased) {
  // The first sink call is the header, the second the summary. The exception therefore strikes in
  // the middle of a report, with the detail line for Inner still to come.
  capture.ThrowOnCall(2);
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    CQVMess inner(kUser, kLevel, kB1, kB2);
  }
  EXPECT_EQ(Masked(capture), std::vector<std::string>{kHeader});
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  // The next timer starts a new table.
  { CQVMess again(kUser, kLevel, kB1, kB2); }
  // Only the last line is compared, because the capture still holds the header of the report that
  // broke off.
  EXPECT_EQ(Masked(capture).back(), Summary("Inner", "step", 1));
}

TEST_F(AggregatedTimerTest, MissingTableLeavesTheTimerInert) {
  // The timer lives on the stack and needs no memory for itself, so the first allocation, the one
  // that fails, is the table.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  { CQVMess timer(kUser, kLevel, kA1, kA2); }
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
  // The next allocation succeeds again.
  { CQVMess timer(kUser, kLevel, kA1, kA2); }
  EXPECT_EQ(Masked(capture).size(), 2u);
}

TEST_F(AggregatedTimerTest, StartGivesNullWhenTheTimerCannotBeAllocated) {
  // Here the first allocation is the timer object itself, unlike for a timer on the stack. It
  // fails before the constructor runs, so no table is asked for. The fault strikes once and has to
  // be armed again for the second call.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(CQVMess::Start(kUser, kLevel, kA1, kA2), nullptr);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr) << "no timer, no table";
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(StartCQVMess(kUser, kLevel, kA1, kA2), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(AggregatedTimerTest, AssignmentEndsTheTargetAndRestartsItWithTheSourcesNames) {
  {
    CQVMess outer(kUser, kLevel, kA1, kA2);
    CQVMess target(kUser, kLevel, kB1, kB2);
    const CQVMess source(kUser, kLevel, kC1, kC2);
    target = source;  // records one run of Inner, starts a run of Other
    // Three timers make a depth of 3. The assignment takes it to 2 when it ends the run of Inner
    // and back to 3 when it starts the run of Other. With outer holding the depth above 0, no
    // report comes in between.
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser)->m_lDepth, 3);
  }
  // At the closing brace source stops first, then target, both under the names of Other, which
  // gives the count of 2. Inner was recorded earlier, during the assignment, and so is the oldest
  // and comes last.
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), Detail("Other", "part", 2),
                                             Detail("Inner", "step", 1)};
  EXPECT_EQ(Masked(capture), expected);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

TEST_F(AggregatedTimerTest, AssignmentFromASilentTimerTakesOnlyItsUserAndLevel) {
  // A silent timer sets nothing but its level, user and flag; whatever else
  // its storage holds must not reach a copy. Here that is a pattern that no
  // name pointer can survive being printed from.
  constexpr uint32_t kLater = kLevel + 1;
  alignas(CQVMess) unsigned char storage[sizeof(CQVMess)];
  std::memset(storage, 0xA5, sizeof storage);
  // Built while 7/4 is still off, so it takes the silent path and leaves the rest of the pattern
  // in its storage as it was. Placement new leaves the destructor call to the test.
  const CQVMess* silent = new (storage) CQVMess(kUser, kLater, kC1, kC2);
  capture.Activate(kUser, kLater);  // the source's pair is on from now
  {
    CQVMess target(kUser, kLevel, kA1, kA2);
    // Target is the only timer of its user, so ending its run brings the depth to 0 and prints the
    // first report at once. The second comes when target leaves its scope.
    target = *silent;  // reports Outer, then times a run of the source's pair without names
  }
  silent->~CQVMess();
  // Four lines and no more also show that destroying the silent timer prints nothing, although its
  // pair is on by then: what counted was the state at its construction.
  const std::vector<std::string> expected = {kHeader, Summary("Outer", "run", 1), kHeader,
                                             Summary("(null)", "(null)", 1)};
  EXPECT_EQ(Masked(capture), expected);
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].level, kLater);
}

TEST_F(AggregatedTimerTest, PairsBeyondTheChannelsInlineTableAskTheChannel) {
  // Users from 4096 and levels from 32 are not in the channel's inline
  // table: the timer asks the channel itself, once, and behaves the same.
  struct Pair {
    uint32_t user;
    uint32_t level;
  };
  // The first three pairs lie outside the table by user, by level and by both. The last, 4095/31,
  // is the highest pair still inside it and guards the boundary from the other side.
  for (const Pair pair : {Pair{4096, kLevel}, Pair{kUser, 32}, Pair{70000, 99}, Pair{4095, 31}}) {
    capture.Clear();
    { CQVMess silent(pair.user, pair.level, kA1, kA2); }
    EXPECT_TRUE(capture.Texts().empty()) << pair.user << "/" << pair.level;
    capture.Activate(pair.user, pair.level);
    {
      CQVMess outer(pair.user, pair.level, kA1, kA2);
      CQVMess inner(pair.user, pair.level, kB1, kB2);
    }
    capture.Activate(pair.user, pair.level, false);
    // The parentheses around the vector are needed: the preprocessor would otherwise take the
    // commas inside the braces as separators of macro arguments.
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{kHeader, Summary("Outer", "run", 1), Detail("Inner", "step", 1)}))
        << pair.user << "/" << pair.level;
    // Users from 500 use slot 0, so 4096, 70000 and 4095 are checked there and user 7 in its own
    // slot.
    EXPECT_EQ(CQVMessungTestPeer::Slot(pair.user < CQVMessung::kRegistrySlots ? pair.user : 0), nullptr);
  }
}

TEST_F(AggregatedTimerTest, SelfAssignmentChangesNothing) {
  {
    CQVMess timer(kUser, kLevel, kA1, kA2);
    CQVMess& alias = timer;
    timer = alias;
    // An assignment that ended and restarted the timer would also leave a depth of 1, but it would
    // pass through 0 and print a report. The single report with count 1 below rules that out.
    EXPECT_EQ(CQVMessungTestPeer::Slot(kUser)->m_lDepth, 1);
  }
  EXPECT_EQ(Masked(capture), (std::vector<std::string>{kHeader, Summary("Outer", "run", 1)}));
}

// ---- Sinks that time themselves ---------------------------------------------

// A sink that starts a timer while a report prints: of the reported user, of
// another user, of a user that shares slot 0 with the reported one, and one
// that the sink keeps running past the report.
struct ReentrantCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of characters
  // that are valid in an identifier.
  const char* name;
  uint32_t outerUser;
  uint32_t innerUser;
  // When true, the sink's timer is still running after the outer report has ended, and the test
  // stops it by hand.
  bool keepRunning;
};

// Repeats the registry's mapping for the checks: 499 stays 499, while 500 and 777 become 0.
uint32_t SlotIndex(uint32_t user) { return user < CQVMessung::kRegistrySlots ? user : 0; }

class AggregatedReentrantSinkTest : public AggregatedTimerTest,
                                    public ::testing::WithParamInterface<ReentrantCase> {};

// The table being reported must no longer be the one its slot offers when the first line prints.
// Otherwise a timer started in the sink would join it, and releasing it after the report would
// take away a table that is in use.
TEST_P(AggregatedReentrantSinkTest, TimerStartedInTheSinkGetsATableAndAReportOfItsOwn) {
  const ReentrantCase& c = GetParam();
  capture.Activate(c.outerUser, kLevel);
  capture.Activate(c.innerUser, kLevel);
  CQVMess* kept = nullptr;
  int hooked = 0;
  capture.SetHook([&](const orbotest::ChannelLine& line) {
    // Lets only the first line of the outer user through, which is the header. The counter is
    // raised before the inner timer prints, so with equal users the inner report's own lines do
    // not start yet another timer.
    if (line.user != c.outerUser || hooked++ != 0) return;
    // The outer report has printed its header and goes on afterwards.
    if (c.keepRunning) {
      kept = CQVMess::Start(c.innerUser, kLevel, kB1, kB2);
    } else {
      CQVMess inner(c.innerUser, kLevel, kB1, kB2);
    }
  });
  {
    CQVMess outer(c.outerUser, kLevel, kA1, kA2);
    CQVMess detail(c.outerUser, kLevel, kC1, kC2);
  }
  // The hook refers to locals of this body and must not stay installed after they are gone.
  capture.SetHook(nullptr);
  if (c.keepRunning) {
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{kHeader, Summary("Outer", "run", 1),
                                                         Detail("Other", "part", 1)}));
    ASSERT_NE(kept, nullptr);
    // The end of the outer report must not have released the table of the timer that the sink left
    // running, not even where both users share a slot.
    EXPECT_NE(CQVMessungTestPeer::Slot(SlotIndex(c.innerUser)), nullptr)
        << "the running timer's own table";
    capture.Clear();
    CQVMess::Stop(kept);
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{kHeader, Summary("Inner", "step", 1)}));
  } else {
    // The inner report comes whole, nested right after the outer header.
    EXPECT_EQ(Masked(capture), (std::vector<std::string>{kHeader, kHeader, Summary("Inner", "step", 1),
                                                         Summary("Outer", "run", 1),
                                                         Detail("Other", "part", 1)}));
  }
  EXPECT_EQ(CQVMessungTestPeer::Slot(SlotIndex(c.outerUser)), nullptr);
  EXPECT_EQ(CQVMessungTestPeer::Slot(SlotIndex(c.innerUser)), nullptr);
}

// SlotZero pairs 500 with 0: the users differ and so the lines can be told apart, yet both timers
// meet in slot 0.
INSTANTIATE_TEST_SUITE_P(Sinks, AggregatedReentrantSinkTest,
                         ::testing::Values(ReentrantCase{"SameUser", 7, 7, false},
                                           ReentrantCase{"OtherUser", 7, 8, false},
                                           ReentrantCase{"SlotZero", 500, 0, false},
                                           ReentrantCase{"SameUserKeptRunning", 7, 7, true},
                                           ReentrantCase{"SlotZeroKeptRunning", 0, 777, true}),
                         [](const ::testing::TestParamInfo<ReentrantCase>& param) { return param.param.name; });

// ---- The columns ---------------------------------------------------------------

// Spins until the stopwatch has seen at least `milliseconds` pass: sections
// long enough that the printed times tell an average from anything else.
void SpinFor(double milliseconds) {
  const uint32_t watch = OpenStopWatch();
  // A handle of 0 would make the loop below endless, because StopWatch answers 0.0 for it each
  // time. ASSERT leaves only this function, not the calling test.
  ASSERT_NE(watch, 0u);
  StopWatch(watch, 1);
  while (StopWatch(watch, 2) < milliseconds) {
  }
  CloseStopWatch(watch);
}

TEST_F(AggregatedTimerTest, AverageIsTheSumOverTheCountToThePrintedPrecision) {
  for (int count : {1, 2, 3, 7}) {
    capture.Clear();
    {
      CQVMess outer(kUser, kLevel, kA1, kA2);
      for (int i = 0; i < count; ++i) {
        CQVMess inner(kUser, kLevel, kB1, kB2);
        // Gives the runs different lengths: for a count of 3 at least 1.0, 1.5 and 2.0 ms. With
        // equal runs a minimum or maximum printed as the average would go unnoticed.
        SpinFor(1.0 + 0.5 * i);
      }
    }
    ASSERT_EQ(capture.Texts().size(), 3u);
    const DetailNumbers n = ParseDetail(capture.Texts()[2]);
    EXPECT_EQ(n.count, count);
    EXPECT_GE(n.min, 1.0);
    EXPECT_LE(n.min, n.avg) << capture.Texts()[2];
    EXPECT_LE(n.avg, n.max) << capture.Texts()[2];
    // Each printed value is within half a unit of the third decimal.
    EXPECT_NEAR(n.avg, n.sum / count, 0.0005 + 0.0005 / count + 1e-9) << capture.Texts()[2];
    // A single run is its own minimum and maximum, so the strict comparison makes sense only from
    // two runs on.
    if (count > 1) {
      EXPECT_LT(n.min, n.max);
    }
  }
}

TEST_F(AggregatedTimerTest, User499HasASlotOfItsOwnAnd500SharesSlotZero) {
  capture.Activate(499, kLevel);
  capture.Activate(500, kLevel);
  CQVMess last(499, kLevel, kA1, kA2);
  EXPECT_NE(CQVMessungTestPeer::Slot(499), nullptr);
  // Checked before user 500 starts: 499 is the last user with a slot of its own and must not have
  // touched slot 0.
  EXPECT_EQ(CQVMessungTestPeer::Slot(0), nullptr);
  CQVMess first(500, kLevel, kB1, kB2);
  EXPECT_NE(CQVMessungTestPeer::Slot(0), nullptr);
  EXPECT_NE(CQVMessungTestPeer::Slot(0), CQVMessungTestPeer::Slot(499));
}

TEST_F(AggregatedTimerTest, ThreadsOfOneUserShareOneReportWhenTheLastStops) {
  constexpr int kThreads = 8;
  constexpr int kRuns = 200;
  // Holds the depth at 1 or more while the threads run. Without it, the depth could drop to 0
  // whenever no thread happened to be inside a section, and the runs would be split over several
  // reports.
  CQVMess* outer = CQVMess::Start(kUser, kLevel, kA1, kA2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kRuns; ++i) CQVMess inner(kUser, kLevel, kB1, kB2);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(capture.Texts().empty());
  CQVMess::Stop(outer);
  const std::vector<std::string> lines = Masked(capture);
  ASSERT_EQ(lines.size(), 3u);
  // A count of exactly 8 * 200 = 1600 shows that no run was lost when threads updated the one
  // record at the same time.
  EXPECT_EQ(lines[2], Detail("Inner", "step", kThreads * kRuns));
}

TEST_F(AggregatedTimerTest, ThreadsOfDifferentUsersEachGetTheirOwnReports) {
  constexpr uint32_t kUsers = 6;
  constexpr int kRounds = 50;
  for (uint32_t u = 0; u < kUsers; ++u) capture.Activate(100 + u, kLevel);
  std::vector<std::thread> threads;
  for (uint32_t u = 0; u < kUsers; ++u) {
    threads.emplace_back([u] {
      for (int r = 0; r < kRounds; ++r) {
        // Each round goes from depth 0 to 2 and back, so it creates a table, reports and releases
        // it. That makes 50 reports for every user.
        CQVMess outer(100 + u, kLevel, kA1, kA2);
        CQVMess inner(100 + u, kLevel, kB1, kB2);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int> reports(kUsers, 0);
  for (const auto& line : capture.Lines()) {
    // Stops the test before a smaller user could wrap the unsigned subtraction below and index far
    // outside the vector.
    ASSERT_GE(line.user, 100u);
    // Each report has one header, so counting headers counts reports without relying on the order
    // in which lines of different threads arrive.
    if (orbotest::MaskTimes(line.text) == kHeader) ++reports[line.user - 100];
  }
  for (uint32_t u = 0; u < kUsers; ++u) {
    EXPECT_EQ(reports[u], kRounds) << "user " << 100 + u;
    EXPECT_EQ(CQVMessungTestPeer::Slot(100 + u), nullptr);
  }
}

// ---- Bad input ---------------------------------------------------------------

const std::string kAggregatedInvalid = "CQVMess::~CQVMess() -> Invalid StopWatch-Handle (== 0) !!!\r\n";
const QVWCHAR kOuter[] = QV_T("Outer");
const QVWCHAR kPart[] = QV_T("part");

// Distinct name strings that stay put: records belong to pairs of addresses.
const QVWCHAR* NameNumber(uint32_t i) {
  // Number i always gets the same address, so asking again gives the same pair. Numbers 0 to 599
  // are distinct, and 600 would reuse the storage of 0. For 123 the text is "pair123", and the
  // eighth unit is the terminator.
  static QVWCHAR names[600][8];
  QVWCHAR* name = names[i % 600];
  const char digits[] = "pair";
  for (int k = 0; k < 4; ++k) name[k] = static_cast<QVWCHAR>(digits[k]);
  name[4] = static_cast<QVWCHAR>('0' + i / 100 % 10);
  name[5] = static_cast<QVWCHAR>('0' + i / 10 % 10);
  name[6] = static_cast<QVWCHAR>('0' + i % 10);
  name[7] = 0;
  return name;
}

// kUser, kLevel, kSilentLevel and capture come from this base class, not from AggregatedTimerTest,
// whose values apply to its own tests alone.
class AggregatedTimerBadInput : public orbotest::BadInputTest {};

// Channel not active at construction: no effect, nothing printed.
TEST_F(AggregatedTimerBadInput, AnInactiveChannelAtConstructionHasNoEffect) {
  { CQVMess silent(kUser, kSilentLevel, kOuter, kPart); }
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

// No stopwatch: the invalid-handle line on 0/6, nothing recorded, the depth stays.
TEST_F(AggregatedTimerBadInput, WithoutAStopWatchTheInvalidHandleLineComesAndTheDepthStays) {
  {
    // Declared before the timer and therefore destroyed after it, so no stopwatch is free for the
    // whole life of the timer.
    orbotest::AllStopWatchesTaken taken;
    CQVMess timer(kUser, kLevel, kOuter, kPart);
  }
  const std::vector<orbotest::ChannelLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].user, 0u);
  EXPECT_EQ(lines[0].level, 6u);
  EXPECT_EQ(lines[0].text, kAggregatedInvalid);
  const CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
  ASSERT_NE(table, nullptr) << "neither reported nor released";
  EXPECT_EQ(table->m_lDepth, 1);
  // The depth of 1 comes from the start alone; without a measured time there was nothing to
  // record.
  EXPECT_EQ(table->m_ulUsed, 0u);
  // Later timers of the user add records but print no report.
  { CQVMess later(kUser, kLevel, kOuter, kPart); }
  EXPECT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(table->m_ulUsed, 1u);
}

// Full table: a new pair records nothing, the depth still falls and the report comes.
TEST_F(AggregatedTimerBadInput, AFullTableRecordsNoNewPairButTheReportComes) {
  {
    CQVMess outer(kUser, kLevel, kOuter, kPart);
    for (uint32_t i = 0; i < CQVMessung::kMaxUsed; ++i) CQVMess inner(kUser, kLevel, NameNumber(i), kPart);
    const CQVMessung* table = CQVMessungTestPeer::Slot(kUser);
    // An assertion, because the next timer tests the full table only if every one of these
    // distinct pairs got its record.
    ASSERT_EQ(table->m_ulUsed, CQVMessung::kMaxUsed);
    { CQVMess extra(kUser, kLevel, NameNumber(500), kPart); }
    EXPECT_EQ(table->m_ulUsed, CQVMessung::kMaxUsed);
    // The extra timer raised the depth to 2, and its stop lowered it again although it found no
    // room. If it had not, the outer stop would not reach 0 and the report would be missing.
    EXPECT_EQ(table->m_lDepth, 1);
  }
  // Header, the summary of the last record made, and 198 detail lines;
  // the outer pair has no record and shows nowhere.
  const std::vector<std::string> texts = capture.Texts();
  ASSERT_EQ(texts.size(), 1u + CQVMessung::kMaxUsed);
  EXPECT_EQ(texts[1].find("Outer"), std::string::npos);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

// Start without memory for the timer: null, and Stop accepts null.
TEST_F(AggregatedTimerBadInput, StartWithoutMemoryGivesNullAndStopAcceptsNull) {
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  CQVMess* timer = CQVMess::Start(kUser, kLevel, kOuter, kPart);
  EXPECT_EQ(timer, nullptr);
  EXPECT_EQ(CQVMess::Stop(timer), nullptr);
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(StartCQVMess(kUser, kLevel, kOuter, kPart), nullptr);
  EXPECT_EQ(StopCQVMess(nullptr), 0);
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

// The report raises an exception: swallowed, the table released, the stop completes.
TEST_F(AggregatedTimerBadInput, AnExceptionFromTheReportIsSwallowedAndTheTableReleased) {
  capture.ThrowOnCall(2);
  CQVMess* timer = CQVMess::Start(kUser, kLevel, kOuter, kPart);
  ASSERT_NE(timer, nullptr);
  // The inner check runs inside the no-throw check, so both the absence of an exception and the
  // null result are tested on a single call of Stop.
  EXPECT_NO_THROW(EXPECT_EQ(CQVMess::Stop(timer), nullptr));
  EXPECT_EQ(capture.Texts().size(), 1u) << "the header got out, the summary threw";
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
}

// No memory for a new table: GetMessObject gives null and the timer stays inert.
TEST_F(AggregatedTimerBadInput, NoMemoryForANewTableLeavesTheTimerInert) {
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  EXPECT_EQ(CQVMessung::GetMessObject(kUser), nullptr);
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  // The direct call above used up the armed fault, and it left no table behind, so the timer has
  // to ask for one itself and meets the failure anew.
  qvp::testonly::FailNthCall(qvp::testonly::Fault::GlobalAllocate, 1);
  { CQVMess timer(kUser, kLevel, kOuter, kPart); }
  EXPECT_EQ(CQVMessungTestPeer::Slot(kUser), nullptr);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
