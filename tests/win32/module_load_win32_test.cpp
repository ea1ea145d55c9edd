// OrboDaredi.dll loaded and unloaded as a host does: DllMain's notifications
// prepare and release the registries, the plain-named functions are found
// under their exact exported names, threads that come and go change nothing,
// and repeated loads that use the guard allocator lose no memory.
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
#include "tests/support/HeapInUse.h"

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

// The guard allocator's seam keeps a table of its reservations in the
// loaded module: each unload must give it back. The loader keeps a little of
// its own per cycle, so the heap's growth over
// cycles that use the allocator is compared with that over cycles that do not.
// The walk counts the bytes asked for, without the heap's headers: a table
// of two pointers kept by every cycle shows as 320 bytes over 40 cycles.
void LoadAndUnload(bool useTheAllocator) {
  typedef void* (*AllocateFn)(unsigned long);
  typedef void (*FreeFn)(void*);
#if defined(_MSC_VER)
  const char* const allocateName = "?GAllog@@YAPAXK@Z";
  const char* const releaseName = "?GFreeg@@YAXPAX@Z";
#else
  const char* const allocateName = "_Z6GAllogm";
  const char* const releaseName = "_Z6GFreegPv";
#endif
  HMODULE module = ::LoadLibraryW(kLibrary);
  ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << ::GetLastError();
  if (useTheAllocator) {
    auto allocate = reinterpret_cast<AllocateFn>(reinterpret_cast<void*>(::GetProcAddress(module, allocateName)));
    auto release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(::GetProcAddress(module, releaseName)));
    ASSERT_NE(allocate, nullptr) << allocateName;
    ASSERT_NE(release, nullptr) << releaseName;
    void* kept = allocate(100);
    void* freed = allocate(5000);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    release(freed);
    release(kept);
  }
  ASSERT_TRUE(::FreeLibrary(module));
  ASSERT_EQ(::GetModuleHandleW(kLibrary), nullptr) << "the DLL is unloaded";
}

// Signed: the heap may also shrink over a few cycles.
long long HeapGrowthOver(int cycles, bool useTheAllocator) {
  const std::size_t before = orbotest::HeapBytesInUse();
  for (int i = 0; i < cycles; ++i) LoadAndUnload(useTheAllocator);
  return static_cast<long long>(orbotest::HeapBytesInUse()) - static_cast<long long>(before);
}

TEST(WindowsModuleTest, RepeatedLoadsThatUseTheGuardAllocatorLoseNoMemory) {
  constexpr int kCycles = 40;
  LoadAndUnload(true);  // the first load's one-time costs
  ASSERT_FALSE(HasFatalFailure());
  const long long plain = HeapGrowthOver(kCycles, false);
  const long long used = HeapGrowthOver(kCycles, true);
  EXPECT_LE(used, plain + 64) << "plain cycles grew the heap by " << plain << " bytes, cycles with blocks by "
                               << used;
}

}  // namespace
