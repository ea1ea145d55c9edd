// POSIX page reservations on mmap/mprotect. Unlike VirtualFree, munmap needs
// the length, so the seam remembers every live reservation by its start.
//
// A reservation is an inaccessible private mapping that the kernel does not
// charge for; the commit makes pages writable with mprotect, and that is
// when Linux charges them against its commit limit (and RLIMIT_DATA), so a
// commit that the system cannot back fails there and then, as MEM_COMMIT
// does, instead of faulting at a later touch. (With MAP_NORESERVE on the
// reservation the kernel would never charge the pages at all.)
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/NoExitDestructor.h"
#include "platform/Platform.h"

namespace qvp {
namespace {

struct ReservationTable {
  std::mutex lock;
  std::unordered_map<void*, std::size_t> lengths;

  // Called under the lock after an erase: once no reservation is live the
  // table gives its buckets back, so that it holds no memory while idle and
  // an unloaded module leaves nothing behind.
  void ShrinkWhenEmpty() {
    if (lengths.empty()) std::unordered_map<void*, std::size_t>().swap(lengths);
  }
};

// Built on first use, after host objects whose destructors may still
// allocate or free blocks, so never destroyed: it serves the whole exit
// sequence. Blocks still live when the module unloads stay mapped, as their
// hosts expect. Only this object's own code reaches the table.
ReservationTable& Reservations() {
  static NoExitDestructor<ReservationTable> table;
  return *table;
}

}  // namespace

uint32_t PageSize() {
  static const uint32_t size = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* ReservePages(std::size_t bytes) {
  if (bytes == 0 || InjectedFailure(testonly::Fault::PageReserve)) return nullptr;
  const std::size_t page = PageSize();
  const std::size_t length = (bytes + page - 1) / page * page;
  if (length < bytes) return nullptr;  // rounding wrapped around
  // No MAP_NORESERVE: it would exempt these pages from the commit's charge.
  // An inaccessible private mapping is not charged until it turns writable.
  void* start = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  ReservationTable& table = Reservations();
  try {
    std::lock_guard<std::mutex> hold(table.lock);
    table.lengths.emplace(start, length);
  } catch (...) {
    munmap(start, length);
    return nullptr;
  }
  return start;
}

bool CommitPages(void* address, std::size_t bytes) {
  if (InjectedFailure(testonly::Fault::PageCommit)) return false;
  if (bytes == 0) return true;
  const uintptr_t page = PageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(address) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(address) + bytes;
  const uintptr_t last = (end + page - 1) / page * page;
  // Anonymous pages that were never touched read as zeros. Turning them
  // writable charges them: mprotect fails with ENOMEM when the system (or
  // RLIMIT_DATA) refuses, and leaves the pages as they were.
  return mprotect(reinterpret_cast<void*>(first), last - first, PROT_READ | PROT_WRITE) == 0;
}

bool ReleasePages(void* start) {
  ReservationTable& table = Reservations();
  std::size_t length = 0;
  {
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.lengths.find(start);
    if (it == table.lengths.end()) return false;
    length = it->second;
    // Forgotten before the unmapping: until munmap returns, no new mapping can
    // take this range, so no other thread can register the same start meanwhile.
    table.lengths.erase(it);
    table.ShrinkWhenEmpty();
  }
  if (munmap(start, length) == 0) return true;
  // Still mapped: keep it releasable rather than losing its length.
  try {
    std::lock_guard<std::mutex> hold(table.lock);
    table.lengths.emplace(start, length);
  } catch (...) {
  }
  return false;
}

namespace testonly {

long LiveReservations() {
  ReservationTable& table = Reservations();
  std::lock_guard<std::mutex> hold(table.lock);
  return static_cast<long>(table.lengths.size());
}

}  // namespace testonly
}  // namespace qvp
