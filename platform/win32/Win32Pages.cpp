// Page reservations on VirtualAlloc and VirtualFree. The seam keeps a table
// of its own reservations, so that ReleasePages never frees a region that
// some other code reserved, and tests can count what is still live. The
// table is a sorted vector: it needs nothing of a compiled standard library
// (the msvc lane has none); lookups are binary searches, and an insertion
// moves only pointers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/NoExitDestructor.h"
#include "platform/Platform.h"

namespace qvp {
namespace {

struct ReservationTable {
  SRWLOCK lock = SRWLOCK_INIT;
  std::vector<void*> starts;  // ascending (std::less orders any two pointers)

  // Adds a start that is not in the table; may throw std::bad_alloc.
  void Insert(void* start) {
    starts.insert(std::lower_bound(starts.begin(), starts.end(), start, std::less<void*>()), start);
  }

  // Removes start; false when it is not in the table. The last one gives
  // the vector's memory back, so that the idle table holds none and an
  // unloaded module leaves nothing behind.
  bool Erase(void* start) {
    const auto at = std::lower_bound(starts.begin(), starts.end(), start, std::less<void*>());
    if (at == starts.end() || *at != start) return false;
    starts.erase(at);
    if (starts.empty()) std::vector<void*>().swap(starts);
    return true;
  }
};

// Never destroyed, and in the module's own storage: blocks may be allocated
// and freed by every static destructor of the process.
ReservationTable& Reservations() {
  static NoExitDestructor<ReservationTable> table;
  return *table;
}

// Holds the table's lock for one scope.
class TableLock {
 public:
  explicit TableLock(ReservationTable& table) : m_pLock(&table.lock) { ::AcquireSRWLockExclusive(m_pLock); }
  ~TableLock() { ::ReleaseSRWLockExclusive(m_pLock); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  SRWLOCK* m_pLock;
};

}  // namespace

uint32_t PageSize() {
  static const uint32_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<uint32_t>(info.dwPageSize);
  }();
  return size;
}

void* ReservePages(std::size_t bytes) {
  if (bytes == 0 || InjectedFailure(testonly::Fault::PageReserve)) return nullptr;
  // The system rounds the range up to whole pages.
  void* start = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (start == nullptr) return nullptr;
  ReservationTable& table = Reservations();
  try {
    TableLock hold(table);
    table.Insert(start);
  } catch (...) {
    ::VirtualFree(start, 0, MEM_RELEASE);
    return nullptr;
  }
  return start;
}

bool CommitPages(void* address, std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::PageCommit)) return false;
  if (bytes == 0) return true;
  // Commits every page the range touches; pages committed for the first
  // time read as zeros.
  return ::VirtualAlloc(address, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

bool ReleasePages(void* start) {
  ReservationTable& table = Reservations();
  {
    TableLock hold(table);
    // Forgotten before the release: until VirtualFree returns, no new
    // reservation can begin at this address.
    if (!table.Erase(start)) return false;
  }
  if (::VirtualFree(start, 0, MEM_RELEASE) != 0) return true;
  // Still reserved: keep it releasable.
  try {
    TableLock hold(table);
    table.Insert(start);
  } catch (...) {
  }
  return false;
}

namespace testonly {

long LiveReservations() {
  ReservationTable& table = Reservations();
  TableLock hold(table);
  return static_cast<long>(table.starts.size());
}

}  // namespace testonly
}  // namespace qvp
