// OssirU loaded and unloaded as a plug-in host does it, many times (dlopen
// and dlclose; on Windows LoadLibrary and FreeLibrary): each round leaves
// nothing on the heap. This program links neither OssirU nor anything that
// does, so the library it loads is the only copy in the process.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/HeapInUse.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
typedef wchar_t Unit;
#define UNLOAD_TEXT(s) L##s
#else
typedef char16_t Unit;
#define UNLOAD_TEXT(s) u##s
#endif

// The pair of the query and of wPrintf in the interface's word: QVULONG,
// unsigned long on Windows.
#if defined(_WIN32)
typedef unsigned long Word;
#else
typedef uint32_t Word;
#endif
typedef void (*Sink)(void*, uint32_t, uint32_t, const Unit*);
typedef void (*SetSinkFn)(Sink, void*);
typedef int32_t (*SetActiveRangeFn)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
typedef int32_t (*IsActiveFn)(Word, Word);
typedef void (*PrintFn)(Word, Word, const Unit*, ...);

// The entries by their exported names in each ABI.
struct EntryNames {
  const char* setSink;
  const char* setRange;
  const char* isActive;
  const char* print;
};
#if defined(_MSC_VER)
const EntryNames kNames = {"?OssirU_SetSink@@YAXP6AXPAXIIPB_W@Z0@Z", "?OssirU_SetActiveRange@@YAHIIIIH@Z",
                           "?Is_wPrintf_User_Level_Active@@YAHKK@Z", "?wPrintf@@YAXKKPA_WZZ"};
#elif defined(_WIN32)
const EntryNames kNames = {"_Z14OssirU_SetSinkPU5cdeclFvPvjjPKwES_", "_Z21OssirU_SetActiveRangejjjji",
                           "_Z28Is_wPrintf_User_Level_Activemm", "_Z7wPrintfmmPwz"};
#else
const EntryNames kNames = {"_Z14OssirU_SetSinkPFvPvjjPKDsES_", "_Z21OssirU_SetActiveRangejjjji",
                           "_Z28Is_wPrintf_User_Level_Activejj", "_Z7wPrintfjjPKDsz"};
#endif

// The system's loader, as a host uses it.
#if defined(_WIN32)
// The DLL beside this program.
const wchar_t kLibrary[] = L"" ORBO_OSSIRU_LIBRARY_PATH;
typedef HMODULE Library;
Library Open() { return ::LoadLibraryW(kLibrary); }
void* Find(Library library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(library, name));
}
bool Close(Library library) { return ::FreeLibrary(library) != 0; }
bool StillLoaded() { return ::GetModuleHandleW(kLibrary) != nullptr; }
std::string LastError() { return "error " + std::to_string(::GetLastError()); }
// After the first round, Wine's loader keeps nothing of its own (a round
// that kept the channel's rules would leave about 90 bytes). A mingw DLL's
// static libstdc++ makes the mutex and condition of its guarded statics
// with winpthread at every load and never destroys them (about 20 bytes a
// round, as in any mingw DLL with a function-local static).
#if defined(__MINGW32__)
constexpr std::size_t kKeptBytesPerRound = 32;
#else
constexpr std::size_t kKeptBytesPerRound = 16;
#endif
#else
typedef void* Library;
Library Open() { return dlopen(ORBO_OSSIRU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
void* Find(Library library, const char* name) { return dlsym(library, name); }
bool Close(Library library) { return dlclose(library) == 0; }
bool StillLoaded() {
  void* again = dlopen(ORBO_OSSIRU_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (again != nullptr) dlclose(again);
  return again != nullptr;
}
std::string LastError() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}
// The dynamic loader keeps about 20 bytes a round of its own.
constexpr std::size_t kKeptBytesPerRound = 64;
#endif

void CountingSink(void* context, uint32_t, uint32_t, const Unit*) { ++*static_cast<int*>(context); }

// One host's use of the library between its load and its unload: rules
// beyond the fast table, a sink of its own and a few texts.
void LoadUseAndUnload(int& received) {
  Library library = Open();
  ASSERT_NE(library, nullptr) << LastError();
  auto setSink = reinterpret_cast<SetSinkFn>(Find(library, kNames.setSink));
  auto setRange = reinterpret_cast<SetActiveRangeFn>(Find(library, kNames.setRange));
  auto isActive = reinterpret_cast<IsActiveFn>(Find(library, kNames.isActive));
  auto print = reinterpret_cast<PrintFn>(Find(library, kNames.print));
  ASSERT_NE(setSink, nullptr) << kNames.setSink;
  ASSERT_NE(setRange, nullptr) << kNames.setRange;
  ASSERT_NE(isActive, nullptr) << kNames.isActive;
  ASSERT_NE(print, nullptr) << kNames.print;
  EXPECT_EQ(setRange(100000, 200000, 40, 50, 1), 1);
  EXPECT_EQ(setRange(150000, 150000, 45, 45, 0), 1);
  EXPECT_NE(isActive(100000, 40), 0);
  setSink(&CountingSink, &received);
  for (int i = 0; i < 3; ++i) print(1, 2, UNLOAD_TEXT("text %d"), i);
  setSink(nullptr, nullptr);
  ASSERT_TRUE(Close(library)) << LastError();
  EXPECT_FALSE(StillLoaded()) << "the library is unloaded";
}

TEST(OssirUUnloadTest, LoadAndUnloadRoundsLeaveTheHeapAsTheyFoundIt) {
  int received = 0;
  LoadUseAndUnload(received);  // the loader's own first-time allocations
  ASSERT_FALSE(HasFatalFailure());
  constexpr int kRounds = 200;
  const std::size_t before = orbotest::HeapBytesInUse();
  for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) LoadUseAndUnload(received);
  const std::size_t after = orbotest::HeapBytesInUse();
  EXPECT_EQ(received, 3 * (kRounds + 1));
  // Allocators under sanitizers report no figures here; their leak checkers
  // find what a round leaves instead.
  EXPECT_LE(after, before + kRounds * kKeptBytesPerRound)
      << "heap in use grew by " << (after - before) << " bytes in " << kRounds << " rounds";
}

}  // namespace
