// Concurrency stress, bounded in count and time: aggregated timers from many
// threads on many users (reports printing while other threads start and
// stop), step timers with one thread per user, guarded blocks from many
// threads, wPrintf texts arriving whole, and the stateless routines from
// many threads at once. Run under ThreadSanitizer in the tsan lane.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/CQVGallog.h>
#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVSrcList.h>
#include <OrboDaredi/OssirU.h>
#include <OrboDaredi/QVDisplayVector.h>
#include <OrboDaredi/QVGetCRC1615.h>
#include <OrboDaredi/QVMultiString.h>
#include <OrboDaredi/QVSampleConvert.h>
#include "platform/Platform.h"
#include "tests/support/ChannelCapture.h"
#include "tests/support/TestPeers.h"

namespace {

using orbotest::ChannelCapture;
using orbotest::ChannelLine;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;
constexpr uint32_t kLevel = 5;
// Each test stops early, with what it has done checked all the same, when
// this much time has passed (sanitizers make everything slower).
constexpr auto kTimeBudget = std::chrono::seconds(20);

// Starts every thread of a test at once and waits for all of them.
template <typename Body>
void RunThreads(int count, Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&go, &body, t] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      body(t);
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ---- Aggregated timers ----------------------------------------------------------

// The names of the pairs; each thread uses them all, so pairs are shared.
const QVWCHAR* const kNames1[] = {QV_T("Load"), QV_T("Parse"), QV_T("Render"), QV_T("Mix")};
const QVWCHAR* const kNames2[] = {QV_T("frame"), QV_T("block")};
const char* const kNames1Text[] = {"Load", "Parse", "Render", "Mix"};
const char* const kNames2Text[] = {"frame", "block"};

// Users 40 to 47 belong to one thread each; user 48 is shared by all.
constexpr uint32_t kOwnUser = 40;
constexpr uint32_t kSharedUser = 48;

TEST(StressAggregatedTimers, ManyThreadsManyUsersReportsStayWholeAndEveryStopCounts) {
  ChannelCapture capture;
  for (uint32_t u = kOwnUser; u <= kSharedUser; ++u) capture.Activate(u, kLevel);
  constexpr int kRounds = 2000;
  // stops[user][pair index] counted by the threads themselves.
  std::mutex countLock;
  std::map<std::pair<uint32_t, std::string>, uint64_t> stops;
  const Clock::time_point deadline = Clock::now() + kTimeBudget;

  RunThreads(kThreads, [&](int t) {
    std::mt19937 random(static_cast<uint32_t>(t) * 7919u + 1u);
    std::map<std::pair<uint32_t, std::string>, uint64_t> mine;
    const uint32_t own = kOwnUser + static_cast<uint32_t>(t);
    for (int round = 0; round < kRounds && Clock::now() < deadline; ++round) {
      const uint32_t user = random() % 3 == 0 ? kSharedUser : own;
      const std::size_t outer1 = random() % 4, outer2 = random() % 2;
      {
        CQVMess outer(user, kLevel, kNames1[outer1], kNames2[outer2]);
        const int inner = static_cast<int>(random() % 4);
        for (int i = 0; i < inner; ++i) {
          const std::size_t n1 = random() % 4, n2 = random() % 2;
          CQVMess* timer = CQVMess::Start(user, kLevel, kNames1[n1], kNames2[n2]);
          if (random() % 2 == 0) std::this_thread::yield();
          CQVMess::Stop(timer);
          ++mine[{user, std::string(kNames1Text[n1]) + "/" + kNames2Text[n2]}];
        }
      }
      ++mine[{user, std::string(kNames1Text[outer1]) + "/" + kNames2Text[outer2]}];
    }
    std::lock_guard<std::mutex> hold(countLock);
    for (const auto& entry : mine) stops[entry.first] += entry.second;
  });

  // Every table was reported and released.
  for (uint32_t u = kOwnUser; u <= kSharedUser; ++u) EXPECT_EQ(CQVMessungTestPeer::Slot(u), nullptr) << u;

  // The lines of one report come out together: a report is printed under the
  // registry lock. Every report's lines are on its user; the counts of all
  // reports add up to the stops of every pair.
  const std::vector<ChannelLine> lines = capture.Lines();
  std::map<std::pair<uint32_t, std::string>, uint64_t> reported;
  std::size_t reports = 0;
  uint32_t reportUser = 0;
  bool inReport = false;
  for (const ChannelLine& line : lines) {
    ASSERT_EQ(line.level, kLevel);
    if (line.text.compare(0, 8, "CQVMess-") == 0) {
      ++reports;
      reportUser = line.user;
      inReport = true;
      continue;
    }
    ASSERT_TRUE(inReport) << "a report line without its header: " << line.text;
    ASSERT_EQ(line.user, reportUser) << "lines of two reports interleaved: " << line.text;
    ASSERT_GE(line.text.size(), 81u) << line.text;
    const bool detail = line.text.compare(0, 2, "  ") == 0;
    const std::string name1 = Trim(line.text.substr(detail ? 2 : 0, detail ? 40 : 42));
    const std::string name2 = Trim(line.text.substr(45, 30));
    const uint64_t count = std::stoull(line.text.substr(76, 5));
    reported[{line.user, name1 + "/" + name2}] += count;
  }
  EXPECT_GT(reports, 0u);
  EXPECT_EQ(reported, stops) << "every stop counted once, in some report of its user";
}

// ---- Step timers ------------------------------------------------------------------

const QVWCHAR* const kStepNames[] = {QV_T("Open::file"), QV_T("Decode::frame"), QV_T("Scale"), QV_T("Write::out")};

// Runs a random tree of steps below the current one and appends the lines
// that its report must show (in pre-order) to `expected`, as (depth, name).
void RunSteps(std::mt19937& random, uint32_t user, int depth, std::vector<std::pair<int, std::size_t>>& expected) {
  const std::size_t name = random() % 4;
  expected.emplace_back(depth, name);
  CQVMessStep step(user, kLevel, kStepNames[name], nullptr, static_cast<uint32_t>(depth));
  if (depth < 4) {
    const int children = static_cast<int>(random() % 3);
    for (int c = 0; c < children; ++c) RunSteps(random, user, depth + 1, expected);
  }
}

// The text that follows the time column for one step, as the report lays it out.
std::string StepText(int depth, std::size_t name) {
  static const char* const kLeft[] = {"Open", "Decode", "Scale", "Write"};
  static const char* const kRight[] = {"file", "frame", "", "out"};
  const bool split = name != 2;
  std::string left = std::string(static_cast<std::size_t>(depth), ' ') + kLeft[name];
  if (split) left += "[" + std::to_string(depth) + "]";
  if (left.size() < 40) left += std::string(40 - left.size(), ' ');
  return left + "| " + std::string(static_cast<std::size_t>(depth), ' ') + kRight[name] + "\r\n";
}

TEST(StressStepTimers, OneThreadPerUserEachTreeIntactAndInOrder) {
  ChannelCapture capture;
  constexpr uint32_t kFirstUser = 60;
  for (int t = 0; t < kThreads; ++t) capture.Activate(kFirstUser + static_cast<uint32_t>(t), kLevel);
  constexpr int kTrees = 300;
  std::vector<std::vector<std::pair<int, std::size_t>>> expected(kThreads);
  const Clock::time_point deadline = Clock::now() + kTimeBudget;

  RunThreads(kThreads, [&](int t) {
    std::mt19937 random(static_cast<uint32_t>(t) + 17u);
    const uint32_t user = kFirstUser + static_cast<uint32_t>(t);
    for (int tree = 0; tree < kTrees && Clock::now() < deadline; ++tree) RunSteps(random, user, 0, expected[t]);
  });

  std::vector<std::vector<std::string>> got(kThreads);
  for (const ChannelLine& line : capture.Lines()) {
    ASSERT_GE(line.user, kFirstUser);
    ASSERT_LT(line.user, kFirstUser + kThreads);
    // "%2d | %9.3lf | " comes before the text: find it after the second bar.
    const std::size_t bar = line.text.find(" | ", line.text.find(" | ") + 3);
    ASSERT_NE(bar, std::string::npos) << line.text;
    got[line.user - kFirstUser].push_back(line.text.substr(0, 2) + line.text.substr(bar + 3));
  }
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(CQVMessStepsTestPeer::Slot(kFirstUser + static_cast<uint32_t>(t)), nullptr);
    ASSERT_EQ(got[t].size(), expected[t].size());
    for (std::size_t i = 0; i < got[t].size(); ++i) {
      const int depth = expected[t][i].first;
      std::string number = std::to_string(depth);
      if (number.size() < 2) number = " " + number;
      ASSERT_EQ(got[t][i], number + StepText(depth, expected[t][i].second)) << "line " << i;
    }
  }
}

