// OssirU at the end of a thread and of the process: on POSIX a thread that
// ends inside the sink (pthread_exit, as a cancelled thread does) while it
// hands over another thread's text; the texts that still wait when the
// process exits, which on POSIX reach a slow sink, and on Windows, whose
// system ends the process's other threads before the library detaches, are
// dropped with a count. Each case runs in a child process, which the parent
// checks from outside.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <OrboDaredi/OssirU.h>
#include "tests/support/ChannelCapture.h"
#include "tests/support/SystemPeers.h"

namespace {

bool InChild(const char* name) { return std::getenv(name) != nullptr; }

// The sink of the children: each text on standard output at once, marked,
// so that the parent sees what reached the sink before the process ended.
std::atomic<bool> g_inSink{false};
std::atomic<int> g_holdFirstMilliseconds{0};  // the first text's call lasts this long (-1: until the end)

void PrintingSink(void*, uint32_t, uint32_t, const QVWCHAR* text) {
  const std::string utf8 = orbotest::Utf8(text);
  std::printf("sink got <%s>\n", utf8.c_str());
  std::fflush(stdout);
#if !defined(_WIN32)
  if (utf8 == "end this thread") pthread_exit(nullptr);
#endif
  if (utf8 != "held") return;
  g_inSink = true;
  const int hold = g_holdFirstMilliseconds.load();
  if (hold < 0) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(hold));
}

// Starts a thread that prints "held" and stays in the sink as told; gives
// once it is in there.
void HoldTheSinkOnAnotherThread(int milliseconds) {
  g_holdFirstMilliseconds = milliseconds;
  std::thread([] { wPrintf(1, 1, QV_T("held")); }).detach();
  while (!g_inSink) std::this_thread::yield();
}

#if !defined(_WIN32)
TEST(OssirUExitProbe, AThreadEndsInTheSinkWhileItHandsOverAQueuedText) {
  if (!InChild("ORBO_OSSIRU_PTHREAD_EXIT_PROBE")) GTEST_SKIP() << "only in the child process";
  OssirU_SetSink(&PrintingSink, nullptr);
  g_holdFirstMilliseconds = 200;
  std::atomic<bool> ended{false};
  std::thread holder([&] {
    wPrintf(1, 1, QV_T("held"));  // hands over the texts below, and ends in the first
    ended = true;                 // never reached
  });
  while (!g_inSink) std::this_thread::yield();
  // The holder makes no progress: both texts are queued for it.
  wPrintf(1, 1, QV_T("end this thread"));
  wPrintf(1, 1, QV_T("queued behind it"));
  holder.join();
  EXPECT_FALSE(ended);
  // The rest of the queue was handed on: this thread's next text finds it first.
  wPrintf(1, 1, QV_T("after the end"));
  OssirU_SetSink(nullptr, nullptr);
  std::printf("the process lives on\n");
}

TEST(OssirUExitTest, AForcedUnwindPassesThroughAndTheRestOfTheQueueIsHandedOn) {
  std::string output;
  const int status = orbotest::RunThisProgram({{"ORBO_OSSIRU_PTHREAD_EXIT_PROBE", "1"}},
                                              {"--gtest_filter=OssirUExitProbe.AThreadEnds*"}, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.find("exception not rethrown"), std::string::npos) << output;
  const std::size_t queued = output.find("sink got <queued behind it>");
  const std::size_t after = output.find("sink got <after the end>");
  EXPECT_NE(output.find("sink got <end this thread>"), std::string::npos) << output;
  ASSERT_NE(queued, std::string::npos) << output;
  ASSERT_NE(after, std::string::npos) << output;
  EXPECT_LT(queued, after) << "a thread's texts in order";
  EXPECT_NE(output.find("the process lives on"), std::string::npos) << output;
}

#endif

TEST(OssirUExitProbe, TheLastLineMeetsASlowSink) {
  if (!InChild("ORBO_OSSIRU_LAST_LINE_PROBE")) GTEST_SKIP() << "only in the child process";
  OssirU_SetSink(&PrintingSink, nullptr);
  HoldTheSinkOnAnotherThread(std::atoi(std::getenv("ORBO_OSSIRU_LAST_LINE_PROBE")));
  wPrintf(1, 1, QV_T("the last line"));
  std::printf("main returns\n");
  std::fflush(stdout);
}

#if !defined(_WIN32)
TEST(OssirUExitTest, ATextStillWaitingAtExitReachesTheSink) {
  std::string output;
  const int status = orbotest::RunThisProgram({{"ORBO_OSSIRU_LAST_LINE_PROBE", "300"}},
                                              {"--gtest_filter=OssirUExitProbe.TheLastLine*"}, output);
  EXPECT_EQ(status, 0) << output;
  const std::size_t returned = output.find("main returns");
  const std::size_t last = output.find("sink got <the last line>");
  ASSERT_NE(returned, std::string::npos) << output;
  ASSERT_NE(last, std::string::npos) << "the queued line was lost at exit:\n" << output;
  EXPECT_LT(returned, last) << "it was queued, and delivered at exit: " << output;
  EXPECT_EQ(output.find("could not be delivered"), std::string::npos) << output;
}

TEST(OssirUExitTest, ATextForAStuckSinkIsDroppedAtExitWithACount) {
  std::string output;
  const int status = orbotest::RunThisProgram({{"ORBO_OSSIRU_LAST_LINE_PROBE", "-1"}},
                                              {"--gtest_filter=OssirUExitProbe.TheLastLine*"}, output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output.find("sink got <the last line>"), std::string::npos) << output;
  EXPECT_NE(output.find("OssirU: 1 texts could not be delivered and were dropped (1 in all)"), std::string::npos)
      << output;
}

#else
// On Windows the system ends the process's other threads, the one in the
// sink among them, before the library detaches: a text queued for a sink
// that was in use at exit, slow or stuck, has no thread left to hand it
// over. It is dropped, with the count on the debug output, and the process
// ends normally.
TEST(OssirUExitTest, ATextWaitingAtExitForASinkOnAThreadThatTheSystemEndedIsDroppedWithACount) {
  // A slow sink (it would return after two seconds, long after the text was
  // queued) and a stuck one.
  for (const char* hold : {"2000", "-1"}) {
    SCOPED_TRACE(std::string("the sink holds for (ms) ") + hold);
    std::string output;
    std::string debugText;
    const int status = orbotest::RunThisProgramWithDebugOutput(
        {{"ORBO_OSSIRU_LAST_LINE_PROBE", hold}}, {"--gtest_filter=OssirUExitProbe.TheLastLine*"}, output, debugText);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("main returns"), std::string::npos) << output;
    EXPECT_NE(output.find("sink got <held>"), std::string::npos) << output;
    EXPECT_EQ(output.find("sink got <the last line>"), std::string::npos) << output;
    EXPECT_NE(debugText.find("OssirU: 1 texts could not be delivered and were dropped (1 in all)"), std::string::npos)
        << "debug output: " << debugText;
  }
}
#endif

}  // namespace
