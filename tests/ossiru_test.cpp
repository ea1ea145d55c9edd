// OssirU: switching pairs, OSSIRU_ACTIVE, and whole texts handed to the sink.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <OrboDaredi/OssirU.h>
#include "siblings/OssirU/ActiveList.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/SystemPeers.h"

namespace ossiru {
// Tests the OssirU channel: parsing lists of user and level ranges, switching pairs, and
// delivering formatted texts to a sink. Switches and sink belong to the whole process, so the
// switch tests turn off what they turned on, and the print tests put the default sink back before
// their own goes away. What happens at load and at exit is tested by running this program again
// with a variable set that lets one probe test run. This comparison sits in the namespace of
// PairRange so that std::vector's own comparison finds it by argument-dependent lookup.
bool operator==(const PairRange& a, const PairRange& b) {
  return a.userFirst == b.userFirst && a.userLast == b.userLast && a.levelFirst == b.levelFirst &&
         a.levelLast == b.levelLast;
}
}  // namespace ossiru

namespace {

using orbotest::ChannelCapture;

// Expected ranges and rejected items stand in the order of the text. An item ends up in one of the
// two lists, or in neither when it is empty, as between the two commas of
// "0:0,,4294967295:4294967295".
struct ParseCase {
  const char* text;
  std::vector<ossiru::PairRange> ranges;
  std::vector<std::string> rejected;
};


// Numbers span the full 32 bits: 4294967295 is taken, while 4294967296 is rejected rather than
// wrapped to 0. A star equals the range from 0 to UINT32_MAX, a space after a comma is skipped,
// and a bad item leaves its neighbours valid.
TEST(OssirUActiveListTest, ParsesNumbersRangesAndStarsAndRejectsTheRest) {
  const uint32_t all = UINT32_MAX;
  const std::vector<ParseCase> cases = {
      {"", {}, {}},
      {"1:2", {{1, 1, 2, 2}}, {}},
      {"*:*", {{0, all, 0, all}}, {}},
      {"3-5:1, 7:*", {{3, 5, 1, 1}, {7, 7, 0, all}}, {}},
      {"0:0,,4294967295:4294967295", {{0, 0, 0, 0}, {all, all, all, all}}, {}},
      {"1", {}, {"1"}},
      {"1:2:3", {}, {"1:2:3"}},
      {"a:1,2:b", {}, {"a:1", "2:b"}},
      {"5-3:1", {}, {"5-3:1"}},
      {"1:,:1", {}, {"1:", ":1"}},
      {"4294967296:1", {}, {"4294967296:1"}},
      {"-1:2,1-:2", {}, {"-1:2", "1-:2"}},
      {"2:3,bogus,4:5", {{2, 2, 3, 3}, {4, 4, 5, 5}}, {"bogus"}},
  };
  for (const ParseCase& c : cases) {
    std::vector<ossiru::PairRange> ranges;
    std::vector<std::string> rejected;
    ossiru::ParseActiveList(c.text, ranges, rejected);
    EXPECT_TRUE(ranges == c.ranges) << c.text;
    EXPECT_EQ(rejected, c.rejected) << c.text;
  }
}

// The neighbours 41:3 and 42:2 differ from the switched pair in one number each, so a switch that
// ignored level or user would show.
TEST(OssirUSwitchTest, PairsStartOffAndSwitchOneAtATime) {
  EXPECT_EQ(Is_wPrintf_User_Level_Active(41, 2), 0);
  OssirU_SetActive(41, 2, 1);
  EXPECT_NE(Is_wPrintf_User_Level_Active(41, 2), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(41, 3), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(42, 2), 0);
  OssirU_SetActive(41, 2, 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(41, 2), 0);
}

// The last call that covers a pair decides. Switching off 100000:77 cuts one pair out of the wide
// range and leaves 100000:78 on; 90000:0 is the range's lowest corner and shows that its bounds
// are inclusive.
TEST(OssirUSwitchTest, PairsBeyondTheFastTableFollowTheLatestRange) {
  EXPECT_EQ(Is_wPrintf_User_Level_Active(100000, 77), 0);
  EXPECT_EQ(OssirU_SetActiveRange(90000, 200000, 0, UINT32_MAX, 1), 1);
  EXPECT_NE(Is_wPrintf_User_Level_Active(100000, 77), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(90000, 0), 0);
  OssirU_SetActive(100000, 77, 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(100000, 77), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(100000, 78), 0);
  OssirU_SetActiveRange(90000, 200000, 0, UINT32_MAX, 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(100000, 78), 0);
}

// Users 3 and 4 repeat the same steps as 5000 and 5001, so both ways of looking up a pair must
// give the same answers. The closing range call covers all of them and leaves level 5 off for
// later tests.
TEST(OssirUSwitchTest, AWideRangeAndALaterSinglePairAgreeInsideAndOutsideTheTable) {
  OssirU_SetActiveRange(0, UINT32_MAX, 5, 5, 1);
  OssirU_SetActive(3, 5, 0);
  OssirU_SetActive(5000, 5, 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(3, 5), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(5000, 5), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(4, 5), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(5001, 5), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(4, 6), 0);
  OssirU_SetActiveRange(0, UINT32_MAX, 5, 5, 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(4, 5), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(5001, 5), 0);
}

// The first call has its users reversed, the second its levels. Had the bounds been swapped
// instead of refused, 4:0 and 5:1 would now be on.
TEST(OssirUSwitchTest, AnEmptyRangeIsRefused) {
  EXPECT_EQ(OssirU_SetActiveRange(5, 4, 0, 0, 1), 0);
  EXPECT_EQ(OssirU_SetActiveRange(4, 5, 2, 1, 1), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(4, 0), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(5, 1), 0);
}

// No pair is switched on here, yet both texts arrive: wPrintf does not consult the switches, which
// callers query for themselves.
TEST(OssirUPrintTest, EveryCallReachesTheSinkOnceWithItsPair) {
  ChannelCapture capture;
  wPrintf(3, 9, QV_T("%s=%d|%08X|%9.3lf\r\n"), QV_T("value"), -12, 0xBEEFu, 1.5);
  wPrintf(4, 1, QV_T("plain"));
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].user, 3u);
  EXPECT_EQ(lines[0].level, 9u);
  EXPECT_EQ(lines[0].text, "value=-12|0000BEEF|    1.500\r\n");
  EXPECT_EQ(lines[1].text, "plain");
}