// ---- Pairs switched while timers run -----------------------------------------

TEST(StressChannelSwitches, PairsSwitchedOnAndOffWhileTimersRun) {
  ChannelCapture capture;
  // Aggregated timers on four users shared by all threads; step timers on
  // one user per thread.
  constexpr uint32_t kSharedFirst = 80;
  constexpr uint32_t kShared = 4;
  constexpr uint32_t kStepFirst = 90;
  for (uint32_t u = kSharedFirst; u < kSharedFirst + kShared; ++u) capture.Activate(u, kLevel);
  for (int t = 0; t < kThreads; ++t) capture.Activate(kStepFirst + static_cast<uint32_t>(t), kLevel);
  std::atomic<bool> done{false};
  const Clock::time_point deadline = Clock::now() + kTimeBudget;

  // One thread flips the pairs while the others time sections on them: a
  // timer made while its pair is off stays inert, one made while it is on
  // runs to its stop whatever happens to the pair meanwhile.
  std::thread switcher([&] {
    std::mt19937 random(99u);
    while (!done.load(std::memory_order_acquire)) {
      const uint32_t user = random() % 2 == 0 ? kSharedFirst + random() % kShared
                                              : kStepFirst + random() % static_cast<uint32_t>(kThreads);
      OssirU_SetActive(user, kLevel, static_cast<int32_t>(random() % 2));
      std::this_thread::yield();
    }
  });
  RunThreads(kThreads, [&](int t) {
    std::mt19937 random(static_cast<uint32_t>(t) + 5u);
    const uint32_t stepUser = kStepFirst + static_cast<uint32_t>(t);
    for (int round = 0; round < 500 && Clock::now() < deadline; ++round) {
      const uint32_t user = kSharedFirst + random() % kShared;
      CQVMess outer(user, kLevel, kNames1[0], kNames2[0]);
      CQVMessStep step(stepUser, kLevel, kStepNames[0], nullptr);
      { CQVMessStep child(stepUser, kLevel, kStepNames[1], nullptr, 3); }
      CQVMess::Stop(CQVMess::Start(user, kLevel, kNames1[1], kNames2[1]));
    }
  });
  done.store(true, std::memory_order_release);
  switcher.join();
  for (uint32_t u = kSharedFirst; u < kSharedFirst + kShared; ++u) {
    EXPECT_EQ(CQVMessungTestPeer::Slot(u), nullptr) << "every table reported and released, user " << u;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(CQVMessStepsTestPeer::Slot(kStepFirst + static_cast<uint32_t>(t)), nullptr);
  for (const ChannelLine& line : capture.Lines()) EXPECT_EQ(line.level, kLevel);
}

// ---- Guarded blocks -------------------------------------------------------------

TEST(StressGuardedBlocks, ManyThreadsAllocateFillAndFreeWithoutOverlap) {
  const long before = qvp::testonly::LiveReservations();
  constexpr int kRounds = 1500;
  const uint32_t page = qvp::PageSize();
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  std::atomic<uint64_t> made{0};

  RunThreads(kThreads, [&](int t) {
    std::mt19937 random(static_cast<uint32_t>(t) * 31u + 3u);
    CQVGallog own;
    struct Live {
      unsigned char* block;
      uint32_t size;
      unsigned char mark;
    };
    std::vector<Live> live;
    for (int round = 0; round < kRounds && Clock::now() < deadline; ++round) {
      if (live.size() < 12 && (live.empty() || random() % 3 != 0)) {
        const uint32_t size = 1 + random() % (3 * page);
        void* block = random() % 2 == 0 ? GAllog(size) : own.GAllog(size);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
        const unsigned char mark = static_cast<unsigned char>(t * 16 + round % 16);
        auto* bytes = static_cast<unsigned char*>(block);
        ASSERT_EQ(bytes[0], 0) << "a new block reads as zeros";
        ASSERT_EQ(bytes[size - 1], 0);
        std::memset(bytes, mark, size);
        live.push_back({bytes, size, mark});
        made.fetch_add(1, std::memory_order_relaxed);
      } else {
        const std::size_t k = random() % live.size();
        const Live block = live[k];
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        // No other thread's block ever overlapped this one.
        for (uint32_t i = 0; i < block.size; i += 97) ASSERT_EQ(block.block[i], block.mark);
        ASSERT_EQ(block.block[block.size - 1], block.mark);
        // Freed by either form, whichever made it.
        if (random() % 2 == 0) {
          GFreeg(block.block);
        } else {
          own.GFreeg(block.block);
        }
      }
    }
    for (const Live& block : live) GFreeg(block.block);
  });

  EXPECT_GT(made.load(), 0u);
  EXPECT_EQ(qvp::testonly::LiveReservations(), before);
}

// ---- wPrintf --------------------------------------------------------------------

TEST(StressChannel, ConcurrentTextsArriveWholeAndInEachThreadsOrder) {
  ChannelCapture capture;
  constexpr uint32_t kUser = 70;
  constexpr int kTexts = 2000;
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  std::vector<int> sent(kThreads, 0);
  // A long run of the thread's own letter, so that a text cut or mixed with
  // another shows.
  std::vector<std::basic_string<QVWCHAR>> fill;
  for (int t = 0; t < kThreads; ++t) fill.emplace_back(150 + 10 * t, static_cast<QVWCHAR>('a' + t));

  RunThreads(kThreads, [&](int t) {
    int i = 0;
    for (; i < kTexts && Clock::now() < deadline; ++i) {
      wPrintf(kUser, static_cast<uint32_t>(t), QV_T("<%d:%05d:%s:%08X>\r\n"), t, i, fill[t].c_str(),
              static_cast<uint32_t>(i * 2654435761u));
    }
    sent[t] = i;
  });

  std::vector<int> next(kThreads, 0);
  for (const ChannelLine& line : capture.Lines()) {
    ASSERT_EQ(line.user, kUser);
    ASSERT_LT(line.level, static_cast<uint32_t>(kThreads));
    const int t = static_cast<int>(line.level);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<uint32_t>(next[t] * 2654435761u)));
    char head[32];
    std::snprintf(head, sizeof head, "<%d:%05d:", t, next[t]);
    const std::string want = head + std::string(fill[t].size(), static_cast<char>('a' + t)) + ":" + hex + ">\r\n";
    ASSERT_EQ(line.text, want) << "a whole text, in its thread's order";
    ++next[t];
  }
  EXPECT_EQ(next, sent) << "every text arrived once";
}

