// Loading and unloading the shared library as a host does: the last unload
// releases every timing table, also those of timers that still run, so that
// a leak checker finds nothing. This test links only the channel, not the
// library's objects, so the library it loads is the only copy in the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/OssirU.h>

namespace {

// The plain-named functions use the standard calling convention (on 32-bit
// x86 the callee removes the arguments): so must the pointers that call them.
typedef void*(QV_STDCALL* StartFn)(uint32_t, uint32_t, const QVWCHAR*, const QVWCHAR*);
typedef int32_t(QV_STDCALL* StopFn)(void*);

TEST(ModuleLoadTest, UnloadReleasesTheTablesOfRunningTimers) {
  OssirU_SetActive(21, 1, 1);
  void* library = dlopen(ORBO_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto start = reinterpret_cast<StartFn>(dlsym(library, "StartCQVMess"));
  auto stop = reinterpret_cast<StopFn>(dlsym(library, "StopCQVMess"));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(stop, nullptr);

  // One timer runs to completion, one is still running at unload: its table
  // (aggregated) must be released by the detach.
  void* done = start(21, 1, u"done", u"one");
  ASSERT_NE(done, nullptr);
  void* running = start(22, 1, u"never", u"stopped");  // inactive channel: nothing held
  void* held = start(21, 1, u"still", u"running");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(stop(done), 0);
  EXPECT_EQ(stop(running), 0);

  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(ORBO_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";
  // The timer object is the host's to free; its destructor must not run now.
  ::operator delete(held);
  OssirU_SetActive(21, 1, 0);
}

TEST(ModuleLoadTest, LoadsAgainAfterUnload) {
  for (int round = 0; round < 3; ++round) {
    void* library = dlopen(ORBO_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto start = reinterpret_cast<StartFn>(dlsym(library, "StartCQVMess"));
    auto stop = reinterpret_cast<StopFn>(dlsym(library, "StopCQVMess"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(stop(start(21, 1, u"again", u"and again")), 0);
    ASSERT_EQ(dlclose(library), 0);
  }
}

// The guard allocator's seam keeps a table of its reservations in the
// loaded object: each unload must give it back. The dynamic loader keeps a
// little of its own per cycle, so the heap's growth over cycles that use the
// allocator is compared with that over cycles that do not. (Under ASan the
// counters stay 0, and its leak check at exit speaks instead.)
void LoadAndUnload(bool useTheAllocator) {
  typedef void* (*AllocateFn)(uint32_t);
  typedef void (*FreeFn)(void*);
  void* library = dlopen(ORBO_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  if (useTheAllocator) {
    // The exported free functions, by their C++ names (uint32_t is unsigned int).
    auto allocate = reinterpret_cast<AllocateFn>(dlsym(library, "_Z6GAllogj"));
    auto release = reinterpret_cast<FreeFn>(dlsym(library, "_Z6GFreegPv"));
    ASSERT_NE(allocate, nullptr);
    ASSERT_NE(release, nullptr);
    void* kept = allocate(100);
    void* freed = allocate(5000);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    release(freed);
    release(kept);
  }
  ASSERT_EQ(dlclose(library), 0);
}

std::size_t HeapGrowthOver(int cycles, bool useTheAllocator) {
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < cycles; ++i) LoadAndUnload(useTheAllocator);
  return mallinfo2().uordblks - before;
}

TEST(ModuleLoadTest, RepeatedLoadsThatUseTheGuardAllocatorLoseNoMemory) {
  constexpr int kCycles = 40;
  LoadAndUnload(true);  // the first load's one-time costs
  const std::size_t plain = HeapGrowthOver(kCycles, false);
  const std::size_t used = HeapGrowthOver(kCycles, true);
  EXPECT_LE(used, plain + 512) << "plain cycles grew the heap by " << plain << " bytes, cycles with blocks by "
                               << used;
}

}  // namespace
