// OrboDaredi.dll loaded and unloaded as a host does: DllMain's notifications
// prepare and release the registries, the plain-named functions are found
// under their exact exported names, threads that come and go change nothing.
// This program links only the channel, not the library, so the DLL it loads
// is the only copy in the process and really unloads.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include <OrboDaredi/OssirU.h>
#include "tests/support/ChannelCapture.h"

namespace {

typedef void*(__stdcall* StartFn)(uint32_t, uint32_t, const QVWCHAR*, const QVWCHAR*);
typedef int32_t(__stdcall* StopFn)(void*);

const wchar_t kLibrary[] = L"" ORBO_DLL_NAME;

// The module and its two plain-named functions, looked up by their exact names.
struct Loaded {
  HMODULE module = nullptr;
  StartFn start = nullptr;
  StopFn stop = nullptr;
};

Loaded Load() {
  Loaded loaded;
  loaded.module = ::LoadLibraryW(kLibrary);
  if (loaded.module == nullptr) return loaded;
  loaded.start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(::GetProcAddress(loaded.module, "_StartCQVMess@16")));
  loaded.stop = reinterpret_cast<StopFn>(reinterpret_cast<void*>(::GetProcAddress(loaded.module, "_StopCQVMess@4")));
  return loaded;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WindowsModuleTest, ThePlainNamesAreExportedExactlyAsTheStandardCallingConventionDecoratesThem) {
  Loaded loaded = Load();
  ASSERT_NE(loaded.module, nullptr) << "LoadLibrary failed: " << ::GetLastError();
  EXPECT_NE(loaded.start, nullptr);
  EXPECT_NE(loaded.stop, nullptr);
  for (const char* other : {"StartCQVMess", "StartCQVMess@16", "StopCQVMess", "StopCQVMess@4", "_StartCQVMess"}) {
    EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(loaded.module, other)), nullptr) << other;
  }
  EXPECT_TRUE(::FreeLibrary(loaded.module));
}

TEST(WindowsModuleTest, ATimerReportsThroughTheLoadedModule) {
  orbotest::ChannelCapture capture;
  capture.Activate(31, 2);
  Loaded loaded = Load();
  ASSERT_NE(loaded.start, nullptr);
  void* timer = loaded.start(31, 2, QV_T("Load"), QV_T("report"));
  ASSERT_NE(timer, nullptr) << "the attach cleared the registries and the timer got its table";
  EXPECT_EQ(loaded.stop(timer), 0);
  EXPECT_EQ(Count(capture.All(), "Load"), 1u) << capture.All();
  EXPECT_TRUE(::FreeLibrary(loaded.module));
}

TEST(WindowsModuleTest, ThreadsThatAttachAndDetachLeaveARunningTableAlone) {
  orbotest::ChannelCapture capture;
  capture.Activate(32, 1);
  capture.Activate(33, 1);
  Loaded loaded = Load();
  ASSERT_NE(loaded.start, nullptr);
  void* outer = loaded.start(32, 1, QV_T("Outer"), QV_T("main"));
  ASSERT_NE(outer, nullptr);
  for (int round = 0; round < 4; ++round) {
    // Each thread's start and end reach DllMain as thread attach and detach.
    std::thread worker([&loaded] { EXPECT_EQ(loaded.stop(loaded.start(33, 1, QV_T("Worker"), QV_T("thread"))), 0); });
    worker.join();
  }
  void* inner = loaded.start(32, 1, QV_T("Inner"), QV_T("main"));
  EXPECT_EQ(loaded.stop(inner), 0);
  EXPECT_EQ(Count(capture.All(), "Outer"), 0u) << "the outer timer still runs: no report of user 32 yet";
  EXPECT_EQ(loaded.stop(outer), 0);
  const std::string all = capture.All();
  EXPECT_EQ(Count(all, "Worker"), 4u) << all;
  EXPECT_EQ(Count(all, "Outer"), 1u) << all;
  EXPECT_EQ(Count(all, "Inner"), 1u) << all;
  EXPECT_TRUE(::FreeLibrary(loaded.module));
}

TEST(WindowsModuleTest, UnloadWithARunningTimerAndLoadAgain) {
  orbotest::ChannelCapture capture;
  capture.Activate(34, 1);
  for (int round = 0; round < 3; ++round) {
    Loaded loaded = Load();
    ASSERT_NE(loaded.start, nullptr) << "round " << round;
    // Still running at unload: the detach releases its table. The timer
    // object is the host's to free, and must not be used again.
    void* held = loaded.start(34, 1, QV_T("Held"), QV_T("over unload"));
    ASSERT_NE(held, nullptr);
    void* done = loaded.start(35, 1, QV_T("Inactive"), QV_T("channel"));
    EXPECT_EQ(loaded.stop(done), 0);
    ASSERT_TRUE(::FreeLibrary(loaded.module));
    EXPECT_EQ(::GetModuleHandleW(kLibrary), nullptr) << "the DLL is unloaded";
    ::operator delete(held);
  }
  EXPECT_EQ(Count(capture.All(), "Held"), 0u) << "the detach prints nothing";
}

}  // namespace