// Which producer a thread is, and how many texts it has printed: a text
// carries both, so that the order in which one thread printed its texts
// (those its sink prints on it included) can be checked where they arrive.
thread_local int t_producer = -1;
thread_local int t_printed = 0;

void PrintNumbered() {
  const int number = t_printed++;
  wPrintf(74, static_cast<uint32_t>(t_producer), QV_T("%d:%d\r\n"), t_producer, number);
}

// Checks that each producer's texts arrived in the order it printed them,
// each once, and counts those that reached the sink on another thread than
// their own (`handedOver`, told apart by the delivering thread's mark).
void ExpectEachProducersOrder(const std::vector<ChannelLine>& lines, const std::vector<int>& printed) {
  std::vector<int> next(printed.size(), 0);
  for (const ChannelLine& line : lines) {
    int producer = -1, number = -1;
    ASSERT_EQ(std::sscanf(line.text.c_str(), "%d:%d", &producer, &number), 2) << line.text;
    ASSERT_GE(producer, 0);
    ASSERT_LT(producer, static_cast<int>(printed.size()));
    ASSERT_EQ(number, next[producer]) << "producer " << producer << ": a text arrived out of its order";
    ++next[producer];
  }
  EXPECT_EQ(next, printed) << "every text arrived once";
}

// The sink prints a note of its own now and then, on whatever thread it
// runs: that thread's note must come after every text that thread printed
// before, also those still waiting for the sink.
TEST(StressChannel, TextsPrintedInASinkKeepTheirThreadsOrder) {
  ChannelCapture capture;
  constexpr int kTexts = 15000;
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  std::vector<int> printed(kThreads, 0);
  capture.SetHook([](const ChannelLine& line) {
    if (t_producer < 0 || line.text.size() < 2 || line.text[line.text.size() - 3] % 3 != 0) return;
    PrintNumbered();
  });
  RunThreads(kThreads, [&](int t) {
    t_producer = t;
    for (int i = 0; i < kTexts && Clock::now() < deadline; ++i) PrintNumbered();
    printed[t] = t_printed;
  });
  capture.SetHook(nullptr);
  ExpectEachProducersOrder(capture.Lines(), printed);
}