TEST(OssirUPrintTest, LongTextsAreNeverCut) {
  ChannelCapture capture;
  std::basic_string<QVWCHAR> big(100000, QV_T('x'));
  wPrintf(1, 1, QV_T("<%s>"), big.c_str());
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "<" + std::string(100000, 'x') + ">");
}

TEST(OssirUPrintTest, TextsAroundTheStackBufferArriveWholeAndOnce) {
  // Up to 511 code units stay on the stack; one more moves the text to the
  // heap, by one piece or by a literal run, a fill or a number at the edge.
  ChannelCapture capture;
  std::vector<std::string> expected;
  // The sizes step across 511 one by one and then across 1024, so that both an exact fit and an
  // overrun by one unit occur.
  for (std::size_t n : {0u, 1u, 509u, 510u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 4000u}) {
    const std::basic_string<QVWCHAR> text(n, QV_T('a'));
    wPrintf(1, 1, QV_T("%s"), text.c_str());
    expected.push_back(std::string(n, 'a'));
    // The width of 600 makes 599 spaces and a 7, so this text outgrows the stack buffer even when
    // n is 0. With n at 509 to 511 the literal run is what crosses the edge.
    wPrintf(1, 1, QV_T("%s|literal run|%*d|%9.3lf"), text.c_str(), 600, 7, 2.5);
    expected.push_back(std::string(n, 'a') + "|literal run|" + std::string(599, ' ') + "7|    2.500");
  }
  EXPECT_EQ(capture.Texts(), expected);
}

TEST(OssirUPrintTest, RestoringTheDefaultSinkStopsTheOldOne) {
  // Lives outside the block because the texts must be copied out before capture is destroyed.
  std::vector<std::string> seen;
  {
    ChannelCapture capture;
    wPrintf(1, 1, QV_T("seen"));
    seen = capture.Texts();
  }
  EXPECT_EQ(seen, std::vector<std::string>{"seen"});
  // capture is gone and the default sink is back: this must not reach it.
  wPrintf(1, 1, QV_T("%s"), QV_T(""));
}

