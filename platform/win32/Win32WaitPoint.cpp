// Wait points on an SRW lock and a condition variable, and the calling
// thread's identity.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

#include "platform/Platform.h"

namespace qvp {
namespace {

struct WaitPoint {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
};

static_assert(sizeof(WaitPoint) <= kWaitPointBytes, "wait point storage is too small");
static_assert(alignof(WaitPoint) <= kLockAlign, "wait point storage is under-aligned");

WaitPoint* Point(void* storage) { return std::launder(static_cast<WaitPoint*>(storage)); }

}  // namespace

// Both start as zero and own nothing: there is nothing to delete.
void WaitPointCreate(void* storage) { new (storage) WaitPoint{SRWLOCK_INIT, CONDITION_VARIABLE_INIT}; }

void WaitPointHold(void* storage) { ::AcquireSRWLockExclusive(&Point(storage)->lock); }

bool WaitPointTryHold(void* storage) { return ::TryAcquireSRWLockExclusive(&Point(storage)->lock) != 0; }

void WaitPointRelease(void* storage) { ::ReleaseSRWLockExclusive(&Point(storage)->lock); }

void WaitPointWait(void* storage, uint32_t milliseconds) {
  WaitPoint* point = Point(storage);
  ::SleepConditionVariableSRW(&point->condition, &point->lock, milliseconds, 0);
}

void WaitPointWakeAll(void* storage) { ::WakeAllConditionVariable(&Point(storage)->condition); }

uintptr_t CurrentThreadIdentity() { return static_cast<uintptr_t>(::GetCurrentThreadId()); }

}  // namespace qvp
