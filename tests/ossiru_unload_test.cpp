// OssirU loaded and unloaded as a plug-in host does it, many times: each
// round leaves nothing on the heap. This program links neither OssirU nor
// anything that does, so the library it loads is the only copy in the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>

namespace {

// The entries by their names on Linux, where text is char16_t.
typedef void (*Sink)(void*, uint32_t, uint32_t, const char16_t*);
typedef void (*SetSinkFn)(Sink, void*);
typedef int32_t (*SetActiveRangeFn)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
typedef int32_t (*IsActiveFn)(uint32_t, uint32_t);
typedef void (*PrintFn)(uint32_t, uint32_t, const char16_t*, ...);

void CountingSink(void* context, uint32_t, uint32_t, const char16_t*) { ++*static_cast<int*>(context); }

// One host's use of the library between its load and its unload: rules
// beyond the fast table, a sink of its own and a few texts.
void LoadUseAndUnload(int& received) {
  void* library = dlopen(ORBO_OSSIRU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto setSink = reinterpret_cast<SetSinkFn>(dlsym(library, "_Z14OssirU_SetSinkPFvPvjjPKDsES_"));
  auto setRange = reinterpret_cast<SetActiveRangeFn>(dlsym(library, "_Z21OssirU_SetActiveRangejjjji"));
  auto isActive = reinterpret_cast<IsActiveFn>(dlsym(library, "_Z28Is_wPrintf_User_Level_Activejj"));
  auto print = reinterpret_cast<PrintFn>(dlsym(library, "_Z7wPrintfjjPKDsz"));
  ASSERT_NE(setSink, nullptr) << dlerror();
  ASSERT_NE(setRange, nullptr) << dlerror();
  ASSERT_NE(isActive, nullptr) << dlerror();
  ASSERT_NE(print, nullptr) << dlerror();
  EXPECT_EQ(setRange(100000, 200000, 40, 50, 1), 1);
  EXPECT_EQ(setRange(150000, 150000, 45, 45, 0), 1);
  EXPECT_NE(isActive(100000, 40), 0);
  setSink(&CountingSink, &received);
  for (int i = 0; i < 3; ++i) print(1, 2, u"text %d", i);
  setSink(nullptr, nullptr);
  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(ORBO_OSSIRU_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";
}

TEST(OssirUUnloadTest, LoadAndUnloadRoundsLeaveTheHeapAsTheyFoundIt) {
  int received = 0;
  LoadUseAndUnload(received);  // the loader's own first-time allocations
  ASSERT_FALSE(HasFatalFailure());
  constexpr int kRounds = 200;
  const std::size_t before = mallinfo2().uordblks;
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) LoadUseAndUnload(received);
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_EQ(received, 3 * (kRounds + 1));
  // The dynamic loader keeps about 20 bytes a round of its own. Allocators
  // under sanitizers report no figures here; their leak checkers find what
  // a round leaves instead.
  EXPECT_LE(after, before + kRounds * 64) << "heap in use grew by " << (after - before) << " bytes in " << kRounds
                                          << " rounds";
}

}  // namespace
