// The re-entrant critical section and its scoped lock: a Windows
// CRITICAL_SECTION on Windows, a std::recursive_mutex elsewhere, each built
// in the object's own storage.
#include <new>

#include "zadavud.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

typedef CRITICAL_SECTION Native;

Native& Section(unsigned char* storage) { return *std::launder(reinterpret_cast<Native*>(storage)); }

}  // namespace

CCritSec::CCritSec() { ::InitializeCriticalSection(new (m_aStorage) Native); }

CCritSec::~CCritSec() {
  ::DeleteCriticalSection(&Section(m_aStorage));
  Section(m_aStorage).~Native();
}

void CCritSec::Lock() { ::EnterCriticalSection(&Section(m_aStorage)); }

void CCritSec::Unlock() { ::LeaveCriticalSection(&Section(m_aStorage)); }

#else
#include <mutex>

namespace {

typedef std::recursive_mutex Native;

Native& Mutex(unsigned char* storage) { return *std::launder(reinterpret_cast<Native*>(storage)); }

}  // namespace

CCritSec::CCritSec() { new (m_aStorage) Native; }

CCritSec::~CCritSec() { Mutex(m_aStorage).~Native(); }

void CCritSec::Lock() { Mutex(m_aStorage).lock(); }

void CCritSec::Unlock() { Mutex(m_aStorage).unlock(); }

#endif

static_assert(sizeof(Native) <= 64, "CCritSec storage is too small");
static_assert(alignof(Native) <= 8, "CCritSec storage is under-aligned");

CLock::CLock(CCritSec& section) : m_rSection(section) { m_rSection.Lock(); }

CLock::~CLock() { m_rSection.Unlock(); }