// Four producers that outrun a sink of 20 µs per text wait for it, as on a
// blocking channel, instead of leaving their texts to the thread in the
// sink: memory stays flat and no call delivers the others' backlog. (Left
// to another thread only when that one seems stuck, which a loaded machine
// can fake now and then.)
TEST(StressChannel, ProducersThatOutrunTheSinkAreSlowedToItsPace) {
  ChannelCapture capture;
  constexpr int kProducers = 4;
  constexpr int kTexts = 3000;
  std::atomic<int> handedOver{0};
  capture.SetHook([&](const ChannelLine& line) {
    int producer = -1;
    if (std::sscanf(line.text.c_str(), "%d:", &producer) == 1 && producer != t_producer) ++handedOver;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(20);
    while (Clock::now() < until) {
    }
  });
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  std::vector<int> printed(kProducers, 0);
  RunThreads(kProducers, [&](int t) {
    t_producer = t;
    t_printed = 0;
    for (int i = 0; i < kTexts && Clock::now() < deadline; ++i) PrintNumbered();
    printed[t] = t_printed;
  });
  capture.SetHook(nullptr);
  ExpectEachProducersOrder(capture.Lines(), printed);
  int total = 0;
  for (int n : printed) total += n;
  EXPECT_LT(handedOver.load(), total / 2) << "texts left to the thread in the sink instead of waiting for it";
}

