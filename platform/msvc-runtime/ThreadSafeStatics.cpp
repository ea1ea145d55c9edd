// The helpers that the compiler calls around the first construction of a
// function-local static object (MSVC's thread-safe statics, the static part
// of the C runtime otherwise). The guard word of each object is 0 before
// construction, -1 while one thread constructs it, and afterwards the value
// of a global epoch that grows with every finished construction. A thread
// remembers in _Init_thread_epoch the epoch it has last seen, so that the
// compiler's inline test "guard > _Init_thread_epoch" sends it here only for
// objects that were not ready when it last looked.
#include <limits.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

const int kUninitialized = 0;
const int kBeingInitialized = -1;
const int kEpochStart = INT_MIN;

// One lock and one condition per module; constructions are rare.
SRWLOCK g_staticsLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_staticsDone = CONDITION_VARIABLE_INIT;

}  // namespace

extern "C" {

int _Init_global_epoch = kEpochStart;
__declspec(thread) int _Init_thread_epoch = kEpochStart;

// Called when the guard is above the thread's epoch. On return the guard is
// -1 when the caller must construct the object, else the object is ready.
void __cdecl _Init_thread_header(int* guard) {
  ::AcquireSRWLockExclusive(&g_staticsLock);
  for (;;) {
    if (*guard == kUninitialized) {
      *guard = kBeingInitialized;
      break;
    }
    if (*guard != kBeingInitialized) {
      _Init_thread_epoch = _Init_global_epoch;
      break;
    }
    // Another thread constructs it; its footer or abort wakes us.
    ::SleepConditionVariableSRW(&g_staticsDone, &g_staticsLock, INFINITE, 0);
  }
  ::ReleaseSRWLockExclusive(&g_staticsLock);
}

// The construction finished: the object is ready for every thread.
void __cdecl _Init_thread_footer(int* guard) {
  ::AcquireSRWLockExclusive(&g_staticsLock);
  ++_Init_global_epoch;
  *guard = _Init_global_epoch;
  _Init_thread_epoch = _Init_global_epoch;
  ::ReleaseSRWLockExclusive(&g_staticsLock);
  ::WakeAllConditionVariable(&g_staticsDone);
}

// The construction threw: the next thread to arrive tries again.
void __cdecl _Init_thread_abort(int* guard) {
  ::AcquireSRWLockExclusive(&g_staticsLock);
  *guard = kUninitialized;
  ::ReleaseSRWLockExclusive(&g_staticsLock);
  ::WakeAllConditionVariable(&g_staticsDone);
}
}
