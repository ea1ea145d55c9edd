// Guard pages: every block sits between two pages that fault on any access.
#include <OrboDaredi/OrboDaredi.h>

#include <cstring>

int main() {
  // The library-wide allocator, under the library's own lock.
  char* block = static_cast<char*>(GAllog(100));
  if (block == nullptr) return 1;
  std::memset(block, 'x', 100);  // up to the end of its last page is writable;
                                 // block[-1] and block[4096] (4 KiB pages) fault
  GFreeg(block);                 // releases the block and both guard pages

  // An allocator object of its own needs no lock; blocks of either kind may
  // be freed by either kind.
  CQVGallog allocator;
  void* zeroed = allocator.GAllog(5000);  // two pages, zero-filled
  const bool ok = zeroed != nullptr && static_cast<char*>(zeroed)[4999] == 0;
  GFreeg(zeroed);
  return ok && allocator.GAllog(0) == nullptr ? 0 : 1;
}
