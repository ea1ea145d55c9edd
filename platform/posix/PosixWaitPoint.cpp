// Wait points on a pthread mutex and a condition on the monotonic clock, and
// the calling thread's identity.
#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/Platform.h"

namespace qvp {
namespace {

struct WaitPoint {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};

static_assert(sizeof(WaitPoint) <= kWaitPointBytes, "wait point storage is too small");
static_assert(alignof(WaitPoint) <= kLockAlign, "wait point storage is under-aligned");

WaitPoint* Point(void* storage) { return std::launder(static_cast<WaitPoint*>(storage)); }

// Keeps the calling thread from being cancelled for one scope.
class NoCancellation {
 public:
  NoCancellation() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_previous); }
  ~NoCancellation() { pthread_setcancelstate(m_previous, nullptr); }
  NoCancellation(const NoCancellation&) = delete;
  NoCancellation& operator=(const NoCancellation&) = delete;

 private:
  int m_previous = PTHREAD_CANCEL_ENABLE;
};

}  // namespace

void WaitPointCreate(void* storage) {
  WaitPoint* point = new (storage) WaitPoint;
  // Default attributes: nothing is allocated, so nothing needs destroying.
  pthread_mutex_init(&point->mutex, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Timeouts measure elapsed time, not the wall clock that may be set back.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&point->condition, &attributes);
  pthread_condattr_destroy(&attributes);
}

void WaitPointHold(void* storage) { pthread_mutex_lock(&Point(storage)->mutex); }

bool WaitPointTryHold(void* storage) { return pthread_mutex_trylock(&Point(storage)->mutex) == 0; }

void WaitPointRelease(void* storage) { pthread_mutex_unlock(&Point(storage)->mutex); }

void WaitPointWait(void* storage, uint32_t milliseconds) {
  WaitPoint* point = Point(storage);
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(milliseconds / 1000);
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  // A cancelled waiter would unwind holding the mutex, in the middle of its
  // caller's bookkeeping; the cancellation waits for the next point instead.
  NoCancellation noCancellation;
  pthread_cond_timedwait(&point->condition, &point->mutex, &until);
}

void WaitPointWakeAll(void* storage) { pthread_cond_broadcast(&Point(storage)->condition); }

uintptr_t CurrentThreadIdentity() {
  // pthread_t is an integer or a pointer on the C libraries we build for;
  // a running thread's is never zero.
  return reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(pthread_self()));
}

}  // namespace qvp