// What a sink may do beyond printing on its own thread: hand the text to
// another thread and wait for it (as a synchronous window message does),
// while that thread prints, runs step timers, dumps a vector and shows a
// source list, and while a third thread prints aggregated reports.
TEST(StressChannel, SinkThatWaitsForAnotherThreadThatPrintsNeverDeadlocks) {
  ChannelCapture capture;
  constexpr uint32_t kReportUser = 75;
  constexpr uint32_t kSinkUser = 76;
  constexpr uint32_t kHelperUser = 77;
  constexpr int kRounds = 300;
  for (uint32_t user : {kReportUser, kSinkUser, kHelperUser}) capture.Activate(user, kLevel);
  CQVSrcList* list = CQVSrcList::Create();
  ASSERT_NE(list, nullptr);
  tagQVSrc source{};
  ASSERT_TRUE(list->AddSrc(&source));
  const uint32_t values[] = {4, 5, 6};

  // The helper thread does what the sink asks and says when it is done.
  std::mutex lock;
  std::condition_variable changed;
  int asked = 0, done = 0;
  bool stop = false;
  std::thread helper([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return stop || asked > done; });
      if (stop) return;
      hold.unlock();
      wPrintf(kHelperUser, kLevel, QV_T("helper\r\n"));
      { CQVMessStep step(kHelperUser, kLevel, QV_T("Helper::step"), nullptr); }
      QVDisplayVector(QV_T("helper dump"), kHelperUser, kLevel, values, 3, 2, 1);
      list->Display(kHelperUser, kLevel);
      hold.lock();
      ++done;
      changed.notify_all();
    }
  });
  capture.SetHook([&](const ChannelLine& line) {
    if (line.user != kSinkUser) return;
    std::unique_lock<std::mutex> hold(lock);
    const int mine = ++asked;
    changed.notify_all();
    if (!changed.wait_for(hold, kTimeBudget * 3, [&] { return done >= mine; })) {
      ADD_FAILURE() << "the sink still waits for the helper: a deadlock";
      std::fflush(nullptr);
      std::_Exit(1);  // the threads cannot be joined
    }
  });
  std::thread reporter([&] {
    for (int i = 0; i < kRounds; ++i) {
      CQVMess outer(kReportUser, kLevel, kNames1[0], kNames2[0]);
      CQVMess inner(kReportUser, kLevel, kNames1[1], kNames2[1]);
    }
  });
  for (int i = 0; i < kRounds; ++i) wPrintf(kSinkUser, kLevel, QV_T("S %d\r\n"), i);
  reporter.join();
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    changed.notify_all();
  }
  helper.join();
  capture.SetHook(nullptr);
  list->Destroy();

  int reports = 0, sinkTexts = 0, helperTexts = 0, steps = 0;
  for (const ChannelLine& line : capture.Lines()) {
    if (line.user == kReportUser && line.text.compare(0, 8, "CQVMess-") == 0) ++reports;
    if (line.user == kSinkUser) ++sinkTexts;
    if (line.user == kHelperUser && line.text == "helper\r\n") ++helperTexts;
    if (line.user == kHelperUser && line.text.find("| Helper") != std::string::npos) ++steps;
  }
  EXPECT_EQ(reports, kRounds);
  EXPECT_EQ(sinkTexts, kRounds);
  EXPECT_EQ(helperTexts, kRounds);
  EXPECT_EQ(steps, kRounds);
}

