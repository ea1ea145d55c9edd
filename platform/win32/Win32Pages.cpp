// Page reservations on VirtualAlloc and VirtualFree. The seam keeps a table
// of its own reservations, so that ReleasePages never frees a region that
// some other code reserved, and tests can count what is still live.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <unordered_set>

#include "Platform.h"

namespace qvp {
namespace {

struct ReservationTable {
  SRWLOCK lock = SRWLOCK_INIT;
  std::unordered_set<void*> starts;
};

// Never destroyed: blocks may outlive every static destructor of the process.
ReservationTable& Reservations() {
  static ReservationTable* table = new ReservationTable;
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
    table.starts.insert(start);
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
    if (table.starts.erase(start) == 0) return false;
  }
  if (::VirtualFree(start, 0, MEM_RELEASE) != 0) return true;
  // Still reserved: keep it releasable.
  try {
    TableLock hold(table);
    table.starts.insert(start);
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
