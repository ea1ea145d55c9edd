// The re-entrant lock on a recursive pthread mutex, built in the caller's storage.
#include <pthread.h>

#include <new>

#include "platform/Platform.h"

namespace qvp {
namespace {

static_assert(sizeof(pthread_mutex_t) <= kLockBytes, "lock storage is too small");
static_assert(alignof(pthread_mutex_t) <= kLockAlign, "lock storage is under-aligned");

pthread_mutex_t* Mutex(void* storage) { return std::launder(static_cast<pthread_mutex_t*>(storage)); }

}  // namespace

void LockCreate(void* storage) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // With default attributes otherwise, initialisation needs no resource that could run out.
  pthread_mutex_init(new (storage) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void LockDestroy(void* storage) { pthread_mutex_destroy(Mutex(storage)); }

void LockAcquire(void* storage) { pthread_mutex_lock(Mutex(storage)); }

bool LockTryAcquire(void* storage) { return pthread_mutex_trylock(Mutex(storage)) == 0; }

void LockRelease(void* storage) { pthread_mutex_unlock(Mutex(storage)); }

}  // namespace qvp