TEST(OssirUPrintTest, ConcurrentCallsDeliverWholeTexts) {
  ChannelCapture capture;
  constexpr int kThreads = 8;
  constexpr int kCalls = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kCalls; ++i) wPrintf(1, 1, QV_T("thread %d call %d of a longer line\r\n"), t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kCalls));
  // Thread and call number make each text unique, so 4000 texts that are all distinct mean that
  // none was lost and none came twice.
  std::set<std::string> distinct(texts.begin(), texts.end());
  EXPECT_EQ(distinct.size(), texts.size());
  for (const auto& text : texts) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d call %d of a longer line\r\n", &t, &i), 2) << text;
  }
}

// A sink that holds its first text until the test lets it go, and notes on
// which thread each text arrived.
struct HoldingSink {
  // Set from inside the sink once the first text is noted; the test waits for it so that its own
  // text surely meets a busy sink.
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::vector<std::pair<std::string, std::thread::id>> seen;  // only the thread in the sink writes
  static void Sink(void* context, uint32_t, uint32_t, const QVWCHAR* text) {
    auto* self = static_cast<HoldingSink*>(context);
    self->seen.emplace_back(orbotest::Utf8(text), std::this_thread::get_id());
    // Just the first text is held. Later ones return at once, so the thread in the sink can hand
    // them over without another wait.
    if (self->seen.size() != 1) return;
    self->entered = true;
    // Bounded: a channel that waited for this sink would stall the test, not hang it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!self->released && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  }
};

// The first thread is held inside the sink while this one prints "second". That call must return
// without delivering; after the release, the first thread passes on both texts before its own
// wPrintf returns, so join is enough to make seen complete.
TEST(OssirUPrintTest, ATextThatMeetsABusySinkIsHandedOverByTheThreadInIt) {
  HoldingSink holding;
  OssirU_SetSink(&HoldingSink::Sink, &holding);
  std::thread::id inSink;
  std::thread first([&] {
    inSink = std::this_thread::get_id();
    wPrintf(1, 1, QV_T("first"));
  });
  while (!holding.entered) std::this_thread::yield();
  const auto before = std::chrono::steady_clock::now();
  wPrintf(1, 1, QV_T("second"));
  const auto waited = std::chrono::steady_clock::now() - before;
  holding.released = true;
  first.join();
  // The channel holds a pointer to the local holding, so the sink must be replaced before this
  // function returns.
  OssirU_SetSink(nullptr, nullptr);
  // The sink gives up after 5 seconds, so a wPrintf that waited for it would take longer than this
  // limit of 4 and fail here.
  EXPECT_LT(waited, std::chrono::seconds(4)) << "wPrintf waited for the sink of another thread";
  ASSERT_EQ(holding.seen.size(), 2u);
  EXPECT_EQ(holding.seen[0].first, "first");
  EXPECT_EQ(holding.seen[1].first, "second");
  EXPECT_EQ(holding.seen[1].second, inSink) << "handed over by the thread that was in the sink";
}

// A text that the queue cannot take (here: longer than all the room it
// has; the same path serves a queue that is full or memory that runs out)
// is not given up while the sink makes progress again: its caller waits and
// hands it over itself, and nothing is thrown at it.
TEST(OssirUPrintTest, ATextThatCannotBeQueuedIsDeliveredByWaiting) {
  HoldingSink holding;
  OssirU_SetSink(&HoldingSink::Sink, &holding);
  std::thread first([&] { wPrintf(1, 1, QV_T("first")); });
  while (!holding.entered) std::this_thread::yield();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holding.released = true;
  });
  const std::basic_string<QVWCHAR> huge(5u << 20, QV_T('h'));  // 10 MiB of text
  EXPECT_NO_THROW(wPrintf(1, 1, QV_T("%s"), huge.c_str()));
  const std::thread::id me = std::this_thread::get_id();
  release.join();
  first.join();
  OssirU_SetSink(nullptr, nullptr);
  ASSERT_EQ(holding.seen.size(), 2u);
  EXPECT_EQ(holding.seen[1].first.size(), huge.size()) << "the whole text";
  EXPECT_EQ(holding.seen[1].second, me) << "handed over by its own caller, after waiting";
}

