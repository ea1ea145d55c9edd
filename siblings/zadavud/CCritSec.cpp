// The re-entrant critical section and its scoped lock, on the platform's
// re-entrant lock built in the object's own storage.
#include <OrboDaredi/zadavud.h>
#include "platform/Platform.h"

CCritSec::CCritSec() {
  static_assert(sizeof m_aStorage >= qvp::kLockBytes, "CCritSec storage is too small");
  static_assert(alignof(CCritSec) >= qvp::kLockAlign, "CCritSec storage is under-aligned");
  qvp::LockCreate(m_aStorage);
}

CCritSec::~CCritSec() { qvp::LockDestroy(m_aStorage); }

void CCritSec::Lock() { qvp::LockAcquire(m_aStorage); }

void CCritSec::Unlock() { qvp::LockRelease(m_aStorage); }

CLock::CLock(CCritSec& section) : m_rSection(section) { m_rSection.Lock(); }

CLock::~CLock() { m_rSection.Unlock(); }
