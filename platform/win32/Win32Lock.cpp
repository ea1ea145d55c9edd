// The re-entrant lock on a CRITICAL_SECTION, built in the caller's storage.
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

static_assert(sizeof(CRITICAL_SECTION) <= kLockBytes, "lock storage is too small");
static_assert(alignof(CRITICAL_SECTION) <= kLockAlign, "lock storage is under-aligned");

CRITICAL_SECTION* Section(void* storage) { return std::launder(static_cast<CRITICAL_SECTION*>(storage)); }

}  // namespace

// Since Windows Vista InitializeCriticalSection cannot fail.
void LockCreate(void* storage) { ::InitializeCriticalSection(new (storage) CRITICAL_SECTION); }

void LockDestroy(void* storage) { ::DeleteCriticalSection(Section(storage)); }

void LockAcquire(void* storage) { ::EnterCriticalSection(Section(storage)); }

bool LockTryAcquire(void* storage) { return ::TryEnterCriticalSection(Section(storage)) != 0; }

void LockRelease(void* storage) { ::LeaveCriticalSection(Section(storage)); }

}  // namespace qvp