// Global because NestingSink is installed with a null context and has no other place to keep its
// notes.
std::vector<std::string> g_nestedSeen;

// User 5 marks the outer text; the nested one is printed as user 6 and returns early, which ends
// the recursion. The note after the inner wPrintf proves that the nested text was delivered during
// that call and not after the outer one.
void NestingSink(void*, uint32_t user, uint32_t, const QVWCHAR* text) {
  g_nestedSeen.push_back(orbotest::Utf8(text));
  if (user != 5) return;
  wPrintf(6, 1, QV_T("nested"));
  g_nestedSeen.push_back("back in the outer call");
  OssirU_SetSink(nullptr, nullptr);  // from inside a sink: no wait for itself
}

TEST(OssirUPrintTest, ASinkMayPrintAtOnceAndReplaceTheSink) {
  g_nestedSeen.clear();
  OssirU_SetSink(&NestingSink, nullptr);
  wPrintf(5, 1, QV_T("outer"));
  wPrintf(7, 1, QV_T("%s"), QV_T(""));  // to the default sink
  EXPECT_EQ(g_nestedSeen, (std::vector<std::string>{"outer", "nested", "back in the outer call"}));
}

// Runs in a child process started with OSSIRU_ACTIVE set (see below).
TEST(OssirUEnvironmentProbe, PairsNamedAtLoadAreOn) {
  if (std::getenv("ORBO_OSSIRU_PROBE") == nullptr) GTEST_SKIP() << "only in the child process";
  // 3:4 names a single pair, whereas 10-12:* covers user 11 at whatever level. Both hold although
  // the same list contains malformed items.
  EXPECT_NE(Is_wPrintf_User_Level_Active(3, 4), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(3, 5), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(11, 0), 0);
  EXPECT_NE(Is_wPrintf_User_Level_Active(11, 123456), 0);
  EXPECT_EQ(Is_wPrintf_User_Level_Active(13, 0), 0);
}

// The list is read when the library loads, too early for this process to set it, so a child is
// started with the variable in place.
TEST(OssirUEnvironmentTest, OssirUActiveIsReadAtLoadAndMalformedItemsAreNamed) {
  std::string output;
  const int status = orbotest::RunThisProgram(
      {{"ORBO_OSSIRU_PROBE", "1"}, {"OSSIRU_ACTIVE", "3:4,10-12:*,bogus,7:x"}},
      {"--gtest_filter=OssirUEnvironmentProbe.*"}, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("malformed OSSIRU_ACTIVE item \"bogus\""), std::string::npos) << output;
  EXPECT_NE(output.find("malformed OSSIRU_ACTIVE item \"7:x\""), std::string::npos) << output;
  // A skipped test does not count as passed, so this line proves that the probe really ran in the
  // child.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs in a child process (see below): a query made at exit, after OssirU's
// own static objects are gone, still walks live rules.
void QueryLate() {
  // No assertion can report this late, so the parent process reads the answer from the printed
  // line.
  std::printf("late query: %d\n", Is_wPrintf_User_Level_Active(5000, 1));
  std::fflush(stdout);
}

TEST(OssirUExitProbe, AQueryAtExitFindsTheRules) {
  if (std::getenv("ORBO_OSSIRU_EXIT_PROBE") == nullptr) GTEST_SKIP() << "only in the child process";
  // Registered before OssirU's first rule exists, so it runs after
  // everything that OssirU registers for exit.
  ASSERT_EQ(std::atexit(QueryLate), 0);
  // The rule is left on deliberately, since QueryLate must still find it at exit and print 1.
  ASSERT_EQ(OssirU_SetActiveRange(5000, 5000, 1, 1, 1), 1);
  EXPECT_NE(Is_wPrintf_User_Level_Active(5000, 1), 0);
}

TEST(OssirUExitTest, TheRulesOutliveTheLibrarysStaticObjects) {
  std::string output;
  const int status =
      orbotest::RunThisProgram({{"ORBO_OSSIRU_EXIT_PROBE", "1"}}, {"--gtest_filter=OssirUExitProbe.*"}, output);
  // The status matters beside the text: a crash during exit would show here even after the line
  // was printed.
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("late query: 1"), std::string::npos) << output;
}

}  // namespace
