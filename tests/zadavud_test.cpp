// zadavud: the re-entrant critical section, the scoped lock and the stopwatches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <OrboDaredi/zadavud.h>

namespace {

TEST(CCritSecTest, TheHolderMayTakeItAgain) {
  CCritSec section;
  CLock outer(section);
  CLock inner(section);  // would deadlock if the section were not re-entrant
  SUCCEED();
}

// Eight threads add 10000 each, so the sum is 80000 only if no increment is lost. Each pass takes
// the section twice, which also tests nested holds under contention.
TEST(CCritSecTest, ExcludesOtherThreads) {
  CCritSec section;
  long counter = 0;  // plain on purpose: only the lock keeps the threads apart
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CLock hold(section);
        CLock again(section);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

TEST(CCritSecTest, ScopedLockReleasesWhenAnExceptionLeaves) {
  CCritSec section;
  try {
    CLock hold(section);
    throw std::runtime_error("leave the guarded block");
  } catch (const std::runtime_error&) {
  }
  // Another thread can take the section now; a leaked hold would hang here.
  std::thread other([&] { CLock hold(section); });
  other.join();
  SUCCEED();
}

class StopWatchTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early. The supply of handles is limited, and a leaked one
  // would make the test that opens them all come up short.
  void TearDown() override {
    for (uint32_t h : held) CloseStopWatch(h);
  }
  std::vector<uint32_t> held;
};

TEST_F(StopWatchTest, MeasuresMonotonicMillisecondsFromModeOne) {
  const uint32_t h = OpenStopWatch();
  ASSERT_NE(h, 0u);
  held.push_back(h);
  EXPECT_EQ(StopWatch(h, 2), 0.0) << "no measurement before mode 1";
  EXPECT_EQ(StopWatch(h, 1), 0.0);
  const double first = StopWatch(h, 2);
  const double second = StopWatch(h, 2);
  EXPECT_GE(first, 0.0);
  EXPECT_GE(second, first);
}

TEST_F(StopWatchTest, UnknownHandlesAndModesGiveZeroAndChangeNothing) {
  const uint32_t h = OpenStopWatch();
  ASSERT_NE(h, 0u);
  held.push_back(h);
  StopWatch(h, 1);
  EXPECT_EQ(StopWatch(0, 1), 0.0);
  // Handles run from 1 to ZADAVUD_STOPWATCH_COUNT, so this is the first value past the end.
  EXPECT_EQ(StopWatch(ZADAVUD_STOPWATCH_COUNT + 1, 2), 0.0);
  EXPECT_EQ(StopWatch(h, 0), 0.0);
  EXPECT_EQ(StopWatch(h, 3), 0.0);
  CloseStopWatch(0);
  CloseStopWatch(ZADAVUD_STOPWATCH_COUNT + 7);
  EXPECT_GE(StopWatch(h, 2), 0.0);
  CloseStopWatch(h);
  // The handle is already closed; emptying the list keeps TearDown from closing it a second time.
  held.clear();
  EXPECT_EQ(StopWatch(h, 2), 0.0) << "a closed handle is not open";
}

TEST_F(StopWatchTest, GivesZeroOnceEveryHandleIsOpenAndReusesAClosedOne) {
  for (uint32_t h = OpenStopWatch(); h != 0; h = OpenStopWatch()) held.push_back(h);
  ASSERT_EQ(held.size(), ZADAVUD_STOPWATCH_COUNT);
  std::set<uint32_t> distinct(held.begin(), held.end());
  EXPECT_EQ(distinct.size(), held.size());
  // With as many distinct handles as the count, a lowest of 1 and a highest equal to the count,
  // the handles are exactly 1 to the count, without gaps.
  EXPECT_EQ(*distinct.begin(), 1u);
  EXPECT_EQ(*distinct.rbegin(), ZADAVUD_STOPWATCH_COUNT);
  // Every other handle stays open, so the next open can only return this one.
  const uint32_t freed = held[17];
  CloseStopWatch(freed);
  held.erase(held.begin() + 17);
  const uint32_t again = OpenStopWatch();
  EXPECT_EQ(again, freed);
  held.push_back(again);
}

TEST(StopWatchConcurrencyTest, HandlesOpenAtOnceAreNeverShared) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  // Indexed by the handle itself, hence one extra slot; slot 0 stays unused because 0 means no
  // handle.
  std::atomic<int> owners[ZADAVUD_STOPWATCH_COUNT + 1] = {};
  std::atomic<bool> clash{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const uint32_t h = OpenStopWatch();
        if (h == 0) continue;
        // fetch_add returns the previous number of owners; anything but 0 means another thread
        // holds the same handle now.
        if (owners[h].fetch_add(1) != 0) clash = true;
        StopWatch(h, 1);
        StopWatch(h, 2);
        // Must come before the close: once closed, the handle may go to another thread, which
        // would find a count of 1 and report a false clash.
        owners[h].fetch_sub(1);
        CloseStopWatch(h);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(clash.load());
}

}  // namespace
