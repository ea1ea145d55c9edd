// The module's own exit list: replaces the per-module atexit/_onexit table of
// MSVC's static C runtime. The compiler registers the destructor of every
// static object with atexit as soon as the object is constructed (local
// statics on first use, from any thread); a DLL runs its list after DllMain's
// process detach, a program after main returns. The process-wide table of
// ucrtbase.dll is not used: a DLL unloaded by FreeLibrary must destroy its
// objects then, not at process exit.
#include <stdlib.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "ModuleStartup.h"

namespace {

typedef void(__cdecl* ExitFunction)();

// Plain static data, valid before any initializer runs.
SRWLOCK g_exitLock = SRWLOCK_INIT;
ExitFunction* g_aExitFunctions = nullptr;  // process heap block
size_t g_exitCount = 0;
size_t g_exitCapacity = 0;

}  // namespace

extern "C" int __cdecl atexit(ExitFunction function) {
  if (function == nullptr) return -1;
  ::AcquireSRWLockExclusive(&g_exitLock);
  int result = 0;
  if (g_exitCount == g_exitCapacity) {
    const size_t capacity = g_exitCapacity == 0 ? 32 : g_exitCapacity * 2;
    void* grown = g_aExitFunctions == nullptr
                      ? ::HeapAlloc(::GetProcessHeap(), 0, capacity * sizeof(ExitFunction))
                      : ::HeapReAlloc(::GetProcessHeap(), 0, g_aExitFunctions, capacity * sizeof(ExitFunction));
    if (grown == nullptr) {
      result = -1;
    } else {
      g_aExitFunctions = static_cast<ExitFunction*>(grown);
      g_exitCapacity = capacity;
    }
  }
  if (result == 0) g_aExitFunctions[g_exitCount++] = function;
  ::ReleaseSRWLockExclusive(&g_exitLock);
  return result;
}

namespace orbo_msvc {

void RunExitList() {
  // One at a time and without the lock: a destructor may register another
  // function (a local static first used during exit), which then runs next.
  for (;;) {
    ::AcquireSRWLockExclusive(&g_exitLock);
    if (g_exitCount == 0) {
      ::HeapFree(::GetProcessHeap(), 0, g_aExitFunctions);
      g_aExitFunctions = nullptr;
      g_exitCapacity = 0;
      ::ReleaseSRWLockExclusive(&g_exitLock);
      return;
    }
    const ExitFunction function = g_aExitFunctions[--g_exitCount];
    ::ReleaseSRWLockExclusive(&g_exitLock);
    function();
  }
}

}  // namespace orbo_msvc