// Two threads, each holding what the other wants if the channel waited: R
// prints aggregated reports, which hold the registry lock while they print;
// S prints on a pair whose sink starts a timer (aggregated or step), a dump
// or the source list's display, which want that lock or the sink. Any cycle of waits would hang
// here at once; the test gives up after its time budget and says so.
TEST(StressChannel, SinkThatTimesWhileAnotherThreadReportsNeverDeadlocks) {
  ChannelCapture capture;
  constexpr uint32_t kReportUser = 71;
  constexpr uint32_t kSinkUser = 72;
  constexpr uint32_t kTimedUser = 73;
  constexpr int kRounds = 2000;
  for (uint32_t user : {kReportUser, kSinkUser, kTimedUser}) capture.Activate(user, kLevel);
  const uint32_t values[] = {1, 2, 3};
  CQVSrcList* list = CQVSrcList::Create();
  ASSERT_NE(list, nullptr);
  tagQVSrc source{};
  ASSERT_TRUE(list->AddSrc(&source));
  capture.SetHook([&](const ChannelLine& line) {
    if (line.user != kSinkUser) return;
    const int i = std::atoi(line.text.c_str() + 2);
    switch (i % 4) {
      case 0: {
        CQVMess timer(kTimedUser, kLevel, QV_T("In"), QV_T("sink"));
        break;
      }
      case 1: {
        CQVMessStep step(kTimedUser, kLevel, QV_T("Step"), nullptr);
        break;
      }
      case 2:
        QVDisplayVector(QV_T("dump"), kTimedUser, kLevel, values, 3, 2, 1);
        break;
      default:
        list->Display(kTimedUser, kLevel);
        break;
    }
  });

  std::atomic<int> finished{0};
  std::thread reporter([&] {
    for (int i = 0; i < kRounds; ++i) {
      CQVMess outer(kReportUser, kLevel, kNames1[0], kNames2[0]);
      CQVMess inner(kReportUser, kLevel, kNames1[1], kNames2[1]);
    }
    finished.fetch_add(1);
  });
  std::thread printer([&] {
    for (int i = 0; i < kRounds; ++i) wPrintf(kSinkUser, kLevel, QV_T("S %d\r\n"), i);
    finished.fetch_add(1);
  });
  const Clock::time_point deadline = Clock::now() + kTimeBudget * 3;
  while (finished.load() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (finished.load() < 2) {
    ADD_FAILURE() << "the two threads still wait for each other: a deadlock";
    std::fflush(nullptr);
    std::_Exit(1);  // the threads cannot be joined
  }
  reporter.join();
  printer.join();
  capture.SetHook(nullptr);
  list->Destroy();

  int reports = 0, sinkTexts = 0, timed = 0, steps = 0, dumps = 0, tables = 0;
  for (const ChannelLine& line : capture.Lines()) {
    const std::string text = orbotest::MaskTimes(line.text);
    if (line.user == kReportUser && text.compare(0, 8, "CQVMess-") == 0) ++reports;
    if (line.user == kSinkUser) ++sinkTexts;
    if (line.user == kTimedUser && Trim(text.substr(0, 42)) == "In") ++timed;
    if (line.user == kTimedUser && text.find("| Step") != std::string::npos) ++steps;
    if (line.user == kTimedUser && text == "dump") ++dumps;
    if (line.user == kTimedUser && text.find("| SlicePos |") != std::string::npos) ++tables;
  }
  EXPECT_EQ(reports, kRounds);
  EXPECT_EQ(sinkTexts, kRounds);
  EXPECT_EQ(timed, kRounds / 4);
  EXPECT_EQ(steps, kRounds / 4);
  EXPECT_EQ(dumps, kRounds / 4);
  EXPECT_EQ(tables, kRounds / 4);
}

// ---- Stateless routines ---------------------------------------------------------

TEST(StressStatelessRoutines, ManyThreadsGetTheSingleThreadedAnswers) {
  // The MMX test is made afresh, by all threads at once.
  ByteShuffleStuffTestPeer::Cache() = 0xFFFFFFFFu;
  std::vector<unsigned char> bytes(4096);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + (i >> 5));
  std::vector<float> floats(1000);
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i) / 400.0f - 1.25f;
  const QVWCHAR list[] = {QVWCHAR('a'), QVWCHAR('b'), 0, QVWCHAR('x'), QVWCHAR('*'), 0, 0};

  // The answers of one thread alone, computed first... except the CRC, whose
  // first call also builds its tables: that is raced for as well.
  std::vector<int16_t> wantShorts(floats.size());
  const uint32_t wantClips = QV_FloatToShort(floats.data(), wantShorts.data(), static_cast<uint32_t>(floats.size()));
  std::vector<QVULONG> words(257);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 0x01020304u);
  std::vector<QVULONG> wantWords = words;
  for (QVULONG& w : wantWords) w = (w & 0xFFFF0000u) | ((w & 0xFFu) << 8) | ((w >> 8) & 0xFFu);

  std::vector<uint32_t> crcs(kThreads);
  const Clock::time_point deadline = Clock::now() + kTimeBudget;
  RunThreads(kThreads, [&](int t) {
    for (int round = 0; round < 200 && Clock::now() < deadline; ++round) {
      const uint32_t crc = QV_GetCRC1615(bytes.data(), static_cast<uint32_t>(bytes.size()));
      if (round == 0) crcs[t] = crc;
      ASSERT_EQ(crc, crcs[t]);
      std::vector<int16_t> shorts(floats.size());
      ASSERT_EQ(QV_FloatToShort(floats.data(), shorts.data(), static_cast<uint32_t>(floats.size())), wantClips);
      ASSERT_EQ(shorts, wantShorts);
      std::vector<QVULONG> mine = words;
      ByteShuffleStuff::SwapUpperBytes(mine.data(), static_cast<uint32_t>(mine.size()));
      ASSERT_EQ(mine, wantWords);
      ASSERT_EQ(QV_MStrFind(list, QV_T("xy")), list + 3);
      ASSERT_EQ(QV_MStrlen(list), 5u);
    }
  });
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(crcs[t], crcs[0]);
  EXPECT_EQ(crcs[0], QV_GetCRC1615(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

}  // namespace
