// The re-entrant critical section and its scoped lock.
#include <mutex>
#include <new>

#include "zadavud.h"

namespace {

std::recursive_mutex& Mutex(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}

static_assert(sizeof(std::recursive_mutex) <= 64, "CCritSec storage is too small");
static_assert(alignof(std::recursive_mutex) <= 8, "CCritSec storage is under-aligned");

}  // namespace

CCritSec::CCritSec() { new (m_aStorage) std::recursive_mutex; }

CCritSec::~CCritSec() { Mutex(m_aStorage).~recursive_mutex(); }

void CCritSec::Lock() { Mutex(m_aStorage).lock(); }

void CCritSec::Unlock() { Mutex(m_aStorage).unlock(); }

CLock::CLock(CCritSec& section) : m_rSection(section) { m_rSection.Lock(); }

CLock::~CLock() { m_rSection.Unlock(); }
