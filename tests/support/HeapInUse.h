// Test support: the bytes that the process's heaps hold in use now, for the
// tests that load and unload a library many times and compare. Header only:
// those tests link nothing that links the library they load.
#ifndef ORBO_TESTS_HEAPINUSE_H
#define ORBO_TESTS_HEAPINUSE_H

#include <cstddef>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <malloc.h>
#endif

namespace orbotest {

#if defined(_WIN32)
// Every heap of the process (the process heap, the C runtime's own, any a
// module created), walked block by block: the sum of the busy blocks. Under
// Wine, blocks that the heap serves from whole pages of their own are not
// walked; a leak of small records, what a load and unload could leave, is.
inline std::size_t HeapBytesInUse() {
  // On the stack, so that the walk itself holds no heap block.
  HANDLE heaps[64];
  DWORD count = ::GetProcessHeaps(64, heaps);
  if (count > 64) count = 64;  // far more than a test process has
  std::size_t busy = 0;
  for (DWORD i = 0; i < count; ++i) {
    const HANDLE heap = heaps[i];
    if (!::HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    ::HeapUnlock(heap);
  }
  return busy;
}
#else
// What malloc has handed out and not had back (glibc's figure; allocators
// under sanitizers give 0).
inline std::size_t HeapBytesInUse() { return mallinfo2().uordblks; }
#endif

}  // namespace orbotest

#endif
